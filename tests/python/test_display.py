"""A Deck and a Run in a notebook and in files: the one-line repr, the HTML
display, and Run.to_xarray / to_netcdf, held against the program's own
core.pla and core.txt."""
import html
import math

import numpy as np
import pytest

import core2d
from conftest import EXAMPLES, same_run

SMALL = core2d.Deck.read(EXAMPLES / "small-core.dat")
# One absorbing node off the diagonal (I = 3, J = 7): a flux and a class map
# that a transposed array would get wrong.
LOPSIDED = SMALL.replace(nodes=[(3, 7, None, 0.5, 0.0)])


@pytest.fixture(scope="module")
def lopsided(program, tmp_path_factory):
    """The run in memory and the program's files of the same deck."""
    files = program(LOPSIDED.text(), "0\n", tmp_path_factory.mktemp("lopsided"))
    assert files["status"] == 0, files["stderr"]
    return core2d.run(LOPSIDED), files


def node_records(data):
    """(X, Y, value) of every record of core.pla or core.txt."""
    return [tuple(float(v) for v in line.split()) for line in data.decode().splitlines()]


def test_repr_is_one_line_with_the_figures():
    run = core2d.run(SMALL)
    for text in (repr(SMALL), repr(LOPSIDED), repr(run)):
        assert "\n" not in text
    assert repr(run.keff) in repr(run)
    assert "rcore=40.0" in repr(SMALL) and "0 nodes" in repr(SMALL)
    assert "1 node)" in repr(LOPSIDED)


def test_deck_html_lists_every_value_with_its_unit_and_the_nodes():
    deck = LOPSIDED.replace(sigcor=-0.012)          # outside its meaningful range
    page = deck._repr_html_()
    for f in core2d.deck_fields():
        value = len(deck.nodes) if f.key == "nspec" else getattr(deck, f.key)
        row = (f"<td><code>{f.name}</code></td><td style=\"text-align:right\">{value!r}</td>"
               f"<td>{f.unit}</td><td style=\"text-align:left\">{html.escape(f.meaning)}")
        assert row in page, f.name
    # The node, its null value shown as such; only SIGCOR flagged.
    assert "<td>3</td><td>7</td><td>null</td><td>0.5</td><td>0.0</td>" in page
    assert page.count("outside [") + page.count("outside (") == 1
    assert "SIGCOR" in page.split("outside")[0].rsplit("<tr>", 1)[1]


def html_rows(page):
    """The rows of a display's table, each a list of its cells' texts."""
    import re
    body = page.split("<tbody>", 1)[1].split("</tbody>", 1)[0]
    return [[html.unescape(re.sub(r"<[^>]+>", "", cell)) for cell in re.findall(r"<td[^>]*>(.*?)</td>", row)]
            for row in body.split("</tr>") if "<td" in row]


def test_run_html_gives_each_figure_with_its_label_unit_and_printed_digits():
    run = core2d.run(SMALL)
    page = run._repr_html_()
    rows = {cells[0]: cells[1:] for cells in html_rows(page)}
    out = run.outputs["core.out"].decode()
    for field in core2d._core2d.result_fields():
        value, unit, meaning = rows[field.label]
        assert unit == field.unit and meaning == field.meaning, field.key
        if field.notation in ("F", "E"):
            # As core.out prints the figure, not the 17 digits of its double.
            assert value in out, field.key
        if field.kind == "real":
            assert value != repr(getattr(run, field.key)), field.key
    assert rows["KEFF"][0] == f"{run.keff:.9f}"
    assert rows["Sweeps of the inner solves"][0] == f"{int(run.inner_sweeps.sum()):,}"
    assert "data:image/png;base64," in page
    assert "a cap was reached" not in page
    capped = core2d.run(SMALL, max_inner=3)
    page = capped._repr_html_()
    assert capped.inner_capped > 0 and "a cap was reached" in page
    assert dict((c[0], c[1]) for c in html_rows(page))["Inner solves capped"] == str(capped.inner_capped)
    # A method without the Jacobi figures leaves their rows out.
    labels = [c[0] for c in html_rows(core2d.run(SMALL.replace(method=4))._repr_html_())]
    assert "Spectral radius (Jacobi)" not in labels and "Optimal OMEGA" not in labels


def test_to_xarray_puts_every_node_where_the_files_put_it(lopsided):
    run, files = lopsided
    ds = run.to_xarray()
    assert ds["flux"].dims == ("y", "x") and ds["x"].attrs["units"] == "cm"
    for name, variable, digits in (("core.txt", "flux", 7), ("core.pla", "material_class", 7)):
        for x, y, value in node_records(files[name]):
            got = float(ds[variable].sel(x=x, y=y))
            assert got == pytest.approx(value, rel=10.0 ** -(digits - 1), abs=1e-30), (name, x, y)
    assert int(ds["material_class"].sel(x=25.0, y=65.0)) == 3
    assert ds["material_class"].dtype.kind == "i"
    assert np.array_equal(ds["flux"].values, run.flux)
    assert np.array_equal(ds["dkeff"].values, run.history["dkeff"].to_numpy())
    assert core2d.Deck.parse(ds.attrs["deck"]) == LOPSIDED


