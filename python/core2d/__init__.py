"""core2d from Python: the one-group 2-D diffusion KEFF of a reflected core.

    import core2d
    deck = core2d.Deck.read("examples/small-core.dat")
    r = core2d.run(deck.replace(method=4), video=False)
    print(r.keff, r.flux.shape)

The run is the program's own, in memory: ``run.outputs`` holds the very bytes
the program writes to the console, core.out, core.pla and core.txt.
``deck_fields()`` and ``methods()`` are the library's own tables of the deck's
values and of the inner methods.  ``core2d.reference`` gives KEFF of bare
squares and cylinders, analytic and as the exact eigenvalue of the program's
operator.  ``__version__`` is the library's version, the one ``core2d
--version`` prints: project(VERSION) and, for a build from a git checkout, the
commit ("1.0.0+g1a2b3c4", ".dirty" added when tracked files had changes).
"""

from ._core2d import (DECK_SIZE_LIMIT, INNER_CAP, KEFF_TOLERANCE, OUTER_CAP, OUTSIDE_MATERIAL, DeckCheck, DeckField,
                      Finding, Method, __version__, deck_fields, methods, node_fields)
from .deck import Deck
from .errors import Cancelled, DeckError, OutputLimit, RunStop
from .run import NotARunFile, Run, open_run, run
from .load import NotOneRun, load
from . import plot, reference

__all__ = ["Deck", "DeckError", "plot", "Run", "RunStop", "Cancelled", "OutputLimit", "run", "load", "NotOneRun", "open_run", "NotARunFile",
           "deck_fields", "node_fields", "methods", "DeckField", "Method", "DeckCheck", "Finding", "INNER_CAP",
           "OUTER_CAP", "KEFF_TOLERANCE", "DECK_SIZE_LIMIT", "OUTSIDE_MATERIAL", "reference"]
