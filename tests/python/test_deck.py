"""core2d.Deck: read with the program's reader (every free-form rule), written
back to the same values bit for bit; every failure of the reader as a
DeckError and the index stop as a RunStop, each with the program's report."""
import math
import re
import random
import struct

import pytest

import core2d
from conftest import EXAMPLES, FILES, mask_time

NUMBERS = ("side", "rcore", "rrefl", "nmesh", "method", "omega", "difcor", "sigcor", "anicor", "difref", "sigref")


def bits(v):
    return struct.pack("<d", v) if isinstance(v, float) else v


def assert_same_bits(a, b):
    for name in NUMBERS:
        assert type(getattr(a, name)) is type(getattr(b, name)), name
        assert bits(getattr(a, name)) == bits(getattr(b, name)), name
    assert a.comments == b.comments
    assert len(a.nodes) == len(b.nodes)
    for m, n in zip(a.nodes, b.nodes):
        assert [bits(v) for v in m] == [bits(v) for v in n]


# Decks that walk the reading rules, each with the values a hand reading of
# the rules gives.
RULE_DECKS = [
    pytest.param(
        # Commas with and without blanks, tabs, a D exponent, a real without
        # a decimal point, a leading plus, a trailing remark after the last
        # value, a comment record longer than 80 characters (cut to 80) and
        # one with trailing blanks (dropped).
        "T" * 85 + "\n100,40.0 ,\t45 10, 3\t1.5D0 remark\ncore   \n1.5d0, 1.2E-2 +0.0168\n\n"
        "1.2 0.003\nn\n0\nnot read\n",
        dict(side=100.0, rcore=40.0, rrefl=45.0, nmesh=10, method=3, omega=1.5, difcor=1.5, sigcor=0.012,
             anicor=0.0168, difref=1.2, sigref=0.003, comments=("T" * 80, "core", "", "n", ""), nodes=[]),
        id="separators-exponents-comments"),
    pytest.param(
        # Values spread over lines with blank lines passed over, r*v, r*
        # nulls, a null between commas and a slash (destinations left at 0),
        # CR LF line ends and a last line without a line feed.
        "c1\r\n100.0\r\n\r\n   \r\n40.0 45.0\r\n10\r\n2 1.0\r\nc3\r\n3*0.5\r\nc5\r\n1* 0.003\r\nc7\r\n0",
        dict(side=100.0, rcore=40.0, rrefl=45.0, nmesh=10, method=2, omega=1.0, difcor=0.5, sigcor=0.5,
             anicor=0.5, difref=0.0, sigref=0.003, comments=("c1", "c3", "c5", "c7", ""), nodes=[]),
        id="lines-repeats-nulls-crlf"),
    pytest.param(
        # A slash in the head; node records with nulls (None), a slash, r*v,
        # I and J carried from the record before by null values, and a node
        # beyond the mesh but within the arrays.
        "c\n100.0 40.0 45.0 10 4 /\nc\n1.5 0.012 0.0168\nc\n1.2,,\nc\n5\nnodes\n"
        "5 5 1.4 0.013 0.02\n2* 2.0 /\n1,5,,,0.01\n2*3 3*0.25\n50 60 1.0 1.0 1.0 extra\n",
        dict(side=100.0, rcore=40.0, rrefl=45.0, nmesh=10, method=4, omega=0.0, difcor=1.5, sigcor=0.012,
             anicor=0.0168, difref=1.2, sigref=0.0, comments=("c", "c", "c", "c", "nodes"),
             nodes=[(5, 5, 1.4, 0.013, 0.02), (5, 5, 2.0, None, None), (1, 5, None, None, 0.01),
                    (3, 3, 0.25, 0.25, 0.25), (50, 60, 1.0, 1.0, 1.0)]),
        id="nodes-nulls-slash-carry"),
]


