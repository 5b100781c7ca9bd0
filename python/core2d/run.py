"""A run of the program in memory, and what it leaves."""

import errno
import operator
import os
import secrets

from . import _core2d
from .deck import Deck, deck_bytes

# The files a run writes, in the order the program opens them.
FILES = ("core.out", "core.pla", "core.txt")


class Run(_core2d.Run):
    """What a completed run leaves, made by ``core2d.run``.

    Every figure is a double exactly as the run computed it; the attributes
    (keff, outer_iterations, outer_converged, inner_sweeps, inner_capped,
    reactivity, power, average_flux, peaking_factor, processing_time,
    spectral_radius, optimal_omega, flux, material_class, x, y, core_area,
    outputs) are documented on each.  Besides them:

    - ``deck``: the Deck the run read;
    - ``history``: a pandas DataFrame, one row per outer iteration;
    - ``write(directory)``: the three files as the program leaves them.
    """

    @property
    def deck(self):
        """The Deck the run read (a Deck given to run() reads back equal)."""
        try:
            return self.__deck
        except AttributeError:
            self.__deck = Deck._from_values(self._deck)
            return self.__deck

    @property
    def history(self):
        """The outer iterations, one row each (a pandas DataFrame):

        - ``iext``: the outer iteration's number, from 1;
        - ``keff``: KEFF after it, the double its progress record prints;
        - ``dkeff``: |KEFF - previous KEFF| (the previous KEFF of the first is
          1), the figure of the stop test (< 1e-07 ends the run);
        - ``sweeps``: the sweeps of its inner solve (0 for a METHOD that runs
          none); ``capped``: whether the solve reached its cap;
        - ``errmax``: the largest node change of the solve's last sweep.
        """
        import pandas as pd
        return pd.DataFrame(self._history)

    def __repr__(self):
        return (f"Run(keff={self.keff!r}, outer_iterations={self.outer_iterations}, "
                f"outer_converged={self.outer_converged}, inner_capped={self.inner_capped}, "
                f"nmesh={self.flux.shape[0]})")

    def write(self, directory):
        """Writes core.out, core.pla and core.txt into `directory` (which must
        exist), byte for byte as the program leaves them, as one set.

        Each file is written under a temporary name in `directory` first; only
        once all three are complete are they renamed to their names.  A
        failure (a full disk, a directory in the place of a file) raises
        OSError naming the file (``filename``) and leaves the files already
        in `directory` as they were."""
        directory = os.fspath(directory)
        written = []
        try:
            for name in FILES:
                target = os.path.join(directory, name)
                # Created as open() creates a file (mode 0666 less the
                # umask), so the renamed file has the program's mode.
                temporary = os.path.join(directory, f".{name}.{secrets.token_hex(6)}.tmp")
                try:
                    fd = os.open(temporary, os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o666)
                except OSError as error:
                    raise _naming(error, target) from None
                written.append(temporary)
                try:
                    with os.fdopen(fd, "wb") as f:
                        f.write(self.outputs[name])
                except OSError as error:
                    raise _naming(error, target) from None
            for name in FILES:
                target = os.path.join(directory, name)
                if os.path.isdir(target):
                    raise IsADirectoryError(errno.EISDIR, os.strerror(errno.EISDIR), target)
            for name, temporary in zip(FILES, written):
                target = os.path.join(directory, name)
                try:
                    os.replace(temporary, target)
                except OSError as error:
                    raise _naming(error, target) from None
        finally:
            for temporary in written:
                if os.path.lexists(temporary):
                    os.unlink(temporary)


def _naming(error, path):
    """The OSError `error` with `path` as its file name (a write to a full disk
    names no file of its own)."""
    return type(error)(error.errno, error.strerror or str(error), path)


