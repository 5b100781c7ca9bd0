"""Deck.check(): the findings of `core2d --check` on the same deck, the text it
prints byte for byte, and a decimal comma found where the values alone hide it."""
import subprocess

import pytest

import core2d
from conftest import EXAMPLES, binary_path

SMALL = (EXAMPLES / "small-core.dat").read_text()
# A decimal comma in record 4: "0,0250" reads as SIGCOR 0 and ANICOR 250,
# and the last value is left over.
COMMA = SMALL.replace("1.5  0.012  0.0168", "1.30 0,0250 0.0255")


def checked_by_program(path):
    binary = binary_path()
    if not binary.is_file():
        pytest.skip(f"no core2d binary at {binary} (set CORE2D_BINARY)")
    done = subprocess.run([str(binary), "--check", str(path)], capture_output=True, timeout=120)
    return done.stdout, done.returncode


@pytest.mark.parametrize("text, problem", [
    (SMALL, False),
    (COMMA, True),
    ((EXAMPLES / "pwr100-lor.dat").read_text(), False),
    (SMALL.replace("10  1  1.5", "10  7  1.5"), True),      # METHOD 7: no such method
    (SMALL.replace("10  1  1.5", "10  3  2.5"), True),      # OMEGA beyond 2 for SOR
    (SMALL.replace("40.0  45.0", "45.0  40.0"), True),      # the reflector inside the core
], ids=["small", "comma", "pwr100-lor", "method", "omega", "radii"])
def test_the_findings_are_those_the_program_prints(tmp_path, text, problem):
    path = tmp_path / "deck.dat"
    path.write_text(text)
    printed, status = checked_by_program(path)
    assert status == int(problem)
    found = core2d.Deck.read(path).check()
    assert bytes(found) == printed
    assert str(found) == printed.decode()
    assert found.status == status
    assert found.deck_name == str(path)
    assert [f.is_problem for f in found] == [f.kind == core2d.Finding.Kind.problem for f in found.findings]
    assert len(found.problems) == sum(f.is_problem for f in found)
    assert (found.status == 1) == bool(found.problems)
    # The same deck given as text is named as parse was told.
    assert str(core2d.Deck.parse(text, name="x.dat").check()) == printed.decode().replace(str(path), "x.dat")


def test_a_decimal_comma_is_a_problem_on_its_line():
    deck = core2d.Deck.parse(COMMA)
    assert (deck.sigcor, deck.anicor) == (0.0, 250.0)
    found = deck.check()
    problems = [(f.line, f.code) for f in found.problems]
    assert (4, "extra") in problems
    assert str(found).startswith("core.dat:4: problem [extra]: ")


def test_a_changed_deck_is_checked_as_it_would_be_written(tmp_path):
    """Once a value changes, the text read no longer describes the deck: the
    check is that of the deck's own text (its name kept), and a value set
    directly on the Deck counts as well as one given to replace()."""
    path = tmp_path / "deck.dat"
    path.write_text(SMALL)
    deck = core2d.Deck.read(path)
    written = tmp_path / "written.dat"
    written.write_text(deck.replace(method=7).text())
    printed, status = checked_by_program(written)
    assert status == 1
    assert str(deck.replace(method=7).check()) == printed.decode().replace(str(written), str(path))
    deck.method = 7
    assert str(deck.check()) == printed.decode().replace(str(written), str(path))
    assert core2d.Deck.read(path).check().status == 0


def test_a_deck_the_reader_cannot_read_raises_deck_error():
    with pytest.raises(core2d.DeckError):
        core2d._core2d.check_deck("title\n100 40 x\n", "bad.dat")
