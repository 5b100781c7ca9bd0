"""The mesh study: KEFF against NMESH, beside the area the mesh models as
core."""

from __future__ import annotations

import math

from .request import MAX_INNER, MAX_OUTER, _as_deck, _axes, _refuse_problems
from .runner import _Runner, python_call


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
    table = runner.table(records, base, interrupted, study="mesh_study",
                         call=python_call("mesh_study", base, nmeshes=list(nmeshes)))
    if len(table):
        finest = table.loc[table["nmesh"].idxmax(), "keff"]
        table["keff_change"] = table["keff"] - finest
    return table
