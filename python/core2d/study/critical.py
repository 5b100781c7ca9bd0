"""The critical search: the value of one deck value that makes KEFF the
target, or the step of KEFF over the target narrowed to two neighbouring
doubles."""

from __future__ import annotations

import dataclasses
import math
import struct

import numpy as np

from .geometry import node_distances
from .request import (FLOAT_VALUES, INT_VALUES, MAX_INNER, MAX_OUTER, _as_deck, _check_name, _deck_value,
                      _refuse_problems)
from .runner import _Runner


@dataclasses.dataclass
class Critical:
    """The result of a critical search.

    When a value within the bracket gives KEFF within `tol` of `target`,
    `value` is that value and `keff` its KEFF, and `jump` is False.  When KEFF
    jumps over the target instead (it changes in steps with RCORE and RREFL,
    whenever a radius passes a node), there is no such value: `value` and
    `keff` are None, `jump` is True, and `below` and `above` are the two
    neighbouring doubles on either side of the step with their KEFF,
    `keff_below` and `keff_above`.  For RCORE and RREFL, `nodes` lists the
    nodes (I, J) whose distance from the axis is the step.  `history` holds
    every run of the search as (value, keff) in the order made;
    `evaluations` is their number.  For RCORE and RREFL, `steps` lists the
    distinct node distances from the axis (cm, ascending), the radii where
    KEFF may step.  `lo` and `hi` are the bracket the search
    had come to: the closest two values run whose KEFF lie on either side of
    the target (the ends given, until both have run).

    A search stopped by Ctrl-C or its cancel event raises CriticalInterrupted,
    whose `partial` is a Critical with `interrupted` True, `value` None and
    `jump` False: the runs finished so far and the bracket so far.
    """

    parameter: str
    target: float
    tol: float
    value: float | None
    keff: float | None
    evaluations: int
    jump: bool
    below: float | None = None
    above: float | None = None
    keff_below: float | None = None
    keff_above: float | None = None
    nodes: list = dataclasses.field(default_factory=list)
    steps: list = dataclasses.field(default_factory=list, repr=False)
    history: list = dataclasses.field(default_factory=list, repr=False)
    capped: int = 0
    lo: float | None = None
    hi: float | None = None
    interrupted: bool = False

    def message(self) -> str:
        name = self.parameter.upper()
        if self.interrupted:
            found = dict(self.history)
            if self.lo in found and self.hi in found:
                where = (f"KEFF = {self.target!r} lies between {name} = {self.lo!r} (KEFF {found[self.lo]!r}) "
                         f"and {self.hi!r} (KEFF {found[self.hi]!r})")
            else:
                where = f"the bracket {name} = {self.lo!r} to {self.hi!r} had not been run at both ends"
            return f"the search for {name} was interrupted after {self.evaluations} runs: {where}"
        if not self.jump:
            return (f"{name} = {self.value!r} gives KEFF = {self.keff!r} "
                    f"(target {self.target!r}, tolerance {self.tol!r}; {self.evaluations} runs)")
        where = ""
        if self.nodes:
            where = (f"; it changes when {name} reaches the distance of "
                     f"{len(self.nodes)} node(s) from the axis, such as (I, J) = {self.nodes[0]}")
        return (f"no {name} gives KEFF = {self.target!r}: KEFF jumps from "
                f"{self.keff_below!r} at {name} = {self.below!r} to {self.keff_above!r} at "
                f"{name} = {self.above!r}, the next double{where} ({self.evaluations} runs)")

    def row(self) -> dict:
        return {"parameter": self.parameter, "target": self.target, "tol": self.tol,
                "value": self.value, "keff": self.keff, "evaluations": self.evaluations,
                "jump": self.jump, "below": self.below, "above": self.above,
                "keff_below": self.keff_below, "keff_above": self.keff_above,
                "capped": self.capped, "lo": self.lo, "hi": self.hi, "interrupted": self.interrupted}


class CriticalInterrupted(KeyboardInterrupt):
    """A critical search stopped by Ctrl-C or its cancel event: a
    KeyboardInterrupt that carries the search so far as `partial` (a Critical
    with `interrupted` True: its history and its bracket)."""

    def __init__(self, partial: Critical):
        super().__init__(partial.message())
        self.partial = partial


class _Found(Exception):
    def __init__(self, value):
        super().__init__(value)
        self.value = value


def _ordered(x: float) -> int:
    """An integer that orders doubles as their values do, one step per double."""
    bits = struct.unpack("<q", struct.pack("<d", x))[0]
    return bits if bits >= 0 else -(bits & 0x7FFF_FFFF_FFFF_FFFF)


def _from_ordered(n: int) -> float:
    bits = n if n >= 0 else (-n) | -0x8000_0000_0000_0000
    return struct.unpack("<d", struct.pack("<q", bits))[0]


