"""A run of the program in memory, and what it leaves."""

import operator
import os
from dataclasses import dataclass, field

import numpy as np

from . import _core2d
from .deck import Deck, deck_bytes
from .errors import from_stop

# The files a run writes, in the order the program opens them.
FILES = ("core.out", "core.pla", "core.txt")


@dataclass(frozen=True, eq=False)
class Run:
    """What a completed run leaves.

    Figures (doubles exactly as the run computed them):

    - ``keff``; ``outer_iterations`` (outer iterations run);
      ``outer_converged`` (False when the outer cap was reached; the report
      then names iteration cap + 1);
    - ``inner_sweeps``: integer array, the sweeps of the inner solve of each
      outer iteration (0 for a METHOD outside 1..4, which runs none);
      ``inner_capped``: how many inner solves reached their cap;
    - ``reactivity`` ((KEFF - 1)/KEFF), ``power`` (W), ``average_flux``
      (n/(cm2.s)), ``peaking_factor``, ``processing_time`` (s, wall clock);
    - ``spectral_radius`` and ``optimal_omega``: for a Jacobi run (METHOD
      1), None otherwise;
    - ``flux`` and ``material_class``: float64 arrays of shape
      ``(nmesh, nmesh)`` indexed ``[j - 1, i - 1]`` (j south to north, i west
      to east), so that ``flux[j - 1, i - 1]`` is PHI(I, J); ``x`` and ``y``:
      the node coordinates in cm from the south-west corner (DELTA*I -
      DELTA/2), so ``x[i - 1]`` goes with column ``i - 1`` and ``y[j - 1]``
      with row ``j - 1``;
    - ``core_area``: cm², the area of the nodes of class 2 (core),
      count * DELTA², to set beside pi * RCORE²; individually given nodes
      (class 3) are not counted, wherever they lie;
    - ``outputs``: the exact bytes the program writes, keyed ``"console"``,
      ``"core.out"``, ``"core.pla"`` and ``"core.txt"``, CR LF record ends
      included.
    """

    keff: float
    outer_iterations: int
    outer_converged: bool
    inner_sweeps: np.ndarray = field(repr=False)
    inner_capped: int
    reactivity: float
    power: float
    average_flux: float
    peaking_factor: float
    processing_time: float
    spectral_radius: object
    optimal_omega: object
    flux: np.ndarray = field(repr=False)
    material_class: np.ndarray = field(repr=False)
    x: np.ndarray = field(repr=False)
    y: np.ndarray = field(repr=False)
    core_area: float
    outputs: dict = field(repr=False)

    def write(self, directory):
        """Writes core.out, core.pla and core.txt into `directory` (which must
        exist), byte for byte as the program leaves them."""
        for name in FILES:
            with open(os.path.join(os.fspath(directory), name), "wb") as f:
                f.write(self.outputs[name])


def _deck_text(deck):
    if isinstance(deck, Deck):
        return deck_bytes(deck.text())
    if isinstance(deck, (bytes, bytearray)):
        return bytes(deck)
    if isinstance(deck, str) and ("\n" in deck or not deck):
        return deck_bytes(deck)
    if isinstance(deck, (str, os.PathLike)):
        # A deck has at least eight records, so a one-line string is a path.
        with open(os.fspath(deck), "rb") as f:
            return f.read()
    raise TypeError(f"a deck is a Deck, a deck text or a path, not {type(deck).__name__}")


def _cap(value, default, name):
    if value is None:
        return default
    v = operator.index(value)
    if not 1 <= v <= default:
        raise ValueError(f"{name} must be between 1 and {default} (the program's cap), not {v}")
    return v


def run(deck, *, video=False, max_inner=None, max_outer=None):
    """Runs a deck in memory as the program runs it in a directory holding only
    that deck, and returns the Run.

    `deck` is a Deck (run as ``deck.text()`` reads), a deck text (str holding
    a line end, or bytes) or a path.  `video` is the console answer (1 or 0):
    with it, ``outputs["console"]`` holds the iteration history.  `max_inner`
    and `max_outer` lower the caps of the sweeps of one inner solve and of
    the outer iterations (the program's own are 10,000,000 and 100,000); a
    run that reaches one says so in ``inner_capped`` and ``outer_converged``.

    Raises DeckError for a deck the reader cannot read and RunStop for an
    index beyond the arrays.  The run releases the GIL; Ctrl-C ends it within
    about a second with KeyboardInterrupt.
    """
    text = _deck_text(deck)
    inner_cap = _cap(max_inner, _core2d.INNER_CAP, "max_inner")
    outer_cap = _cap(max_outer, _core2d.OUTER_CAP, "max_outer")
    answer = "1\n" if video else "0\n"
    try:
        r = _core2d.run(text, answer, inner_cap, outer_cap)
    except _core2d.Stop as stop:
        raise from_stop(stop, text) from None
    jacobi = r["jacobi"]
    x = r["x"]
    return Run(
        keff=r["KEFF"],
        outer_iterations=r["outer"],
        outer_converged=r["IEXT"] <= outer_cap,
        inner_sweeps=r["inner_sweeps"],
        inner_capped=r["inner_capped"],
        reactivity=r["REACT"],
        power=r["POWER"],
        average_flux=r["AVFLUX"],
        peaking_factor=r["PEAK"],
        processing_time=r["TPROC"],
        spectral_radius=r["SPRAD"] if jacobi else None,
        optimal_omega=r["OMEOPT"] if jacobi else None,
        flux=r["flux"],
        material_class=r["material_class"],
        x=x,
        y=x.copy(),
        core_area=r["core_nodes"] * (r["DELTA"] * r["DELTA"]),
        outputs=r["outputs"],
    )
