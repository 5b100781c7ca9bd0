"""What stops the reading of a deck or a run, raised as exceptions.

The extension raises these straight from the library's stop: every attribute
is the library's own, nothing is read from the deck a second time.  ``kind``
is the library's stable name of the stop ("end-of-file", "bad-value",
"input-limit", "index", "cancelled", "output-limit", "open", "write").
"""


class _Stop:
    """The details every stop carries.

    Attributes:
        report: the program's report, as it prints it after ``core2d: ``.
        kind: the library's name of the stop.
        file: the file being read or written, as the run named it (the deck:
            ``core.dat``, or the path given to ``Deck.read`` or ``run``).
        line: the input line a read failure met (from 1; for an end of file
            the deck's last line, 0 for an empty deck), or 0.
        record: the deck record being read (1 from the top, comment records
            counted), or 0.
        value: the name of the value being read (``"OMEGA"``, ``"I"``), or "".
        text: the text at fault (the token that cannot be read, an index),
            or "".
        line_text: the deck line named by ``line``, without its line end, or "".
        outputs: what the run had written when it stopped, keyed as
            ``Run.outputs`` (None when the deck was only read).
    """

    def _details(self, report, kind, file, line, record, value, text, line_text, outputs):
        self.report = report
        self.kind = kind
        self.file = file
        self.line = line
        self.record = record
        self.value = value
        self.text = text
        self.line_text = line_text
        self.outputs = outputs


class DeckError(_Stop, ValueError):
    """A deck that the program's reader cannot read.

    ``failure`` is the kind: ``"end-of-file"`` (the deck ends before a record
    is complete), ``"bad-value"`` (a value that is not a number of the kind
    its record needs) or ``"input-limit"`` (the deck goes on past the deck
    size limit, core2d.DECK_SIZE_LIMIT bytes, where the reader needs it).
    See the class's other attributes in the module's
    ``_Stop``: report, kind, file, line, record, value, text, line_text and
    outputs (the bytes written before the stop, when a run read the deck).
    """

    def __init__(self, report, kind="bad-value", *, file="core.dat", line=0, record=0, value="", text="",
                 line_text="", outputs=None):
        super().__init__(report)
        self._details(report, kind, file, line, record, value, text, line_text, outputs)

    @property
    def failure(self):
        return self.kind


class RunStop(_Stop, RuntimeError):
    """A run the program stops: an index beyond the arrays (an individually
    given node outside 1..101, or NMESH above 100), and the base of the stops
    a caller asks for (Cancelled, OutputLimit).

    ``line`` names the deck line of the node record at fault (0 for NMESH);
    ``outputs`` holds what the run had written when it stopped.
    """

    def __init__(self, report, kind="index", *, file="", line=0, record=0, value="", text="", line_text="",
                 outputs=None):
        super().__init__(report)
        self._details(report, kind, file, line, record, value, text, line_text, outputs)


class Cancelled(RunStop):
    """A run ended because its ``cancel`` event was set; ``outputs`` holds
    what it had written until then."""


class OutputLimit(RunStop):
    """A run whose outputs reached their budget (``max_output_bytes``):
    ``outputs`` holds them up to the budget, together exactly that many bytes,
    and ``report`` names the likely cause (an inner solve that never gets
    under the tolerance, as ``core2d --check`` predicts)."""