def critical(deck, parameter, bracket, target=1.0, tol=1e-6, *, executor=None, jobs=None,
             max_inner=MAX_INNER, max_outer=MAX_OUTER, xtol=2e-12, cancel=None, force=False):
    """The value of one deck value that makes KEFF the target.

    Searches `bracket` = (lo, hi) with SciPy's `brentq`, stopping at the first
    run whose KEFF is within `tol` of `target`.  KEFF changes in steps with
    RCORE and RREFL (and has steps in SIDE): a node joins the core or the
    reflector only when the radius reaches its distance from the axis.  When
    the target falls in such a step, the search narrows the step down to two
    neighbouring doubles and reports it as a jump (see `Critical`) instead of
    a false root.  For RCORE and RREFL the deck is run at node distances
    only (and at the doubles just below them), where the steps are.  The
    ends of the bracket must give KEFF on either side of
    the target.  Only real-valued deck values can be searched (not NMESH or
    METHOD).  Ctrl-C, or setting `cancel`, ends the runs under way and
    raises CriticalInterrupted (a KeyboardInterrupt) with the search so far.
    SciPy is imported before any run; so is the deck checked (see scan).
    """
    from scipy.optimize import brentq

    base = _as_deck(deck)
    name = parameter.lower()
    if name in INT_VALUES:
        raise ValueError(f"{name.upper()} takes whole values only: use scan to try them")
    name = _check_name(name, FLOAT_VALUES)
    try:
        lo, hi = (_deck_value(name, v) for v in bracket)
    except (TypeError, ValueError) as error:
        raise ValueError(f"the bracket must be two finite numbers: {error}") from None
    if lo == hi:
        raise ValueError(f"the bracket's ends are equal ({lo!r})")
    lo, hi = min(lo, hi), max(lo, hi)
    target, tol = float(target), float(tol)
    if not math.isfinite(target) or not tol >= 0:
        raise ValueError("the target must be finite and the tolerance at least 0")
    _refuse_problems(base, force)

    history = []
    cache = {}
    steps = [float(d) for d in np.unique(node_distances(base))] if name in ("rcore", "rrefl") else []
    capped = [0]

    def result(value=None, interrupted=False, **jump):
        a, b = _bracket(cache, target, lo, hi)
        return Critical(name, target, tol, value,
                        None if value is None else cache[value], len(history),
                        value is None and not interrupted, history=history, capped=capped[0],
                        lo=a, hi=b, interrupted=interrupted, steps=steps, **jump)

    def search_runs(runner):
        with runner:

            def note(value, row):
                cache[value] = row["keff"]
                history.append((value, row["keff"]))
                capped[0] += row["capped"]

            def keff(value):
                if value not in cache:
                    note(value, runner.one(base.replace(**{name: value})))
                return cache[value]

            # The two ends at once; after Ctrl-C the one that finished is kept.
            rows, stopped = runner.many([base.replace(**{name: v}) for v in (lo, hi)], "critical")
            for value, row in zip((lo, hi), rows):
                if row is not None:
                    note(value, row)
            if stopped:
                raise KeyboardInterrupt
            for value in (lo, hi):
                if abs(cache[value] - target) <= tol:
                    return result(value)
            if not (cache[lo] - target) * (cache[hi] - target) < 0:
                raise ValueError(
                    f"the bracket does not straddle KEFF = {target!r}: {name.upper()} = {lo!r} "
                    f"gives {cache[lo]!r} and {hi!r} gives {cache[hi]!r}")

            def f(value):
                k = keff(value)
                if abs(k - target) <= tol:
                    raise _Found(value)
                return k - target

            # A radius changes the core map only where it reaches a node's
            # distance from the axis, so the search on RCORE or RREFL runs the
            # deck at those distances only: brentq's points are moved down to
            # the nearest distance (or to the bracket's low end), and most of
            # them then need no run of their own.
            search = f
            if name in ("rcore", "rrefl"):
                steps = np.unique(node_distances(base))
                steps = steps[(steps > lo) & (steps <= hi)]

                def search(value):
                    k = np.searchsorted(steps, value, side="right")
                    return f(float(steps[k - 1]) if k else lo)

            try:
                x = brentq(search, lo, hi, xtol=xtol, maxiter=500)
                search(x)
                # Every run missed the target by more than tol although brentq
                # closed in on a sign change: KEFF steps over the target here.
                a, b = _straddle(cache, target, x)
                if search is not f and b != hi:
                    # b is a node distance: the step is between it and the double
                    # below it, unless KEFF crosses the target within a step.
                    below = float(np.nextafter(b, -math.inf))
                    if below > a and (f(below) > 0) == (cache[a] - target > 0):
                        a = below
                # Narrow the step to two neighbouring doubles by bisection on the
                # doubles themselves.
                while _ordered(b) - _ordered(a) > 1:
                    mid = _from_ordered((_ordered(a) + _ordered(b)) // 2)
                    if (f(mid) > 0) == (cache[a] - target > 0):
                        a = mid
                    else:
                        b = mid
            except _Found as found:
                return result(found.value)

        nodes = []
        if name in ("rcore", "rrefl"):
            rad = node_distances(base)
            js, is_ = np.nonzero((rad > a) & (rad <= b))
            nodes = sorted((int(i) + 1, int(j) + 1) for i, j in zip(is_, js))
        return result(None, below=a, above=b, keff_below=cache[a], keff_above=cache[b], nodes=nodes)

    try:
        return search_runs(_Runner(executor, jobs, max_inner, max_outer, False, cancel))
    except KeyboardInterrupt:
        raise CriticalInterrupted(result(interrupted=True)) from None


def _sign_changes(cache, target):
    """The neighbouring values run, in order, whose KEFF lie on opposite
    sides of the target."""
    points = sorted(cache)
    return [(a, b) for a, b in zip(points, points[1:]) if (cache[a] - target) * (cache[b] - target) < 0]


def _bracket(cache, target, lo, hi):
    """The closest two values run whose KEFF lie on either side of the
    target; the bracket's ends until there are such two."""
    pairs = _sign_changes(cache, target)
    return min(pairs, key=lambda p: p[1] - p[0]) if pairs else (lo, hi)


def _straddle(cache, target, x):
    """The two evaluated values closest around x whose KEFF lie on opposite
    sides of the target."""
    return min(_sign_changes(cache, target), key=lambda p: (0 if p[0] <= x <= p[1] else 1, p[1] - p[0]))