def _deck_text(deck):
    """The bytes of a deck and the name its reports give it."""
    if isinstance(deck, Deck):
        return deck_bytes(deck.text()), "core.dat"
    if isinstance(deck, (bytes, bytearray, memoryview)):
        return bytes(deck), "core.dat"
    if isinstance(deck, str) and ("\n" in deck or not deck):
        return deck_bytes(deck), "core.dat"
    if isinstance(deck, (str, os.PathLike)):
        # A deck has at least eight records, so a one-line string is a path.
        with open(os.fspath(deck), "rb") as f:
            return f.read(), os.fsdecode(deck)
    raise TypeError(f"a deck is a Deck, a deck text or a path, not {type(deck).__name__}")


def _whole(value, name):
    """An int from an int-like value; a bool is not a number here."""
    if isinstance(value, bool):
        raise TypeError(f"{name} must be a whole number, not a bool ({value!r})")
    return operator.index(value)


def _answer(video):
    """The console answer: the program shows the history for the answer 1
    only, so video is on for True or 1 and off for any other whole number."""
    if video is None or isinstance(video, bool):
        return "1\n" if video else "0\n"
    try:
        return "1\n" if operator.index(video) == 1 else "0\n"
    except TypeError:
        raise TypeError(f"video is True, False or the console answer (1 shows the history), "
                        f"not {video!r}") from None


def _cap(value, default, name):
    if value is None:
        return default
    v = _whole(value, name)
    if not 1 <= v <= default:
        raise ValueError(f"{name} must be between 1 and {default} (the program's cap), not {v}")
    return v


def run(deck, *, video=False, max_inner=None, max_outer=None, cancel=None,
        max_output_bytes=_core2d.DEFAULT_OUTPUT_BUDGET, progress=None):
    """Runs a deck in memory as the program runs it in a directory holding only
    that deck, and returns the Run.

    `deck` is a Deck (run as ``deck.text()`` reads), a deck text (str holding
    a line end, or bytes) or a path (whose reports name it as given).
    `video` is the console answer: True or 1 (the program's "yes") puts the
    iteration history in ``outputs["console"]``; False, 0 or any other whole
    number leaves it out, as the program does for that answer.  `max_inner` and `max_outer` lower the caps
    of the sweeps of one inner solve and of the outer iterations (the
    program's own are 10,000,000 and 100,000); a run that reaches one says so
    in ``inner_capped`` and ``outer_converged``.

    `cancel` is anything with ``is_set()`` (a threading.Event): the run looks
    at it about ten times a second and, once it is set, ends with Cancelled.
    `progress` is called as ``progress(iext, itin, errmax)`` about ten times
    a second during inner solves (outer iteration, sweep, the sweep's largest
    node change); an exception it raises ends the run and passes through.
    `max_output_bytes` holds the four outputs together to that many bytes
    (None: no limit); a run that would pass it ends with OutputLimit.

    Raises DeckError for a deck the reader cannot read and RunStop for an
    index beyond the arrays.  The run releases the GIL; on the main thread,
    Ctrl-C ends it within about a second with KeyboardInterrupt.  Python
    delivers signals to the main thread only: Ctrl-C does not reach a run on
    any other thread, which `cancel` stops instead.
    """
    text, name = _deck_text(deck)
    inner_cap = _cap(max_inner, _core2d.INNER_CAP, "max_inner")
    outer_cap = _cap(max_outer, _core2d.OUTER_CAP, "max_outer")
    if max_output_bytes is None:
        budget = 0
    else:
        budget = _whole(max_output_bytes, "max_output_bytes")
        if budget < 1:
            raise ValueError(f"max_output_bytes must be positive (None: no limit), not {budget}")
    if cancel is not None and not callable(getattr(cancel, "is_set", None)):
        raise TypeError("cancel must have an is_set() method (a threading.Event)")
    if progress is not None and not callable(progress):
        raise TypeError("progress must be callable as progress(iext, itin, errmax)")
    answer = _answer(video)
    return Run(_core2d.run(text, name, answer, inner_cap, outer_cap, budget, cancel, progress))
