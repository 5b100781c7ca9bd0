"""The input deck core.dat as a value: read with the program's own reader,
written back so that it reads to the same values, bit for bit.

The Deck's fields, their order, types and documentation, and the records
``text()`` writes, all come from the library's schema of the deck
(``core2d.deck_fields()`` and ``core2d.node_fields()``)."""

import dataclasses
import html
import math
import operator
import os

from . import _core2d
from .errors import DeckError

_INT32 = (-(2**31), 2**31 - 1)

# Record 8 counts the individually given node records that follow: a Deck
# keeps the nodes themselves, and text() writes their number.
_NODE_COUNT = "nspec"

_FIELDS = tuple(f for f in _core2d.deck_fields() if f.key != _NODE_COUNT)
_ALL_FIELDS = tuple(_core2d.deck_fields())
_NODE_FIELDS = tuple(_core2d.node_fields())
# The value records in deck order (2, 4, 6, 8); a comment record goes before
# each, and one more before the node records.
_RECORDS = tuple(sorted({f.record for f in _ALL_FIELDS}))
_NODE_RECORD = _RECORDS[-1] + 2

DEFAULT_COMMENTS = tuple(_core2d.record_names(r) for r in _RECORDS + (_NODE_RECORD,))

# The name a deck's reports give it when it comes from no file.
DEFAULT_NAME = "core.dat"


def read_deck_file(path):
    """The bytes of the deck file at `path`, as far as the reader may take
    them: one byte past the library's deck size limit at most, so that a
    file that never ends (a device) stops the reader at the limit, as the
    program does, instead of filling the memory."""
    with open(os.fspath(path), "rb") as f:
        return f.read(_core2d.DECK_SIZE_LIMIT + 1)


def deck_bytes(text, name="core.dat"):
    """A deck text as the bytes the reader reads: a str as UTF-8, any byte
    that a comment held in a file kept as it was (surrogateescape); bytes,
    bytearray and memoryview as they are.

    Raises TypeError for anything else (an int is not a deck), and DeckError,
    at its line, for a str holding a character that has no UTF-8 form (a lone
    surrogate other than the escapes of undecodable bytes)."""
    if isinstance(text, str):
        try:
            return text.encode("utf-8", "surrogateescape")
        except UnicodeEncodeError as error:
            line = text.count("\n", 0, error.start) + 1
            start = text.rfind("\n", 0, error.start) + 1
            end = text.find("\n", error.start)
            line_text = text[start:] if end < 0 else text[start:end]
            bad = text[error.start]
            raise DeckError(f"a character that has no UTF-8 form, U+{ord(bad):04X}, on line {line} of {name}",
                            "bad-value", file=name, line=line, text=bad,
                            line_text=line_text.encode("utf-8", "replace").decode("utf-8")) from None
    if isinstance(text, (bytes, bytearray, memoryview)):
        return bytes(text)
    raise TypeError(f"a deck text is str, bytes, bytearray or memoryview, not {type(text).__name__}")


def _describe(f):
    unit = f" ({f.unit})" if f.unit else ""
    return f"- ``{f.key}``{unit}: {f.meaning} [record {f.record}, {f.kind}, meaningful: {f.range.text(f.name)}]"


