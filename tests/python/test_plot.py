"""core2d.plot: each picture draws the run's own doubles on the Axes it is
given, in cm, with the deck's first comment and KEFF in the title; the study
pictures take whatever columns a table has and never put an offset on KEFF."""
import math
import types

import numpy as np
import pandas as pd
import pytest

matplotlib = pytest.importorskip("matplotlib")
matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402

import core2d  # noqa: E402
import core2d.plot as plot  # noqa: E402
from core2d import study  # noqa: E402
from conftest import EXAMPLES  # noqa: E402

SMALL = core2d.Deck.read(EXAMPLES / "small-core.dat")


@pytest.fixture(scope="module")
def run():
    return core2d.run(SMALL.replace(nodes=[(3, 7, None, 0.5, 0.0)]))


@pytest.fixture
def ax():
    fig, ax = plt.subplots()
    yield ax
    plt.close(fig)


def test_maps_draw_the_run_on_the_axes_given(run, ax):
    side = SMALL.side
    image = plot.flux_map(run, ax=ax)
    assert image.axes is ax
    assert np.array_equal(np.ma.getdata(image.get_array()), run.flux)
    assert tuple(image.get_extent()) == (0.0, side, 0.0, side)
    assert ax.get_xlabel().endswith("(cm)") and ax.get_ylabel().endswith("(cm)")
    assert "%.9f" % run.keff in ax.get_title() and "Small reflected core" in ax.get_title()
    # Both radii, as circles of the deck's values about the centre.
    circles = [p for p in ax.patches if hasattr(p, "radius")]
    assert sorted(c.radius for c in circles) == [SMALL.rcore, SMALL.rrefl]
    assert all(c.center == (side / 2, side / 2) for c in circles)

    ax.clear()
    image = plot.material_map(run, ax=ax)
    assert np.array_equal(np.ma.getdata(image.get_array()), run.material_class)


def test_profile_puts_each_node_at_its_distance_from_the_centre(run, ax):
    lines = plot.radial_profile(run, ax=ax)
    points = {(float(x), float(y)) for line in lines[:-2] for x, y in line.get_xydata()}
    expected = {(math.hypot(x - 50.0, y - 50.0), run.flux[j, i])
                for j, y in enumerate(run.y) for i, x in enumerate(run.x)}
    assert len(points) == len(expected)
    for (r, phi) in expected:
        assert any(abs(r - a) < 1e-9 and phi == b for a, b in points)
    assert [line.get_xdata()[0] for line in lines[-2:]] == [SMALL.rcore, SMALL.rrefl]


def test_convergence_draws_the_history_and_the_stop_test(run):
    h = run.history
    for given in (None, "one", "three"):
        if given is None:
            panels = plot.convergence(run)
        elif given == "one":
            fig, one = plt.subplots()
            panels = plot.convergence(run, ax=one)
            assert panels[0] is one
        else:
            fig, three = plt.subplots(3, 1)
            panels = plot.convergence(run, ax=three)
            assert list(panels) == list(three)
        change, sweeps = panels[0], panels[1]
        assert change.get_yscale() == "log"
        drawn = change.get_lines()
        assert np.array_equal(drawn[0].get_ydata(), h["dkeff"].to_numpy())
        assert drawn[1].get_ydata()[0] == 1e-7
        assert np.array_equal(sweeps.get_lines()[0].get_ydata(), h["sweeps"].to_numpy())
        plt.close(panels[0].figure)


def _offset(ax):
    ax.figure.canvas.draw()
    return ax.yaxis.get_major_formatter().get_offset()


# Tables as small as a study picture can take: only the columns it draws.
SCAN = pd.DataFrame({"anicor": [0.0168, 0.01681, 0.01682], "keff": [1.0112, 1.0113, 1.0114]})
SCAN.attrs["axes"] = ["anicor"]
MESH = pd.DataFrame({"nmesh": [10, 20, 40], "keff": [1.0112, 1.0113, 1.0114],
                     "core_area": [5200.0, 5000.0, 5025.0]})
OMEGA = pd.DataFrame({"method": [3, 3, 3], "omega": [1.1, 1.3, 1.9], "inner_sweeps": [900, 600, 5000],
                      "capped": [False, False, True]})


