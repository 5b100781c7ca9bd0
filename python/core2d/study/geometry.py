"""The geometry of the mesh as a run computes it: the nodes' distances from
the core's axis."""

from __future__ import annotations

import numpy as np

from .. import _core2d
from .request import _as_deck


def node_distances(deck) -> np.ndarray:
    """Distance of every node from the core's axis, [j-1, i-1], in cm.

    The library's own figure (the core map places the nodes by it), so a node is
    in the core exactly when its distance is at most RCORE, and in the
    reflector when it is not and its distance is at most RREFL.
    """
    deck = _as_deck(deck)
    n = max(int(deck.nmesh), 0)
    return np.asarray(_core2d.node_distances(float(deck.side), n)).reshape(n, n)
