"""The studies' pictures, drawn by core2d.plot: returned as a figure, or
saved to a file."""

from __future__ import annotations

import core2d

from .critical import Critical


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
