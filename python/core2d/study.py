"""Studies with core2d: many runs of one deck with some of its values changed.

    scan(deck, rcore=[...], method=[...], ...)   every combination, one table row a run
    critical(deck, "anicor", (lo, hi))           the value that makes KEFF the target
    omega_scan(deck, "sor", omegas)              sweeps and time against OMEGA
    mesh_study(deck, [10, 20, 40])               KEFF and core area against NMESH
    compare_methods(deck)                        the four inner methods side by side

Every run goes to a `concurrent.futures.Executor`: by default a pool of threads,
one per core (a run releases the GIL, so the threads run at once).  Pass any
other executor as `executor=` (a `ProcessPoolExecutor`, or the executor of a
Dask distributed client, `client.get_executor()`, to spread the runs over a
cluster).  The work shipped to it is `run_row(deck_text, max_inner, max_outer)`,
a plain function of plain values returning a plain dict, so it pickles.

Every run is capped: at most `max_inner` sweeps in one inner solve and
`max_outer` outer iterations (defaults `MAX_INNER` and `MAX_OUTER`), and a run
that reached a cap is marked in the `capped` column.  A study of more than a
few runs shows a progress bar when standard error is a terminal; Ctrl-C stops
it and returns the rows finished so far (`table.attrs["interrupted"]` is then
True).  The command `core2d-study` (or `python3 -m core2d.study`) runs the
same studies from a shell.
"""

from __future__ import annotations

import argparse
import concurrent.futures as cf
import dataclasses
import itertools
import math
import os
import struct
import sys
import time
from pathlib import Path

import numpy as np

import core2d

__all__ = [
    "scan", "critical", "omega_scan", "mesh_study", "compare_methods",
    "Critical", "run_row", "plot_scan", "plot_critical", "plot_omega",
    "plot_mesh", "main", "MAX_INNER", "MAX_OUTER",
]

# Caps of one run in a study.  The program's own caps (10,000,000 sweeps per
# inner solve, 100,000 outer iterations) let one bad OMEGA run for hours; a
# well-behaved deck needs a few hundred sweeps per solve and a few hundred
# outer iterations.
MAX_INNER = 200_000
MAX_OUTER = 10_000

# Deck values a study may change, with their type: the values of a Deck, from
# the library's schema of the deck.
_FIELDS = {f.key: f for f in core2d.deck.VALUE_FIELDS}
FLOAT_VALUES = tuple(key for key, f in _FIELDS.items() if f.kind == "real")
INT_VALUES = tuple(key for key, f in _FIELDS.items() if f.kind == "integer")
# The inner methods, from the library's method table: each by its name
# lower-cased, and by its title ("gauss-seidel") and "gs" as well.
_METHODS = {m.number: m for m in core2d.methods()}
METHOD_NAMES = {number: m.name.lower() for number, m in _METHODS.items()}
_METHOD_NUMBERS = {m.title.lower(): number for number, m in _METHODS.items()}
_METHOD_NUMBERS.update({name: number for number, name in METHOD_NAMES.items()})
_METHOD_NUMBERS["gs"] = _METHOD_NUMBERS["gseid"]
# The methods that relax with OMEGA, and the one that reports the optimal
# OMEGA of the deck (the Jacobi run).
OMEGA_METHODS = tuple(number for number, m in _METHODS.items() if m.uses_omega)
_REPORTS_OMEGA = next(number for number, m in _METHODS.items() if m.reports_spectral_radius)


def _method_list(numbers) -> str:
    """"SOR (3) and LOR (4)": the methods' titles with their numbers."""
    names = [f"{_METHODS[n].title} ({n})" for n in numbers]
    return names[0] if len(names) == 1 else ", ".join(names[:-1]) + " and " + names[-1]

# Columns every run contributes to a table, after the study's own columns.
RUN_COLUMNS = ("keff", "outer_iterations", "inner_sweeps", "inner_capped", "capped",
               "processing_time", "wall_time", "spectral_radius", "optimal_omega",
               "core_area")


# ---------------------------------------------------------------------------
# One run


