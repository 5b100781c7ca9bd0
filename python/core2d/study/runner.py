"""Running many decks: one run as a table row (run_row), and the runner that
sends the runs to an executor, shows their progress, stops them on Ctrl-C or
a cancel event and makes the study's table of the rows."""

from __future__ import annotations

import concurrent.futures as cf
import contextlib
import datetime
import importlib
import importlib.util
import logging
import math
import os
import shutil
import signal
import sys
import tempfile
import threading
import time
import uuid

import numpy as np

import core2d
from core2d import _progress

from .request import _caps


# The study's notices (a study stopped with its finished rows): Python's
# last-resort handler shows them on standard error unless logging is set up;
# the command shows them under its own name.
_log = logging.getLogger("core2d.study")


# The scalar results of a run, from the library's table of them.
RESULT_FIELDS = tuple(core2d._core2d.result_fields())
# Columns every run contributes to a table, after the study's own columns: the
# run's results, then whether it reached a cap and its wall time.
RUN_COLUMNS = tuple(f.key for f in RESULT_FIELDS) + ("capped", "wall_time")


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


def provenance(base, study, command) -> dict:
    """The attrs every study's table starts with: how it was made.  The core2d
    version, the base deck's text and its file name (as given to
    Deck.read; a deck made from a text has the default name), the date and
    time it was made (UTC, to the second), the study and the command line or
    Python call that made it."""
    created = datetime.datetime.now(datetime.timezone.utc).isoformat(timespec="seconds")
    return {"core2d_version": core2d.__version__, "deck": base.text(), "deck_file": base.name,
            "created": created, "study": study, "command": command}


def python_call(study, base, **arguments) -> str:
    """The Python call of a study as the table's provenance gives it: its
    deck by file name and the study's own arguments, e.g.
    ``core2d.study.scan('core.dat', rcore=[35.0, 40.0])``."""
    shown = [repr(base.name)] + [f"{name}={value!r}" for name, value in arguments.items()]
    return f"core2d.study.{study}({', '.join(shown)})"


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


class _OwnCancellations(logging.Filter):
    """Drops the errors Dask's executor logs when a run ends after the study
    cancelled its concurrent future: it then tries to set the result of a
    future that is already cancelled (InvalidStateError: CANCELLED) and
    tornado logs the failed callback.  Those cancellations are the study's
    own, made as it stops; every other record passes."""

    def filter(self, record):
        error = record.exc_info[1] if record.exc_info else None
        return not (isinstance(error, cf.InvalidStateError) and str(error).startswith("CANCELLED"))


def _quiet_own_cancellations():
    """Installs _OwnCancellations on tornado's logger of failed callbacks,
    once: the runs under way end after the study has returned."""
    logger = logging.getLogger("tornado.application")
    if not any(isinstance(f, _OwnCancellations) for f in logger.filters):
        logger.addFilter(_OwnCancellations())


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


def _check_workers(client) -> None:
    """A ValueError, before any run, when the Dask cluster has no worker or
    has workers whose Python cannot import core2d: its runs would wait for
    ever, or every one of them would fail as its function is unpickled."""
    address = client.scheduler.address
    # find_spec is the standard library's: the worker unpickles it whatever
    # it has installed, and answers None where core2d is missing.
    found = client.run(importlib.util.find_spec, "core2d")
    start = f"{sys.executable} -m distributed.cli.dask_worker {address}"
    if not found:
        raise ValueError(f"the Dask scheduler {address} has no workers: start one or more "
                         f"with `{start}`")
    missing = sorted(worker for worker, module in found.items() if module is None)
    if missing:
        raise ValueError(f"{len(missing)} of the {len(found)} workers of the Dask scheduler {address} "
                         f"cannot import core2d ({', '.join(missing)}): start them with the Python "
                         f"that has it, `{start}`")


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
        self.planned = 0
        self.finished = 0
        self.capped = 0
        self.stopped = False
        self.flag_dir = None
        if isinstance(self.executor, cf.ThreadPoolExecutor):
            self.flag = threading.Event()
        elif type(self.executor).__module__.split(".")[0] == "distributed":
            from distributed import Event
            client = getattr(self.executor, "_client", None)
            if client is not None:
                _check_workers(client)
            self.flag = Event(f"core2d-study-{uuid.uuid4().hex}", client=client)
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
        # The package's run_row, looked up at each run: a function put in its
        # place (core2d.study.run_row = wrapper) is the one the executor runs.
        work = importlib.import_module(__package__).run_row
        return self.executor.submit(work, deck.text(), self.max_inner, self.max_outer, self.flag,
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
        if type(self.executor).__module__.split(".")[0] == "distributed":
            _quiet_own_cancellations()
        self.flag.set()
        for future in futures:
            future.cancel()
        cf.wait([f for f in futures if not f.done()], timeout=1.0)

    def row(self, future) -> dict:
        row = future.result()
        self.finished += 1
        self.capped += bool(row["capped"])
        return row

    def one(self, deck: "core2d.Deck") -> dict:
        return self.all([deck])[0]

    def all(self, decks) -> list:
        """The rows of the decks, run at once; Ctrl-C or the cancel event
        cancels them and raises KeyboardInterrupt."""
        decks = list(decks)
        self.planned += len(decks)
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
        self.planned += len(decks)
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

    def table(self, records, base, interrupted=False, *, study, call, **attrs):
        """The study's table: its attrs say how it was made (`provenance`:
        the core2d version, the base deck, the date, the study and its
        `call`; the caps), how many runs it planned, how many finished and
        how many of those reached a cap, and whether it was interrupted."""
        import pandas as pd
        table = pd.DataFrame.from_records(records)
        table.attrs.update(provenance(base, study, call))
        table.attrs.update(max_inner=self.max_inner, max_outer=self.max_outer,
                           planned_runs=self.planned, finished_runs=self.finished,
                           capped_runs=self.capped, interrupted=interrupted)
        table.attrs.update(attrs)
        return table