@pytest.mark.parametrize("text, expected", RULE_DECKS)
def test_reading_rules_and_round_trip(text, expected):
    deck = core2d.Deck.parse(text)
    assert_same_bits(deck, core2d.Deck(**expected))
    again = core2d.Deck.parse(deck.text())
    assert_same_bits(again, deck)
    # The deck text runs as the original does.
    if deck.nmesh and deck.omega:
        a, b = core2d.run(text), core2d.run(deck)
        assert mask_time(a.outputs["core.out"]) == mask_time(b.outputs["core.out"])
        assert a.outputs["core.txt"] == b.outputs["core.txt"]


def random_double(rng):
    while True:
        v = struct.unpack("<d", struct.pack("<Q", rng.getrandbits(64)))[0]
        if math.isfinite(v):
            return v


def test_any_finite_double_round_trips_bit_for_bit():
    rng = random.Random(20261213)
    base = core2d.Deck.read(EXAMPLES / "small-core.dat")
    special = [0.0, -0.0, 5e-324, -5e-324, 2.2250738585072014e-308, 2.225073858507201e-308, 1.7976931348623157e308,
               1e-05, 1e16, 0.1, 1 / 3, 123456789012345678.0]
    values = special + [random_double(rng) for _ in range(3000)]
    for k in range(0, len(values), 9):
        chunk = (values[k:k + 9] + special)[:9]
        deck = base.replace(side=chunk[0], rcore=chunk[1], rrefl=chunk[2], omega=chunk[3], difcor=chunk[4],
                            sigcor=chunk[5], anicor=chunk[6], difref=chunk[7], sigref=chunk[8],
                            nmesh=rng.randint(-2**31, 2**31 - 1), method=rng.randint(-2**31, 2**31 - 1),
                            nodes=[(rng.randint(1, 101), rng.randint(1, 101), chunk[0], None, chunk[8])])
        assert_same_bits(core2d.Deck.parse(deck.text()), deck)


def test_text_refuses_what_the_reader_cannot_take():
    base = core2d.Deck.read(EXAMPLES / "small-core.dat")
    for changes, line in ((dict(omega=math.inf), 2), (dict(sigref=math.nan), 6), (dict(nmesh=2**31), 2),
                          (dict(nodes=[(1, 1, -math.inf, None, None)]), 10)):
        with pytest.raises(core2d.DeckError) as e:
            base.replace(**changes).text()
        assert e.value.line == line
    with pytest.raises(ValueError):
        base.replace(comments=("two\nlines", "", "", "", "")).text()


def test_replace_gives_a_changed_copy():
    deck = core2d.Deck.read(EXAMPLES / "small-core.dat")
    other = deck.replace(method=4, nodes=[(1, 1, 1.0, 1.0, 1.0)])
    assert (other.method, deck.method) == (4, 1) and deck.nodes == []
    copy = deck.replace()
    copy.nodes.append((2, 2, None, None, None))
    assert deck.nodes == []


SMALL = (EXAMPLES / "small-core.dat").read_text()
HEAD = "c\n100.0 40.0 45.0 10 1 1.5\nc\n1.5 0.012 0.0168\nc\n1.2 0.003\n"

# Decks the reader refuses: (deck, failure, line, record, value, token, the
# line's text).  An end of file names the deck's last line (0 when the deck
# is empty), the record it was reading (comment records counted) and the
# value it was waiting for; a bad value names the token it could not read.
FAULTY = [
    pytest.param("", "end-of-file", 0, 1, "", "", "", id="empty"),
    pytest.param("c\n100.0 40.0 45.0 10 1 1.5\nc\n1.5 0.012\n", "end-of-file", 4, 4, "ANICOR", "", "1.5 0.012",
                 id="head-cut-short"),
    pytest.param("c\n100.0 4O.0 45.0 10 1 1.5\n", "bad-value", 2, 2, "RCORE", "4O.0", "100.0 4O.0 45.0 10 1 1.5",
                 id="letter-in-real"),
    pytest.param("c\n100.0 40.0 45.0 10.0 1 1.5\n", "bad-value", 2, 2, "NMESH", "10.0", "100.0 40.0 45.0 10.0 1 1.5",
                 id="point-in-integer"),
    pytest.param("c\n100 40\n45 10\n5e1 1.5\n", "bad-value", 4, 2, "METHOD", "5e1", "5e1 1.5",
                 id="exponent-in-integer-line-4"),
    pytest.param("c\n100.0 40.0 45.0 2147483648 1 1.5\n", "bad-value", 2, 2, "NMESH", "2147483648",
                 "100.0 40.0 45.0 2147483648 1 1.5", id="integer-out-of-range"),
    pytest.param(HEAD + "c\n2\nnodes\n5 5 1.4 x 0.02\n", "bad-value", 10, 10, "SIGMA", "x", "5 5 1.4 x 0.02",
                 id="node-value"),
    pytest.param(HEAD + "c\n2\nnodes\n5 5 1.4 0.01 0.02\n", "end-of-file", 10, 11, "I", "", "5 5 1.4 0.01 0.02",
                 id="node-missing"),
    pytest.param(HEAD + "c\n", "end-of-file", 7, 8, "NSPEC", "", "c", id="no-nspec"),
]


