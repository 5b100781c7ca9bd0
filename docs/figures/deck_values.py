"""The guide's table of deck values (section 2, "Values"), made from the
library's own tables: the deck's schema (core2d.deck_fields() and
core2d.node_fields()) and the inner methods (core2d.methods()).

    PYTHONPATH=build/python python3 docs/figures/deck_values.py

prints the table; tests/docs checks that the guide holds it as printed.
"""

import math

import core2d

UNITS = {"": "—"}


def _number(v):
    return str(int(v)) if float(v).is_integer() else repr(v)


def range_text(field):
    """The range where a run with the value is meaningful, as the guide
    writes it: "> 0", "≥ 0", "1 to 100", "0 < `OMEGA` < 2"."""
    r = field.range
    low, high = math.isfinite(r.lower), math.isfinite(r.upper)
    if low and high and field.kind == "integer":
        return "%s to %s" % (_number(r.lower), _number(r.upper))
    if low and high:
        return "%s %s `%s` %s %s" % (_number(r.lower), "<" if r.lower_open else "≤", field.name,
                                     "<" if r.upper_open else "≤", _number(r.upper))
    if low:
        return "%s %s" % (">" if r.lower_open else "≥", _number(r.lower))
    if high:
        return "%s %s" % ("<" if r.upper_open else "≤", _number(r.upper))
    return "any"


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
