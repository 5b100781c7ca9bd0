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
# The outputs a Run holds: the console and the three files.
OUTPUTS = ("console",) + FILES
# The deck in a directory the program ran in.
DECK = DEFAULT_NAME

# The library's tables: the scalar results, the node maps and coordinates,
# and the history's columns, each with its key, short label and units.
RESULT_FIELDS = tuple(_core2d.result_fields())
# The deck's OMEGA, with its name and meaning from the library's schema: shown
# with a run of a method that over-relaxes.
_OMEGA_FIELD = next(f for f in _core2d.deck_fields() if f.key == "omega")
NODE_ARRAYS = {f.key: f for f in _core2d.node_arrays()}
HISTORY_COLUMNS = {f.key: f for f in _core2d.history_columns()}
# A history column's variable in a run's Dataset: the iteration's number is
# the coordinate ``iext``; KEFF's history is ``keff_history``, apart from the
# final ``keff``.
HISTORY_VARIABLES = {key: "keff_history" if key == "keff" else key for key in HISTORY_COLUMNS}

# A format's netCDF variables and attributes that hold what a Dataset for
# analysis leaves out: the bytes of the outputs and of the deck, and which
# figures the run has not (None).
_OUTPUT_VARIABLE = {name: "output_" + name.replace(".", "_") for name in OUTPUTS}
_DECK_VARIABLE = "deck_text"
_ABSENT = "absent_figures"


