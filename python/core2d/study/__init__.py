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
from .cli import (_values, _PICTURES, _parser, _executor, _OPTIONAL, _require, _interrupt_once,
    _capped_notice, _notices_under_the_command_name, main, _command, command)  # noqa: F401
from .outputs import (_WriteFailed, _Output)  # noqa: F401
from .plots import (plot_scan, plot_critical, plot_omega, plot_mesh)  # noqa: F401
from .methods import (compare_methods)  # noqa: F401
from .mesh import (mesh_study)  # noqa: F401
from .omega import (omega_scan, _counts, _per_sweep, _SEARCH_STEPS, _search_cost, best_omega)  # noqa: F401
from .critical import (Critical, CriticalInterrupted, _Found, _ordered, _from_ordered, critical,
    _sign_changes, _bracket, _straddle)  # noqa: F401
from .scan import (scan)  # noqa: F401
from .geometry import (node_distances)  # noqa: F401
from .table import (_PROVENANCE, _plain, write_table, read_table, _study_dims, _HISTORY_VARIABLES, to_xarray)  # noqa: F401
from .runner import (_log, RESULT_FIELDS, RUN_COLUMNS, run_row, _FileFlag, _Stopped, _no_more_interrupts,
    _Runner)  # noqa: F401
from .request import (MAX_INNER, MAX_OUTER, _FIELDS, FLOAT_VALUES, INT_VALUES, _METHODS, METHOD_NAMES,
    _METHOD_NUMBERS, OMEGA_METHODS, _REPORTS_OMEGA, _method_list, OMEGA_RANGE, _as_deck, DeckProblem,
    _refuse_problems, _method_number, _deck_value, _check_name, _axes, _caps)  # noqa: F401

__all__ = [
    "scan", "critical", "omega_scan", "mesh_study", "compare_methods",
    "Critical", "run_row", "plot_scan", "plot_critical", "plot_omega",
    "plot_mesh", "main", "MAX_INNER", "MAX_OUTER", "best_omega", "RUN_COLUMNS", "DeckProblem",
    "CriticalInterrupted", "write_table", "read_table", "to_xarray",
]


# ---------------------------------------------------------------------------
# One run


# ---------------------------------------------------------------------------
# Tables in files


# ---------------------------------------------------------------------------
# Requests


# ---------------------------------------------------------------------------
# Running many decks


# ---------------------------------------------------------------------------
# Scan


# ---------------------------------------------------------------------------
# Critical search


# ---------------------------------------------------------------------------
# OMEGA scan, mesh study, method comparison


# ---------------------------------------------------------------------------
# Pictures: drawn by core2d.plot


# ---------------------------------------------------------------------------
# The command


