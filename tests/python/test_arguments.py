"""The package at its edges: run.write as one set of files, and the arguments
that Deck.parse, Deck(...) and core2d.run take or refuse."""
import os
import subprocess
import sys

import pytest

import core2d
from conftest import EXAMPLES, FILES, mask_time

SMALL = (EXAMPLES / "small-core.dat").read_text()
# What run.write leaves: the deck and the program's three files.
WRITTEN = ("core.dat",) + FILES


def written(run):
    return {"core.dat": run.deck._bytes(), **{name: run.outputs[name] for name in FILES}}


# ---------------------------------------------------------------------------
# run.write


@pytest.fixture(scope="module")
def two_runs():
    """Two runs whose three files all differ: the small deck with Jacobi and LOR."""
    deck = core2d.Deck.parse(SMALL)
    return core2d.run(deck.replace(method=1)), core2d.run(deck.replace(method=4, omega=1.2))


def test_write_replaces_the_set_and_leaves_no_temporary(tmp_path, two_runs):
    old, new = two_runs
    old.write(tmp_path)
    new.write(tmp_path)
    assert sorted(os.listdir(tmp_path)) == sorted(WRITTEN)
    for name, data in written(new).items():
        assert (tmp_path / name).read_bytes() == data
    # The mode of a file open() makes, as the program's files have.
    mask = os.umask(0)
    os.umask(mask)
    assert (tmp_path / "core.out").stat().st_mode & 0o777 == 0o666 & ~mask


def test_a_run_back_from_a_pickle_writes_the_same_set(tmp_path):
    import pickle
    run = core2d.run(EXAMPLES / "small-core.dat")
    back = pickle.loads(pickle.dumps(run))
    back.write(tmp_path)
    # core.dat is the file the run read (its comments as written), not a
    # text made again from its values.
    assert (tmp_path / "core.dat").read_bytes() == (EXAMPLES / "small-core.dat").read_bytes()
    assert written(back) == written(run)


def test_a_directory_in_the_place_of_a_file_leaves_the_old_set(tmp_path, two_runs):
    old, new = two_runs
    old.write(tmp_path)
    (tmp_path / "core.pla").unlink()
    (tmp_path / "core.pla").mkdir()
    with pytest.raises(IsADirectoryError) as error:
        new.write(tmp_path)
    assert error.value.filename == str(tmp_path / "core.pla")
    assert sorted(os.listdir(tmp_path)) == sorted(WRITTEN)
    for name in ("core.dat", "core.out", "core.txt"):
        assert (tmp_path / name).read_bytes() == written(old)[name]


# A file size limit makes the write of the largest file fail with a real
# EFBIG, as a full disk fails one write with ENOSPC.
LIMITED_WRITE = """
import os, resource, signal, sys
import core2d
signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
run = core2d.run(core2d.Deck.read(sys.argv[1]).replace(method=4, omega=1.2))
sizes = sorted(len(run.outputs[name]) for name in ("core.out", "core.pla", "core.txt"))
resource.setrlimit(resource.RLIMIT_FSIZE, (sizes[1] + 1, resource.RLIM_INFINITY))
try:
    run.write(sys.argv[2])
except OSError as error:
    print(error.filename)
    print(error)
"""


def test_a_failed_write_names_the_file_and_leaves_the_old_set(tmp_path, two_runs):
    old, new = two_runs
    old.write(tmp_path)
    done = subprocess.run([sys.executable, "-c", LIMITED_WRITE, str(EXAMPLES / "small-core.dat"), str(tmp_path)],
                          capture_output=True, text=True, timeout=120)
    assert done.returncode == 0, done.stderr
    largest = max(FILES, key=lambda name: len(new.outputs[name]))
    filename, message = done.stdout.splitlines()
    assert filename == str(tmp_path / largest)
    assert largest in message and "[Errno" in message
    assert sorted(os.listdir(tmp_path)) == sorted(WRITTEN)
    for name, data in written(old).items():
        assert (tmp_path / name).read_bytes() == data


