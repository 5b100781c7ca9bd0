"""OMEGA: the sweeps of an over-relaxing method against OMEGA beside the
optimum a Jacobi run reports (omega_scan), and the search for a method's own
best OMEGA on a grid (best_omega)."""

from __future__ import annotations

import math

from .request import (MAX_INNER, MAX_OUTER, OMEGA_RANGE, _REPORTS_OMEGA, _as_deck, _axes, _omega_method,
                      _refuse_problems)
from .runner import _Runner, python_call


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
    number = _omega_method(method)
    omegas = _axes({"omega": omegas})["omega"]
    decks = [base.replace(method=_REPORTS_OMEGA)] + [base.replace(method=number, omega=w) for w in omegas]
    _refuse_problems(base, force)
    with _Runner(executor, jobs, max_inner, max_outer, progress, cancel, keep_runs) as runner:
        rows, interrupted = runner.many(decks, "omega")
    jacobi = rows[0]
    records = [{"method": number, "omega": w, **row, "time_per_sweep": _per_sweep(row)}
               for w, row in zip(omegas, rows[1:]) if row is not None]
    table = runner.table(records, base, interrupted, study="omega_scan",
                         call=python_call("omega_scan", base, method=method, omegas=list(omegas)),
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
    number = _omega_method(method)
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
