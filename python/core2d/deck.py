"""The input deck core.dat as a value: read with the program's own reader,
written back so that it reads to the same values, bit for bit."""

import dataclasses
import math
import operator
import os
from dataclasses import dataclass, field

from . import _core2d
from .errors import DeckError, from_stop

_INT32 = (-(2**31), 2**31 - 1)

DEFAULT_COMMENTS = (
    "SIDE RCORE RREFL (cm) NMESH METHOD OMEGA",
    "DIFCOR (cm) SIGCOR (1/cm) ANICOR (1/cm)",
    "DIFREF (cm) SIGREF (1/cm)",
    "NSPEC",
    "I J DIFF SIGMA ANISIF",
)


def deck_bytes(text):
    """A deck text as the bytes the reader reads: a str as UTF-8, any byte
    that a comment held in a file kept as it was (surrogateescape)."""
    if isinstance(text, str):
        return text.encode("utf-8", "surrogateescape")
    return bytes(text)


@dataclass
class Deck:
    """The values of a deck, its comment texts and its individually given nodes.

    Lengths and diffusion coefficients in cm, cross-sections in 1/cm:

    - record 2: ``side`` (side of the square region), ``rcore`` (core
      radius), ``rrefl`` (outer radius of the reflector), ``nmesh`` (nodes per
      side, 1..100), ``method`` (1 JACOBI, 2 GSEID, 3 SOR, 4 LOR), ``omega``
      (over-relaxation factor, used by SOR and LOR);
    - record 4: ``difcor``, ``sigcor``, ``anicor`` (core diffusion
      coefficient, absorption and production cross-sections);
    - record 6: ``difref``, ``sigref`` (reflector);
    - ``comments``: the texts of the comment records 1, 3, 5, 7 and 9 (the
      last is written only when there are nodes);
    - ``nodes``: the individually given nodes ``(i, j, diff, sigma, anisif)``,
      in deck order; a material value of None leaves the node's value as the
      core map made it (a null value in the deck).

    A value the deck leaves null in records 2 to 6 reads as 0, as in the
    program.
    """

    side: float
    rcore: float
    rrefl: float
    nmesh: int
    method: int
    omega: float
    difcor: float
    sigcor: float
    anicor: float
    difref: float
    sigref: float
    comments: tuple = DEFAULT_COMMENTS
    nodes: list = field(default_factory=list)

    @classmethod
    def parse(cls, text):
        """Reads a deck text (str or bytes) with the program's reader.

        Raises DeckError where the program stops on the same text; a node
        index outside 1..101 raises RunStop, as the program stops on it.
        """
        try:
            d = _core2d.read_deck(deck_bytes(text))
        except _core2d.Stop as stop:
            raise from_stop(stop, text) from None
        return cls(
            side=d["SIDE"], rcore=d["RCORE"], rrefl=d["RREFL"],
            nmesh=d["NMESH"], method=d["METHOD"], omega=d["OMEGA"],
            difcor=d["DIFCOR"], sigcor=d["SIGCOR"], anicor=d["ANICOR"],
            difref=d["DIFREF"], sigref=d["SIGREF"],
            comments=tuple(d["comments"]),
            nodes=list(d["nodes"]),
        )

    @classmethod
    def read(cls, path):
        """Reads the deck file at `path` (see parse)."""
        with open(os.fspath(path), "rb") as f:
            return cls.parse(f.read())

    def replace(self, **changes):
        """A copy with the given fields changed (its own list of nodes)."""
        if "nodes" not in changes:
            changes["nodes"] = list(self.nodes)
        return dataclasses.replace(self, **changes)

    def text(self):
        """The deck as text that the program reads back to these very values.

        Reals are written in Python's shortest round-trip form (repr), which
        the reader takes as the same double; a null node value is left out
        (an empty field between commas, or a slash after the last given
        value).  The reader takes no infinity or NaN: such a value raises
        DeckError.  A comment longer than 80 characters is written whole,
        but the program reads only its first 80.
        """
        comments = tuple(self.comments)
        if len(comments) != 5:
            raise ValueError("a deck has 5 comment texts (records 1, 3, 5, 7 and 9)")
        for c in comments:
            if "\n" in c or "\r" in c:
                raise ValueError(f"a comment record is one line: {c!r}")
        lines = []

        def real(name, value):
            v = float(value)
            if not math.isfinite(v):
                line = len(lines) + 1
                raise DeckError(f"{name} = {v!r}: the deck reader takes no infinity or NaN",
                                "bad value", line, line, "")
            return repr(v)

        def integer(name, value):
            v = operator.index(value)
            if not _INT32[0] <= v <= _INT32[1]:
                line = len(lines) + 1
                raise DeckError(f"{name} = {v}: outside the 32-bit range the reader takes",
                                "bad value", line, line, "")
            return str(v)

        lines.append(comments[0])
        lines.append(" ".join([real("SIDE", self.side), real("RCORE", self.rcore), real("RREFL", self.rrefl),
                               integer("NMESH", self.nmesh), integer("METHOD", self.method),
                               real("OMEGA", self.omega)]))
        lines.append(comments[1])
        lines.append(" ".join([real("DIFCOR", self.difcor), real("SIGCOR", self.sigcor),
                               real("ANICOR", self.anicor)]))
        lines.append(comments[2])
        lines.append(" ".join([real("DIFREF", self.difref), real("SIGREF", self.sigref)]))
        lines.append(comments[3])
        lines.append(integer("NSPEC", len(self.nodes)))
        if self.nodes:
            lines.append(comments[4])
            for node in self.nodes:
                i, j, diff, sigma, anisif = node
                fields = [integer("I", i), integer("J", j)]
                for name, v in (("DIFF", diff), ("SIGMA", sigma), ("ANISIF", anisif)):
                    fields.append(None if v is None else real(name, v))
                # Null values: nothing between two commas; a slash ends the
                # record before trailing ones.
                given = len(fields)
                while fields[given - 1] is None:
                    given -= 1
                record = ", ".join("" if f is None else f for f in fields[:given])
                if given < len(fields):
                    record += " /"
                lines.append(record)
        return "\n".join(lines) + "\n"
