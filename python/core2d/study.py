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
few runs shows a progress bar (tqdm's: a text bar on a terminal, a widget in
a notebook where ipywidgets 7 or later can show it, the text bar otherwise).  Ctrl-C (or setting the study's `cancel=` event) stops it: the runs
under way are cancelled wherever they run, and the study returns the rows
finished so far, with `table.attrs["interrupted"]` True (a critical search
raises CriticalInterrupted, which holds the search so far).  Before any run
a study checks its base deck as `core2d --check` does and refuses a deck
with a problem (DeckProblem) unless given `force=True`.  The command
`core2d-study` (or `python3 -m core2d.study`) runs the same studies from a
shell.
"""

from __future__ import annotations

if __name__ == "__main__":
    # `python3 -m core2d.study`: Ctrl-C before the command has anything to
    # keep ends it at once and quietly, as in the script core2d-study.
    import os as _os
    import signal as _signal
    _signal.signal(_signal.SIGINT, lambda *_: _os._exit(130))

import argparse
import concurrent.futures as cf
import contextlib
import dataclasses
import importlib
import itertools
import logging
import math
import os
import shutil
import signal
import stat
import struct
import sys
import tempfile
import threading
import time
import uuid
from pathlib import Path

import numpy as np

import core2d
from core2d import _progress

__all__ = [
    "scan", "critical", "omega_scan", "mesh_study", "compare_methods",
    "Critical", "run_row", "plot_scan", "plot_critical", "plot_omega",
    "plot_mesh", "main", "MAX_INNER", "MAX_OUTER", "best_omega", "RUN_COLUMNS", "DeckProblem",
    "CriticalInterrupted", "write_table", "read_table", "to_xarray",
]

# The study's notices (a study stopped with its finished rows): Python's
# last-resort handler shows them on standard error unless logging is set up;
# the command shows them under its own name.
_log = logging.getLogger("core2d.study")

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

# The scalar results of a run, from the library's table of them.
RESULT_FIELDS = tuple(core2d._core2d.result_fields())
# Columns every run contributes to a table, after the study's own columns: the
# run's results, then whether it reached a cap and its wall time.
RUN_COLUMNS = tuple(f.key for f in RESULT_FIELDS) + ("capped", "wall_time")
# OMEGA where over-relaxation converges, from the deck's schema.
OMEGA_RANGE = next(f.range for f in core2d.deck.VALUE_FIELDS if f.key == "omega")


# ---------------------------------------------------------------------------
# One run


def run_row(deck_text: str, max_inner: int, max_outer: int, cancel=None, keep_run=False) -> dict:
    """Runs one deck text with the given caps and returns the figures of a table row.

    Module-level and taking plain values (and a cancel flag that pickles), so
    that process pools and Dask workers can take it.  The row holds every
    scalar result of the run (`RESULT_FIELDS`, the library's table), with
    `inner_sweeps` the total over all outer iterations, `processing_time` as
    the run gives it (core.out's figure, to a hundredth of a second), and `spectral_radius`
    and `optimal_omega` NaN unless the method reports them; then `capped`,
    true when an inner solve or the outer iteration reached its cap, and
    `wall_time`, the wall-clock time of the whole run in seconds.  With
    `keep_run`, the row's `run` is the Run itself.  A run whose `cancel` is
    set ends with core2d.Cancelled.
    """
    start = time.perf_counter()
    run = core2d.run(deck_text, max_inner=max_inner, max_outer=max_outer, cancel=cancel)
    wall = time.perf_counter() - start
    row = {}
    for field in RESULT_FIELDS:
        value = getattr(run, field.key)
        if isinstance(value, np.ndarray):
            value = int(np.sum(value))
        elif value is None:
            value = math.nan
        row[field.key] = value
    row["capped"] = bool(run.inner_capped > 0 or not run.outer_converged)
    row["wall_time"] = wall
    if keep_run:
        row["run"] = run
    return row


# ---------------------------------------------------------------------------
# Tables in files

# The first line of a table file: its provenance (the table's attrs, JSON),
# as a comment line that pandas skips with `comment="#"`.
_PROVENANCE = "# core2d-study provenance: "


def _plain(value):
    """A table attribute as JSON holds it (numpy numbers as Python's)."""
    if isinstance(value, np.generic):
        return value.item()
    if isinstance(value, (list, tuple)):
        return [_plain(v) for v in value]
    return value


def write_table(table, path) -> None:
    """Writes a study's table to `path` as CSV whose first line is a comment
    holding its provenance: `table.attrs` (the core2d version, the base
    deck's text, the caps, whether the study was interrupted, ...) as JSON.
    `read_table(path)` reads both back."""
    import json
    attrs = {key: _plain(value) for key, value in table.attrs.items()}
    with open(path, "w", encoding="utf-8", errors="surrogateescape", newline="") as f:
        f.write(_PROVENANCE + json.dumps(attrs, default=str) + "\n")
        table.to_csv(f, index=False)


def read_table(path):
    """A table `write_table` (or `core2d-study -o`) wrote: the DataFrame,
    with its provenance back in `attrs` (``core2d_version``, ``deck``,
    ``max_inner``, ``max_outer``, ``interrupted``, ...).  A CSV without the
    provenance line reads as a table with empty attrs."""
    import json
    import pandas as pd
    with open(path, encoding="utf-8", errors="surrogateescape", newline="") as f:
        first = f.readline()
        attrs = {}
        if first.startswith(_PROVENANCE):
            attrs = json.loads(first[len(_PROVENANCE):])
        else:
            f.seek(0)
        table = pd.read_csv(f, float_precision="round_trip")
    table.attrs.update(attrs)
    return table


def _study_dims(table) -> list:
    """The deck values a study's runs differ in: a scan's axes, else the
    first deck value of the table that varies (OMEGA, NMESH, METHOD)."""
    if table.attrs.get("axes"):
        return list(table.attrs["axes"])
    for column in table.columns:
        if column in _FIELDS and table[column].nunique(dropna=False) > 1:
            return [column]
    return [next(c for c in table.columns if c in _FIELDS)]


# Per-iteration variables of a run's Dataset, left out of a study's: each run
# has its own number of outer iterations.
_HISTORY_VARIABLES = ("keff_history", "dkeff", "sweeps", "capped", "errmax", "iext")


def to_xarray(table):
    """The runs of a study made with ``keep_runs=True`` as one xarray Dataset
    over the values scanned (a scan's axes; OMEGA, NMESH or METHOD for the
    other studies).

    KEFF and every figure of the runs (``Run.to_xarray``'s 0-d variables,
    with their ``long_name`` and ``units``) and the table's ``capped`` and
    ``wall_time`` are over the scanned dimensions; ``flux`` and
    ``material_class`` over (scanned..., y, x) when all the runs have the
    same nodes (a mesh study's do not: they are left out).  The deck values
    the runs share are scalar coordinates; the table's ``attrs`` (its
    provenance) are the Dataset's, booleans as 0 or 1.  A combination that
    did not run (an interrupted study) is NaN.
    """
    import xarray as xr
    if "run" not in table.columns:
        raise ValueError("the table holds no runs: make the study with keep_runs=True")
    dims = _study_dims(table)
    if table.duplicated(subset=dims).any():
        raise ValueError(f"the table has more than one run for some value of {', '.join(dims)}")
    datasets = [run.to_xarray().drop_vars(_HISTORY_VARIABLES) for run in table["run"]]
    same_nodes = all(ds.sizes == datasets[0].sizes and (ds.x == datasets[0].x).all() and
                     (ds.y == datasets[0].y).all() for ds in datasets)
    if not same_nodes:
        datasets = [ds.drop_vars(["flux", "material_class", "x", "y"]) for ds in datasets]
    for ds, (_, row) in zip(datasets, table.iterrows()):
        for column in ("capped", "wall_time"):
            ds[column] = ((), row[column])
    ds = xr.concat(datasets, dim="run", coords="different", compat="equals")
    ds.attrs.clear()
    if len(dims) > 1:
        if len(table) < math.prod(table[d].nunique() for d in dims):
            # A combination that did not run is NaN: a whole number too.
            for name, v in list(ds.data_vars.items()):
                if v.dtype.kind in "iub" and "run" in v.dims:
                    ds[name] = v.astype(float)
        with np.errstate(invalid="ignore"):
            # xarray fills the new array before it copies the runs in, with
            # NaN cast to the type even when every combination ran.
            ds = ds.set_index(run=dims).unstack("run").transpose(*dims, ...)
    else:
        ds = ds.swap_dims(run=dims[0])
    ds["capped"] = ds["capped"].astype(float)
    ds["capped"].attrs.update(long_name="Run capped", comment="1 when the run reached a cap")
    ds["wall_time"].attrs.update(long_name="Wall time", units="s", comment="wall-clock time of the whole run")
    ds.attrs.update({key: int(v) if isinstance(v, (bool, np.bool_)) else _plain(v)
                     for key, v in table.attrs.items()})
    return ds


# ---------------------------------------------------------------------------
# Requests


def _as_deck(deck) -> "core2d.Deck":
    """A Deck from a Deck, a deck text (a string with a line end) or a path."""
    if isinstance(deck, core2d.Deck):
        return deck
    if isinstance(deck, str) and "\n" in deck:
        return core2d.Deck.parse(deck)
    return core2d.Deck.read(os.fspath(deck))


class DeckProblem(ValueError):
    """The base deck of a study has a problem finding of the deck check
    (``Deck.check()``, the findings of ``core2d --check``), so the study made
    no run.  ``check`` is the DeckCheck; the message holds its text."""

    def __init__(self, check):
        count = len(check.problems)
        super().__init__(f"the deck check finds {count} problem{'' if count == 1 else 's'} in the deck "
                         f"(force=True runs the study anyway):\n{str(check).rstrip()}")
        self.check = check


def _refuse_problems(base, force) -> None:
    """Checks the base deck of a study once, before any run: DeckProblem when
    the check finds a problem, unless `force`."""
    if force:
        return
    found = base.check()
    if found.problems:
        raise DeckProblem(found)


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


class _FileFlag:
    """A cancel flag that worker processes on this machine see: set once its
    file exists.  It pickles as its path."""

    def __init__(self, path):
        self.path = path

    def is_set(self):
        return os.path.exists(self.path)

    def set(self):
        with open(self.path, "a"):
            pass


class _Stopped(Exception):
    """The study's cancel event was set."""


@contextlib.contextmanager
def _no_more_interrupts():
    """Ignores further Ctrl-C while a stopped study keeps its finished rows
    (on the main thread; signals reach no other)."""
    if threading.current_thread() is not threading.main_thread():
        yield
        return
    previous = signal.signal(signal.SIGINT, lambda *_: None)
    try:
        yield
    finally:
        signal.signal(signal.SIGINT, previous)




class _Runner:
    """Sends deck texts to an executor and collects their rows.

    Owns a thread pool when no executor is given, and shuts it down at the
    end; an executor passed in is left running for its owner.  Every run gets
    the study's cancel flag, of a kind its executor can carry: a
    threading.Event for threads, a Dask Event for a Dask cluster, a file for
    worker processes.  Ctrl-C, or the caller's `cancel` event, sets it: the
    runs under way end at their next sweep, the runs not begun are dropped.
    The waits wake every 0.1 s, so that the main thread sees Ctrl-C even when
    the signal went to a thread that is running.
    """

    def __init__(self, executor, jobs, max_inner, max_outer, progress, cancel=None, keep_runs=False):
        # pandas makes the table; imported now, not after a Ctrl-C (its first
        # import takes most of a second).
        import pandas  # noqa: F401
        self.max_inner, self.max_outer = _caps(max_inner, max_outer)
        if jobs is not None and (isinstance(jobs, bool) or int(jobs) != jobs or jobs < 1):
            raise ValueError(f"jobs must be a positive whole number, not {jobs!r}")
        if cancel is not None and not callable(getattr(cancel, "is_set", None)):
            raise TypeError("cancel must have an is_set() method (a threading.Event)")
        self.own = executor is None
        self.executor = executor or cf.ThreadPoolExecutor(
            max_workers=int(jobs) if jobs else (os.cpu_count() or 1))
        self.progress = progress
        self.cancel = cancel
        self.keep_runs = bool(keep_runs)
        self.runs = 0
        self.capped = 0
        self.stopped = False
        self.flag_dir = None
        if isinstance(self.executor, cf.ThreadPoolExecutor):
            self.flag = threading.Event()
        elif type(self.executor).__module__.split(".")[0] == "distributed":
            from distributed import Event
            self.flag = Event(f"core2d-study-{uuid.uuid4().hex}", client=getattr(self.executor, "_client", None))
        else:
            self.flag_dir = tempfile.mkdtemp(prefix="core2d-study-")
            self.flag = _FileFlag(os.path.join(self.flag_dir, "cancel"))

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        if self.own:
            # After a stop the runs under way end at their next sweep; there
            # is no need to wait for them.
            self.executor.shutdown(wait=exc[0] is None and not self.stopped, cancel_futures=True)
        if self.flag_dir:
            shutil.rmtree(self.flag_dir, ignore_errors=True)
        return False

    def submit(self, deck: "core2d.Deck"):
        self.runs += 1
        return self.executor.submit(run_row, deck.text(), self.max_inner, self.max_outer, self.flag,
                                    self.keep_runs)

    def completed(self, futures):
        """The futures as they finish, waking every 0.1 s for Ctrl-C and the
        cancel event."""
        pending = set(futures)
        while pending:
            if self.cancel is not None and self.cancel.is_set():
                raise _Stopped
            done, pending = cf.wait(pending, timeout=0.1, return_when=cf.FIRST_COMPLETED)
            yield from done

    def stop(self, futures):
        """Cancels the runs not begun and ends those under way; waits a
        moment (at most a second) for them to end."""
        self.stopped = True
        self.flag.set()
        for future in futures:
            future.cancel()
        cf.wait([f for f in futures if not f.done()], timeout=1.0)

    def row(self, future) -> dict:
        row = future.result()
        self.capped += bool(row["capped"])
        return row

    def one(self, deck: "core2d.Deck") -> dict:
        return self.all([deck])[0]

    def all(self, decks) -> list:
        """The rows of the decks, run at once; Ctrl-C or the cancel event
        cancels them and raises KeyboardInterrupt."""
        futures = [self.submit(deck) for deck in decks]
        try:
            for _ in self.completed(futures):
                pass
            return [self.row(future) for future in futures]
        except (KeyboardInterrupt, _Stopped):
            with _no_more_interrupts():
                self.stop(futures)
            raise KeyboardInterrupt from None
        except BaseException:
            self.stop(futures)
            raise

    def many(self, decks, description="core2d runs", one_at_a_time=False):
        """Runs the decks; returns their rows in deck order (None for a run
        that did not finish) and whether Ctrl-C or the cancel event stopped
        the study.  `one_at_a_time` starts each run when the one before has
        ended (for runs whose times are compared)."""
        decks = list(decks)
        rows = [None] * len(decks)
        futures = []
        show = self.progress
        if show is None:
            show = len(decks) > 1 and (sys.stderr.isatty() or _progress.in_notebook())
        bar = None
        if show:
            bar = _progress.bar(total=len(decks), desc=description, unit="run")
        try:
            if one_at_a_time:
                for i, deck in enumerate(decks):
                    futures.append(self.submit(deck))
                    for _ in self.completed(futures[-1:]):
                        pass
                    rows[i] = self.row(futures[-1])
                    if bar is not None:
                        bar.update()
            else:
                futures = [self.submit(deck) for deck in decks]
                index = {future: i for i, future in enumerate(futures)}
                for future in self.completed(futures):
                    rows[index[future]] = self.row(future)
                    if bar is not None:
                        bar.update()
        except (KeyboardInterrupt, _Stopped):
            with _no_more_interrupts():
                self.stop(futures)
                for i, future in enumerate(futures):
                    if rows[i] is None and future.done() and not future.cancelled() \
                            and future.exception() is None:
                        rows[i] = self.row(future)
                if bar is not None:
                    bar.close()
                    bar = None
                _log.warning("interrupted; keeping the %d finished runs of %d",
                             sum(r is not None for r in rows), len(rows))
            return rows, True
        except BaseException:
            self.stop(futures)
            raise
        finally:
            if bar is not None:
                bar.close()
        return rows, False

    def table(self, records, base, interrupted=False, **attrs):
        """The study's table: its attrs say how it was made (the core2d
        version, the base deck's text, the caps), how many runs it made and
        how many reached a cap, and whether it was interrupted."""
        import pandas as pd
        table = pd.DataFrame.from_records(records)
        table.attrs.update(core2d_version=core2d.__version__, deck=base.text(),
                           max_inner=self.max_inner, max_outer=self.max_outer,
                           runs=self.runs, capped_runs=self.capped, interrupted=interrupted)
        table.attrs.update(attrs)
        return table


# ---------------------------------------------------------------------------
# Scan


def scan(deck, *, executor=None, jobs=None, max_inner=MAX_INNER, max_outer=MAX_OUTER,
         progress=None, cancel=None, keep_runs=False, force=False, **axes):
    """Runs the deck for every combination of the given deck values.

    `axes` name deck values with the values to take, e.g.
    ``scan(deck, rcore=[40, 45], method=[3, 4])`` makes four runs.  Returns a
    pandas DataFrame with one row a run, in the order of the combinations
    (the last axis varying fastest): the axis values, then `RUN_COLUMNS`
    (and the column `run`, each row's Run, with `keep_runs`).  `deck` is a
    `core2d.Deck`, a deck text or a path.  Once `cancel` (a threading.Event)
    is set the study stops as after Ctrl-C, with the rows finished so far.
    Before any run the deck is checked (``Deck.check()``): a problem finding
    raises DeckProblem, unless `force`; so in every study.
    """
    base = _as_deck(deck)
    checked = _axes(axes)
    names = list(checked)
    combos = list(itertools.product(*checked.values()))
    decks = [base.replace(**dict(zip(names, combo))) for combo in combos]
    _refuse_problems(base, force)
    with _Runner(executor, jobs, max_inner, max_outer, progress, cancel, keep_runs) as runner:
        rows, interrupted = runner.many(decks, "scan")
    records = [{**dict(zip(names, combo)), **row}
               for combo, row in zip(combos, rows) if row is not None]
    table = runner.table(records, base, interrupted, axes=names)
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
    `evaluations` is their number.  `lo` and `hi` are the bracket the search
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
    capped = [0]

    def result(value=None, interrupted=False, **jump):
        a, b = _bracket(cache, target, lo, hi)
        return Critical(name, target, tol, value,
                        None if value is None else cache[value], len(history),
                        value is None and not interrupted, history=history, capped=capped[0],
                        lo=a, hi=b, interrupted=interrupted, **jump)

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


# ---------------------------------------------------------------------------
# OMEGA scan, mesh study, method comparison


def omega_scan(deck, method, omegas, *, executor=None, jobs=None, max_inner=MAX_INNER,
               max_outer=MAX_OUTER, progress=None, cancel=None, keep_runs=False, force=False):
    """Total inner sweeps and time against OMEGA for SOR (method 3) or LOR (4).

    Runs the deck with the method for each OMEGA, and once with Jacobi to get
    the optimal OMEGA that a Jacobi run of the deck reports.  The table has one
    row per OMEGA; `attrs["jacobi_omega"]` is the reported optimum (with
    `attrs["spectral_radius"]`) and `attrs["best_omega"]` the OMEGA of the
    fewest sweeps among the runs that count: within the range where
    over-relaxation converges (the deck schema's range of OMEGA, 0 < OMEGA
    < 2), reaching no cap, with a finite KEFF.  The columns `jacobi_omega`
    and `best` (true in the row of the best OMEGA) repeat them.
    """
    base = _as_deck(deck)
    number = _method_number(method)
    if number not in OMEGA_METHODS:
        raise ValueError(f"OMEGA is used by {_method_list(OMEGA_METHODS)} only, not by "
                         f"{METHOD_NAMES[number]} ({number})")
    omegas = _axes({"omega": omegas})["omega"]
    decks = [base.replace(method=_REPORTS_OMEGA)] + [base.replace(method=number, omega=w) for w in omegas]
    _refuse_problems(base, force)
    with _Runner(executor, jobs, max_inner, max_outer, progress, cancel, keep_runs) as runner:
        rows, interrupted = runner.many(decks, "omega")
    jacobi = rows[0]
    records = [{"method": number, "omega": w, **row, "time_per_sweep": _per_sweep(row)}
               for w, row in zip(omegas, rows[1:]) if row is not None]
    table = runner.table(records, base, interrupted,
                         jacobi_omega=jacobi["optimal_omega"] if jacobi else math.nan,
                         spectral_radius=jacobi["spectral_radius"] if jacobi else math.nan,
                         jacobi_capped=bool(jacobi["capped"]) if jacobi else True)
    good = table[[_counts(row) for _, row in table.iterrows()]] if len(table) else table
    table.attrs["best_omega"] = (float(good.loc[good["inner_sweeps"].idxmin(), "omega"])
                                 if len(good) else math.nan)
    if len(table):
        # The same two figures in the table, so that its CSV holds them.
        table["best"] = table["omega"] == table.attrs["best_omega"]
        table["jacobi_omega"] = table.attrs["jacobi_omega"]
    return table


def _counts(row, omega=None) -> bool:
    """Whether a run's sweeps say anything about its OMEGA: over-relaxation
    converges within OMEGA's range, and the run reached no cap and gave a
    finite KEFF (OMEGA 0 ends after two outer iterations with a KEFF that
    means nothing)."""
    omega = row["omega"] if omega is None else omega
    return bool(omega in OMEGA_RANGE and not row["capped"] and math.isfinite(row["keff"]))


def _per_sweep(row) -> float:
    return row["wall_time"] / row["inner_sweeps"] if row["inner_sweeps"] else math.nan


def mesh_study(deck, nmeshes, *, executor=None, jobs=None, max_inner=MAX_INNER,
               max_outer=MAX_OUTER, progress=None, cancel=None, keep_runs=False, force=False):
    """KEFF against NMESH, with the area the mesh models as core.

    One row per NMESH: `delta` (the mesh pitch), `keff`, `core_area` (the
    area of the nodes counted as core; individually given nodes are not
    counted) beside `disc_area` = π·RCORE², their ratio `area_ratio`, and
    `keff_change` = KEFF minus the KEFF of the finest mesh.  The steps of the
    core area from one mesh to the next are what make KEFF wobble.
    """
    base = _as_deck(deck)
    nmeshes = _axes({"nmesh": nmeshes})["nmesh"]
    _refuse_problems(base, force)
    with _Runner(executor, jobs, max_inner, max_outer, progress, cancel, keep_runs) as runner:
        rows, interrupted = runner.many([base.replace(nmesh=n) for n in nmeshes], "mesh")
    disc = math.pi * base.rcore * base.rcore
    records = [{"nmesh": n, "delta": base.side / n, **row, "disc_area": disc,
                "area_ratio": row["core_area"] / disc}
               for n, row in zip(nmeshes, rows) if row is not None]
    table = runner.table(records, base, interrupted)
    if len(table):
        finest = table.loc[table["nmesh"].idxmax(), "keff"]
        table["keff_change"] = table["keff"] - finest
    return table


# The OMEGA grid of the search for a method's best: 1 to 2 in steps of 1/40.
# Under-relaxation (OMEGA < 1) never beats OMEGA 1 on the deck's matrices,
# whose Jacobi eigenvalues are real and below 1 in magnitude.
_SEARCH_STEPS = 40


def _search_cost(row, omega) -> float:
    return row["inner_sweeps"] if _counts(row, omega) else math.inf


def best_omega(deck, method, *, runner=None, executor=None, jobs=None, max_inner=MAX_INNER,
               max_outer=MAX_OUTER, force=False):
    """The OMEGA of the fewest total inner sweeps for an over-relaxing method,
    on the grid 1, 1.025, ..., 1.975, and the runs it took as {omega: sweeps}.

    A ternary search on the grid (two runs at once), then a walk to the
    neighbour of fewer sweeps until neither neighbour has fewer: the OMEGA
    found needs no more sweeps than the grid points beside it.  A run that
    reached a cap or gave no finite KEFF counts as infinitely many sweeps;
    ties go to the smaller OMEGA.
    """
    base = _as_deck(deck)
    number = _method_number(method)
    if number not in OMEGA_METHODS:
        raise ValueError(f"OMEGA is used by {_method_list(OMEGA_METHODS)} only, not by "
                         f"{METHOD_NAMES[number]} ({number})")
    if runner is None:
        _refuse_problems(base, force)
        with _Runner(executor, jobs, max_inner, max_outer, False) as own:
            return best_omega(base, number, runner=own)
    grid = [1.0 + k / _SEARCH_STEPS for k in range(_SEARCH_STEPS)]
    cost = {}

    def measure(*ks):
        ks = sorted({k for k in ks if 0 <= k < len(grid) and k not in cost})
        for k, row in zip(ks, runner.all([base.replace(method=number, omega=grid[k]) for k in ks])):
            cost[k] = (_search_cost(row, grid[k]), k)

    lo, hi = 0, len(grid) - 1
    while hi - lo > 2:
        m1, m2 = lo + (hi - lo) // 3, hi - (hi - lo) // 3
        measure(m1, m2)
        if cost[m1] < cost[m2]:
            hi = m2 - 1
        elif cost[m1] > cost[m2]:
            lo = m1 + 1
        else:
            lo, hi = m1, m2
    measure(*range(lo, hi + 1))
    k = min(range(lo, hi + 1), key=cost.__getitem__)
    while True:
        measure(k - 1, k + 1)
        nearest = min((j for j in (k - 1, k, k + 1) if j in cost), key=cost.__getitem__)
        if nearest == k:
            break
        k = nearest
    return grid[k], {grid[j]: c for j, (c, _) in sorted(cost.items())}


def compare_methods(deck, omega=None, *, executor=None, jobs=None, max_inner=MAX_INNER,
                    max_outer=MAX_OUTER, progress=None, cancel=None, keep_runs=False, force=False):
    """The four inner methods on one deck side by side.

    SOR and LOR use `omega`: the deck's own OMEGA when None, a number, or
    "jacobi" for the optimal OMEGA that the Jacobi run of the deck reports
    (the Jacobi run then goes first), or "best" for each method's own best
    OMEGA on a grid of 1/40 (`best_omega`; the search's runs are not rows,
    `attrs["omega_search"]` holds them).  The runs whose times are compared
    go one after another, so that they do not compete for the cores.  One
    row per method: the run's figures (`RUN_COLUMNS`), the OMEGA used and
    `time_per_sweep`, the whole run's wall time over its sweeps.
    """
    base = _as_deck(deck)
    choice = omega.strip().lower() if isinstance(omega, str) else None
    if choice not in (None, "jacobi", "best"):
        choice = None
    if omega is not None and choice is None:
        omega = _deck_value("omega", omega)
    _refuse_problems(base, force)
    plain = [m for m in _METHODS if m not in OMEGA_METHODS]
    used = {m: (base.omega if omega is None else omega) for m in OMEGA_METHODS}
    searched = {}
    rows = {}
    interrupted = False
    with _Runner(executor, jobs, max_inner, max_outer, progress, cancel, keep_runs) as runner:
        try:
            if choice == "best":
                for m in OMEGA_METHODS:
                    used[m], searched[METHOD_NAMES[m]] = best_omega(base, m, runner=runner)
        except KeyboardInterrupt:
            interrupted = True
        if not interrupted:
            if choice == "jacobi":
                # The methods without OMEGA first (the Jacobi run among them),
                # then those that relax with the OMEGA it reports.
                first, interrupted = runner.many([base.replace(method=m) for m in plain], "methods",
                                                 one_at_a_time=True)
                rows.update(zip(plain, first))
                row = rows[_REPORTS_OMEGA]
                w = row["optimal_omega"] if row else math.nan
                used = {m: w for m in OMEGA_METHODS}
                if not interrupted:
                    if not math.isfinite(w):
                        raise ValueError("the Jacobi run reports no usable optimal OMEGA")
                    rest, interrupted = runner.many(
                        [base.replace(method=m, omega=w) for m in OMEGA_METHODS], "methods",
                        one_at_a_time=True)
                    rows.update(zip(OMEGA_METHODS, rest))
            else:
                found, interrupted = runner.many(
                    [base.replace(method=m, omega=used.get(m, base.omega)) for m in _METHODS], "methods",
                    one_at_a_time=True)
                rows.update(zip(_METHODS, found))
    records = [{"method": m, "name": METHOD_NAMES[m], "omega": used[m] if m in OMEGA_METHODS else math.nan,
                **rows[m], "time_per_sweep": _per_sweep(rows[m])}
               for m in _METHODS if rows.get(m) is not None]
    attrs = {"omega_search": searched} if choice == "best" else {}
    return runner.table(records, base, interrupted, **attrs)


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


# The studies that draw a picture (--plot).
_PICTURES = {"scan", "critical", "omega", "mesh"}


def _parser():
    parser = argparse.ArgumentParser(
        prog="core2d-study",
        description="Studies with core2d: many runs of one deck with some of its values "
                    "changed.  The table goes to standard output as CSV (or to -o FILE).  "
                    "The deck is checked first, as core2d --check does: a problem stops the "
                    "study before any run, unless --force.",
        epilog="Exit status: 0 done; 1 a run stopped, or a file could not be written at the end; "
               "2 a bad request, before any run (an unreadable deck or a problem in it, a library "
               "that is missing, a file that cannot be written there); 130 interrupted (Ctrl-C), "
               "with the finished rows written.")
    commands = parser.add_subparsers(dest="command", required=True, metavar="STUDY")

    def common(sub):
        sub.add_argument("deck", metavar="DECK", help="the input deck (a core.dat file)")
        sub.add_argument("-o", "--output", metavar="FILE",
                         help="write the CSV table to FILE, its provenance (version, deck, caps, interrupted) "
                              "as a first comment line that study.read_table reads back (a link's target; "
                              "a device or FIFO in place)")
        if sub.prog.split()[-1] in _PICTURES:
            sub.add_argument("--plot", metavar="FILE",
                             help="draw the study's picture to FILE (.png, .svg or .pdf; needs Matplotlib)")
        sub.add_argument("--jobs", type=int, metavar="N",
                         help="runs at once on this machine (default: one per core)")
        sub.add_argument("--scheduler", metavar="ADDRESS",
                         help="send the runs to a Dask distributed scheduler (tcp://host:port) "
                              "instead of local threads")
        sub.add_argument("--progress", action="store_true",
                         help="show the progress bar on standard error even when it is not a terminal")
        sub.add_argument("--max-inner", type=int, default=MAX_INNER, metavar="N",
                         help=f"sweeps allowed in one inner solve (default {MAX_INNER})")
        sub.add_argument("--max-outer", type=int, default=MAX_OUTER, metavar="N",
                         help=f"outer iterations allowed in one run (default {MAX_OUTER})")
        sub.add_argument("--force", action="store_true",
                         help="run even when the deck check (core2d --check) finds a problem in DECK")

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
        description="Runs DECK with each of the four inner methods, one after another.")
    common(sub)
    sub.add_argument("--omega", default=None,
                     help="OMEGA for SOR and LOR: a number, `jacobi` for the optimum the "
                          "Jacobi run reports, or `best` for each method's own best OMEGA "
                          "(a search on a grid of 1/40) (default: the deck's OMEGA)")
    return parser


def _executor(args, stack):
    if args.scheduler:
        from distributed import Client
        client = stack.enter_context(Client(args.scheduler))
        return client.get_executor()
    return None




class _WriteFailed(Exception):
    """A file of the command that could not be written once the runs were
    done; the message names the option and the file."""


class _Output:
    """A file the command writes at the end (-o, --plot, --history), checked
    before the first run.

    A regular file, or a name where there is nothing yet, is written whole
    under a temporary name in its directory and renamed to its name once
    complete: it is always either the old file or the whole new one.  A
    symbolic link is followed: its target is written so, and the link stays.
    Anything else (a device such as /dev/null, a FIFO) is written in place,
    as renaming over it would put a regular file where it was; the content is
    made in a scratch directory first, so that only a complete one is
    written to it."""

    def __init__(self, option, path):
        self.option = option
        self.path = os.fspath(path)
        self.target = os.path.realpath(self.path)
        self.scratch = None
        try:
            status = os.stat(self.target)
        except (FileNotFoundError, NotADirectoryError):
            status = None
        except OSError as error:
            raise ValueError(f"{option} {self.path}: {error.strerror}") from None
        if status is not None and stat.S_ISDIR(status.st_mode):
            raise ValueError(f"{option} {self.path}: is a directory")
        suffix = Path(self.path).suffix
        self.in_place = status is not None and not stat.S_ISREG(status.st_mode)
        # A file with content already there: an interrupted study, whose table
        # holds fewer rows than asked for, does not replace it (see beside()).
        self.holds_content = status is not None and stat.S_ISREG(status.st_mode) and status.st_size > 0
        if self.in_place:
            if not os.access(self.target, os.W_OK):
                raise ValueError(f"{option} {self.path}: cannot be written there (Permission denied)")
            self.scratch = tempfile.mkdtemp(prefix="core2d-study-")
            self.temporary = os.path.join(self.scratch, "content" + suffix)
            return
        folder, name = os.path.split(self.target)
        try:
            fd, self.temporary = tempfile.mkstemp(prefix=f".{name}.", suffix=suffix, dir=folder)
        except OSError as error:
            raise ValueError(f"{option} {self.path}: cannot be written there ({error.strerror})") from None
        os.close(fd)
        # mkstemp makes the file readable by its owner only; the result keeps
        # the mode of the file it replaces, or gets the mode of a file open()
        # makes.
        if status is not None:
            mode = stat.S_IMODE(status.st_mode)
        else:
            mask = os.umask(0o22)
            os.umask(mask)
            mode = 0o666 & ~mask
        os.chmod(self.temporary, mode)

    def write(self, draw):
        """Has `draw(path)` write the whole content under the temporary name,
        then renames it to its name (or copies it into the device or FIFO).
        _WriteFailed when the system refuses a write."""
        try:
            draw(self.temporary)
            if self.in_place:
                with open(self.temporary, "rb") as content, open(self.target, "wb") as device:
                    shutil.copyfileobj(content, device)
            else:
                os.replace(self.temporary, self.target)
        except OSError as error:
            raise _WriteFailed(f"{self.option} {self.path}: cannot be written "
                               f"({error.strerror or error})") from None

    def beside(self):
        """The output an interrupted study writes instead of this one when
        this one holds an earlier file: the same name with ".interrupted"
        before its suffix (keep.csv: keep.interrupted.csv), in the same
        folder, so that the earlier (perhaps complete) table stays."""
        stem, suffix = os.path.splitext(self.target)
        return _Output(self.option, stem + ".interrupted" + suffix)

    def discard(self):
        if self.scratch:
            shutil.rmtree(self.scratch, ignore_errors=True)
        elif os.path.exists(self.temporary):
            os.unlink(self.temporary)


# Libraries a part of the command needs beyond pandas: the module imported,
# its name in a message and the Debian package that has it.
_OPTIONAL = {
    "plot": ("matplotlib", "Matplotlib", "python3-matplotlib"),
    "critical": ("scipy.optimize", "SciPy", "python3-scipy"),
    "scheduler": ("distributed", "Dask's distributed scheduler", "python3-distributed"),
}


def _require(part, what):
    """Imports the library `part` of the command needs, before any run; a
    ValueError that says which is missing and how to get it."""
    module, name, package = _OPTIONAL[part]
    try:
        importlib.import_module(module)
    except ImportError as error:
        raise ValueError(f"{what} needs {name}, which cannot be imported ({error}); "
                         f"on Debian it is in {package}") from None


def _interrupt_once():
    """Ctrl-C raises KeyboardInterrupt once; after that the command is busy
    keeping the finished rows, and a further Ctrl-C is ignored.  Returns the
    handler it replaced (None off the main thread, where it does nothing)."""
    def handler(signum, frame):
        signal.signal(signal.SIGINT, lambda *_: None)
        raise KeyboardInterrupt
    if threading.current_thread() is threading.main_thread():
        return signal.signal(signal.SIGINT, handler)
    return None


def _capped_notice(runs, capped, max_inner, max_outer):
    if capped:
        print(f"core2d-study: {capped} of {runs} runs reached a cap ({max_inner} sweeps of one inner "
              f"solve or {max_outer} outer iterations): their figures are those of unfinished runs",
              file=sys.stderr)


@contextlib.contextmanager
def _notices_under_the_command_name():
    """The library's notices on standard error as `core2d-study: ...`."""
    handler = logging.StreamHandler(sys.stderr)
    handler.setFormatter(logging.Formatter("core2d-study: %(message)s"))
    propagate = _log.propagate
    _log.addHandler(handler)
    _log.propagate = False
    try:
        yield
    finally:
        _log.removeHandler(handler)
        _log.propagate = propagate


def main(argv=None) -> int:
    """The command `core2d-study`; returns the exit status: 0 done; 2 a bad
    request (an unreadable deck, a deck the check finds a problem in without
    --force, a library that is missing, a file that cannot be written there),
    made out before any run; 1 a run stopped, or a file could not be written
    at the end; 130 interrupted, with the finished rows written.

    The files it writes (-o, --plot, --history) are checked before the first
    run, and written at the end in that order, the table first (see
    _Output)."""
    import pandas as pd

    parser = _parser()
    args = parser.parse_args(argv)
    options = {"jobs": args.jobs, "max_inner": args.max_inner, "max_outer": args.max_outer,
               "progress": True if args.progress else None, "force": args.force}
    plot = getattr(args, "plot", None)
    outputs = []
    previous = _interrupt_once()
    try:
        with _notices_under_the_command_name():
            return _command(args, options, plot, outputs, pd)
    except (ValueError, core2d.DeckError, OSError) as error:
        print(f"core2d-study: {error}", file=sys.stderr)
        return 2
    except core2d.RunStop as error:
        print(f"core2d-study: a run stopped: {error}", file=sys.stderr)
        return 1
    except KeyboardInterrupt:
        print("core2d-study: interrupted", file=sys.stderr)
        return 130
    finally:
        for o in outputs:
            o.discard()
        if previous is not None:
            signal.signal(signal.SIGINT, previous)


def _command(args, options, plot, outputs, pd) -> int:
    """The body of main: the request checked, the runs, the files."""
    if plot:
        if Path(plot).suffix.lower() not in (".png", ".svg", ".pdf"):
            raise ValueError(f"--plot {plot}: the picture's name must end in "
                             ".png, .svg or .pdf")
        if args.command == "scan" and len(args.axes) != 1:
            raise ValueError("--plot: a scan of more than one axis has no picture")
        _require("plot", "--plot")
    if args.command == "critical":
        _require("critical", "the critical search")
    if args.scheduler:
        _require("scheduler", "--scheduler")
    deck = core2d.Deck.read(args.deck)
    output = _Output("-o", args.output) if args.output else None
    picture = _Output("--plot", plot) if plot else None
    history = _Output("--history", args.history) if getattr(args, "history", None) else None
    outputs += [o for o in (output, picture, history) if o]
    # Two outputs on one file, or an output on the deck, would leave only the
    # last one written: refused before any run.
    deck_file = os.path.realpath(args.deck)
    for k, o in enumerate(outputs):
        if o.target == deck_file:
            raise ValueError(f"{o.option} {o.path}: is the deck the study reads")
        for other in outputs[:k]:
            if o.target == other.target:
                raise ValueError(f"{o.option} {o.path}: is the file of {other.option} too")
    result = None
    try:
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
                options.pop("progress")
                try:
                    result = critical(deck, args.parameter, (args.lo, args.hi), args.target,
                                      args.tol, **options)
                except CriticalInterrupted as stopped:
                    result = stopped.partial
                print(f"core2d-study: {result.message()}" if result.interrupted else result.message(),
                      file=sys.stderr)
                _capped_notice(result.evaluations, result.capped, args.max_inner, args.max_outer)
                table = pd.DataFrame([result.row()])
                table.attrs.update(core2d_version=core2d.__version__, deck=deck.text(),
                                   max_inner=args.max_inner, max_outer=args.max_outer,
                                   interrupted=result.interrupted)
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
    except DeckProblem as problem:
        sys.stderr.write(str(problem.check))
        print(f"core2d-study: the deck check finds a problem in {args.deck}: no run was made "
              f"(--force runs the study anyway)", file=sys.stderr)
        return 2
    interrupted = bool(table.attrs.get("interrupted"))
    if "capped_runs" in table.attrs:
        _capped_notice(table.attrs["runs"], table.attrs["capped_runs"], args.max_inner, args.max_outer)
    # The table first: a picture that fails to draw leaves it written.
    writes = []
    if output:
        writes.append((output, lambda path: write_table(table, path)))
    else:
        sys.stdout.write(table.to_csv(index=False))
    if history:
        rows = pd.DataFrame([{"value": v, "keff": k} for v, k in result.history], columns=["value", "keff"])
        writes.append((history, lambda path: rows.to_csv(path)))
    if picture and not interrupted and len(table):
        writes.append((picture, lambda path: figure(table, path)))
    failed = False
    for out, draw in writes:
        if interrupted and out.holds_content:
            try:
                instead = out.beside()
            except ValueError as error:
                print(f"core2d-study: {error}", file=sys.stderr)
                failed = True
                continue
            outputs.append(instead)
            print(f"core2d-study: {out.option} {out.path} holds an earlier file, which an interrupted study "
                  f"does not replace: its rows are in {instead.path}", file=sys.stderr)
            out = instead
        try:
            out.write(draw)
        except _WriteFailed as error:
            print(f"core2d-study: {error}", file=sys.stderr)
            failed = True
            if out.option == "-o":
                # The table is the study's result: rather than lose it, it
                # goes where it goes without -o.
                print("core2d-study: the table follows on standard output", file=sys.stderr)
                sys.stdout.write(table.to_csv(index=False))
    if failed:
        return 1
    return 130 if interrupted else 0


def command() -> None:
    """Entry point of the script: runs `main` and exits with its status.

    After Ctrl-C the finished rows are written and the runs under way have
    been told to end; the process leaves at once rather than wait at exit
    for a worker that is slow to notice."""
    status = main()
    sys.stdout.flush()
    sys.stderr.flush()
    if status == 130:
        os._exit(130)
    sys.exit(status)


if __name__ == "__main__":
    from core2d.study import command as _command
    _command()