def run_row(deck_text: str, max_inner: int, max_outer: int) -> dict:
    """Runs one deck text with the given caps and returns the figures of a table row.

    Module-level and built of plain values only, so that process pools and
    Dask workers can take it.  `inner_sweeps` is the total over all outer
    iterations; `capped` is true when an inner solve or the outer iteration
    reached its cap; `spectral_radius` and `optimal_omega` are NaN unless the
    method is Jacobi; `wall_time` is the wall-clock time of the whole run in
    seconds (`processing_time` is the program's own, read to a hundredth).
    """
    start = time.perf_counter()
    run = core2d.run(deck_text, max_inner=max_inner, max_outer=max_outer)
    wall = time.perf_counter() - start
    inner_capped = int(np.sum(run.inner_capped))
    return {
        "keff": float(run.keff),
        "outer_iterations": int(run.outer_iterations),
        "inner_sweeps": int(np.sum(run.inner_sweeps)),
        "inner_capped": inner_capped,
        "capped": bool(inner_capped > 0 or not run.outer_converged),
        "processing_time": float(run.processing_time),
        "wall_time": wall,
        "spectral_radius": _nan_if_none(run.spectral_radius),
        "optimal_omega": _nan_if_none(run.optimal_omega),
        "core_area": float(run.core_area),
    }


def _nan_if_none(value) -> float:
    return math.nan if value is None else float(value)


# ---------------------------------------------------------------------------
# Requests


def _as_deck(deck) -> "core2d.Deck":
    """A Deck from a Deck, a deck text (a string with a line end) or a path."""
    if isinstance(deck, core2d.Deck):
        return deck
    if isinstance(deck, str) and "\n" in deck:
        return core2d.Deck.parse(deck)
    return core2d.Deck.read(os.fspath(deck))


def _method_number(value) -> int:
    if isinstance(value, str):
        key = value.strip().lower()
        if key in _METHOD_NUMBERS:
            return _METHOD_NUMBERS[key]
        try:
            value = int(key)
        except ValueError:
            raise ValueError(f"unknown method {value!r}: give {min(_METHODS)} to {max(_METHODS)} or one of "
                             f"{', '.join(METHOD_NAMES.values())}") from None
    if isinstance(value, float) and value.is_integer():
        value = int(value)
    if isinstance(value, bool) or not isinstance(value, (int, np.integer)) or int(value) not in _METHODS:
        raise ValueError(f"METHOD must be {min(_METHODS)} to {max(_METHODS)} "
                         f"({', '.join(METHOD_NAMES.values())}), not {value!r}")
    return int(value)


def _deck_value(name: str, value):
    """One value of an axis, converted to the deck's type and checked."""
    if name == "method":
        return _method_number(value)
    field = _FIELDS[name]
    if field.kind == "integer":
        # A whole number within the range where a run with it is meaningful
        # (NMESH 1 to 100: beyond the arrays the program stops).
        try:
            number = float(value)
        except (TypeError, ValueError):
            raise ValueError(f"{field.name} must be a whole number, not {value!r}") from None
        if not number.is_integer() or number not in field.range:
            r = field.range
            raise ValueError(f"{field.name} must be a whole number from {r.lower:g} to {r.upper:g}, "
                             f"not {value!r}")
        return int(number)
    try:
        number = float(value)
    except (TypeError, ValueError):
        raise ValueError(f"{name.upper()} must be a number, not {value!r}") from None
    if not math.isfinite(number):
        raise ValueError(f"{name.upper()} must be finite, not {value!r}")
    return number


def _check_name(name: str, allowed=FLOAT_VALUES + INT_VALUES) -> str:
    key = name.lower()
    if key not in allowed:
        raise ValueError(f"unknown deck value {name!r}: a study can change "
                         f"{', '.join(allowed)}")
    return key


def _axes(axes: dict) -> dict:
    """Checks the axes of a scan and converts their values, before any run."""
    checked = {}
    for name, values in axes.items():
        key = _check_name(name)
        if isinstance(values, (str, bytes)) or not hasattr(values, "__iter__"):
            values = [values]
        values = [_deck_value(key, v) for v in values]
        if not values:
            raise ValueError(f"the axis {name} has no values")
        checked[key] = values
    return checked


def _caps(max_inner, max_outer):
    for name, cap in (("max_inner", max_inner), ("max_outer", max_outer)):
        if isinstance(cap, bool) or not isinstance(cap, (int, np.integer)) or cap < 1:
            raise ValueError(f"{name} must be a positive whole number, not {cap!r}")
    return int(max_inner), int(max_outer)


# ---------------------------------------------------------------------------
# Running many decks


