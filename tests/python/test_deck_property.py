"""A property of Deck (hypothesis): any deck text that Deck.parse accepts
reads back from its text() to the same values, and runs to the same bytes as
the text it was read from."""
import os
import struct
import tempfile

import pytest

# hypothesis keeps a cache of its own (of the Unicode tables) out of the tree.
os.environ.setdefault("HYPOTHESIS_STORAGE_DIRECTORY", os.path.join(tempfile.gettempdir(), "core2d-hypothesis"))
hypothesis = pytest.importorskip("hypothesis")
from hypothesis import HealthCheck, assume, given, settings, strategies as st  # noqa: E402

import core2d  # noqa: E402
from conftest import mask_time  # noqa: E402

# Comments: any text without a line feed (CR, tabs, non-ASCII and bytes kept
# by surrogate escapes included).
comment = st.text(st.characters(blacklist_characters="\n", blacklist_categories=("Cs",)), max_size=90)


def number(draw, kind, low, high):
    """A value in one of the forms the free-form reader takes."""
    if kind == "integer":
        v = draw(st.integers(low, high))
        return draw(st.sampled_from([str(v), f"{v:+d}", f"1*{v}"]))
    v = draw(st.floats(low, high, allow_nan=False, allow_infinity=False))
    form = draw(st.sampled_from(["repr", "e", "D", "g", "star"]))
    return {"repr": repr(v), "e": f"{v:.6e}", "D": f"{v:.9e}".replace("e", "D"), "g": f"{v:g}",
            "star": f"1*{v!r}"}[form]


@st.composite
def deck_texts(draw):
    separators = st.sampled_from([" ", "  ", ", ", ",", "\t"])
    values = {
        2: [number(draw, "real", 1.0, 200.0), number(draw, "real", 0.0, 120.0), number(draw, "real", 0.0, 150.0),
            number(draw, "integer", 1, 8), number(draw, "integer", 0, 5), number(draw, "real", 0.0, 2.2)],
        4: [number(draw, "real", 0.1, 3.0), number(draw, "real", 0.0, 0.05), number(draw, "real", 0.0, 0.05)],
        6: [number(draw, "real", 0.1, 3.0), number(draw, "real", 0.0, 0.05)],
    }
    nodes = draw(st.lists(st.tuples(st.integers(1, 9), st.integers(1, 9),
                                    st.one_of(st.none(), st.floats(0.1, 3.0)),
                                    st.one_of(st.none(), st.floats(0.0, 0.05)),
                                    st.one_of(st.none(), st.floats(0.0, 0.05))), max_size=3))
    lines = []
    for record in (2, 4, 6):
        lines.append(draw(comment))
        lines.append(draw(separators).join(values[record]) + draw(st.sampled_from(["", " ", " /", " / rest"])))
    lines.append(draw(comment))
    lines.append(str(len(nodes)))
    lines.append(draw(comment))
    for node in nodes:
        fields = ["" if v is None else repr(v) for v in node]
        lines.append(", ".join(fields))
    end = draw(st.sampled_from(["\n", "\r\n"]))
    return end.join(lines) + end


def outcome(deck):
    """The masked bytes of a run, or the kind and report of its stop."""
    try:
        run = core2d.run(deck, max_inner=300, max_outer=30, max_output_bytes=1 << 20)
    except core2d.RunStop as stop:
        return ("stop", stop.kind, {k: mask_time(v) for k, v in (stop.outputs or {}).items()})
    return ("run", {k: mask_time(v) for k, v in run.outputs.items()})


def bits(deck):
    return [struct.pack("<d", v) if isinstance(v, float) else v
            for v in (getattr(deck, f.key) for f in core2d.deck.VALUE_FIELDS)]


@settings(max_examples=150, deadline=None, database=None, suppress_health_check=[HealthCheck.too_slow])
@given(deck_texts())
def test_a_deck_parse_accepts_round_trips_and_runs_as_its_text(text):
    try:
        deck = core2d.Deck.parse(text)
    except (core2d.DeckError, core2d.RunStop):
        assume(False)
    again = core2d.Deck.parse(deck.text())
    assert bits(again) == bits(deck)
    assert again.comments == deck.comments and again.nodes == deck.nodes
    assert outcome(deck) == outcome(text)
