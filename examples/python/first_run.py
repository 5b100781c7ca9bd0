#!/usr/bin/env python3
"""A first run of core2d from Python: read a deck, run it, print KEFF and draw
the flux map.

usage: first_run.py [DECK] [IMAGE]   (defaults: examples/small-core.dat, flux.png)

Needs the core2d package on the path, e.g. PYTHONPATH=build/python.
"""
import pathlib
import sys

import matplotlib

matplotlib.use("Agg")  # draw to a file, no display needed
import matplotlib.pyplot as plt

import core2d

here = pathlib.Path(__file__).resolve().parent
deck_path = sys.argv[1] if len(sys.argv) > 1 else here.parent / "small-core.dat"
image = sys.argv[2] if len(sys.argv) > 2 else "flux.png"

deck = core2d.Deck.read(deck_path)
run = core2d.run(deck)

print(f"KEFF = {run.keff:.9f} after {run.outer_iterations} outer iterations")
print(f"reactivity = {run.reactivity:.6f}, power = {run.power:.4e} W, peaking factor = {run.peaking_factor:.4f}")
print(f"core area on the mesh = {run.core_area:.1f} cm2, pi*RCORE^2 = {3.141592653589793 * deck.rcore ** 2:.1f} cm2")

# flux[j - 1, i - 1] is the flux at node (I, J): rows run south to north, so
# origin="lower" puts the south-west corner of the region at the bottom left.
half = (run.x[1] - run.x[0]) / 2 if len(run.x) > 1 else deck.side / 2
extent = (run.x[0] - half, run.x[-1] + half, run.y[0] - half, run.y[-1] + half)
fig, ax = plt.subplots(figsize=(5.5, 4.5))
shown = ax.imshow(run.flux, origin="lower", extent=extent, cmap="viridis")
fig.colorbar(shown, ax=ax, label="flux (n/(cm2.s))")
ax.add_patch(plt.Circle((deck.side / 2, deck.side / 2), deck.rcore, fill=False, color="white", ls="--"))
ax.set_xlabel("x (cm)")
ax.set_ylabel("y (cm)")
ax.set_title(f"{pathlib.Path(deck_path).name}: KEFF = {run.keff:.6f}")
fig.tight_layout()
fig.savefig(image, dpi=100)
print(f"flux map written to {image}")