class _Runner:
    """Sends deck texts to an executor and collects their rows.

    Owns a thread pool when no executor is given, and shuts it down at the
    end; an executor passed in is left running for its owner.
    """

    def __init__(self, executor, jobs, max_inner, max_outer, progress):
        self.max_inner, self.max_outer = _caps(max_inner, max_outer)
        if jobs is not None and (isinstance(jobs, bool) or int(jobs) != jobs or jobs < 1):
            raise ValueError(f"jobs must be a positive whole number, not {jobs!r}")
        self.own = executor is None
        self.executor = executor or cf.ThreadPoolExecutor(
            max_workers=int(jobs) if jobs else (os.cpu_count() or 1))
        self.progress = progress
        self.runs = 0

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        if self.own:
            # After Ctrl-C do not wait for the runs in progress.
            self.executor.shutdown(wait=exc[0] is None, cancel_futures=True)
        return False

    def submit(self, deck: "core2d.Deck"):
        self.runs += 1
        return self.executor.submit(run_row, deck.text(), self.max_inner, self.max_outer)

    def one(self, deck: "core2d.Deck") -> dict:
        return self.submit(deck).result()

    def many(self, decks, description="core2d runs"):
        """Runs the decks; returns their rows in deck order (None for a run
        that did not finish) and whether Ctrl-C stopped the study."""
        futures = [self.submit(deck) for deck in decks]
        rows = [None] * len(futures)
        index = {future: i for i, future in enumerate(futures)}
        show = self.progress
        if show is None:
            show = len(futures) > 1 and sys.stderr.isatty()
        bar = None
        if show:
            from tqdm import tqdm
            bar = tqdm(total=len(futures), desc=description, unit="run", file=sys.stderr)
        try:
            for future in cf.as_completed(futures):
                rows[index[future]] = future.result()
                if bar is not None:
                    bar.update()
        except KeyboardInterrupt:
            for i, future in enumerate(futures):
                if not future.cancel() and rows[i] is None and future.done() \
                        and future.exception() is None:
                    rows[i] = future.result()
            print(f"core2d-study: interrupted; keeping the {sum(r is not None for r in rows)} "
                  f"finished runs of {len(rows)}", file=sys.stderr)
            return rows, True
        except BaseException:
            for future in futures:
                future.cancel()
            raise
        finally:
            if bar is not None:
                bar.close()
        return rows, False


def _table(records, interrupted=False, **attrs):
    import pandas as pd
    table = pd.DataFrame.from_records(records)
    table.attrs["interrupted"] = interrupted
    table.attrs.update(attrs)
    return table


# ---------------------------------------------------------------------------
# Scan


def scan(deck, *, executor=None, jobs=None, max_inner=MAX_INNER, max_outer=MAX_OUTER,
         progress=None, **axes):
    """Runs the deck for every combination of the given deck values.

    `axes` name deck values with the values to take, e.g.
    ``scan(deck, rcore=[40, 45], method=[3, 4])`` makes four runs.  Returns a
    pandas DataFrame with one row a run, in the order of the combinations
    (the last axis varying fastest): the axis values, then `RUN_COLUMNS`.
    `deck` is a `core2d.Deck`, a deck text or a path.
    """
    base = _as_deck(deck)
    checked = _axes(axes)
    names = list(checked)
    combos = list(itertools.product(*checked.values()))
    decks = [base.replace(**dict(zip(names, combo))) for combo in combos]
    with _Runner(executor, jobs, max_inner, max_outer, progress) as runner:
        rows, interrupted = runner.many(decks, "scan")
    records = [{**dict(zip(names, combo)), **row}
               for combo, row in zip(combos, rows) if row is not None]
    table = _table(records, interrupted, axes=names)
    if not records:
        table = table.reindex(columns=names + list(RUN_COLUMNS))
    return table


# ---------------------------------------------------------------------------
# Critical search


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
    `evaluations` is their number.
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
    history: list = dataclasses.field(default_factory=list, repr=False)
    capped: int = 0

    def message(self) -> str:
        name = self.parameter.upper()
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
                "capped": self.capped}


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