def test_to_xarray_gives_figures_as_variables_and_deck_values_as_coordinates(lopsided):
    run, _ = lopsided
    ds = run.to_xarray()
    # Each figure a 0-d variable of the run's double, with the library's
    # short label and its CF unit (none for a pure number).
    for field in core2d._core2d.result_fields():
        v = ds[field.key]
        assert v.dims == () and v.attrs["long_name"] == field.label, field.key
        assert v.attrs.get("units") == (field.cf_unit if field.unit else None), field.key
    assert ds["keff"].values == run.keff and ds["power"].values == run.power
    assert ds["inner_sweeps"].values == run.inner_sweeps.sum()
    assert ds["average_flux"].attrs["units"] == "cm-2 s-1" and ds["processing_time"].attrs["units"] == "s"
    assert ds["flux"].attrs["long_name"] == "Flux" and ds["flux"].attrs["units"] == "cm-2 s-1"
    for field in core2d.deck_fields():
        assert field.key in ds.coords and ds[field.key].dims == (), field.key
    assert ds["rcore"].values == LOPSIDED.rcore and ds["rcore"].attrs["units"] == "cm"
    assert ds["sigcor"].attrs["units"] == "cm-1" and ds["nspec"].values == 1
    assert ds["method"].values == LOPSIDED.method
    # A run without the Jacobi figures has them as NaN.
    lor = core2d.run(SMALL.replace(method=4)).to_xarray()
    assert math.isnan(lor["spectral_radius"].values)


def test_runs_concatenate_along_the_value_that_differs():
    xr = pytest.importorskip("xarray")
    runs = [core2d.run(SMALL.replace(rcore=r)) for r in (35.0, 40.0, 43.0)]
    ds = xr.concat([r.to_xarray() for r in runs], dim="rcore")
    assert list(ds["rcore"].values) == [35.0, 40.0, 43.0]
    assert list(ds["keff"].values) == [r.keff for r in runs]
    assert len(set(r.keff for r in runs)) == 3
    assert ds["flux"].dims == ("rcore", "y", "x")
    assert np.array_equal(ds["flux"].sel(rcore=43.0).values, runs[2].flux)


def test_the_flux_plot_labels_its_colour_bar_with_label_and_unit(lopsided):
    pytest.importorskip("xarray")
    matplotlib = pytest.importorskip("matplotlib")
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt
    run, _ = lopsided
    image = run.to_xarray().flux.plot()
    try:
        assert image.colorbar.ax.get_ylabel() == "Flux [cm-2 s-1]"
    finally:
        plt.close(image.axes.figure)


# Latin-1 bytes in a comment, which no netCDF text attribute can hold.
LATIN = core2d.Deck.parse(SMALL.text().encode().replace(b"Small reflected core", b"Petit c\xe9ur"))


@pytest.mark.parametrize("deck, video", [
    (LOPSIDED, False),
    (SMALL.replace(method=4, omega=1.2), True),
    (SMALL.replace(rcore=0.0, method=4), False),   # no core node: NaN figures, the outer cap
    (LATIN, True),
], ids=["jacobi-node", "lor-video", "degenerate", "latin-1-comment"])
def test_open_run_gives_back_the_same_run(tmp_path, deck, video):
    run = core2d.run(deck, video=video)
    path = tmp_path / "run.nc"
    run.to_netcdf(path)
    back = core2d.open_run(path)
    assert same_run(back, run)
    assert back.outputs == run.outputs
    assert back.deck._bytes() == run.deck._bytes() and back.deck.name == run.deck.name
    assert repr(back) == repr(run)


def test_open_run_refuses_a_file_that_is_not_a_run(tmp_path):
    xr = pytest.importorskip("xarray")
    path = tmp_path / "plain.nc"
    core2d.run(SMALL).to_xarray().to_netcdf(path, engine="scipy")
    with pytest.raises(core2d.NotARunFile, match="output_console"):
        core2d.open_run(path)
    with xr.open_dataset(path, engine="scipy") as back:
        assert back["keff"].attrs["long_name"] == "KEFF"
    with pytest.raises(FileNotFoundError):
        core2d.open_run(tmp_path / "nothing.nc")


def test_the_deck_table_has_a_header_over_each_column_and_the_run_shows_omega_where_used():
    page = SMALL._repr_html_()
    head = page.split("<thead>", 1)[1].split("</thead>", 1)[0]
    import re
    names = [html.unescape(re.sub(r"<[^>]+>", "", c)) for c in re.findall(r"<th[^>]*>(.*?)</th>", head)]
    first = html_rows(page)[0]
    assert len(names) == len(first)
    # The header over each column names what is in it.
    row = dict(zip(names, first))
    assert (row["name"], row["value"], row["unit"]) == ("SIDE", "100.0", "cm")
    # OMEGA beside the method for the two that over-relax, not for the others.
    for method, shown in ((1, False), (2, False), (3, True), (4, True)):
        deck = SMALL.replace(method=method, omega=1.25)
        rows = {c[0]: c[1:] for c in html_rows(core2d.run(deck)._repr_html_())}
        assert ("OMEGA" in rows) is shown, method
        if shown:
            assert rows["OMEGA"][0] == "1.25"