def _shown(field, value):
    """A figure as a display shows it: as core.out prints it (KEFF to nine
    decimals, the power in E notation, the time to 0.01 s), to seven
    significant digits where core.out does not print it, a count with
    thousands separators, a flag as yes or no.  The Run's attribute holds
    the whole double."""
    if field.kind == "flag":
        return "yes" if value else "no"
    if field.kind == "count":
        return f"{int(value):,}"
    if field.notation == "F":
        return f"{value:.{field.decimals}f}"
    if field.notation == "E":
        return f"{value:.{field.decimals}E}"
    return f"{value:.7g}"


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
    - ``write(directory)``: the deck as core.dat and the three files as the
      program leaves them (``core2d.load`` reads the folder back);
    - ``to_xarray()``: a Dataset for plots and for combining runs;
      ``to_netcdf(path)``: a file ``core2d.open_run`` reads back as this Run.
    """

    @property
    def deck(self):
        """The Deck the run read (a Deck given to run() reads back equal)."""
        try:
            return self.__deck
        except AttributeError:
            self.__deck = Deck._from_values(self._deck)
            source = getattr(self, "_deck_text", None)
            if source is not None:
                # The text the run read, kept while the deck holds its values
                # (write() leaves it as core.dat).
                self.__deck._source = (source, Deck._from_values(self._deck))
            return self.__deck

    def __reduce__(self):
        # Pickled with the deck text it read (a study's runs come back from
        # worker processes, and write() leaves that text as core.dat).
        return _unpickled, (self.__getstate__(), getattr(self, "_deck_text", None))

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
        """KEFF, the iterations, the caps reached and the final figures, each
        with the library's label and unit, with a small flux map."""
        e = html.escape
        m = _method(self.deck.method)
        rows = []
        for field in RESULT_FIELDS:
            value = getattr(self, field.key)
            if value is None:
                continue
            if field.key == "inner_sweeps":
                value = int(self.inner_sweeps.sum())
            rows.append((field.label, _shown(field, value), field.unit, field.meaning))
            if field.key == "keff":
                rows.append(("Method", f"{self.deck.method} ({m.name})" if m else str(self.deck.method), "",
                             m.title if m else "no inner solve"))
                if m is not None and m.uses_omega:
                    omega = _OMEGA_FIELD
                    rows.append((omega.name, repr(self.deck.omega), omega.unit, omega.meaning))
        caps = self.inner_capped or not self.outer_converged
        body = "".join(
            f"<tr><td style=\"text-align:left\">{e(a)}</td><td style=\"text-align:right\"><code>{e(b)}</code></td>"
            f"<td style=\"text-align:left\">{e(u)}</td><td style=\"text-align:left\">{e(c)}</td></tr>"
            for a, b, u, c in rows)
        title = e(self.deck.comments[0].strip()) if self.deck.comments else ""
        n = self.flux.shape[0]
        head = (f"<b>Run</b> <i>{title}</i>: {n} x {n} nodes"
                + (' <b style="color:#b30000">a cap was reached</b>' if caps else ""))
        table = ("<table><thead><tr><th style=\"text-align:left\">figure</th><th>value</th>"
                 "<th style=\"text-align:left\">unit</th><th style=\"text-align:left\">meaning</th></tr></thead>"
                 f"<tbody>{body}</tbody></table>")
        png = self._thumbnail()
        image = (f'<img src="data:image/png;base64,{png}" alt="flux map" '
                 f'style="margin-left:1em"/>' if png else "")
        return (f"<div>{head}<div style=\"display:flex;align-items:flex-start\">"
                f"{table}{image}</div></div>")

    def to_xarray(self):
        """The run as an xarray Dataset, for plots and for combining runs.

        - ``flux`` (float64) and ``material_class`` (int8: 0 outside, 1
          reflector, 2 core, 3 individually given node) on ``(y, x)``, the
          node coordinates in cm from the south-west corner (``y`` south to
          north, ``x`` west to east, as ``flux`` is indexed);
        - the history on ``iext``: ``keff_history``, ``dkeff``, ``sweeps``,
          ``capped`` (0 or 1) and ``errmax``;
        - every scalar result (``keff``, ``outer_iterations``, ...,
          ``core_area``) as a 0-d variable: float64, int64 for a count, int8
          (0 or 1) for ``outer_converged``; NaN for a figure the run has not
          (the Jacobi figures of another method);
        - every deck value (``side``, ``rcore``, ..., ``method``, ``omega``,
          ``nspec``) as a scalar coordinate, so that ``xr.concat(datasets,
          dim="rcore")`` lays runs out along the value that differs;
        - attributes: ``title`` (the deck's first comment), ``method_name``,
          ``deck`` (the deck's text) and ``core2d_version``.

        Each variable and coordinate has a short ``long_name`` (the library's
        label: "Flux", "KEFF", "RCORE"), its ``units`` in the CF form
        (``cm-2 s-1``, ``cm``; none for a pure number) and its meaning as
        ``comment``.  Every figure is the double of the run.  For a file that
        reads back as the same Run, use ``to_netcdf`` and ``core2d.open_run``.
        """
        import numpy as np
        import xarray as xr
        from . import __version__

        def attrs(field, label=None):
            a = {"long_name": label or field.label}
            if field.unit:
                a["units"] = field.cf_unit
            a["comment"] = field.meaning
            return a

        h = self._history
        column = HISTORY_COLUMNS
        variables = {
            "flux": (("y", "x"), self.flux, attrs(NODE_ARRAYS["flux"])),
            "material_class": (("y", "x"), self.material_class.astype(np.int8),
                               attrs(NODE_ARRAYS["material_class"])),
        }
        # A flag column (capped) as 0 or 1: netCDF has no booleans.
        for key, name in HISTORY_VARIABLES.items():
            if key != "iext":
                values = h[key].astype(np.int8) if h[key].dtype == bool else h[key]
                variables[name] = ("iext", values, attrs(column[key]))
        for field in RESULT_FIELDS:
            value = getattr(self, field.key)
            if field.key == "inner_sweeps":
                value = np.int64(self.inner_sweeps.sum())
            elif field.kind == "count":
                value = np.int64(value)
            elif field.kind == "flag":
                value = np.int8(value)
            else:
                value = np.float64(np.nan if value is None else value)
            variables[field.key] = ((), value, attrs(field))
        coords = {"x": ("x", self.x, attrs(NODE_ARRAYS["x"])),
                  "y": ("y", self.y, attrs(NODE_ARRAYS["y"])),
                  "iext": ("iext", h["iext"], attrs(column["iext"]))}
        deck = self.deck
        for field in _core2d.deck_fields():
            value = len(deck.nodes) if field.key == "nspec" else getattr(deck, field.key)
            coords[field.key] = ((), np.float64(value) if field.kind == "real" else np.int32(value),
                                 attrs(field, field.name))
        m = _method(deck.method)
        ds = xr.Dataset(variables, coords=coords)
        # A comment may hold bytes that are not UTF-8 (kept by Deck as
        # surrogate escapes): netCDF keeps text, so they are written as \xNN
        # here (the file of to_netcdf keeps the deck's bytes as well).
        def text(t):
            return t.encode("utf-8", "surrogateescape").decode("utf-8", "backslashreplace")

        ds.attrs.update(title=text(deck.comments[0].strip()) if deck.comments else "",
                        method_name=m.name if m else str(deck.method),
                        deck=text(deck.text()), core2d_version=__version__)
        return ds

    def to_netcdf(self, path):
        """Writes the run to a netCDF file (netCDF 3, SciPy's engine) that
        ``core2d.open_run(path)`` reads back as the same Run: every figure,
        array and history column as the same doubles, the deck, and the bytes
        of the four outputs.

        The file is ``to_xarray()`` plus the bytes of the outputs
        (``output_console``, ``output_core_out``, ``output_core_pla``,
        ``output_core_txt``) and of the deck (``deck_text``), each an int8
        variable of its own dimension; ``xarray.open_dataset(path)`` reads it
        as a Dataset too."""
        import numpy as np
        ds = self.to_xarray()

        def byte_variable(data, what):
            # netCDF 3 takes no empty dimension but the record one: one byte
            # more than the data, dropped on reading (`bytes` is the length).
            raw = np.frombuffer(bytes(data) + b"\0", dtype=np.int8)
            return ((what + "_bytes",), raw, {"long_name": what, "bytes": len(data)})

        for name in OUTPUTS:
            ds[_OUTPUT_VARIABLE[name]] = byte_variable(self.outputs[name], _OUTPUT_VARIABLE[name])
        ds[_DECK_VARIABLE] = byte_variable(self.deck._bytes(), _DECK_VARIABLE)
        # The name its reports give the deck: a path may hold bytes that are
        # not UTF-8, which netCDF text cannot; such a name is kept in hex.
        try:
            ds[_DECK_VARIABLE].attrs["name"] = self.deck.name.encode("utf-8").decode("utf-8")
        except UnicodeEncodeError:
            ds[_DECK_VARIABLE].attrs["name_hex"] = self.deck.name.encode("utf-8", "surrogateescape").hex()
        ds.attrs[_ABSENT] = " ".join(f.key for f in RESULT_FIELDS if getattr(self, f.key) is None)
        # netCDF 3 has no 64-bit integer: a count that passes 32 bits is kept
        # as a double (exact to 2^53).
        for field in RESULT_FIELDS:
            if ds[field.key].dtype == np.int64:
                value = int(ds[field.key])
                ds[field.key] = ds[field.key].astype(np.int32 if abs(value) < 2**31 else np.float64)
        ds.to_netcdf(os.fspath(path), engine="scipy")

    def write(self, directory):
        """Writes the deck as core.dat, and core.out, core.pla and core.txt,
        into `directory` (made with its parents when missing, as mkdir -p
        does), byte for byte as the program leaves them, as one set:
        ``core2d.load(directory)`` reads it back.

        Each file is written under a temporary name in `directory` first; only
        once all four are complete are they renamed to their names.  A
        failure (a full disk, a directory in the place of a file) raises
        OSError naming the file (``filename``) and leaves the files already
        in `directory` as they were."""
        directory = os.fspath(directory)
        contents = {DECK: self.deck._bytes(), **{name: self.outputs[name] for name in FILES}}
        try:
            os.makedirs(directory, exist_ok=True)
        except OSError as error:
            # A file in the folder's place, or a parent that cannot be written.
            if error.filename is None:
                error.filename = directory
            raise
        written = []
        try:
            for name in contents:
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
                        f.write(contents[name])
                except OSError as error:
                    raise _naming(error, target) from None
            for name in contents:
                target = os.path.join(directory, name)
                if os.path.isdir(target):
                    raise IsADirectoryError(errno.EISDIR, os.strerror(errno.EISDIR), target)
            for name, temporary in zip(contents, written):
                target = os.path.join(directory, name)
                try:
                    os.replace(temporary, target)
                except OSError as error:
                    raise _naming(error, target) from None
        finally:
            for temporary in written:
                if os.path.lexists(temporary):
                    os.unlink(temporary)