@pytest.mark.parametrize("picture, table, xlabel", [
    (plot.scan, SCAN, "ANICOR (1/cm)"),
    (plot.mesh, MESH, "NMESH"),
    (plot.omega, OMEGA, "OMEGA"),
])
def test_study_pictures_take_the_columns_there_are(picture, table, xlabel):
    drawn = picture(table)
    axes = drawn if isinstance(drawn, tuple) else (drawn,)
    assert xlabel in [a.get_xlabel() for a in axes]
    if "keff" in table:
        assert axes[0].get_ylabel() == "KEFF" and _offset(axes[0]) == ""
    plt.close(axes[0].figure)


def test_omega_picture_marks_capped_runs_off_the_scale():
    ax, _ = plot.omega(OMEGA)
    sweeps = ax.get_lines()[0]
    assert list(sweeps.get_xdata()) == [1.1, 1.3]          # the capped run's count is not drawn
    assert ax.get_ylim()[1] < 5000
    plt.close(ax.figure)


def test_critical_picture_and_the_study_wrappers(tmp_path):
    found = study.critical(SMALL.replace(method=4), "anicor", (0.016, 0.018), jobs=1)
    main, zoom = plot.critical(found)
    assert main.get_xlabel() == "ANICOR (1/cm)" and _offset(main) == ""
    xs, ys = main.get_lines()[0].get_data()
    assert sorted(zip(xs, ys)) == sorted(found.history)
    plt.close(main.figure)
    # study.plot_* draw the same picture: returned, or saved and closed.
    fig = study.plot_critical(found)
    assert [a.get_xlabel() for a in fig.axes][0] == "ANICOR (1/cm)"
    plt.close(fig)
    assert study.plot_mesh(MESH, tmp_path / "mesh.svg") is None
    assert (tmp_path / "mesh.svg").read_bytes().startswith(b"<?xml")


def test_two_panel_pictures_take_one_axes_and_draw_in_its_place():
    found = study.critical(SMALL.replace(method=4), "anicor", (0.016, 0.018), jobs=1)
    for picture, subject in ((plot.mesh, MESH), (plot.critical, found)):
        fig, (left, right) = plt.subplots(1, 2, figsize=(10, 4))
        place = left.get_position()
        first, second = picture(subject, ax=left)
        # The two panels share the cell of the Axes given; the other is untouched.
        assert left not in fig.axes and right in fig.axes and first in fig.axes and second in fig.axes
        for panel in (first, second):
            box = panel.get_position()
            assert place.x0 - 1e-9 <= box.x0 and box.x1 <= place.x1 + 1e-9, picture.__name__
        assert first.get_ylabel() == "KEFF"
        plt.close(fig)
    # Given both Axes, it draws on them.
    fig, (top, bottom) = plt.subplots(2, 1)
    assert plot.mesh(MESH, ax=(top, bottom)) == (top, bottom)
    plt.close(fig)


def test_the_flux_maps_power_of_ten_is_in_the_colour_bars_label(run, ax):
    plot.flux_map(run, ax=ax)
    ax.figure.canvas.draw()
    bar = ax.figure.axes[-1]
    power = int(np.floor(np.log10(run.flux.max())))
    assert bar.get_ylabel() == f"flux ($10^{{{power}}}$ n/(cm2.s))"
    # Nothing above the bar, where the map's title is.
    assert bar.yaxis.get_offset_text().get_text() == ""
    ticks = [float(t.get_text()) for t in bar.get_yticklabels() if t.get_text()]
    # The ticks in units of that power: the bar's top one below 10.
    low, high = bar.get_ylim()
    shown = [v for v in bar.get_yticks() if low <= v <= high]
    assert [f"{v / 10.0 ** power:g}" for v in shown] == \
        [t.get_text() for t, v in zip(bar.get_yticklabels(), bar.get_yticks()) if low <= v <= high]
    assert ticks and max(v / 10.0 ** power for v in shown) < 10.0