class _DeckMethods:
    def __post_init__(self):
        comments = self.comments
        if isinstance(comments, (str, bytes)) or not hasattr(comments, "__iter__"):
            raise TypeError(f"comments is a sequence of {len(DEFAULT_COMMENTS)} str, not {type(comments).__name__}")
        comments = tuple(comments)
        for c in comments:
            if not isinstance(c, str):
                raise TypeError(f"a comment is a str, not {type(c).__name__}: {c!r}")
        self.comments = comments

    @classmethod
    def _from_values(cls, values, name=DEFAULT_NAME):
        """A Deck from the values the extension read (keyed as the schema keys
        them), named `name` (or the name the values carry)."""
        return cls(**{f.key: values[f.key] for f in _FIELDS},
                   comments=tuple(values["comments"]), nodes=list(values["nodes"]),
                   name=values.get("name", name))

    @classmethod
    def parse(cls, text, name=DEFAULT_NAME):
        """Reads a deck text (str, bytes, bytearray or memoryview; TypeError
        for anything else) with the program's reader; its reports, and those
        of its runs, name the deck `name`.

        Raises DeckError where the program stops on the same text (a text
        longer than the deck size limit, core2d.DECK_SIZE_LIMIT bytes, stops
        at the limit when the reader gets there); a node index outside
        1..101 raises RunStop, as the program stops on it.
        """
        name = os.fsdecode(name)
        data = deck_bytes(text, name)
        values = _core2d.read_deck(data, name)
        deck = cls._from_values(values, name)
        # The text as read, and the deck it reads to (its own copy, which
        # later changes of this one leave as it is), for _bytes().
        deck._source = (data, cls._from_values(values, name))
        return deck

    @classmethod
    def read(cls, path):
        """Reads the deck file at `path` (see parse); its reports, and those
        of its runs, name the path as given.  At most the deck size limit is
        read: a file that never ends raises DeckError at the limit."""
        return cls.parse(read_deck_file(path), name=os.fsdecode(path))

    def replace(self, **changes):
        """A copy with the given fields changed (its own list of nodes), of
        the same name unless `name` is among them."""
        if "nodes" not in changes:
            changes["nodes"] = list(self.nodes)
        return dataclasses.replace(self, **changes)

    def check(self):
        """The deck check of ``core2d --check``: nothing is run.

        Returns a DeckCheck: its ``findings`` (each a Finding with ``kind``,
        ``is_problem``, ``line``, ``code`` and ``message``), its ``problems``
        and ``status``; ``str()`` of it is the text ``core2d --check`` prints
        for the deck, naming the deck as ``read`` or ``parse`` was given it
        (``core.dat`` for a Deck made otherwise).  A deck that was read and
        is unchanged is checked as the text it was read from, so that what
        only the text shows (a record holding more values than it takes, as a
        decimal comma makes) is found too; otherwise the check is of
        ``text()``.
        """
        return _core2d.check_deck(self._bytes(), self.name)

    def _bytes(self):
        """The deck as the reader takes it: the text it was read from while
        it holds the values read (so that a report's line is the file's
        line, and what only the text shows is kept), else text()."""
        source = getattr(self, "_source", None)
        if source is not None and source[1] == self:
            return source[0]
        return deck_bytes(self.text(), self.name)

    def _value(self, f):
        return len(self.nodes) if f.key == _NODE_COUNT else getattr(self, f.key)

    def __repr__(self):
        values = ", ".join(f"{f.key}={getattr(self, f.key)!r}" for f in _FIELDS)
        title = self.comments[0].strip() if self.comments else ""
        nodes = len(self.nodes)
        return (f"Deck({title!r}, {values}, {nodes} node{'' if nodes == 1 else 's'})")

    def _repr_html_(self):
        """The deck as a table: each value with its unit and meaning (from the
        library's schema), a value outside the range where a run means
        something marked with the reason, and the individually given nodes."""
        e = html.escape
        rows = []
        for f in _ALL_FIELDS:
            v = self._value(f)
            note = ""
            try:
                inside = v in f.range
            except TypeError:
                inside = True
            if not inside:
                note = f' <span title="{e(f.outside)}" style="color:#b30000">outside {e(str(f.range))}</span>'
            rows.append(f"<tr><td>{f.record}</td><td><code>{e(f.name)}</code></td>"
                        f"<td style=\"text-align:right\">{e(repr(v))}</td><td>{e(f.unit)}</td>"
                        f"<td style=\"text-align:left\">{e(f.meaning)}{note}</td></tr>")
        title = e(self.comments[0].strip()) if self.comments else ""
        parts = [f"<div><b>Deck</b> <i>{title}</i>",
                 "<table><thead><tr><th>record</th><th>name</th><th>value</th><th>unit</th>"
                 "<th style=\"text-align:left\">meaning</th></tr></thead><tbody>",
                 *rows, "</tbody></table>"]
        if self.nodes:
            head = "".join(f"<th>{e(f.name)}{' (' + e(f.unit) + ')' if f.unit else ''}</th>"
                           for f in _NODE_FIELDS)
            body = "".join("<tr>" + "".join(
                f"<td>{'null' if v is None else e(repr(v))}</td>" for v in node) + "</tr>"
                for node in self.nodes)
            parts += [f"<p>{len(self.nodes)} individually given node"
                      f"{'' if len(self.nodes) == 1 else 's'} (null: the value the core map gave)</p>",
                      f"<table><thead><tr>{head}</tr></thead><tbody>{body}</tbody></table>"]
        parts.append("</div>")
        return "\n".join(parts)

    def text(self):
        """The deck as text that the program reads back to these very values.

        Reals are written in Python's shortest round-trip form (repr), which
        the reader takes as the same double; a null node value is left out
        (an empty field between commas, or a slash after the last given
        value).  The reader takes no infinity or NaN: such a value raises
        DeckError, as does an integer outside the 32-bit range.  A comment
        longer than 80 characters is written whole, but the program reads
        only its first 80.
        """
        comments = tuple(self.comments)
        if len(comments) != len(DEFAULT_COMMENTS):
            raise ValueError(f"a deck has {len(DEFAULT_COMMENTS)} comment texts (records "
                             f"{', '.join(str(r - 1) for r in _RECORDS + (_NODE_RECORD,))})")
        for c in comments:
            if "\n" in c:
                raise ValueError(f"a comment record is one line (no LF): {c!r}")
        # The reader ends a line at LF and takes one CR before it as part of
        # the record end; any other CR is part of the comment.  A comment
        # that ends in CR (read from a deck with CR LF record ends) is
        # written with CR LF record ends, so that it keeps its CR.
        end = "\r\n" if any(c.endswith("\r") for c in comments) else "\n"
        lines = []

        def refuse(f, record, why):
            line = len(lines) + 1
            raise DeckError(f"{f.name} = {why}", "bad-value", line=line, record=record, value=f.name)

        def render(f, value, record):
            if f.kind == "real":
                v = float(value)
                if not math.isfinite(v):
                    refuse(f, record, f"{v!r}: the deck reader takes no infinity or NaN")
                return repr(v)
            v = operator.index(value)
            if not _INT32[0] <= v <= _INT32[1]:
                refuse(f, record, f"{v}: outside the 32-bit range the reader takes")
            return str(v)

        for comment, record in zip(comments, _RECORDS):
            lines.append(comment)
            values = [len(self.nodes) if f.key == _NODE_COUNT else getattr(self, f.key)
                      for f in _ALL_FIELDS if f.record == record]
            lines.append(" ".join(render(f, v, record) for f, v in
                                  zip((f for f in _ALL_FIELDS if f.record == record), values)))
        if self.nodes:
            lines.append(comments[-1])
            for k, node in enumerate(self.nodes):
                record = _NODE_RECORD + 1 + k
                if len(node) != len(_NODE_FIELDS):
                    raise ValueError(f"a node is ({', '.join(f.key for f in _NODE_FIELDS)}), not {node!r}")
                # A real left None is null in the deck: the node keeps the
                # value the core map gave it.
                fields = [None if v is None and f.kind == "real" else render(f, v, record)
                          for f, v in zip(_NODE_FIELDS, node)]
                # Null values: nothing between two commas; a slash ends the
                # record before trailing ones.
                given = len(fields)
                while fields[given - 1] is None:
                    given -= 1
                text = ", ".join("" if f is None else f for f in fields[:given])
                if given < len(fields):
                    text += " /"
                lines.append(text)
        return end.join(lines) + end


