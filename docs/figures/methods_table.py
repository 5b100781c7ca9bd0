#!/usr/bin/python3
"""Sweeps, time per sweep and total time of the four inner methods (guide, section 5).

Runs the built core2d binary (build/core2d, or $CORE2D_BINARY):

1. an OMEGA scan of SOR and LOR on pwr-core.dat (50 x 50) and on
   pwr100-jacobi.dat (100 x 100), counting the sweeps of the whole run, to find
   the best OMEGA of each method by measurement; draws docs/images/omega-scan.png;
2. the four methods on pwr100-jacobi.dat (SOR at the optimal OMEGA of the
   Jacobi run, LOR at its measured best), and the four bundled NMESH 100 decks
   as they stand: outer iterations, sweeps, processing time (the best of
   REPEATS runs; the program reports it in hundredths of a second), the
   processor time of the whole run (the best of the REPEATS runs; less
   sensitive to other work on the machine), and the time per sweep from each.

Prints the tables in the guide's markdown.  The times depend on the machine
and its load; rerun it after a change of the sweeps.

    /usr/bin/python3 docs/figures/methods_table.py [REPEATS]
"""

import os
import platform
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import core2d_runs as c  # noqa: E402
import pandas as pd  # noqa: E402

EX = os.path.join(c.ROOT, "examples")
OMEGAS = [round(1.0 + 0.02 * k, 2) for k in range(0, 31)]   # 1.00 .. 1.60


def scan(d, method):
    rows = []
    for om in OMEGAS:
        try:
            r = c.run(d.replace(method=method, omega=om), timeout=120)
        except RuntimeError:
            rows.append((om, None))      # an inner solve did not converge
            continue
        rows.append((om, c.sweeps(r)))
    return rows


def timed(d, repeats):
    """The run with the shortest processing time of `repeats`, and the shortest
    processor time of them all."""
    best, cpu = None, None
    for _ in range(repeats):
        r, used = c.timed_run(d)
        if best is None or r.processing_time < best.processing_time:
            best = r
        cpu = used if cpu is None else min(cpu, used)
    return best, cpu


HEAD = ("| %s | outer iterations | sweeps | KEFF | processing time (s) | processor time (s) "
        "| µs per sweep, processing | µs per sweep, processor |\n|---|---|---|---|---|---|---|---|")


def row(label, timing):
    r, cpu = timing
    sweeps = c.sweeps(r)
    return "| %s | %d | %s | %s | %.2f | %.2f | %.0f | %.0f |" % (
        label, r.outer_iterations, "{:,}".format(sweeps), "%.9f" % r.keff, r.processing_time, cpu,
        r.processing_time / sweeps * 1e6, cpu / sweeps * 1e6)


def main():
    repeats = int(sys.argv[1]) if len(sys.argv) > 1 else 3
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt

    print("measured %s on %s, %d logical CPUs (shared), best of %d runs, load average %.1f"
          % (time.strftime("%Y-%m-%d"), platform.processor() or platform.machine(),
             os.cpu_count(), repeats, os.getloadavg()[0]))
    decks = [("pwr-core.dat", c.core2d.Deck.read(os.path.join(EX, "pwr-core.dat"))),
             ("pwr100-jacobi.dat", c.core2d.Deck.read(os.path.join(EX, "pwr100-jacobi.dat")))]
    best = {}
    fig = plt.figure(figsize=(8.0, 4.2), dpi=100)
    for k, (name, d) in enumerate(decks):
        jac = c.sweeps(c.run(d.replace(method=1)))
        gs = c.sweeps(c.run(d.replace(method=2)))
        print("\n%s: %s %s sweeps, %s %s sweeps" % (name, c._method_name(1), "{:,}".format(jac),
                                                  c._method_name(2), "{:,}".format(gs)))
        ax = fig.add_subplot(1, 2, k + 1)
        tables = []
        for method in (3, 4):
            rows = scan(d, method)
            table = pd.DataFrame({"method": method, "omega": [om for om, _ in rows],
                                  "inner_sweeps": [s if s is not None else 0 for _, s in rows],
                                  "capped": [s is None for _, s in rows]})
            ok = [(om, s) for om, s in rows if s is not None]
            om_best, s_best = min(ok, key=lambda t: t[1])
            table.attrs["best_omega"] = om_best
            best[(name, method)] = om_best
            tables.append(table)
            print("%s: best OMEGA %.2f (%s sweeps); %s" % (
                c._method_name(method), om_best, "{:,}".format(s_best),
                ", ".join("%.2f: %s" % (om, "{:,}".format(s) if s else "no convergence")
                          for om, s in rows if round(om * 100) % 10 == 0)))
        c.core2d.plot.omega_methods(tables, ax=ax, reference=(c._method_name(2), gs))
        ax.set_title("%s (%d x %d)" % (name, d.nmesh, d.nmesh), fontsize="medium")
        ax.set_ylabel("sweeps in the run")
    fig.subplots_adjust(left=0.1, right=0.98, wspace=0.35, bottom=0.13, top=0.9)
    out = os.path.join(c.ROOT, "docs", "images", "omega-scan.png")
    fig.savefig(out, dpi=100)
    print("wrote", out)

    d = decks[1][1]
    print("\nThe four methods on pwr100-jacobi.dat (10,000 nodes)\n")
    print(HEAD % "method")
    print(row(c._method_name(1), timed(d.replace(method=1), repeats)))
    print(row(c._method_name(2), timed(d.replace(method=2), repeats)))
    # 1.49: the optimal OMEGA that the Jacobi run of this deck reports (1.4923).
    print(row("%s, OMEGA 1.49 (Jacobi's optimum)" % c._method_name(3),
              timed(d.replace(method=3, omega=1.49), repeats)))
    om = best[("pwr100-jacobi.dat", 4)]
    print(row("%s, OMEGA %.2f (measured best)" % (c._method_name(4), om),
              timed(d.replace(method=4, omega=om), repeats)))
    print(row("%s, OMEGA 1.49" % c._method_name(4), timed(d.replace(method=4, omega=1.49), repeats)))

    print("\nThe bundled NMESH 100 decks as they stand\n")
    print(HEAD % "deck")
    for method in c.core2d.methods():
        m = method.name.lower()
        dd = c.core2d.Deck.read(os.path.join(EX, "pwr100-%s.dat" % m))
        print(row("pwr100-%s.dat (%s%s)" % (m, c._method_name(dd.method),
                                            ", OMEGA %g" % dd.omega if method.uses_omega else ""),
                  timed(dd, repeats)))


if __name__ == "__main__":
    main()