def critical(deck, parameter, bracket, target=1.0, tol=1e-6, *, executor=None, jobs=None,
             max_inner=MAX_INNER, max_outer=MAX_OUTER, xtol=2e-12):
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
    METHOD).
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

    history = []
    cache = {}
    capped = [0]

    with _Runner(executor, jobs, max_inner, max_outer, False) as runner:

        def note(value, row):
            cache[value] = row["keff"]
            history.append((value, row["keff"]))
            capped[0] += row["capped"]

        def keff(value):
            if value not in cache:
                note(value, runner.one(base.replace(**{name: value})))
            return cache[value]

        def result(value=None, **jump):
            return Critical(name, target, tol, value,
                            None if value is None else cache[value], len(history),
                            value is None, history=history, capped=capped[0], **jump)

        ends = [runner.submit(base.replace(**{name: v})) for v in (lo, hi)]
        for value, future in zip((lo, hi), ends):
            note(value, future.result())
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


def _straddle(cache, target, x):
    """The two evaluated values closest around x whose KEFF lie on opposite
    sides of the target."""
    points = sorted(cache)
    pairs = [(a, b) for a, b in zip(points, points[1:])
             if (cache[a] - target) * (cache[b] - target) < 0]
    return min(pairs, key=lambda p: (0 if p[0] <= x <= p[1] else 1, p[1] - p[0]))


# ---------------------------------------------------------------------------
# OMEGA scan, mesh study, method comparison


def omega_scan(deck, method, omegas, *, executor=None, jobs=None, max_inner=MAX_INNER,
               max_outer=MAX_OUTER, progress=None):
    """Total inner sweeps and time against OMEGA for SOR (method 3) or LOR (4).

    Runs the deck with the method for each OMEGA, and once with Jacobi to get
    the optimal OMEGA that a Jacobi run of the deck reports.  The table has one
    row per OMEGA; `attrs["jacobi_omega"]` is the reported optimum (with
    `attrs["spectral_radius"]`) and `attrs["best_omega"]` the OMEGA of the
    fewest sweeps among the runs that reached no cap.  The columns
    `jacobi_omega` and `best` (true in the row of the best OMEGA) repeat them.
    """
    base = _as_deck(deck)
    number = _method_number(method)
    if number not in OMEGA_METHODS:
        raise ValueError(f"OMEGA is used by {_method_list(OMEGA_METHODS)} only, not by "
                         f"{METHOD_NAMES[number]} ({number})")
    omegas = _axes({"omega": omegas})["omega"]
    decks = [base.replace(method=_REPORTS_OMEGA)] + [base.replace(method=number, omega=w) for w in omegas]
    with _Runner(executor, jobs, max_inner, max_outer, progress) as runner:
        rows, interrupted = runner.many(decks, "omega")
    jacobi = rows[0]
    records = [{"method": number, "omega": w, **row, "time_per_sweep": _per_sweep(row)}
               for w, row in zip(omegas, rows[1:]) if row is not None]
    table = _table(records, interrupted,
                   jacobi_omega=jacobi["optimal_omega"] if jacobi else math.nan,
                   spectral_radius=jacobi["spectral_radius"] if jacobi else math.nan,
                   jacobi_capped=bool(jacobi["capped"]) if jacobi else True)
    good = table[~table["capped"]] if len(table) else table
    table.attrs["best_omega"] = (float(good.loc[good["inner_sweeps"].idxmin(), "omega"])
                                 if len(good) else math.nan)
    if len(table):
        # The same two figures in the table, so that its CSV holds them.
        table["best"] = table["omega"] == table.attrs["best_omega"]
        table["jacobi_omega"] = table.attrs["jacobi_omega"]
    return table


def _per_sweep(row) -> float:
    return row["wall_time"] / row["inner_sweeps"] if row["inner_sweeps"] else math.nan


def mesh_study(deck, nmeshes, *, executor=None, jobs=None, max_inner=MAX_INNER,
               max_outer=MAX_OUTER, progress=None):
    """KEFF against NMESH, with the area the mesh models as core.

    One row per NMESH: `delta` (the mesh pitch), `keff`, `core_area` (the
    area of the nodes counted as core; individually given nodes are not
    counted) beside `disc_area` = π·RCORE², their ratio `area_ratio`, and
    `keff_change` = KEFF minus the KEFF of the finest mesh.  The steps of the
    core area from one mesh to the next are what make KEFF wobble.
    """
    base = _as_deck(deck)
    nmeshes = _axes({"nmesh": nmeshes})["nmesh"]
    with _Runner(executor, jobs, max_inner, max_outer, progress) as runner:
        rows, interrupted = runner.many([base.replace(nmesh=n) for n in nmeshes], "mesh")
    disc = math.pi * base.rcore * base.rcore
    records = [{"nmesh": n, "delta": base.side / n, **row, "disc_area": disc,
                "area_ratio": row["core_area"] / disc}
               for n, row in zip(nmeshes, rows) if row is not None]
    table = _table(records, interrupted)
    if len(table):
        finest = table.loc[table["nmesh"].idxmax(), "keff"]
        table["keff_change"] = table["keff"] - finest
    return table


