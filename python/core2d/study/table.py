"""A study's table in a file (CSV with its provenance on the first line) and
the runs of a study as one xarray Dataset."""

from __future__ import annotations

import math

import numpy as np

from ..run import HISTORY_VARIABLES
from .request import _FIELDS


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
_HISTORY_VARIABLES = tuple(HISTORY_VARIABLES.values())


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