def test_omega_methods_puts_each_scan_on_one_axes(ax):
    # Two hand-made scans: SOR's fewest sweeps at 1.4 (its attrs say so), LOR's
    # found from its rows, a capped row left out of the line.
    sor = pd.DataFrame({"method": 3, "omega": [1.2, 1.4, 1.6], "inner_sweeps": [90, 60, 80],
                        "capped": [False, False, False]})
    sor.attrs["best_omega"] = 1.4
    lor = pd.DataFrame({"method": 4, "omega": [1.3, 1.1, 1.9], "inner_sweeps": [40, 50, 10],
                        "capped": [False, False, True]})
    plot.omega_methods([sor, lor], ax=ax, reference=("Gauss-Seidel", 120))
    lines = {line.get_label(): line for line in ax.get_lines()}
    assert set(lines) == {"SOR (best 1.4)", "LOR (best 1.3)", "Gauss-Seidel"}
    assert list(lines["LOR (best 1.3)"].get_xdata()) == [1.1, 1.3]
    assert list(lines["LOR (best 1.3)"].get_ydata()) == [50, 40]
    assert list(lines["Gauss-Seidel"].get_ydata()) == [120, 120]
    assert ax.get_xlabel() == "OMEGA"


def test_keff_errors_draws_absolute_errors_with_the_order_and_the_stop_test(ax):
    pitch = [10.0, 5.0, 2.5]
    plot.keff_errors([("square", pitch, [-4e-3, -1e-3, 0.0]), ("floored", pitch, [0.0, 2e-4, 1e-4])],
                     ax=ax)
    lines = {line.get_label(): line for line in ax.get_lines()}
    # |error|, an exact zero left out (log axes), signs dropped.
    assert list(lines["square"].get_xdata()) == [10.0, 5.0]
    assert list(lines["square"].get_ydata()) == [4e-3, 1e-3]
    # The slope-2 guide through the first series' last point: at 10 cm, four
    # times its error at 5 cm.
    guide = lines["slope 2"]
    assert list(guide.get_ydata()) == pytest.approx([4e-3, 1e-3, 2.5e-4])
    assert list(lines[f"stop test on KEFF, {core2d.KEFF_TOLERANCE:g}"].get_ydata()) == [core2d.KEFF_TOLERANCE] * 2
    assert ax.get_xscale() == ax.get_yscale() == "log"
    fig, other = plt.subplots()
    plot.keff_errors([("floored", pitch, [0.0, 2e-4, 1e-4])], ax=other, floor=1e-9)
    assert list(other.get_lines()[0].get_ydata()) == [1e-9, 2e-4, 1e-4]
    plt.close(fig)


def _flat_pieces(line):
    """The flat pieces of a line: (left, right, y) of each horizontal segment."""
    xs, ys = line.get_data()
    return [(xs[k], xs[k + 1], ys[k]) for k in range(len(xs) - 1)
            if np.isfinite(xs[k]) and np.isfinite(xs[k + 1]) and ys[k] == ys[k + 1] and xs[k] != xs[k + 1]]


def test_a_radius_is_drawn_flat_between_the_node_distances_around_each_run():
    """RCORE 30 and 34 lie between the same two node distances (29.15 and
    35.36 cm on the 10 x 10 mesh), 36 in the next interval, 45 far off: a
    flat piece for each run from one node distance to the next, the pieces
    of 34 and 36 joined, gaps before the other two; the runs themselves are
    the points."""
    table = study.scan(SMALL, rcore=[30.0, 34.0, 36.0, 45.0])
    steps = np.unique(study.node_distances(SMALL))
    keff = dict(zip(table["rcore"], table["keff"]))
    ax = plot.scan(table)
    line = ax.get_lines()[0]
    assert line.get_drawstyle() == "default"
    pieces = _flat_pieces(line)
    assert len(pieces) == 4
    for value in keff:
        k = np.searchsorted(steps, value, side="right")
        assert (steps[k - 1], steps[k], keff[value]) in pieces
    assert np.isnan(line.get_xdata()).sum() == 2
    assert sorted(ax.get_lines()[1].get_xdata()) == sorted(keff)  # the runs as points
    plt.close(ax.figure)
    # Any other value: the runs joined by straight lines, corners at the runs.
    ax = plot.scan(SCAN)
    assert ax.get_lines()[0].get_drawstyle() == "default"
    assert list(ax.get_lines()[0].get_xdata()) == sorted(SCAN["anicor"])
    plt.close(ax.figure)


