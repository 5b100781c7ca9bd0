"""The library's tables as the package exports them: the deck's values
(core2d.deck_fields, core2d.node_fields) against what the reader reads, and
the method table (core2d.methods) against what the runs do."""
import pytest

import core2d
from conftest import EXAMPLES, mask_time

SMALL = core2d.Deck.read(EXAMPLES / "small-core.dat")
NODES = SMALL.replace(nodes=[(5, 5, 1.4, 0.013, 0.02)])


def with_token(deck_text, line, position, token):
    lines = deck_text.split("\n")
    values = lines[line - 1].split()
    values[position] = token
    lines[line - 1] = " ".join(values)
    return "\n".join(lines)


def schema_cases():
    """Each value of the deck and of a node record, with its line in the text
    NODES.text() writes (one line a record) and its place in the record."""
    cases = []
    for fields, line_of in ((core2d.deck_fields(), lambda f: f.record), (core2d.node_fields(), lambda f: 10)):
        for f in fields:
            place = [g.name for g in fields if g.record == f.record].index(f.name)
            cases.append(pytest.param(f, line_of(f), place, id=f.name))
    return cases


@pytest.mark.parametrize("field, line, place", schema_cases())
def test_each_value_sits_where_the_schema_puts_it(field, line, place):
    # A value the reader cannot take, put where the schema says the value is,
    # is reported as that value, on that record.
    text = with_token(NODES.text(), line, place, "x")
    with pytest.raises(core2d.DeckError) as e:
        core2d.Deck.parse(text)
    assert (e.value.value, e.value.line, e.value.text, e.value.failure) == (field.name, line, "x", "bad-value")
    assert e.value.record == (field.record or 10)
    assert field.key == field.name.lower() and field.type is {"real": float, "integer": int}[field.kind]
    # The Deck keeps every value of records 2 to 6 as an attribute of its type
    # (NSPEC is the number of its nodes).
    if field.record and field.key != "nspec":
        assert type(getattr(NODES, field.key)) is field.type


def test_ranges_are_the_guides():
    fields = {f.name: f for f in core2d.deck_fields() + core2d.node_fields()}
    # NMESH 1 to 100 (the arrays hold 101 nodes a side), OMEGA strictly
    # between 0 and 2, positive lengths, absorption zero or more (a pure
    # scatterer), production zero or more.
    assert (1 in fields["NMESH"].range, 100 in fields["NMESH"].range, 101 in fields["NMESH"].range) == \
        (True, True, False)
    assert (0.0 in fields["OMEGA"].range, 1.9999 in fields["OMEGA"].range, 2.0 in fields["OMEGA"].range) == \
        (False, True, False)
    assert 0.0 in fields["SIGCOR"].range and -1e-300 not in fields["SIGCOR"].range
    assert 0.0 not in fields["DIFCOR"].range and 1e-300 in fields["DIFCOR"].range
    assert 0.0 in fields["ANISIF"].range
    # METHOD takes the numbers of the method table.
    numbers = [m.number for m in core2d.methods()]
    assert [n for n in range(-1, 7) if n in fields["METHOD"].range] == numbers == [1, 2, 3, 4]


def core_out_records(run):
    return run.outputs["core.out"].decode().split("\r\n")


@pytest.mark.parametrize("method", core2d.methods(), ids=lambda m: m.name)
def test_method_table_says_what_the_runs_do(method):
    a = core2d.run(SMALL.replace(method=method.number, omega=1.2))
    b = core2d.run(SMALL.replace(method=method.number, omega=1.5))
    # OMEGA changes the run only for a method that uses it.
    assert (mask_time(a.outputs["core.out"]) != mask_time(b.outputs["core.out"])) == method.uses_omega
    assert (a.spectral_radius is not None) == (a.optimal_omega is not None) == method.reports_spectral_radius
    inner = [line for line in core_out_records(a) if "Internal Iteration n." in line]
    assert inner and {len(line) + 2 for line in inner} == {method.progress_record_bytes}
    assert method.name in ("JACOBI", "GSEID", "SOR", "LOR") and method.title
