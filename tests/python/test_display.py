"""A Deck and a Run in a notebook and in files: the one-line repr, the HTML
display, and Run.to_xarray / to_netcdf, held against the program's own
core.pla and core.txt."""
import html
import math

import numpy as np
import pytest

import core2d
from conftest import EXAMPLES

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


def test_run_html_gives_the_figures_and_a_flux_map():
    run = core2d.run(SMALL)
    page = run._repr_html_()
    for value in (run.keff, run.reactivity, run.power, run.average_flux, run.peaking_factor,
                  run.spectral_radius):
        assert f"<code>{value!r}</code>" in page
    assert f"<code>{run.outer_iterations}</code>" in page
    assert f"<code>{int(run.inner_sweeps.sum()):,}</code>" in page
    assert "data:image/png;base64," in page
    assert "a cap was reached" not in page
    capped = core2d.run(SMALL, max_inner=3)
    page = capped._repr_html_()
    assert capped.inner_capped > 0 and "a cap was reached" in page
    assert f"<code>{capped.inner_capped}</code>" in page
    # A method without the Jacobi figures leaves their rows out.
    assert "spectral_radius" not in core2d.run(SMALL.replace(method=4))._repr_html_()


def test_to_xarray_puts_every_node_where_the_files_put_it(lopsided):
    run, files = lopsided
    ds = run.to_xarray()
    assert ds["flux"].dims == ("y", "x") and ds["x"].attrs["units"] == "cm"
    for name, variable, digits in (("core.txt", "flux", 7), ("core.pla", "material_class", 7)):
        for x, y, value in node_records(files[name]):
            got = float(ds[variable].sel(x=x, y=y))
            assert got == pytest.approx(value, rel=10.0 ** -(digits - 1), abs=1e-30), (name, x, y)
    assert float(ds["material_class"].sel(x=25.0, y=65.0)) == 3.0
    # The doubles of the run, and its figures as attributes.
    assert np.array_equal(ds["flux"].values, run.flux)
    assert ds.attrs["keff"] == run.keff and ds.attrs["power"] == run.power
    assert ds.attrs["outer_iterations"] == run.outer_iterations
    assert np.array_equal(ds["dkeff"].values, run.history["dkeff"].to_numpy())
    assert core2d.Deck.parse(ds.attrs["deck"]) == LOPSIDED


def test_netcdf_reads_back_the_same_doubles(lopsided, tmp_path):
    xr = pytest.importorskip("xarray")
    run, _ = lopsided
    path = tmp_path / "run.nc"
    run.to_netcdf(path)
    with xr.open_dataset(path, engine="scipy") as back:
        assert np.array_equal(back["flux"].values, run.flux)
        assert np.array_equal(back["material_class"].values, run.material_class)
        assert np.array_equal(back["x"].values, run.x) and np.array_equal(back["y"].values, run.y)
        assert back.attrs["keff"] == run.keff
        assert back.attrs["inner_capped"] == 0 and back.attrs["outer_converged"] == 1
        assert core2d.Deck.parse(back.attrs["deck"]) == LOPSIDED
        assert "spectral_radius" in back.attrs         # a Jacobi run reports it
    degenerate = core2d.run(SMALL.replace(rcore=0.0, method=4))   # no core node: NaN figures
    degenerate.to_netcdf(tmp_path / "nan.nc")
    with xr.open_dataset(tmp_path / "nan.nc", engine="scipy") as back:
        assert math.isnan(back.attrs["keff"]) and "spectral_radius" not in back.attrs
