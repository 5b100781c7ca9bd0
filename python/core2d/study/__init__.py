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

The package holds one job a module: `request` (the deck, its check, the
values and methods a study takes, the caps), `runner` (one run as a row; the
executor, progress and Ctrl-C), `scan`, `critical` (with `geometry`, the
nodes' distances), `omega`, `mesh` and `methods` (the studies), `table`
(tables in files, and as a Dataset), `plots` (the pictures), and apart from
them the command: `cli`, with `outputs` for the files it writes.
"""

from __future__ import annotations

# Beside the names of __all__, the package keeps the module-level names it
# has always had: command (the script's entry), node_distances and the
# tables of deck values, methods and results.
from .cli import command, main  # noqa: F401
from .critical import Critical, CriticalInterrupted, critical
from .geometry import node_distances  # noqa: F401
from .mesh import mesh_study
from .methods import compare_methods
from .omega import best_omega, omega_scan
from .plots import plot_critical, plot_mesh, plot_omega, plot_scan
from .request import (FLOAT_VALUES, INT_VALUES, MAX_INNER, MAX_OUTER, METHOD_NAMES, OMEGA_METHODS, OMEGA_RANGE,
                      DeckProblem)  # noqa: F401
from .runner import RESULT_FIELDS, RUN_COLUMNS, run_row  # noqa: F401
from .scan import scan
from .table import read_table, to_xarray, write_table

__all__ = [
    "scan", "critical", "omega_scan", "mesh_study", "compare_methods",
    "Critical", "run_row", "plot_scan", "plot_critical", "plot_omega",
    "plot_mesh", "main", "MAX_INNER", "MAX_OUTER", "best_omega", "RUN_COLUMNS", "DeckProblem",
    "CriticalInterrupted", "write_table", "read_table", "to_xarray",
]