@pytest.mark.parametrize("deck, failure, line, record, value, token, line_text", FAULTY)
def test_reader_failures_raise_deck_error(deck, failure, line, record, value, token, line_text, program, tmp_path):
    with pytest.raises(core2d.DeckError) as parsed:
        core2d.Deck.parse(deck)
    with pytest.raises(core2d.DeckError) as ran:
        core2d.run(deck, video=True)
    for e in (parsed.value, ran.value):
        assert (e.failure, e.kind, e.file, e.line, e.record) == (failure, failure, "core.dat", line, record)
        assert (e.value, e.text, e.line_text) == (value, token, line_text)
    # The program's report on standard error, and what it wrote before the
    # stop (the question, when the fault lies after it).
    result = program(deck, "1\n", tmp_path)
    assert result["status"] == 2
    assert result["stderr"] == "core2d: " + parsed.value.report + "\n"
    assert ran.value.report == parsed.value.report
    assert ran.value.outputs["console"] == result["console"]
    assert isinstance(ran.value, ValueError)


@pytest.mark.parametrize("deck, line", [
    pytest.param(HEAD + "c\n2\nnodes\n1 1 1.0 1.0 1.0\n1 102 1.0 1.0 1.0\n", 11, id="node-J-102"),
    pytest.param(HEAD + "c\n1\nnodes\n0 5 1.0 1.0 1.0\n", 10, id="node-I-0"),
    # An NMESH beyond the arrays is told on its own record, line 2.
    pytest.param(SMALL.replace("  10  1  1.5", "  101  1  1.5"), 2, id="nmesh-101-jacobi"),
    pytest.param(SMALL.replace("  10  1  1.5", "  102  3  1.5"), 2, id="nmesh-102"),
])
def test_an_index_beyond_the_arrays_raises_run_stop(deck, line, program, tmp_path):
    with pytest.raises(core2d.RunStop) as e:
        core2d.run(deck, video=True)
    result = program(deck, "1\n", tmp_path)
    assert result["status"] == 2
    assert result["stderr"] == "core2d: " + e.value.report + "\n"
    assert e.value.line == line
    # The four facts of the index: array, subscript, value, bound.
    assert re.search(r"\(.*array (DIFF|PHI), subscript [12] has value -?\d+, bound \d+\)$", e.value.report)
    assert e.value.report.startswith("core.dat:%d: " % line)
    for key in ("console",) + FILES:
        assert e.value.outputs[key] == result[key]
    if e.value.value != "NMESH":
        with pytest.raises(core2d.RunStop):
            core2d.Deck.parse(deck)
    else:
        assert core2d.Deck.parse(deck).nmesh > 100


def test_comments_keep_any_byte():
    # A comment written in Latin-1 (not UTF-8) and one in UTF-8.
    raw = (EXAMPLES / "small-core.dat").read_bytes().replace(b"Core:", b"C\xe9ur:", 1).replace(
        b"Reflector", "Réflecteur".encode(), 1)
    deck = core2d.Deck.parse(raw)
    assert deck.comments[2].startswith("Réflecteur")
    again = core2d.Deck.parse(deck.text())
    assert_same_bits(again, deck)
    assert deck.text().encode("utf-8", "surrogateescape").split(b"\n")[2].startswith(b"C\xe9ur:")
    assert core2d.run(deck).outputs["core.txt"] == core2d.run(raw).outputs["core.txt"]