Deck = dataclasses.make_dataclass(
    "Deck",
    [(f.key, f.type) for f in _FIELDS] + [
        ("comments", tuple, dataclasses.field(default=DEFAULT_COMMENTS)),
        ("nodes", list, dataclasses.field(default_factory=list)),
        # The file the deck was read from (or the name it was parsed with),
        # which the reports of its runs name.  Not a value of the deck: two
        # decks of equal values are equal whatever their names.
        ("name", str, dataclasses.field(default=DEFAULT_NAME, compare=False)),
    ],
    bases=(_DeckMethods,),
    repr=False,
    namespace={"__module__": __name__},
)
Deck.__doc__ = "\n".join([
    "The values of a deck, its comment texts and its individually given nodes.",
    "",
    "The values, in deck order (from the library's schema, core2d.deck_fields()):",
    "",
    *(_describe(f) for f in _FIELDS),
    "",
    f"- ``comments``: the texts of the {len(DEFAULT_COMMENTS)} comment records, one before each value",
    "  record and one before the node records (written only when there are nodes);",
    "- ``nodes``: the individually given nodes ``(" + ", ".join(f.key for f in _NODE_FIELDS) + ")``,",
    "  in deck order; a material value of None leaves the node's value as the",
    "  core map made it (a null value in the deck).",
    "- ``name``: the file the deck was read from, or the ``name`` it was parsed with",
    f"  ({DEFAULT_NAME!r} for a deck built from values): the reports of its runs name it.",
    "  It takes no part in ``==``: decks of equal values are equal whatever their names.",
    "",
    "A value the deck leaves null in its value records reads as 0, as in the program.",
])

# The schema's entry of each Deck value, in deck order.
VALUE_FIELDS = _FIELDS