def compare_methods(deck, omega=None, *, executor=None, jobs=None, max_inner=MAX_INNER,
                    max_outer=MAX_OUTER, progress=None):
    """The four inner methods on one deck side by side.

    SOR and LOR use `omega`: the deck's own OMEGA when None, or, when
    "jacobi", the optimal OMEGA that the Jacobi run of the deck reports (the
    Jacobi run then goes first).  One row per method: KEFF, total sweeps,
    wall time per sweep and the whole run's wall time, the program's
    processing time, and the spectral radius and optimal OMEGA of the Jacobi
    run.
    """
    base = _as_deck(deck)
    from_jacobi = isinstance(omega, str) and omega.strip().lower() == "jacobi"
    if omega is not None and not from_jacobi:
        omega = _deck_value("omega", omega)
    with _Runner(executor, jobs, max_inner, max_outer, progress) as runner:
        if from_jacobi:
            # The methods without OMEGA first (the Jacobi run among them),
            # then those that relax with the OMEGA it reports.
            plain = [m for m in _METHODS if m not in OMEGA_METHODS]
            order = plain + list(OMEGA_METHODS)
            first, interrupted = runner.many([base.replace(method=m) for m in plain], "methods")
            row = first[plain.index(_REPORTS_OMEGA)]
            omega = row["optimal_omega"] if row else math.nan
            rest = [None] * len(OMEGA_METHODS)
            if not interrupted:
                if not math.isfinite(omega):
                    raise ValueError("the Jacobi run reports no usable optimal OMEGA")
                rest, interrupted = runner.many(
                    [base.replace(method=m, omega=omega) for m in OMEGA_METHODS], "methods")
            by_method = dict(zip(order, first + rest))
            rows = [by_method[m] for m in _METHODS]
        else:
            w = base.omega if omega is None else omega
            rows, interrupted = runner.many(
                [base.replace(method=m, omega=w) for m in _METHODS], "methods")
    used = base.omega if omega is None else omega
    records = [{"method": m, "name": METHOD_NAMES[m], "omega": used if m in OMEGA_METHODS else math.nan,
                **row, "time_per_sweep": _per_sweep(row)}
               for m, row in zip(_METHODS, rows) if row is not None]
    return _table(records, interrupted)


# ---------------------------------------------------------------------------
# Pictures: drawn by core2d.plot


def plot_scan(table, path=None, axis=None):
    """KEFF against the axis of a scan (core2d.plot.scan); saved to `path`, or the figure returned."""
    return core2d.plot.figure_file(core2d.plot.scan, table, path, axis=axis)


def plot_critical(result: Critical, path=None):
    """The runs of a critical search (core2d.plot.critical); saved to `path`, or the figure returned."""
    return core2d.plot.figure_file(core2d.plot.critical, result, path)


def plot_omega(table, path=None):
    """Sweeps and time against OMEGA (core2d.plot.omega); saved to `path`, or the figure returned."""
    return core2d.plot.figure_file(core2d.plot.omega, table, path)


def plot_mesh(table, path=None):
    """KEFF and core area against NMESH (core2d.plot.mesh); saved to `path`, or the figure returned."""
    return core2d.plot.figure_file(core2d.plot.mesh, table, path)


# ---------------------------------------------------------------------------
# The command


def _values(text: str, name: str = "") -> list:
    """Values of an axis on the command line: a,b,c and/or lo:hi:count (count
    values evenly from lo to hi, both included)."""
    values = []
    for part in text.split(","):
        part = part.strip()
        if not part:
            continue
        if ":" in part:
            try:
                lo, hi, count = part.split(":")
                lo, hi, count = float(lo), float(hi), int(count)
            except ValueError:
                raise ValueError(f"{part!r}: a range is LO:HI:COUNT") from None
            if count < 1:
                raise ValueError(f"{part!r}: a range needs a count of at least 1")
            points = np.linspace(lo, hi, count) if count > 1 else np.array([lo])
            # Twelve digits: 1.0:1.9:19 gives 1.55, not 1.5499999999999998.
            values += [float(f"{p:.12g}") for p in points]
        else:
            values.append(part)
    if not values:
        raise ValueError(f"no values given{' for ' + name if name else ''}")
    return values


