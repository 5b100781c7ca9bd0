"""The scan: a run for every combination of the given deck values, one table
row a run."""

from __future__ import annotations

import itertools

from .request import MAX_INNER, MAX_OUTER, _as_deck, _axes, _refuse_problems
from .runner import RUN_COLUMNS, _Runner, python_call


def scan(deck, *, executor=None, jobs=None, max_inner=MAX_INNER, max_outer=MAX_OUTER,
         progress=None, cancel=None, keep_runs=False, force=False, **axes):
    """Runs the deck for every combination of the given deck values.

    `axes` name deck values with the values to take, e.g.
    ``scan(deck, rcore=[40, 45], method=[3, 4])`` makes four runs.  Returns a
    pandas DataFrame with one row a run, in the order of the combinations
    (the last axis varying fastest): the axis values, then `RUN_COLUMNS`
    (and the column `run`, each row's Run, with `keep_runs`).  `deck` is a
    `core2d.Deck`, a deck text or a path.  Once `cancel` (a threading.Event)
    is set the study stops as after Ctrl-C, with the rows finished so far.
    Before any run the deck is checked (``Deck.check()``): a problem finding
    raises DeckProblem, unless `force`; so in every study.
    """
    base = _as_deck(deck)
    checked = _axes(axes)
    names = list(checked)
    combos = list(itertools.product(*checked.values()))
    decks = [base.replace(**dict(zip(names, combo))) for combo in combos]
    _refuse_problems(base, force)
    with _Runner(executor, jobs, max_inner, max_outer, progress, cancel, keep_runs) as runner:
        rows, interrupted = runner.many(decks, "scan")
    records = [{**dict(zip(names, combo)), **row}
               for combo, row in zip(combos, rows) if row is not None]
    table = runner.table(records, base, interrupted, axes=names, study="scan",
                         call=python_call("scan", base, **checked))
    if not records:
        table = table.reindex(columns=names + list(RUN_COLUMNS))
    return table
