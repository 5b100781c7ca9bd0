#!/usr/bin/python3
"""Mesh convergence of KEFF on a bare square and a bare cylinder (guide, section 6).

Runs the built core2d binary (build/core2d, or $CORE2D_BINARY) on decks made
here, compares KEFF with the exact eigenvalue of the five-point operator and
with the analytic value of the diffusion equation (core2d.reference), and
draws docs/images/mesh-convergence.png.  Prints the table the guide shows.

    /usr/bin/python3 docs/figures/validation.py
"""

import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import core2d_runs as c  # noqa: E402
from core2d import reference  # noqa: E402

# One material for both cases: D = 1 cm, Sigma_a = 0.05/cm, nu Sigma_f = 0.06/cm.
# The flux settles near 6e14, where the inner tolerance of 1.0 is several units
# in the last place, and every inner solve converges with LOR at OMEGA 1.5.
MAT = (1.0, 0.05, 0.06)
SQUARE_SIDE = 50.0
CYL_RADIUS, CYL_SIDE = 40.0, 100.0

SQUARE_MESHES = (5, 8, 10, 16, 20, 25, 32, 40, 50, 64, 80, 100)
CYL_MESHES = tuple(range(10, 101, 2))


def square_deck(n):
    # RCORE = SIDE puts every node in the core: a bare square, zero flux on its sides.
    return c.bare_deck(SQUARE_SIDE, SQUARE_SIDE, SQUARE_SIDE, n, MAT)


def cylinder_deck(n):
    # RREFL below RCORE: no reflector; the absorber starts at the first cell face
    # beyond the last core node.
    return c.bare_deck(CYL_SIDE, CYL_RADIUS, 0.0, n, MAT)


def main():
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt
    import numpy as np

    k_sq_analytic = reference.square_analytic(SQUARE_SIDE, *MAT)
    k_cyl_analytic = reference.cylinder_analytic(CYL_RADIUS, *MAT)
    print("bare square, side %g cm: analytic k = %.9f" % (SQUARE_SIDE, k_sq_analytic))
    print("| NMESH | pitch (cm) | KEFF | exact discrete | KEFF - exact discrete | KEFF - analytic |")
    print("|---|---|---|---|---|---|")
    sq = []
    for n in SQUARE_MESHES:
        r = c.run(square_deck(n))
        kd = reference.square_discrete(SQUARE_SIDE, n, *MAT)
        sq.append((SQUARE_SIDE / n, r.keff - kd, r.keff - k_sq_analytic))
        print("| %d | %g | %.9f | %.9f | %.1e | %.2e |" % (n, SQUARE_SIDE / n, r.keff, kd,
                                                         r.keff - kd, r.keff - k_sq_analytic))

    print("\nbare cylinder, radius %g cm: analytic k = %.9f" % (CYL_RADIUS, k_cyl_analytic))
    cyl = []
    for n in CYL_MESHES:
        r = c.run(cylinder_deck(n))
        delta = CYL_SIDE / n
        cells = int(np.count_nonzero(r.material_class == 2))
        r_eq = math.sqrt(cells * delta * delta / math.pi)
        k_eq = reference.cylinder_analytic(r_eq, *MAT)
        kd = reference.cylinder_discrete(CYL_RADIUS, CYL_SIDE, n, *MAT)
        cyl.append((delta, r.keff - k_cyl_analytic, r.keff - k_eq, cells, r_eq, r.keff - kd))
        if n % 10 == 0:
            print("NMESH %3d pitch %5.2f cm: %4d core cells, equal-area radius %.3f cm, "
                  "KEFF %.9f, KEFF - analytic(R) %+.2e, KEFF - analytic(equal area) %+.2e, "
                  "KEFF - exact discrete %+.1e"
                  % (n, delta, cells, r_eq, r.keff, r.keff - k_cyl_analytic, r.keff - k_eq, r.keff - kd))

    fig = plt.figure(figsize=(8.0, 6.0), dpi=100)
    ax = fig.add_subplot(1, 1, 1)
    d = [s[0] for s in sq]
    dc = [s[0] for s in cyl]
    # Errors below the plot's range (an exact agreement) drawn at its foot.
    c.core2d.plot.keff_errors([
        ("bare square: |KEFF - analytic|", d, [s[2] for s in sq]),
        ("bare square: |KEFF - exact discrete eigenvalue|", d, [max(abs(s[1]), 1e-10) for s in sq]),
        ("bare cylinder: |KEFF - analytic at R = %g cm|" % CYL_RADIUS, dc, [max(abs(s[1]), 1e-8) for s in cyl]),
        ("bare cylinder: |KEFF - analytic at the equal-area radius|", dc, [max(abs(s[2]), 1e-8) for s in cyl]),
        ("bare cylinder: |KEFF - exact discrete eigenvalue|", dc, [max(abs(s[5]), 1e-10) for s in cyl]),
    ], ax=ax)
    ax.set_title("Mesh convergence of KEFF (D = 1 cm, Sigma_a = 0.05/cm, nu Sigma_f = 0.06/cm)",
                 fontsize="medium")
    ax.legend(fontsize="small", loc="upper center", bbox_to_anchor=(0.5, -0.13), ncol=2)
    fig.subplots_adjust(left=0.1, right=0.97, top=0.94, bottom=0.25)
    out = os.path.join(c.ROOT, "docs", "images", "mesh-convergence.png")
    fig.savefig(out, dpi=100)
    print("\nwrote", out)


if __name__ == "__main__":
    main()
