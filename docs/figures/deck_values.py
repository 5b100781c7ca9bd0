"""The guide's table of deck values (section 2, "Values"), made from the
library's own tables: the deck's schema (core2d.deck_fields() and
core2d.node_fields()) and the inner methods (core2d.methods()).

    PYTHONPATH=build/python python3 docs/figures/deck_values.py

prints the table; tests/docs checks that the guide holds it as printed.
"""


import core2d

UNITS = {"": "—"}


def range_text(field):
    """The range where a run with the value is meaningful, as the library
    writes it, the value named in code: "> 0", "1 to 100", "0 < `OMEGA` < 2"."""
    return field.range.text("`%s`" % field.name)


def meaning(field):
    if field.name == "METHOD":
        return "inner method: " + ", ".join("%d %s" % (m.number, m.title) for m in core2d.methods())
    return field.meaning


def table():
    rows = ["| name | type | meaning | unit | valid range |", "|---|---|---|---|---|"]
    for f in list(core2d.deck_fields()) + list(core2d.node_fields()):
        rows.append("| `%s` | %s | %s | %s | %s |" % (f.name, "real" if f.kind == "real" else "integer",
                                                     meaning(f), UNITS.get(f.unit, f.unit), range_text(f)))
    return "\n".join(rows) + "\n"


if __name__ == "__main__":
    print(table(), end="")
