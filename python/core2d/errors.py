"""The two failures of a deck or a run, raised as exceptions."""


class DeckError(ValueError):
    """A deck that the program's reader cannot read.

    Attributes:
        report: the program's report, as it prints it after ``core2d: ``.
        failure: ``"end of file"`` (the deck ends before a record is
            complete) or ``"bad value"`` (a value that is not a number of the
            kind its record needs).
        line: the deck line the reader had reached (from 1).
        record: the deck's record being read (1 from the top, comment
            records counted), or 0.
        text: the deck line at fault, without its line end ("" at the end
            of the deck).
    """

    def __init__(self, report, failure, line=0, record=0, text=""):
        super().__init__(report)
        self.report = report
        self.failure = failure
        self.line = line
        self.record = record
        self.text = text


class RunStop(RuntimeError):
    """A run the program stops: an index beyond the arrays (an individually
    given node outside 1..101, or NMESH above 100).

    Attributes:
        report: the program's report, as it prints it after ``core2d: ``.
        line: the deck line of the node record at fault, or 0.
        outputs: what the run had written when it stopped, as ``Run.outputs``
            (None when the deck was only read).
    """

    def __init__(self, report, line=0, outputs=None):
        super().__init__(report)
        self.report = report
        self.line = line
        self.outputs = outputs


def _deck_line(text, line):
    """Line `line` (from 1) of a deck text, without its line end."""
    if isinstance(text, bytes):
        text = text.decode("utf-8", "surrogateescape")
    lines = text.split("\n")
    if line < 1 or line > len(lines):
        return ""
    return lines[line - 1].rstrip("\r")


def from_stop(stop, text):
    """The DeckError or RunStop for a _core2d.Stop raised on deck `text`."""
    kind, report, line, record, outputs = stop.args
    if kind == "index":
        return RunStop(report, line, outputs)
    error = DeckError(report, kind, line, record, _deck_line(text, line))
    error.outputs = outputs
    return error
