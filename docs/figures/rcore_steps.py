#!/usr/bin/python3
"""KEFF against RCORE on a fixed mesh, and a mesh study at a fixed RCORE (guide, section 6).

A node belongs to the core when its centre lies within RCORE of the axis, so
the modelled core is a set of whole cells: KEFF stays put while RCORE moves
between two node distances and jumps when it passes one.  Runs the built
core2d binary and draws docs/images/rcore-steps.png.

    /usr/bin/python3 docs/figures/rcore_steps.py
"""

import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import core2d_runs as c  # noqa: E402

SMALL = os.path.join(c.ROOT, "examples", "small-core.dat")


def main():
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt
    import numpy as np
    import pandas as pd

    plot = c.core2d.plot
    base = c.core2d.Deck.read(SMALL)
    # Left: small-core.dat (10 cm pitch) with RCORE from 30 to 50 cm inside a
    # reflector whose outer radius stays at 60 cm, so that only the core changes.
    radii = np.round(np.arange(30.0, 50.01, 0.25), 2)
    rows = []
    for rc in radii:
        r = c.run(base.replace(rcore=float(rc), rrefl=60.0))
        rows.append({"rcore": float(rc), "keff": r.keff,
                     "cells": int(np.count_nonzero(r.material_class == 2))})
    steps = pd.DataFrame(rows)
    steps.attrs["axes"] = ["rcore"]
    # The deck of the runs: the picture draws each run flat between the node
    # distances around it.
    steps.attrs["deck"] = base.replace(rrefl=60.0).text()
    delta = base.side / base.nmesh
    centre = np.arange(1, base.nmesh + 1) * delta - 0.5 * delta - 0.5 * base.side
    dist = sorted({round(math.hypot(x, y), 6) for x in centre for y in centre
                   if 30.0 <= math.hypot(x, y) <= 50.0})
    print("node distances between 30 and 50 cm:", ", ".join("%.2f" % v for v in dist))

    # Right: the same core (RCORE 40, RREFL 45, SIDE 100) on meshes of 10 to 100.
    rows = []
    disc = math.pi * base.rcore ** 2
    for n in range(10, 101, 2):
        r = c.run(base.replace(nmesh=n, method=4, omega=1.5))
        d = base.side / n
        rows.append({"nmesh": n, "keff": r.keff, "disc_area": disc,
                     "core_area": np.count_nonzero(r.material_class == 2) * d * d})
        if n % 10 == 0:
            print("NMESH %3d: KEFF %.6f, modelled core area / disc area %.4f"
                  % (n, r.keff, rows[-1]["core_area"] / disc))
    meshes = pd.DataFrame(rows)

    fig = plt.figure(figsize=(8.0, 4.6), dpi=100)
    grid = fig.add_gridspec(2, 2, width_ratios=(1.15, 1.0))
    ax = fig.add_subplot(grid[:, 0])
    plot.scan(steps, ax=ax)
    for v in dist:
        ax.axvline(v, color="grey", lw=0.5, ls=":")
    ax.set_xlabel("RCORE (cm), RREFL 60 cm")
    ax.set_title("small-core.dat, 10 cm pitch\n(dotted: node distances from the axis)",
                 fontsize="medium")
    ax2 = ax.twinx()
    ax2.step(steps["rcore"], steps["cells"], where="post", color="tab:orange", lw=0.8)
    ax2.set_ylabel("core cells", color="tab:orange")

    top = fig.add_subplot(grid[0, 1])
    bottom = fig.add_subplot(grid[1, 1], sharex=top)
    plot.mesh(meshes, ax=(top, bottom))
    top.set_title("the same core on finer meshes\n(SIDE 100 cm, RCORE 40 cm)", fontsize="medium")
    plt.setp(top.get_xticklabels(), visible=False)
    fig.subplots_adjust(left=0.1, right=0.97, wspace=0.55, hspace=0.1, bottom=0.11, top=0.88)
    out = os.path.join(c.ROOT, "docs", "images", "rcore-steps.png")
    fig.savefig(out, dpi=100)
    print("wrote", out)


if __name__ == "__main__":
    main()
