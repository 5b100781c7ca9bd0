"""A directory the program wrote, read back as the Run it holds.

The program leaves core.dat (its deck) beside core.out, core.pla and
core.txt.  Rather than read the records back, `load` runs the deck again in
memory and holds the files against the bytes that run writes: if they agree,
the run in memory is the folder's run, with every figure as the doubles the
program computed.  Only the processing time may differ between the two: the
Run gives the folder's (the time of the run that wrote it, to 0.01 s as the
report prints it, which is how a Run holds it).  ``Run.write`` leaves such a
folder too.
"""

import errno
import os
import re

from .deck import read_deck_file
from .errors import RunStop
from .run import DECK, FILES, RESULT_FIELDS, _kept, _run_from_state, run


class NotOneRun(ValueError):
    """A directory whose files are not those of one completed run of its deck.

    Attributes:
        file: the file at fault (``"core.dat"``, ``"core.out"``, ``"core.pla"``
            or ``"core.txt"``).
        line: the first line (from 1) where the file and the run of the deck
            differ; 0 when the file is missing.  For a run that stops on the
            deck, the deck line the stop names (0 when it names none).
        expected: that line as the run of the deck writes it, line end
            included; None when the run writes no such line (or for a
            missing file or a stopped run).
        found: that line as the file holds it, line end included; None when
            the file ends before it (or is missing, or the run stops).
    """

    def __init__(self, message, file, line=0, expected=None, found=None):
        super().__init__(message)
        self.file = file
        self.line = line
        self.expected = expected
        self.found = found


def _read(directory, name):
    path = os.path.join(directory, name)
    try:
        if name == DECK:
            # As the program reads it: no further than the deck size limit.
            return read_deck_file(path)
        with open(path, "rb") as f:
            return f.read()
    except FileNotFoundError:
        raise NotOneRun(f"{name}: missing (looked for {path})", name) from None


# The processing time's field on the last line of core.out (the final
# block ends with it), from the library's table: its columns and decimals.
_TIME = next(f for f in RESULT_FIELDS if f.key == "processing_time")


def _time_span(out):
    """Where the processing time stands in the run's core.out: the field of
    its last line.  The wall time is the one thing that differs from one run
    of a deck to the next."""
    end = len(out.rstrip(b"\r\n"))
    start = out.rfind(b"\n", 0, end) + 1
    return start + _TIME.column, start + _TIME.column + _TIME.width


def _is_time(field):
    """A processing time as the program may print it in its field: a fixed
    number of the field's decimals, right-justified, or asterisks for one too
    wide for it."""
    if field and set(field) == {ord("*")}:
        return True
    return re.fullmatch(rb" *-?[0-9]*\.[0-9]{%d}" % _TIME.decimals, field) is not None


def _first_difference(a, b):
    """The offset of the first byte where a and b differ (the length of the
    shorter when one begins the other), or None when they are equal."""
    if a == b:
        return None
    n = min(len(a), len(b))
    # Whole blocks first: a capped run's core.out can be hundreds of MB.
    block = 1 << 16
    lo = 0
    while lo < n and a[lo:lo + block] == b[lo:lo + block]:
        lo += block
    for k in range(lo, min(lo + block, n)):
        if a[k] != b[k]:
            return k
    return n


def _line_at(data, offset):
    """The line of `data` that holds `offset`, line end included: at the end
    of the data, its last line when that has no line end (a file cut in the
    middle of a record); otherwise None."""
    if offset > len(data) or (offset == len(data) and data[-1:] in (b"", b"\n")):
        return None
    start = data.rfind(b"\n", 0, offset) + 1
    end = data.find(b"\n", offset)
    end = len(data) if end < 0 else end + 1
    return data[start:end].decode("latin-1")


def _compare(name, expected, found):
    """Raises NotOneRun at the first line where the file's bytes `found` differ
    from the run's `expected`."""
    offset = _first_difference(expected, found)
    if offset is None:
        return
    line = expected.count(b"\n", 0, offset) + 1
    want, got = _line_at(expected, offset), _line_at(found, offset)
    if got is None:
        what = f"the file ends where the run of {DECK} writes {want!r}"
    elif want is None:
        what = f"the file goes on with {got!r} where the run of {DECK} ends"
    else:
        what = f"the run of {DECK} writes {want!r}, the file holds {got!r}"
    raise NotOneRun(f"{name}, line {line}: not the run of {DECK}: {what}", name, line, want, got)


def load(directory):
    """The Run of the program's files in `directory`.

    Runs the directory's core.dat in memory (the console answer does not
    change the files) and compares core.out, core.pla and core.txt with what
    that run writes, byte for byte, except the processing time at the end of
    core.out.  Returns the run when they agree.

    Raises NotOneRun when a file is missing, when a file differs from the
    run (the first file and line that differ: the files of an interrupted
    run, or of another deck), or when the run stops on the deck (an index
    beyond the arrays); DeckError when the reader cannot read core.dat;
    FileNotFoundError when nothing is at `directory`, NotADirectoryError
    when something other than a directory is.
    """
    directory = os.fspath(directory)
    if not os.path.isdir(directory):
        # Nothing there at all is a missing directory; something that is
        # not a directory (a file) is the other fault.
        if not os.path.exists(directory):
            raise FileNotFoundError(errno.ENOENT, os.strerror(errno.ENOENT), directory)
        raise NotADirectoryError(errno.ENOTDIR, os.strerror(errno.ENOTDIR), directory)
    deck = _read(directory, DECK)
    files = {name: _read(directory, name) for name in FILES}
    try:
        # The answer only decides whether the records are copied to the
        # console too: core.out, core.pla and core.txt are the same for 0 and 1.
        r = run(deck, video=False)
    except RunStop as stop:
        where = f", line {stop.line}" if stop.line else ""
        raise NotOneRun(f"{DECK}{where}: the run stops: {stop.report}", DECK, stop.line) from None
    folder_time = None
    for name in FILES:
        expected = r.outputs[name]
        found = files[name]
        if name == "core.out" and len(found) == len(expected):
            start, end = _time_span(expected)
            if _is_time(found[start:end]):
                # The folder's own time in place of the run's.
                folder_time = found[start:end]
                expected = expected[:start] + folder_time + expected[end:]
        _compare(name, expected, found)
    return _with_time(r, folder_time)


def _with_time(r, printed):
    """The run `r` with the processing time its folder's core.out prints (the
    run's own where that field is asterisks, a time too wide for it)."""
    try:
        seconds = float(printed)
    except (TypeError, ValueError):
        return r
    state = r.__getstate__()
    keys = [f.key for f in RESULT_FIELDS]
    figures = list(state[0])
    figures[keys.index("processing_time")] = seconds
    return _kept(_run_from_state(figures, *state[1:]), r._deck_text)
