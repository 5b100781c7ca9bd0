"""core2d.load on directories the program wrote: the run it returns is the
program's, to the bit; files of two runs, of a stopped or interrupted run, or
a missing file are refused with the first file and line at fault."""
import importlib.util
import re
import shutil

import numpy as np
import pytest

import core2d
from conftest import EXAMPLES, FILES, ROOT, same_run, with_method

_spec = importlib.util.spec_from_file_location("core2d_oracle", ROOT / "tests" / "oracle" / "core2d_oracle.py")
oracle = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(oracle)

SMALL = (EXAMPLES / "small-core.dat").read_text()
ALL = ("core.dat",) + FILES

# The same mesh and radii with a less absorbing core (core.pla the same,
# another flux and history), and the same core on a finer mesh.
DECKS = {
    "base": SMALL,
    "other": SMALL.replace("1.5  0.012  0.0168", "1.5  0.010  0.0168"),
    "finer": SMALL.replace("100.0  40.0  45.0  10", "100.0  40.0  45.0  12"),
}


@pytest.fixture(scope="module")
def runs(program, tmp_path_factory):
    """Directories the program wrote for each deck of DECKS."""
    root = tmp_path_factory.mktemp("runs")
    out = {}
    for name, deck in DECKS.items():
        result = program(deck, "0\n", root / name)
        assert result["status"] == 0, result["stderr"]
        out[name] = root / name
    return out


def folder(tmp_path, runs, **sources):
    """A directory holding core.dat and the three files, each from the run
    that `sources` names for it (default "base")."""
    d = tmp_path / "folder"
    d.mkdir()
    for name in ALL:
        shutil.copy(runs[sources.get(name.replace(".", "_"), "base")] / name, d / name)
    return d


def lines(path):
    return path.read_bytes().decode("latin-1").splitlines(keepends=True)


def first_difference(a, b):
    """Index (from 1) of the first line where two lists of lines differ."""
    for k, (x, y) in enumerate(zip(a, b)):
        if x != y:
            return k + 1
    return min(len(a), len(b)) + 1


@pytest.mark.parametrize("method, answer", [(1, "0\n"), (4, "1\n")], ids=["jacobi", "lor-video"])
def test_load_gives_the_run_of_the_programs_files(program, tmp_path, method, answer):
    deck = with_method(SMALL, method)
    result = program(deck, answer, tmp_path)
    assert result["status"] == 0, result["stderr"]

    loaded = core2d.load(tmp_path)
    fresh = core2d.run(deck)
    assert loaded.keff == fresh.keff
    assert np.array_equal(loaded.flux, fresh.flux)
    assert np.array_equal(loaded.inner_sweeps, fresh.inner_sweeps)

    # The program's own files print the loaded doubles: core.txt holds X, Y
    # and PHI(I, J) for I outer and J inner, and the final block the KEFF.
    e = lambda v: " " + oracle.f_exp(14, 7, 0, float(v))
    txt = result["core.txt"].decode().split("\r\n")
    n = loaded.flux.shape[0]
    for i in range(1, n + 1):
        for j in range(1, n + 1):
            assert txt[(i - 1) * n + j - 1] == (e(loaded.x[i - 1]) + e(loaded.y[j - 1])
                                                + e(loaded.flux[j - 1, i - 1]))
    final = "  External Iteration number = %5d Keff = %s" % (loaded.outer_iterations,
                                                            oracle.f_fixed(12, 9, loaded.keff))
    assert final in result["core.out"].decode().split("\r\n")


@pytest.mark.parametrize("sources, file", [
    ({"core_out": "other"}, "core.out"),
    ({"core_pla": "finer", "core_txt": "finer"}, "core.pla"),
    # core.pla is the same for both decks: the first file that differs is core.txt.
    ({"core_pla": "other", "core_txt": "other"}, "core.txt"),
    ({"core_txt": "other"}, "core.txt"),
    # The deck of another run beside the files of this one.
    ({"core_dat": "other"}, "core.out"),
    ({"core_dat": "finer"}, "core.out"),
], ids=["out", "pla-txt-finer", "pla-txt-same-pla", "txt-only", "deck", "deck-finer"])
def test_files_of_two_runs_are_refused_at_the_first_line_that_differs(runs, tmp_path, sources, file):
    d = folder(tmp_path, runs, **sources)
    deck_run = runs[sources.get("core_dat", "base")]
    expected = lines(deck_run / file)
    found = lines(d / file)
    line = first_difference(expected, found)

    with pytest.raises(core2d.NotOneRun) as caught:
        core2d.load(d)
    e = caught.value
    assert isinstance(e, ValueError)
    assert (e.file, e.line) == (file, line)
    assert (e.expected, e.found) == (expected[line - 1], found[line - 1])
    assert str(e).startswith(f"{file}, line {line}:")