class NotARunFile(ValueError):
    """A file that is not a run written by ``Run.to_netcdf``."""


def _run_from_state(figures, inner_sweeps, flux, material_class, x, y, outputs, history, deck):
    """A Run of these figures (in the order of the library's table, None
    where the run has none), arrays, outputs, history columns and deck
    values, as a pickled Run comes back."""
    run = Run.__new__(Run)
    run.__setstate__((figures, inner_sweeps, flux, material_class, x, y, outputs, history, deck))
    return run


def open_run(path):
    """The Run that ``Run.to_netcdf`` wrote to `path`: the same figures,
    arrays and history as the same doubles, the same deck and the same bytes
    of the four outputs.

    Raises NotARunFile for a netCDF file that lacks what a run's file holds
    (one written by ``to_xarray().to_netcdf()``, or another program), and
    FileNotFoundError when nothing is at `path`."""
    import numpy as np
    import xarray as xr
    path = os.fspath(path)
    if not os.path.exists(path):
        raise FileNotFoundError(errno.ENOENT, os.strerror(errno.ENOENT), path)
    # Raw: no masking, scaling or decoding of times, so that every value is
    # the one written.
    with xr.open_dataset(path, engine="scipy", decode_cf=False) as ds:
        ds.load()
    names = ([f.key for f in RESULT_FIELDS] + ["flux", "material_class"] +
             [n for n in HISTORY_VARIABLES.values() if n != "iext"] + [_DECK_VARIABLE] + list(_OUTPUT_VARIABLE.values()))
    missing = [n for n in names if n not in ds.variables] + [a for a in (_ABSENT,) if a not in ds.attrs]
    if missing:
        raise NotARunFile(f"{path}: not a core2d run written by Run.to_netcdf (no {', '.join(missing)})")

    def data(name):
        variable = ds[name]
        return variable.values.astype(np.uint8).tobytes()[:int(variable.attrs["bytes"])]

    absent = set(ds.attrs[_ABSENT].split())
    figures = []
    for field in RESULT_FIELDS:
        figures.append(None if field.key in absent else float(ds[field.key].values))
    # Each column in the type a run holds it in: the 0-or-1 flag (int8 in the
    # file) as bool, the counts int32, the figures float64.
    history = {}
    for key, name in HISTORY_VARIABLES.items():
        values = ds[name].values
        history[key] = (values.astype(bool) if values.dtype == np.int8 else
                        values.astype(np.int32) if values.dtype.kind == "i" else values.astype(np.float64))
    attrs = ds[_DECK_VARIABLE].attrs
    name = (bytes.fromhex(attrs["name_hex"]).decode("utf-8", "surrogateescape") if "name_hex" in attrs
            else attrs.get("name", DEFAULT_NAME))
    text = data(_DECK_VARIABLE)
    deck = _core2d.read_deck(text, name)
    deck["name"] = name
    return _kept(_run_from_state(figures, history["sweeps"].astype(np.int64), ds["flux"].values.astype(np.float64),
                           ds["material_class"].values.astype(np.float64), ds["x"].values.astype(np.float64),
                           ds["y"].values.astype(np.float64), {n: data(_OUTPUT_VARIABLE[n]) for n in OUTPUTS},
                           history, deck), text)


