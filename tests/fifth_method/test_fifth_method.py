"""A build whose table of methods has a fifth line (CORE2D_TEST_FIFTH_METHOD):
Gauss-Seidel's unit under METHOD 5.  Nothing but the table line was added for
it, so every front end must list it and run it from the table alone, and a
run of it must give Gauss-Seidel's bytes: no output record names the method's
number or title.

Run by ctest in that build, with CORE2D_BINARY and the build's package on
PYTHONPATH."""
import os
import pathlib
import subprocess

import pytest

import core2d
from core2d import study

BINARY = os.environ["CORE2D_BINARY"]
ROOT = pathlib.Path(__file__).resolve().parents[2]
SMALL = (ROOT / "examples" / "small-core.dat").read_text()


def with_method(text, method):
    lines = text.splitlines(keepends=True)
    values = lines[1].split()
    values[4] = str(method)
    lines[1] = "  ".join(values) + "\n"
    return "".join(lines)


def run_binary(tmp_path, name, deck, *args, answer="1\n"):
    work = tmp_path / name
    work.mkdir()
    (work / "core.dat").write_text(deck)
    done = subprocess.run([BINARY, *args], cwd=work, input=answer.encode(), capture_output=True, timeout=120)
    return done, work


def test_the_library_lists_it():
    fifth = {m.number: m for m in core2d.methods()}[5]
    assert (fifth.name, fifth.uses_omega) == ("GSEID5", False)
    assert [m.number for m in core2d.methods()] == [1, 2, 3, 4, 5]
    method = next(f for f in core2d.deck_fields() if f.name == "METHOD")
    assert method.range.upper == 5


def test_the_program_lists_and_checks_it(tmp_path):
    listed = subprocess.run([BINARY, "--methods"], capture_output=True, text=True, check=True).stdout
    assert "GSEID5" in listed
    done, _ = run_binary(tmp_path, "five", with_method(SMALL, 5), "--check")
    assert done.returncode == 0, done.stdout
    assert b"[method]" not in done.stdout
    done, _ = run_binary(tmp_path, "six", with_method(SMALL, 6), "--check")
    assert done.returncode == 1
    assert b"METHOD 6 is not 1 to 5" in done.stdout


def test_the_studies_take_it():
    assert study.METHOD_NAMES[5] == "gseid5"
    table = study.scan(SMALL, method=[2, 5], jobs=1)
    assert list(table["method"]) == [2, 5]
    assert table["keff"].iloc[0] == table["keff"].iloc[1]


@pytest.mark.parametrize("deck", ["small-core.dat", "pwr-core.dat"])
def test_a_run_gives_gauss_seidels_bytes(tmp_path, deck):
    text = (ROOT / "examples" / deck).read_text()
    ran = {}
    for method in (2, 5):
        done, work = run_binary(tmp_path, f"m{method}", with_method(text, method))
        assert done.returncode == 0, done.stderr
        ran[method] = [done.stdout] + [(work / name).read_bytes() for name in ("core.out", "core.pla", "core.txt")]
    assert b" GS Internal Iteration n." in ran[5][1]
    # The processing time differs from run to run: compare without its record.
    for files in ran.values():
        for k in (0, 1):
            files[k] = b"".join(line for line in files[k].splitlines(keepends=True)
                                if b"Processing time" not in line)
    assert ran[5] == ran[2]