def _parser():
    parser = argparse.ArgumentParser(
        prog="core2d-study",
        description="Studies with core2d: many runs of one deck with some of its values "
                    "changed.  The table goes to standard output as CSV (or to -o FILE).")
    commands = parser.add_subparsers(dest="command", required=True, metavar="STUDY")

    def common(sub):
        sub.add_argument("deck", metavar="DECK", help="the input deck (a core.dat file)")
        sub.add_argument("-o", "--output", metavar="FILE", help="write the CSV table to FILE")
        sub.add_argument("--plot", metavar="FILE",
                         help="draw the study's picture to FILE (.png, .svg or .pdf)")
        sub.add_argument("--jobs", type=int, metavar="N",
                         help="runs at once on this machine (default: one per core)")
        sub.add_argument("--scheduler", metavar="ADDRESS",
                         help="send the runs to a Dask distributed scheduler (tcp://host:port) "
                              "instead of local threads")
        sub.add_argument("--max-inner", type=int, default=MAX_INNER, metavar="N",
                         help=f"sweeps allowed in one inner solve (default {MAX_INNER})")
        sub.add_argument("--max-outer", type=int, default=MAX_OUTER, metavar="N",
                         help=f"outer iterations allowed in one run (default {MAX_OUTER})")

    sub = commands.add_parser(
        "scan", help="run every combination of deck values",
        description="Runs DECK for every combination of the given deck values, e.g. "
                    "`core2d-study scan core.dat rcore=38:42:9 method=3,4`.  A range "
                    "LO:HI:COUNT gives COUNT values evenly from LO to HI.  Methods may be "
                    f"given by name ({', '.join(METHOD_NAMES.values())}).")
    common(sub)
    sub.add_argument("axes", nargs="+", metavar="NAME=VALUES",
                     help="a deck value and the values to take: a,b,c or LO:HI:COUNT")

    sub = commands.add_parser(
        "critical", help="find the deck value that makes KEFF the target",
        description="Finds the value of one deck value between LO and HI that makes KEFF "
                    "the target (SciPy's brentq).  When KEFF jumps over the target (RCORE, "
                    "RREFL, SIDE), it reports the jump and the two values that straddle it.")
    common(sub)
    sub.add_argument("parameter", metavar="NAME", help="the deck value to search, e.g. anicor")
    sub.add_argument("lo", type=float, metavar="LO")
    sub.add_argument("hi", type=float, metavar="HI")
    sub.add_argument("--target", type=float, default=1.0, help="the KEFF to reach (default 1)")
    sub.add_argument("--tol", type=float, default=1e-6,
                     help="how close KEFF must come to the target (default 1e-6)")
    sub.add_argument("--history", metavar="FILE",
                     help="write every run of the search (value, keff) as CSV to FILE")

    sub = commands.add_parser(
        "omega", help="inner sweeps against OMEGA for SOR or LOR",
        description="Runs DECK with SOR or LOR for each OMEGA and once with Jacobi, and "
                    "sets the sweeps beside the optimal OMEGA that the Jacobi run reports.")
    common(sub)
    sub.add_argument("omegas", nargs="+", metavar="OMEGAS", help="a,b,c or LO:HI:COUNT")
    omega_names = [f"{METHOD_NAMES[n]} ({n})" for n in OMEGA_METHODS]
    sub.add_argument("--method", default=None, metavar="METHOD",
                     help=f"one of the methods that use OMEGA: {', '.join(omega_names)}; default "
                          f"the deck's METHOD if it is one of them, else {METHOD_NAMES[OMEGA_METHODS[0]]}")

    sub = commands.add_parser(
        "mesh", help="KEFF and core area against NMESH",
        description="Runs DECK for each NMESH and sets KEFF beside the area of the core "
                    "nodes, π·RCORE² and the difference to the finest mesh.")
    common(sub)
    sub.add_argument("nmeshes", nargs="+", metavar="NMESH", help="a,b,c or LO:HI:COUNT")

    sub = commands.add_parser(
        "methods", help="the four inner methods side by side",
        description="Runs DECK with each of the four inner methods.")
    common(sub)
    sub.add_argument("--omega", default=None,
                     help="OMEGA for SOR and LOR: a number, or `jacobi` for the optimum the "
                          "Jacobi run reports (default: the deck's OMEGA)")
    return parser