def test_a_deck_that_never_ends_stops_at_the_size_limit(tmp_path):
    """/dev/zero as a deck file: read no further than the library's limit, as
    the program reads it, and stopped there with the file, line and limit."""
    (tmp_path / "core.dat").symlink_to("/dev/zero")
    path = str(tmp_path / "core.dat")
    for read in (core2d.Deck.read, core2d.run):
        with pytest.raises(core2d.DeckError) as e:
            read(path)
        assert (e.value.kind, e.value.file, e.value.line, e.value.record) == ("input-limit", path, 1, 1)
        assert f"at most {core2d.DECK_SIZE_LIMIT} bytes" in e.value.report
    # A text past the limit, its last value record on the line that holds
    # the limit's offset.
    text = SMALL.replace("\n0\n", "\n1000000\nI J DIFF SIGMA ANISIF\n", 1)
    text = text[:text.index("I J DIFF")] + "I J DIFF SIGMA ANISIF\n"
    text += "5 5 1.4 0.011 0.017\n" * ((core2d.DECK_SIZE_LIMIT - len(text)) // 20 + 10)
    line = text.encode().count(b"\n", 0, core2d.DECK_SIZE_LIMIT) + 1
    with pytest.raises(core2d.DeckError) as e:
        core2d.Deck.parse(text, name="big.dat")
    assert (e.value.kind, e.value.file, e.value.line) == ("input-limit", "big.dat", line)


def test_a_deck_remembers_its_name_and_its_runs_report_it(tmp_path):
    """The stop of a run of a Deck names the file the deck was read from (or
    the name it was parsed with), as a run of the path does; replace keeps the
    name; the name takes no part in ==."""
    (tmp_path / "sub").mkdir()
    path = str(tmp_path / "sub" / "m101.dat")
    (tmp_path / "sub" / "m101.dat").write_text(SMALL.replace("  10  1  1.5", "  101  1  1.5"))
    deck = core2d.Deck.read(path)
    for given, name in ((deck, path), (deck.replace(method=2), path), (path, path),
                        (core2d.Deck.parse(deck.text(), name="mine.dat"), "mine.dat"),
                        (core2d.Deck(**{k: getattr(deck, k) for k in NUMBERS}), "core.dat")):
        with pytest.raises(core2d.RunStop) as e:
            core2d.run(given)
        assert (e.value.file, e.value.report.split(":")[0]) == (name, name)
    assert deck == core2d.Deck.parse(deck.text()) and deck.name != core2d.Deck.parse(deck.text()).name
    ok = core2d.run(core2d.Deck.read(EXAMPLES / "small-core.dat").replace(method=2))
    assert ok.deck.name == str(EXAMPLES / "small-core.dat")


def test_a_run_of_an_unchanged_deck_names_the_files_own_line(tmp_path):
    """Record 2 spread over lines 4 and 5 after two empty lines, NMESH 101 on
    line 5: the stop's line is where the record starts in the file (4), for a
    run of the Deck as for a run of the path; a changed deck runs as its
    text() writes it (one record a line: record 2 on line 2)."""
    head = SMALL.split("\n")
    values = head[1].split()
    spread = "\n".join([head[0], "", "", "  ".join(values[:3]), "  101  " + "  ".join(values[4:])] + head[2:])
    path = tmp_path / "spread.dat"
    path.write_text(spread)
    deck = core2d.Deck.read(path)
    for given, line in ((str(path), 4), (deck, 4), (deck.replace(method=2), 2)):
        with pytest.raises(core2d.RunStop) as e:
            core2d.run(given)
        assert (e.value.file, e.value.line) == (str(path), line)
    assert [f.line for f in deck.check().findings if f.code == "nmesh"] == [4]