# ---------------------------------------------------------------------------
# Arguments


@pytest.mark.parametrize("text", [SMALL, SMALL.encode(), bytearray(SMALL.encode()), memoryview(SMALL.encode())],
                         ids=["str", "bytes", "bytearray", "memoryview"])
def test_deck_texts_of_every_kind_read_and_run_alike(text):
    assert core2d.Deck.parse(text) == core2d.Deck.parse(SMALL)
    assert core2d.run(text).outputs["core.txt"] == core2d.run(SMALL).outputs["core.txt"]


@pytest.mark.parametrize("call", [
    lambda: core2d.Deck.parse(5),
    lambda: core2d.Deck.parse(10**8),
    lambda: core2d.Deck.parse([SMALL]),
    lambda: core2d.run(SMALL, max_inner=True),
    lambda: core2d.run(SMALL, max_outer=False),
    lambda: core2d.run(SMALL, max_output_bytes=True),
    lambda: core2d.run(SMALL, video="yes"),
    lambda: core2d.Deck.parse(SMALL).replace(comments="abcde"),
    lambda: core2d.Deck.parse(SMALL).replace(comments=("a", "b", "c", "d", 5)),
], ids=["int", "huge-int", "list", "bool-inner-cap", "bool-outer-cap", "bool-budget", "str-video",
        "str-comments", "int-comment"])
def test_arguments_of_the_wrong_type_raise_type_error(call):
    with pytest.raises(TypeError):
        call()


def test_a_lone_surrogate_is_a_deck_error_at_its_line():
    text = SMALL.replace("Reflector:", "Reflector \ud800:")
    for call in (core2d.Deck.parse, core2d.run):
        with pytest.raises(core2d.DeckError) as error:
            call(text)
        assert (error.value.line, error.value.text, error.value.file) == (5, "\ud800", "core.dat")
        assert "U+D800" in error.value.report


@pytest.mark.parametrize("video, shown", [(True, True), (1, True), (False, False), (0, False), (2, False),
                                          (-1, False), (None, False)])
def test_video_follows_the_programs_answer(video, shown, program, tmp_path):
    answer = "1" if shown else str(video if isinstance(video, int) and not isinstance(video, bool) else 0)
    expected = program(SMALL, answer + "\n", tmp_path)["console"]
    assert mask_time(core2d.run(SMALL, video=video).outputs["console"]) == mask_time(expected)


def test_a_comment_with_a_lone_cr_round_trips_and_runs_as_its_text():
    lines = SMALL.split("\n")
    lines[2] = "Core:\rDIFCOR SIGCOR ANICOR"
    text = "\n".join(lines)
    deck = core2d.Deck.parse(text)
    assert deck.comments[1] == lines[2]
    assert core2d.Deck.parse(deck.text()) == deck
    assert core2d.run(deck).outputs["core.out"][:400] == core2d.run(text).outputs["core.out"][:400]
    # A comment ending in CR (from a deck with CR LF record ends) keeps it.
    crlf = core2d.Deck.parse(text.replace("\n", "\r\n").replace("SIGCOR ANICOR", "SIGCOR ANICOR\r"))
    assert crlf.comments[1].endswith("ANICOR\r")
    assert core2d.Deck.parse(crlf.text()) == crlf
    with pytest.raises(ValueError, match="one line"):
        deck.replace(comments=("two\nlines",) + deck.comments[1:]).text()


def test_write_makes_a_missing_folder_and_names_one_it_cannot_make(tmp_path, two_runs):
    run = two_runs[0]
    run.write(tmp_path / "missing" / "dir")
    assert sorted(os.listdir(tmp_path / "missing" / "dir")) == sorted(WRITTEN)
    assert core2d.load(tmp_path / "missing" / "dir").keff == run.keff
    (tmp_path / "plain").write_text("a file, not a folder")
    with pytest.raises(OSError) as raised:
        run.write(tmp_path / "plain" / "dir")
    assert raised.value.filename == str(tmp_path / "plain" / "dir")
