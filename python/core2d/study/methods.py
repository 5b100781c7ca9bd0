"""The four inner methods on one deck side by side, run one after another."""

from __future__ import annotations

import math

from .omega import _per_sweep, best_omega
from .request import (MAX_INNER, MAX_OUTER, METHOD_NAMES, OMEGA_METHODS, _METHODS, _REPORTS_OMEGA, _as_deck,
                      _deck_value, _refuse_problems)
from .runner import _Runner, python_call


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
    return runner.table(records, base, interrupted, study="compare_methods",
                        call=python_call("compare_methods", base, omega=omega), **attrs)
