"""The guide's table of deck values is the one docs/figures/deck_values.py
makes from the library's tables, and those tables say what the reader and the
check do (tests/python/test_schema.py)."""

import os
import re
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(ROOT, "docs", "figures"))
import deck_values  # noqa: E402


def test_the_guide_holds_the_table_the_schema_makes():
    with open(os.path.join(ROOT, "docs", "guide.md"), encoding="utf-8") as f:
        guide = f.read()
    m = re.search(r"<!-- deck-values:[^\n]*-->\n(.*?)<!-- end deck-values -->", guide, re.S)
    assert m, "the guide has no marked table of deck values"
    assert m.group(1) == deck_values.table()


def test_every_value_of_the_deck_has_a_row():
    # The records of the deck, as the guide's table of records lists them.
    names = re.findall(r"^\| `([A-Z]+)` \|", deck_values.table(), re.M)
    assert names == ["SIDE", "RCORE", "RREFL", "NMESH", "METHOD", "OMEGA", "DIFCOR", "SIGCOR", "ANICOR",
                     "DIFREF", "SIGREF", "NSPEC", "I", "J", "DIFF", "SIGMA", "ANISIF"]