def test_a_critical_search_on_a_radius_draws_each_run_flat_between_its_node_distances():
    found = study.critical(SMALL, "rcore", (20.0, 30.0), jobs=1)
    assert found.jump
    steps = np.unique(study.node_distances(SMALL))
    main, _ = plot.critical(found)
    pieces = _flat_pieces(main.get_lines()[0])
    for value, keff in found.history:
        left, right, y = next(p for p in pieces if p[2] == keff and
                              (p[0] <= value < p[1] or value == p[1] == 30.0))
        assert left in steps or left == value
        assert right in steps or right == value
    plt.close(main.figure)


def _text_boxes(fig):
    """The boxes, in pixels, of the texts of a drawn figure: each Axes' title,
    axis labels and legend, and each colour bar; the data area of each map."""
    fig.canvas.draw()
    renderer = fig.canvas.get_renderer()
    boxes = []
    for a in fig.axes:
        name = a.get_label() or str(id(a))
        for what, artist in (("title", a.title), ("xlabel", a.xaxis.label), ("ylabel", a.yaxis.label)):
            if artist.get_text():
                boxes.append((f"{name} {what}", artist.get_window_extent(renderer)))
        if a.get_legend() is not None:
            boxes.append((f"{name} legend", a.get_legend().get_window_extent(renderer)))
        if hasattr(a, "_colorbar"):
            boxes.append((f"{name} colour bar", a.get_window_extent(renderer)))
        elif a.images:
            boxes.append((f"{name} map", a.get_window_extent(renderer)))
    return boxes


def _overlaps(fig):
    """The pairs of text boxes that overlap, and the boxes that leave the figure."""
    boxes = _text_boxes(fig)
    whole = fig.bbox
    found = [(n1, n2) for k, (n1, b1) in enumerate(boxes) for n2, b2 in boxes[k + 1:]
             if b1.x0 < b2.x1 - 0.5 and b2.x0 < b1.x1 - 0.5 and b1.y0 < b2.y1 - 0.5 and b2.y0 < b1.y1 - 0.5]
    found += [(n, "outside the figure") for n, b in boxes
              if b.x0 < whole.x0 - 0.5 or b.x1 > whole.x1 + 0.5 or b.y0 < whole.y0 - 0.5 or b.y1 > whole.y1 + 0.5]
    return found


def _two_maps():
    run = core2d.run(core2d.Deck.read(EXAMPLES / "pwr-core.dat"))
    fig, (left, right) = plt.subplots(1, 2, figsize=(11, 4.5), layout="constrained")
    plot.material_map(run, ax=left)
    plot.flux_map(run, ax=right)
    return fig


def _small_flux_map():
    fig, ax = plt.subplots(figsize=(5, 5))
    plot.flux_map(core2d.run(core2d.Deck.read(EXAMPLES / "pwr-core.dat")), ax=ax)
    return fig


def _critical_on_one_axes():
    """A jump (the legend of the runs at the right of its panel), then a
    root (a long value in the zoom's title)."""
    deck = core2d.Deck.read(EXAMPLES / "pwr-core.dat")
    for name, bracket in (("rcore", (100.0, 120.0)), ("anicor", (0.024, 0.027))):
        fig, ax = plt.subplots(figsize=(6, 4))
        plot.critical(study.critical(deck, name, bracket), ax=ax)
        yield fig


def _new_flux_map():
    return plot.flux_map(core2d.run(core2d.Deck.read(EXAMPLES / "pwr-core.dat"))).figure


@pytest.mark.parametrize("draw", [_two_maps, _small_flux_map, _critical_on_one_axes, _new_flux_map])
def test_no_text_of_a_picture_covers_another_or_a_map(draw):
    """The docs' two maps side by side (in constrained layout, as the docs
    have them), a flux map in a plain 5 x 5 figure, a critical search in the
    place of the one Axes of a plain 6 x 4 figure, a flux map of its own:
    titles, labels, legends and colour bars clear of each other, of the
    maps and inside the figure."""
    drawn = draw()
    for fig in (drawn if isinstance(drawn, types.GeneratorType) else [drawn]):
        assert _overlaps(fig) == []
        plt.close(fig)