def _unpickled(state, text):
    run = _run_from_state(*state)
    return run if text is None else _kept(run, text)


def _kept(run, text):
    """The Run with the deck text it read, for its deck's bytes."""
    run._deck_text = bytes(text)
    return run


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
    ``progress=True`` shows a bar instead (tqdm's: the outer iteration, the
    sweep and its largest change; a widget in a notebook where ipywidgets
    can show it, a text bar otherwise).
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
    if progress is False:
        progress = None
    if progress is not None and progress is not True and not callable(progress):
        raise TypeError("progress must be True (a bar) or callable as progress(iext, itin, errmax)")
    answer = _answer(video)
    if progress is not True:
        return _kept(Run(_core2d.run(text, name, answer, inner_cap, outer_cap, budget, cancel, progress)), text)
    from . import _progress
    bar = _progress.bar(desc="core2d run", unit=" outer iterations", total=None)
    try:
        def show(iext, itin, errmax):
            bar.n = iext
            bar.set_postfix_str(f"sweep {itin:,}, largest change {errmax:.2e}", refresh=False)
            bar.refresh()
        done = _kept(Run(_core2d.run(text, name, answer, inner_cap, outer_cap, budget, cancel, show)), text)
        bar.n = done.outer_iterations
        bar.set_postfix_str(f"KEFF {done.keff:.9f}", refresh=False)
        bar.refresh()
        return done
    finally:
        bar.close()
