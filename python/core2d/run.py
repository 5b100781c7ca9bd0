"""A run of the program in memory, and what it leaves."""

import base64
import errno
import html
import io
import operator
import os
import secrets

from . import _core2d
from .deck import DEFAULT_NAME, Deck, deck_bytes, read_deck_file

# The files a run writes, in the order the program opens them.
FILES = ("core.out", "core.pla", "core.txt")

# The figures a display shows after the iteration's own: the final block, the
# Jacobi figures and the core map's, from the library's table of results.
FINAL_FIGURES = tuple(f.key for f in _core2d.result_fields() if f.group != "iteration")


def describe(name):
    """The library's one-line description of a Run attribute."""
    return (getattr(_core2d.Run, name).__doc__ or "").strip().splitlines()[0]


def _method(number):
    return next((m for m in _core2d.methods() if m.number == number), None)


class Run(_core2d.Run):
    """What a completed run leaves, made by ``core2d.run``.

    Every figure is a double exactly as the run computed it; the attributes
    (keff, outer_iterations, outer_converged, inner_sweeps, inner_capped,
    reactivity, power, average_flux, peaking_factor, processing_time,
    spectral_radius, optimal_omega, flux, material_class, x, y, core_area,
    outputs, and the neutron balance: production, absorption, leakage,
    balance_residual and their core_, reflector_, given_ and outside_
    parts) are documented on each.  Besides them:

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
        m = _method(self.deck.method)
        return (f"Run(keff={self.keff!r}, method={m.name if m else self.deck.method}, "
                f"outer_iterations={self.outer_iterations}, outer_converged={self.outer_converged}, "
                f"inner_sweeps={int(self.inner_sweeps.sum())}, inner_capped={self.inner_capped}, "
                f"nmesh={self.flux.shape[0]})")

    def _thumbnail(self, inches=2.6):
        """A small PNG of the flux map (base64), or None without Matplotlib."""
        try:
            from matplotlib.figure import Figure
        except ImportError:
            return None
        from . import plot
        if self.flux.shape[0] == 0:
            return None
        fig = Figure(figsize=(inches, inches), dpi=80)
        ax = fig.add_subplot(1, 1, 1)
        plot.flux_map(self, ax=ax, colorbar=False, legend=False, title=False)
        ax.set_xlabel("X (cm)", fontsize="small")
        ax.set_ylabel("Y (cm)", fontsize="small")
        ax.tick_params(labelsize="x-small")
        fig.subplots_adjust(left=0.2, right=0.97, bottom=0.17, top=0.97)
        buffer = io.BytesIO()
        fig.savefig(buffer, format="png")
        return base64.b64encode(buffer.getvalue()).decode("ascii")

    def _repr_html_(self):
        """KEFF, the iterations, the caps reached and the final figures, with a
        small flux map."""
        e = html.escape
        m = _method(self.deck.method)
        sweeps = int(self.inner_sweeps.sum())
        rows = [("KEFF", repr(self.keff), describe("keff")),
                ("method", f"{self.deck.method} ({m.name})" if m else str(self.deck.method),
                 m.title if m else "no inner solve"),
                ("outer iterations", str(self.outer_iterations),
                 "converged" if self.outer_converged else "the outer cap was reached"),
                ("inner sweeps", f"{sweeps:,}", "in all the inner solves"),
                ("inner solves capped", str(self.inner_capped), describe("inner_capped"))]
        for name in FINAL_FIGURES:
            value = getattr(self, name)
            if value is not None:
                rows.append((name, repr(value), describe(name)))
        caps = self.inner_capped or not self.outer_converged
        body = "".join(
            f"<tr><td style=\"text-align:left\">{e(a)}</td><td style=\"text-align:right\"><code>{e(b)}</code></td>"
            f"<td style=\"text-align:left\">{e(c)}</td></tr>" for a, b, c in rows)
        title = e(self.deck.comments[0].strip()) if self.deck.comments else ""
        n = self.flux.shape[0]
        head = (f"<b>Run</b> <i>{title}</i>: {n} x {n} nodes"
                + (' <b style="color:#b30000">a cap was reached</b>' if caps else ""))
        table = f"<table><tbody>{body}</tbody></table>"
        png = self._thumbnail()
        image = (f'<img src="data:image/png;base64,{png}" alt="flux map" '
                 f'style="margin-left:1em"/>' if png else "")
        return (f"<div>{head}<div style=\"display:flex;align-items:flex-start\">"
                f"{table}{image}</div></div>")

    def to_xarray(self):
        """The run as an xarray Dataset.

        - ``flux`` and ``material_class`` on ``(y, x)``, the node coordinates
          in cm from the south-west corner (``y`` south to north, ``x`` west to
          east, as ``flux`` is indexed);
        - the history on ``iext``: ``keff_history``, ``dkeff``, ``sweeps``,
          ``capped`` (0 or 1) and ``errmax``;
        - attributes: ``keff``, the outer iterations and sweeps, the caps
          reached, the final figures (``reactivity``, ``power``, ...; the
          Jacobi figures only for a run that reports them), ``method``,
          ``title`` (the deck's first comment) and ``deck``, the deck's text.

        Each variable and figure carries the library's description of it
        (``long_name``, ``<figure>_meaning``) and its unit; every figure is
        the double of the run.  A Dataset is plain enough for ``to_netcdf``
        with SciPy's engine (netCDF 3): no boolean, no None.
        """
        import xarray as xr
        from . import __version__
        h = self.history
        cm = {"units": "cm"}
        ds = xr.Dataset(
            {
                "flux": (("y", "x"), self.flux, {"units": "n/(cm2.s)", "long_name": describe("flux")}),
                "material_class": (("y", "x"), self.material_class,
                                   {"long_name": describe("material_class")}),
                "keff_history": ("iext", h["keff"].to_numpy(float), {"long_name": "KEFF after the outer iteration"}),
                "dkeff": ("iext", h["dkeff"].to_numpy(float),
                          {"long_name": "|KEFF - previous KEFF|, the stop test's figure"}),
                "sweeps": ("iext", h["sweeps"].to_numpy("int32"), {"long_name": "sweeps of the inner solve"}),
                "capped": ("iext", h["capped"].to_numpy("int8"),
                           {"long_name": "1 when the inner solve reached its cap"}),
                "errmax": ("iext", h["errmax"].to_numpy(float),
                           {"long_name": "largest node change of the solve's last sweep"}),
            },
            coords={"x": ("x", self.x, dict(cm, long_name=describe("x"))),
                    "y": ("y", self.y, dict(cm, long_name=describe("y"))),
                    "iext": ("iext", h["iext"].to_numpy("int32"), {"long_name": "outer iteration"})})
        m = _method(self.deck.method)
        attrs = {"title": self.deck.comments[0].strip() if self.deck.comments else "",
                 "keff": self.keff, "keff_meaning": describe("keff"),
                 "method": m.name if m else str(self.deck.method),
                 "outer_iterations": int(self.outer_iterations),
                 "outer_converged": int(bool(self.outer_converged)),
                 "inner_sweeps": int(self.inner_sweeps.sum()),
                 "inner_capped": int(self.inner_capped)}
        for name in FINAL_FIGURES:
            value = getattr(self, name)
            if value is not None:
                attrs[name] = float(value)
                attrs[name + "_meaning"] = describe(name)
        # A comment may hold bytes that are not UTF-8 (kept by Deck as
        # surrogate escapes): netCDF keeps text, so they are written as \xNN.
        attrs["deck"] = self.deck.text().encode("utf-8", "surrogateescape").decode("utf-8", "backslashreplace")
        attrs["core2d_version"] = __version__
        ds.attrs.update(attrs)
        return ds

    def to_netcdf(self, path):
        """Writes ``to_xarray()`` to a netCDF file with SciPy's engine (netCDF 3);
        ``xarray.open_dataset(path)`` reads it back."""
        self.to_xarray().to_netcdf(os.fspath(path), engine="scipy")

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
    """The bytes of a deck and the name its reports give it: a Deck's own
    name (and, while it holds the values it was read with, the text it was
    read from, so that a report names the file's own line), a path as
    given, core.dat for a text."""
    if isinstance(deck, Deck):
        return deck._bytes(), deck.name
    if isinstance(deck, (bytes, bytearray, memoryview)):
        return bytes(deck), DEFAULT_NAME
    if isinstance(deck, str) and ("\n" in deck or not deck):
        return deck_bytes(deck), DEFAULT_NAME
    if isinstance(deck, (str, os.PathLike)):
        # A deck has at least eight records, so a one-line string is a path.
        return read_deck_file(deck), os.fsdecode(deck)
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