def _executor(args, stack):
    if args.scheduler:
        from distributed import Client
        client = stack.enter_context(Client(args.scheduler))
        return client.get_executor()
    return None


_PICTURES = {"scan", "critical", "omega", "mesh"}


def main(argv=None) -> int:
    """The command `core2d-study`; returns the exit status (0 done, 2 bad
    request, 1 a run stopped, 130 interrupted: the finished rows are written)."""
    import contextlib

    parser = _parser()
    args = parser.parse_args(argv)
    options = {"jobs": args.jobs, "max_inner": args.max_inner, "max_outer": args.max_outer}
    try:
        if args.plot:
            if Path(args.plot).suffix.lower() not in (".png", ".svg", ".pdf"):
                raise ValueError(f"--plot {args.plot}: the picture's name must end in "
                                 ".png, .svg or .pdf")
            if args.command not in _PICTURES or (args.command == "scan" and len(args.axes) != 1):
                raise ValueError("--plot: this study has no picture (a scan draws one "
                                 "for a single axis)")
        deck = core2d.Deck.read(args.deck)
        with contextlib.ExitStack() as stack:
            options["executor"] = _executor(args, stack)
            if args.command == "scan":
                axes = {}
                for axis in args.axes:
                    name, sep, values = axis.partition("=")
                    if not sep:
                        raise ValueError(f"{axis!r}: an axis is NAME=VALUES")
                    axes[name.strip()] = _values(values, name)
                table = scan(deck, **axes, **options)
                figure = plot_scan
            elif args.command == "critical":
                try:
                    result = critical(deck, args.parameter, (args.lo, args.hi), args.target,
                                      args.tol, **options)
                except KeyboardInterrupt:
                    print("core2d-study: interrupted", file=sys.stderr)
                    return 130
                print(result.message(), file=sys.stderr)
                table = _table([result.row()])
                if args.history:
                    _table([{"value": v, "keff": k} for v, k in result.history]).to_csv(
                        args.history, index=False)
                figure = lambda _table, path: plot_critical(result, path)
            elif args.command == "omega":
                method = args.method
                if method is None:
                    method = deck.method if deck.method in OMEGA_METHODS else OMEGA_METHODS[0]
                omegas = [w for part in args.omegas for w in _values(part, "OMEGA")]
                table = omega_scan(deck, method, omegas, **options)
                print(f"optimal OMEGA reported by Jacobi: {table.attrs['jacobi_omega']!r}; "
                      f"fewest sweeps at OMEGA {table.attrs['best_omega']!r}", file=sys.stderr)
                figure = plot_omega
            elif args.command == "mesh":
                nmeshes = [n for part in args.nmeshes for n in _values(part, "NMESH")]
                table = mesh_study(deck, nmeshes, **options)
                figure = plot_mesh
            else:
                table = compare_methods(deck, args.omega, **options)
                figure = None
        interrupted = bool(table.attrs.get("interrupted"))
        if args.plot and not interrupted and len(table):
            figure(table, args.plot)
    except (ValueError, core2d.DeckError, OSError) as error:
        print(f"core2d-study: {error}", file=sys.stderr)
        return 2
    except core2d.RunStop as error:
        print(f"core2d-study: a run stopped: {error}", file=sys.stderr)
        return 1
    except KeyboardInterrupt:
        print("core2d-study: interrupted", file=sys.stderr)
        return 130
    text = table.to_csv(index=False)
    if args.output:
        with open(args.output, "w") as out:
            out.write(text)
    else:
        sys.stdout.write(text)
    return 130 if interrupted else 0


def command() -> None:
    """Entry point of the script: runs `main` and exits with its status.

    After Ctrl-C the runs still under way on worker threads cannot be
    joined in good time, so the process leaves at once once the finished
    rows are written."""
    status = main()
    sys.stdout.flush()
    sys.stderr.flush()
    if status == 130:
        os._exit(130)
    sys.exit(status)


if __name__ == "__main__":
    from core2d.study import command as _command
    _command()
