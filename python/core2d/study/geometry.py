"""The geometry of the mesh as a run computes it: the nodes' distances from
the core's axis."""

from __future__ import annotations

import math

import numpy as np

from .request import _as_deck


def node_distances(deck) -> np.ndarray:
    """Distance of every node from the core's axis, [j-1, i-1], in cm.

    Computed with the run's own operations in the run's order, so a node is
    in the core exactly when its distance is at most RCORE, and in the
    reflector when it is not and its distance is at most RREFL.
    """
    deck = _as_deck(deck)
    n = int(deck.nmesh)
    delta = deck.side / float(n)
    hdelta = 0.5 * delta
    hside = 0.5 * deck.side
    rad = np.empty((n, n))
    for i in range(1, n + 1):
        xc = (delta * float(i) - hdelta) - hside
        for j in range(1, n + 1):
            yc = (delta * float(j) - hdelta) - hside
            rad[j - 1, i - 1] = math.sqrt(xc * xc + yc * yc)
    return rad