@pytest.mark.parametrize("cut", [0, 20], ids=["after-a-record", "inside-a-record"])
def test_an_interrupted_run_is_refused(runs, tmp_path, cut):
    """A run stopped part way leaves the start of its core.out (cut after a
    record, or inside one) beside the node files of an earlier run."""
    d = folder(tmp_path, runs)
    out = lines(d / "core.out")
    (d / "core.out").write_bytes(("".join(out[:30]) + out[30][:cut]).encode())
    with pytest.raises(core2d.NotOneRun) as caught:
        core2d.load(d)
    e = caught.value
    assert (e.file, e.line, e.expected, e.found) == ("core.out", 31, out[30], out[30][:cut] or None)


@pytest.mark.parametrize("time, accepted", [
    ("   0.00", True), ("  12.34", True), ("*******", True),
    ("  12:34", False), ("       ", False), ("    nan", False), (" 1.2e+1", False), ("   12.3", False),
])
def test_only_the_processing_time_may_differ(runs, tmp_path, time, accepted):
    d = folder(tmp_path, runs)
    out = (d / "core.out").read_bytes()
    changed, count = re.subn(rb"(Processing time = ).{7}( s \r\n)$", rb"\g<1>" + time.encode() + rb"\2", out)
    assert count == 1
    (d / "core.out").write_bytes(changed)
    if accepted:
        loaded = core2d.load(d)
        assert loaded.keff == core2d.run(DECKS["base"]).keff
        # The folder's time, not the time of the run that checked it.
        if time != "*******":
            assert loaded.processing_time == float(time)
    else:
        with pytest.raises(core2d.NotOneRun) as caught:
            core2d.load(d)
        last = len(lines(d / "core.out"))
        assert (caught.value.file, caught.value.line) == ("core.out", last)


@pytest.mark.parametrize("missing", ALL)
def test_a_missing_file_is_named(runs, tmp_path, missing):
    d = folder(tmp_path, runs)
    (d / missing).unlink()
    with pytest.raises(core2d.NotOneRun) as caught:
        core2d.load(d)
    assert (caught.value.file, caught.value.line) == (missing, 0)
    assert str(caught.value).startswith(missing + ": missing")


def test_a_deck_the_reader_cannot_read_raises_deck_error(runs, tmp_path):
    d = folder(tmp_path, runs)
    (d / "core.dat").write_text("title\n100.0 40.0 /\n")
    with pytest.raises(core2d.DeckError):
        core2d.load(d)


def test_the_files_of_a_stopped_run_are_not_a_run(program, tmp_path):
    """The program stops on a node beyond its arrays (deck line 10) and leaves
    what it had written."""
    deck = ("title\n100.0 40.0 45.0 10 1 1.5\ncore\n1.5 0.012 0.0168\nreflector\n1.2 0.003\n"
            "nodes\n1\nI J DIFF SIGMA ANISIF\n102 1 1.0 0.01 0.0\n")
    result = program(deck, "0\n", tmp_path)
    assert result["status"] != 0
    with pytest.raises(core2d.NotOneRun) as caught:
        core2d.load(tmp_path)
    assert (caught.value.file, caught.value.line) == ("core.dat", 10)


def test_a_missing_directory_and_a_file_in_its_place(tmp_path):
    """Nothing at the path is a missing directory; a file there is not a
    directory."""
    with pytest.raises(FileNotFoundError) as missing:
        core2d.load(tmp_path / "missing" / "dir")
    assert missing.value.filename == str(tmp_path / "missing" / "dir")
    (tmp_path / "a-file").write_text("x")
    with pytest.raises(NotADirectoryError):
        core2d.load(tmp_path / "a-file")


@pytest.mark.parametrize("deck", [
    core2d.Deck.parse(SMALL),
    core2d.Deck.parse(SMALL).replace(method=4, omega=1.2, nodes=[(3, 7, None, 0.5, 0.0)]),
], ids=["jacobi", "lor-node"])
def test_a_folder_run_write_leaves_loads_back_as_the_run(tmp_path, deck):
    run = core2d.run(deck)
    run.write(tmp_path)
    loaded = core2d.load(tmp_path)
    assert same_run(loaded, run)
    assert {name: loaded.outputs[name] for name in FILES} == {name: run.outputs[name] for name in FILES}
