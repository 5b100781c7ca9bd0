"""Pictures of a run and of a study, with Matplotlib.

    import core2d, core2d.plot
    r = core2d.run(core2d.Deck.read("examples/small-core.dat"))
    core2d.plot.flux_map(r)

A run's pictures: ``material_map``, ``flux_map``, ``radial_profile`` and
``convergence``; a study's: ``scan``, ``critical``, ``omega``,
``omega_methods`` and ``mesh`` (the tables and the result of
``core2d.study``); a validation's: ``keff_errors``.  Each takes ``ax=``, the
Axes to draw on (a new figure when None), and returns what it drew.  A new
figure is 8 x 6 inches, the size of the plot tool's images; every axis
carries its unit, the flux is drawn in a perceptual colour map whose
lightness rises with the flux (legible printed in grey), the titles of a
run's pictures name the deck by its first comment and give KEFF, and a KEFF
axis shows KEFF itself, never an offset from it.

The figures drawn are the doubles of the run; the plot tool
(``core2d-plot``), the study command's ``--plot`` and the guide's figure
scripts all draw through this module.
"""

import math

import numpy as np

from . import _core2d

# 8 x 6 inches at 100 dots per inch: a new figure is 800 x 600 pixels as PNG.
FIG_SIZE = (8.0, 6.0)
FIG_DPI = 100

# The classes of core.pla (Run.material_class), with their colours.
CLASS_NAMES = {0: "0 outside", 1: "1 reflector", 2: "2 core", 3: "3 individually given"}
CLASS_COLOURS = {0: "#d9d9d9", 1: "#6baed6", 2: "#e6550d", 3: "#756bb1"}

# The colour map of the flux: perceptual, its lightness rising with the flux.
FLUX_CMAP = "inferno"

# The power iteration stops when KEFF changes by less than this: the
# library's own stop test.
KEFF_STOP = _core2d.KEFF_TOLERANCE

FLUX_UNIT = next(f.unit for f in _core2d.node_arrays() if f.key == "flux")

_FIELDS = {f.key: f for f in _core2d.deck_fields()}
_METHODS = {m.number: m for m in _core2d.methods()}


def _pyplot():
    import matplotlib.pyplot as plt
    return plt


def _axes(ax, figsize=FIG_SIZE, layout=None):
    """`ax`, or the Axes of a new figure (with the layout engine given)."""
    if ax is not None:
        return ax, False
    fig = _pyplot().figure(figsize=figsize, dpi=FIG_DPI, layout=layout)
    return fig.add_subplot(1, 1, 1), True


def _two_panels(ax, rows, cols, figsize, sharex=False):
    """The two Axes of a picture of two panels: a new figure's (for None),
    the two given, or, for one Axes, two in its place (its cell of the
    figure's grid, or its box, split in `rows` x `cols`; the one given is
    removed)."""
    plt = _pyplot()
    if ax is None:
        fig, (first, second) = plt.subplots(rows, cols, sharex=sharex, figsize=figsize)
        return first, second, True
    if isinstance(ax, (tuple, list, np.ndarray)):
        first, second = ax
        return first, second, False
    fig = ax.figure
    cell = ax.get_subplotspec()
    if cell is not None:
        # Side by side, the second panel's tick labels and axis label need
        # the gap between them: 0.6 of a panel's width.
        inner = cell.subgridspec(rows, cols, hspace=0.08 if sharex else None, wspace=0.6)
        ax.remove()
        first = fig.add_subplot(inner[0])
        second = fig.add_subplot(inner[1], sharex=first if sharex else None)
    else:
        box = ax.get_position()
        ax.remove()
        if rows == 2:
            h = box.height / 2.0
            first = fig.add_axes((box.x0, box.y0 + h, box.width, h))
            second = fig.add_axes((box.x0, box.y0, box.width, h), sharex=first if sharex else None)
        else:
            w = box.width / 2.0
            first = fig.add_axes((box.x0, box.y0, w * 0.75, box.height))
            second = fig.add_axes((box.x0 + w * 1.25, box.y0, w * 0.75, box.height))
    if sharex:
        first.tick_params(labelbottom=False)
    return first, second, False


def save(fig, path):
    """Writes a figure (PNG, SVG or PDF by the name's ending) at the size it
    was made and closes it."""
    fig.savefig(path, dpi=FIG_DPI)
    _pyplot().close(fig)


def figure_file(picture, subject, path=None, **options):
    """Draws `picture` (one of this module's functions) of `subject` on a new
    figure; writes it to `path` and closes it (returning None), or returns the
    figure when `path` is None."""
    drawn = picture(subject, **options)
    fig = _figure_of(drawn)
    if path is None:
        return fig
    save(fig, path)
    return None


def _figure_of(drawn):
    while isinstance(drawn, (tuple, list)):
        drawn = drawn[0]
    return drawn.figure if hasattr(drawn, "figure") else drawn.axes.figure


def label(key):
    """A deck value's axis label with its unit, from the library's schema:
    "RCORE (cm)", "ANICOR (1/cm)", "NMESH"."""
    field = _FIELDS.get(key)
    if field is None:
        return key.upper()
    return field.name + (f" ({field.unit})" if field.unit else "")


def method_title(number):
    """The name of inner method `number` in prose, or None for a METHOD that
    runs no inner solve."""
    m = _METHODS.get(number)
    return m.title if m else None


def caption(run, width=60):
    """The deck's first comment (cut to `width` characters) and KEFF, for a title."""
    import textwrap
    comment = run.deck.comments[0].strip() if run.deck.comments else ""
    comment = textwrap.shorten(comment, width, placeholder=" …") if comment else ""
    keff = f"KEFF {run.keff:.9f}" if math.isfinite(run.keff) else f"KEFF {run.keff}"
    return f"{comment}, {keff}" if comment else keff


def _wrapped(ax, text, square=False, size="medium"):
    """`text` with each line wrapped to the width of the Axes (of its square
    for a map drawn at equal aspect), so that it runs over no colour bar or
    neighbour.  The width of a line is reckoned at 0.65 em a character, a
    digit's width and a little over the mean of the font's letters; in a figure of
    constrained layout at 80 % of the Axes' place now, as the layout takes
    the room of the tick labels and axis labels from it when it draws."""
    import textwrap
    from matplotlib.font_manager import FontProperties
    fig = ax.figure
    box = ax.get_position()
    width = box.width * fig.get_figwidth()
    if square:
        width = min(width, box.height * fig.get_figheight())
    engine = fig.get_layout_engine()
    if engine is not None and type(engine).__name__ == "ConstrainedLayoutEngine":
        width *= 0.8
    points = FontProperties(size=size).get_size_in_points()
    chars = max(12, int(width * 72.0 / (0.65 * points)))
    return "\n".join(wrapped for line in text.split("\n")
                     for wrapped in (textwrap.wrap(line, chars, break_on_hyphens=False) or [""]))


def _fit_title(ax, text, square=False, pad=None, **kwargs):
    """Sets the title of `ax` at the medium size, wrapped to its width."""
    if pad is not None:
        kwargs["pad"] = pad
    ax.set_title(_wrapped(ax, text, square), fontsize="medium", **kwargs)


def _no_offset(ax):
    """KEFF itself on the y axis, not an offset from it."""
    ax.ticklabel_format(axis="y", useOffset=False, style="plain")


def _side(run):
    """The side of the region in cm: N nodes of pitch DELTA, DELTA twice the X of node 1."""
    n = run.flux.shape[0]
    return n * (2.0 * float(run.x[0])) if n else 0.0


def node_radii(run):
    """Distance of every node from the centre of the region, cm, [j-1, i-1]:
    the library's, the one its core map decides core and reflector by."""
    n = run.flux.shape[0]
    return np.asarray(_core2d.node_distances(float(run.deck.side), n)).reshape(n, n)


def _radius(value):
    return value is not None and math.isfinite(value) and value > 0


# ---------------------------------------------------------------------------
# A run


def material_map(run, ax=None):
    """The material class of every node, in cm from the south-west corner.
    Returns the image."""
    from matplotlib.colors import BoundaryNorm, ListedColormap
    from matplotlib.patches import Patch
    # Constrained layout makes room for the legend beside the map.
    ax, new = _axes(ax, layout="constrained")
    grid = np.asarray(run.material_class, dtype=float)
    side = _side(run)
    n = grid.shape[0]
    cmap = ListedColormap([CLASS_COLOURS[k] for k in range(4)])
    cmap.set_bad("black")
    norm = BoundaryNorm([-0.5, 0.5, 1.5, 2.5, 3.5], cmap.N)
    image = ax.imshow(np.ma.masked_invalid(grid), origin="lower", cmap=cmap, norm=norm,
                      extent=(0.0, side, 0.0, side), interpolation="nearest")
    present = sorted({int(c) for c in grid.ravel() if math.isfinite(c)})
    handles = [Patch(facecolor=CLASS_COLOURS[k], edgecolor="black", label=CLASS_NAMES[k])
               for k in range(4)]
    # Beside the map, clear of it.
    ax.legend(handles=handles, loc="upper left", bbox_to_anchor=(1.02, 1.0),
              title="node class", frameon=False)
    ax.set_xlabel("X from the west side (cm)")
    ax.set_ylabel("Y from the south side (cm)")
    _fit_title(ax, "Material map, %d x %d nodes (classes present: %s)\n%s"
               % (n, n, ", ".join(str(k) for k in present) or "none", caption(run)), square=True)
    ax.set_aspect("equal")
    return image


def _circles(ax, centre, rcore, rrefl):
    from matplotlib.patches import Circle
    handles = []
    if _radius(rcore):
        c = Circle((centre, centre), rcore, fill=False, color="white", lw=1.5, ls="-",
                   label="RCORE %g cm" % rcore)
        ax.add_patch(c)
        handles.append(c)
    if _radius(rrefl):
        c = Circle((centre, centre), rrefl, fill=False, color="cyan", lw=1.5, ls="--",
                   label="RREFL %g cm" % rrefl)
        ax.add_patch(c)
        handles.append(c)
    return handles


def flux_map(run, ax=None, *, flux=None, rcore=None, rrefl=None, colorbar=True, legend=True,
             title=True):
    """The flux of every node as a heat map, in cm from the south-west corner,
    with the core and reflector radii as circles (RCORE and RREFL of the
    run's deck unless given).  `flux` draws other values of the nodes in
    place of ``run.flux`` (the plot tool's, rounded as core.txt prints them).
    A node whose flux is not finite is green.  Returns the image."""
    ax, _ = _axes(ax, layout="constrained")
    values = np.asarray(run.flux if flux is None else flux, dtype=float)
    side = _side(run)
    rcore = run.deck.rcore if rcore is None else rcore
    rrefl = run.deck.rrefl if rrefl is None else rrefl
    import matplotlib
    cmap = matplotlib.colormaps[FLUX_CMAP].copy()
    cmap.set_bad("#00ff00")
    image = ax.imshow(np.ma.masked_invalid(values), origin="lower", cmap=cmap,
                      extent=(0.0, side, 0.0, side), interpolation="nearest")
    if colorbar:
        _flux_colorbar(ax, image, values)
    handles = _circles(ax, 0.5 * side, rcore, rrefl)
    if handles and legend:
        # Above the map, under the title, clear of the circles and the flux.
        # Above the map, under the title, clear of the circles and the flux;
        # dark, as the map, for the white circle of RCORE.
        ax.legend(handles=handles, loc="lower center", bbox_to_anchor=(0.5, 1.0), ncol=len(handles),
                  fontsize="small", facecolor="0.2", edgecolor="0.2", framealpha=1.0,
                  labelcolor="white", handlelength=1.5, columnspacing=1.0, borderaxespad=0.2)
    ax.set_xlim(0.0, side)
    ax.set_ylim(0.0, side)
    ax.set_xlabel("X from the west side (cm)")
    ax.set_ylabel("Y from the south side (cm)")
    if title:
        text = "Flux map"
        bad = int(np.count_nonzero(~np.isfinite(values)))
        if bad:
            text += " (%d nodes not finite, shown in green)" % bad
        _fit_title(ax, text + "\n" + caption(run), square=True,
                   pad=22.0 if handles and legend else None)
    ax.set_aspect("equal")
    return image


def _flux_colorbar(ax, image, values):
    """The colour bar of a flux map, the power of ten of its ticks in its
    label ("flux (10¹⁴ n/(cm2.s))") rather than above it, where Matplotlib
    puts it and where the map's title is."""
    from matplotlib.ticker import FuncFormatter
    bar = ax.figure.colorbar(image, ax=ax)
    finite = np.abs(values[np.isfinite(values)])
    top = float(finite.max()) if finite.size else 0.0
    power = int(math.floor(math.log10(top))) if top > 0 else 0
    if -2 <= power <= 3:
        bar.set_label(f"flux ({FLUX_UNIT})")
        return bar
    scale = 10.0 ** power
    bar.formatter = FuncFormatter(lambda v, _: f"{v / scale:g}")
    bar.update_ticks()
    bar.set_label(f"flux ($10^{{{power}}}$ {FLUX_UNIT})")
    return bar


def radial_profile(run, ax=None, *, flux=None, rcore=None, rrefl=None):
    """The flux of every node against its distance from the centre of the
    region, one colour per material class, with the radii as vertical lines;
    out to a little beyond the reflector.  `flux`, `rcore`, `rrefl` as for
    flux_map.  Returns the lines drawn."""
    ax, _ = _axes(ax)
    n = run.flux.shape[0]
    delta = 2.0 * float(run.x[0]) if n else 0.0
    side = n * delta
    rcore = run.deck.rcore if rcore is None else rcore
    rrefl = run.deck.rrefl if rrefl is None else rrefl
    # The nodes in the order of the files' records: I outer, J inner.
    r = node_radii(run).T.ravel()
    phi = np.asarray(run.flux if flux is None else flux, dtype=float).T.ravel()
    cls = np.asarray(run.material_class, dtype=float).T.ravel()
    lines = []
    for k in range(4):
        sel = (cls == k) & np.isfinite(phi)
        if np.any(sel):
            lines += ax.plot(r[sel], phi[sel], "o", ms=3, color=CLASS_COLOURS[k],
                             markeredgecolor="black", markeredgewidth=0.3, label=CLASS_NAMES[k])
    if rcore is not None and math.isfinite(rcore):
        lines.append(ax.axvline(rcore, color="black", ls="-", lw=1, label="RCORE %g cm" % rcore))
    if rrefl is not None and math.isfinite(rrefl):
        lines.append(ax.axvline(rrefl, color="black", ls="--", lw=1,
                                label="RREFL %g cm" % rrefl))
    # Beyond the reflector's edge (or the core's, without a reflector) the
    # outside nodes hold nothing to see.
    edge = max([v for v in (rcore, rrefl) if _radius(v)], default=None)
    far = math.sqrt(0.5) * side
    ax.set_xlim(0.0, far if edge is None else min(far, edge + max(2.0 * delta, 0.1 * edge)))
    ax.set_xlabel("distance from the centre of the region (cm)")
    ax.set_ylabel(f"flux ({FLUX_UNIT})")
    text = "Radial flux profile (every node)"
    bad = int(np.count_nonzero(~np.isfinite(phi)))
    if bad:
        text += "; %d nodes not finite, not shown" % bad
    ax.set_title(text + "\n" + caption(run), fontsize="medium")
    ax.grid(True, alpha=0.3)
    # The flux falls towards the reflector's edge: the upper right is clear.
    ax.legend(loc="upper right", fontsize="small")
    return lines


def convergence(run, ax=None):
    """The power iteration against the outer iteration: |change of KEFF| on a
    log scale with the stop test, the sweeps of each inner solve (inner caps
    reached marked), and KEFF.

    `ax`: None (a new figure of three panels), three Axes (one panel each),
    or one Axes (|change of KEFF| on it, the sweeps on a second y axis at its
    right).  Returns the Axes drawn on."""
    from matplotlib.ticker import MaxNLocator
    history = run.history
    keff = history["keff"].to_numpy(dtype=float)
    change = history["dkeff"].to_numpy(dtype=float)
    sweeps = history["sweeps"].to_numpy(dtype=float)
    capped_solves = history["capped"].to_numpy(dtype=bool)
    it = history["iext"].to_numpy()
    plt = _pyplot()
    if ax is None:
        fig = plt.figure(figsize=FIG_SIZE, dpi=FIG_DPI)
        ax1 = fig.add_subplot(3, 1, 1)
        ax2 = fig.add_subplot(3, 1, 2, sharex=ax1)
        ax3 = fig.add_subplot(3, 1, 3, sharex=ax1)
        panels = (ax1, ax2, ax3)
    elif isinstance(ax, (tuple, list, np.ndarray)):
        ax1, ax2, ax3 = ax
        panels = (ax1, ax2, ax3)
    else:
        ax1, ax2, ax3 = ax, ax.twinx(), None
        panels = (ax1, ax2)

    shown = np.isfinite(change) & (change > 0)
    marker = "." if len(keff) <= 300 else None
    if np.any(shown):
        ax1.semilogy(it[shown], change[shown], marker=marker, ms=3, lw=0.8, color="tab:blue",
                     label="|change of KEFF|")
    ax1.axhline(KEFF_STOP, color="tab:red", ls=":", lw=1, label="stop test %g" % KEFF_STOP)
    ax1.set_yscale("log")
    ax1.set_ylabel("|change of KEFF|")
    ax1.grid(True, which="major", alpha=0.3)

    colour = "tab:purple"
    if len(sweeps):
        ax2.plot(it, sweeps, marker=marker, ms=3, lw=0.8, color=colour,
                 label="sweeps" if ax3 is None else None)
    capped = it[capped_solves]
    if len(capped):
        ax2.plot(capped, [_core2d.INNER_CAP] * len(capped), "x", color="tab:red", ms=6,
                 label="inner cap reached (%d)" % len(capped))
    if len(sweeps) and np.nanmax(sweeps) > 0 and np.nanmax(sweeps) / max(np.nanmin(sweeps), 1) > 100:
        ax2.set_yscale("log")
    else:
        ax2.set_ylim(bottom=0)
    ax2.set_ylabel("sweeps")
    if ax3 is None:
        # One panel: the legends of both scales together, at the lower left,
        # below the sweeps (their scale starts at 0) and before |change of
        # KEFF| has fallen that far.
        h1, l1 = ax1.get_legend_handles_labels()
        h2, l2 = ax2.get_legend_handles_labels()
        ax1.legend(h1 + h2, l1 + l2, loc="lower left", fontsize="small")
        ax2.yaxis.label.set_color(colour)
        ax1.set_xlabel("outer iteration")
        ax1.xaxis.set_major_locator(MaxNLocator(integer=True))
    else:
        ax1.legend(loc="upper right", fontsize="small")
        if len(capped):
            ax2.legend(loc="upper right", fontsize="small")
        ax2.grid(True, alpha=0.3)
        ok = np.isfinite(keff)
        if np.any(ok):
            ax3.plot(it[ok], keff[ok], marker=marker, ms=3, lw=0.8, color="tab:green")
        _no_offset(ax3)
        ax3.set_ylabel("KEFF")
        ax3.set_xlabel("outer iteration")
        ax3.xaxis.set_major_locator(MaxNLocator(integer=True))
        ax3.grid(True, alpha=0.3)
        for a in (ax1, ax2):
            plt.setp(a.get_xticklabels(), visible=False)
    if len(keff):
        ax1.set_xlim(0.5, len(keff) + 0.5)

    method = method_title(run.deck.method) or "no inner solver"
    title = "%s: %d outer iterations, %d sweeps in all\n%s" % (
        method, len(keff), int(np.sum(sweeps)), caption(run))
    notes = []
    bad = int(np.count_nonzero(~np.isfinite(keff)))
    if bad:
        notes.append("%d KEFF not finite" % bad)
    hidden = len(change) - int(np.count_nonzero(shown))
    if hidden:
        notes.append("%d changes of KEFF zero or not finite, not shown" % hidden)
    if notes:
        title += "\n(" + "; ".join(notes) + ")"
    ax1.set_title(title, fontsize="medium")
    if ax is None:
        ax1.figure.subplots_adjust(left=0.12, right=0.96, bottom=0.08, top=0.86 if notes else 0.9,
                                   hspace=0.12)
    return panels


# ---------------------------------------------------------------------------
# A study


# The deck values KEFF changes with in steps: a node is in the core (or the
# reflector) when its distance from the axis is at most RCORE (RREFL), so
# KEFF is constant from one node distance up to the next.
_STEPPED = ("rcore", "rrefl")


def _node_steps(deck):
    """The distinct distances of the nodes from the axis (cm), ascending, as a
    run of `deck` computes them."""
    from .study.geometry import node_distances
    return np.unique(node_distances(deck))


def _flat_steps(values, keffs, steps):
    """The line of runs of a radius (`values` ascending): each run's KEFF flat
    over the interval between the two node distances that contain its value,
    [d_k, d_k+1), where every radius gives the same core map; the pieces of
    neighbouring intervals joined, NaN (a gap) before a piece that does not
    start where the one before ended.  Two runs in one interval get a piece
    each: with RCORE their KEFF may differ in the last digits, as the
    initial source of the iteration falls to zero at RCORE.  Below the first distance the piece
    starts at the run, above the last it ends at the run.  Returns x and y."""
    xs, ys = [], []
    end = None
    for v, keff in zip(values, keffs):
        i = int(np.searchsorted(steps, v, side="right"))
        left = float(steps[i - 1]) if i else float(v)
        right = float(steps[i]) if i < len(steps) else float(v)
        if end is not None and left != end:
            xs.append(math.nan)
            ys.append(math.nan)
        xs += [left, right]
        ys += [float(keff), float(keff)]
        end = right
    return np.array(xs), np.array(ys)


def scan(table, ax=None, *, axis=None):
    """KEFF against the one axis of a scan table (or `axis`), one line per
    value of any other axis, capped runs marked.  For RCORE and RREFL each run
    is drawn flat over the radii between the node distances that contain it
    (every radius there gives the same KEFF), with gaps where no run lies;
    for other values the runs are points joined by straight lines.  Returns
    the Axes."""
    names = list(table.attrs.get("axes", []))
    axis = axis or (names[0] if len(names) == 1 else None)
    if axis is None:
        raise ValueError("a scan picture needs the axis to draw KEFF against")
    others = [n for n in names if n != axis]
    ax, new = _axes(ax, (7, 4.5))
    groups = table.groupby(others) if others else [((), table)]
    for key, group in groups:
        group = group.sort_values(axis)
        text = ", ".join(f"{n.upper()} {v}" for n, v in
                         zip(others, key if isinstance(key, tuple) else (key,)))
        steps = None
        if axis in _STEPPED and table.attrs.get("deck"):
            from .deck import Deck
            keys = key if isinstance(key, tuple) else (key,)
            steps = _node_steps(Deck.parse(table.attrs["deck"]).replace(**dict(zip(others, keys))))
        if steps is None:
            ax.plot(group[axis], group["keff"], marker=".", label=text or None)
        else:
            (line,) = ax.plot(*_flat_steps(group[axis].to_numpy(), group["keff"].to_numpy(), steps),
                              label=text or None)
            ax.plot(group[axis], group["keff"], ".", color=line.get_color())
        if "capped" in group:
            capped = group[group["capped"].astype(bool)]
            if len(capped):
                ax.plot(capped[axis], capped["keff"], "rx", label="capped run")
    ax.set_xlabel(label(axis))
    ax.set_ylabel("KEFF")
    _no_offset(ax)
    ax.grid(True, alpha=0.3)
    if others or ("capped" in table and table["capped"].astype(bool).any()):
        ax.legend(loc="best", fontsize="small")
    if new:
        ax.figure.tight_layout()
    return ax


def critical(result, ax=None):
    """Every run of a critical search (core2d.study.Critical): KEFF against
    the searched value with the target and the root or the jump marked, and
    a second panel zoomed in on the answer.  `ax`: None (a new figure), two
    Axes, or one Axes, whose place is split into the two panels.  Returns the
    two Axes."""
    values = np.array([v for v, _ in result.history])
    keffs = np.array([k for _, k in result.history])
    order = np.argsort(values)
    main, zoom, new = _two_panels(ax, 1, 2, (10, 4.2))
    name = label(result.parameter)
    field = _FIELDS.get(result.parameter)
    unit = f" ({field.unit})" if field is not None and field.unit else ""
    centre = result.above if result.jump else result.value
    steps = np.asarray(result.steps, dtype=float) if result.parameter in _STEPPED else None
    # The zoom shows the runs next to the answer as offsets from it (the two
    # values of a jump are one double apart).
    for panel, x0, y0 in ((main, 0.0, 0.0), (zoom, centre, result.target)):
        if steps is not None and len(steps):
            # A radius: each run flat between the node distances around it.
            x, y = _flat_steps(values[order], keffs[order], steps)
            panel.plot(x - x0, y - y0, "-", lw=0.8, color="tab:blue", label="runs")
            panel.plot(values[order] - x0, keffs[order] - y0, "o", ms=3, color="tab:blue")
        else:
            panel.plot(values[order] - x0, keffs[order] - y0, "o-", ms=3, lw=0.8,
                       color="tab:blue", label="runs")
        panel.axhline(result.target - y0, color="gray", ls="--", lw=0.8, label="target")
        if result.jump:
            panel.axvline(result.above - x0, color="tab:red", lw=0.8)
            panel.plot([result.below - x0, result.above - x0],
                       [result.keff_below - y0, result.keff_above - y0],
                       "s", color="tab:red", ms=6, label="jump")
        else:
            panel.plot([result.value - x0], [result.keff - y0], "*", color="tab:red", ms=12,
                       label="root")
        panel.grid(True, alpha=0.3)
        panel.ticklabel_format(axis="both", useOffset=False)
    main.set_xlabel(name)
    main.set_ylabel("KEFF")
    main.set_title(f"{len(result.history)} runs")
    key = result.parameter.upper()
    what = "jump" if result.jump else "root"
    zoom.set_xlabel(f"{key} − {what}{unit}")
    zoom.set_ylabel(f"KEFF − {result.target!r}")
    near = np.sort(np.abs(values - centre))
    width = max(near[min(4, len(near) - 1)], abs(centre) * 1e-15, 1e-300)
    zoom.set_xlim(-1.5 * width, 1.5 * width)
    inside = np.abs(values - centre) <= 1.5 * width
    span = np.concatenate([keffs[inside], [result.target]]) - result.target
    pad = max(np.ptp(span) * 0.2, 1e-7)
    zoom.set_ylim(span.min() - pad, span.max() + pad)
    # The value in full (a double's shortest repr), its unit in the axis
    # label below.
    zoom.set_title(_wrapped(zoom, f"{what} at {key} =\n{centre!r}", size="small"), color="tab:red",
                   fontsize="small")
    main.legend(loc="best", fontsize="small")
    if new:
        main.figure.tight_layout()
    return main, zoom


def omega(table, ax=None):
    """Total inner sweeps and wall time against OMEGA (an OMEGA scan's table),
    with the optimum that the Jacobi run reports and the best OMEGA measured;
    a capped run is marked off the scale.  Returns the two Axes (sweeps,
    wall time)."""
    table = table.sort_values("omega")
    ax, new = _axes(ax, (7, 4.5))
    method = _METHODS.get(int(table["method"].iloc[0])) if len(table) else None
    capped_rows = table["capped"].astype(bool)
    ok = table[~capped_rows]
    ax.plot(ok["omega"], ok["inner_sweeps"], "o-",
            label=f"{method.name if method else ''} inner sweeps".strip())
    capped = table[capped_rows]
    if len(ok):
        ax.set_ylim(0, 1.15 * ok["inner_sweeps"].max())
    if len(capped):
        # A capped run's count says only where the cap stopped it.
        ax.plot(capped["omega"], [0.96] * len(capped), "rx", ms=8,
                transform=ax.get_xaxis_transform(), label="capped run (off the scale)")
    jacobi = table.attrs.get("jacobi_omega", math.nan)
    best = table.attrs.get("best_omega", math.nan)
    if isinstance(best, (int, float)) and math.isfinite(best):
        ax.axvline(best, color="tab:red", ls=":", label=f"fewest sweeps {best:g}")
    if isinstance(jacobi, (int, float)) and math.isfinite(jacobi):
        ax.axvline(jacobi, color="tab:green", ls="--", label=f"Jacobi's optimum {jacobi:.4f}")
    ax.set_xlabel(label("omega"))
    ax.set_ylabel("inner sweeps (total)")
    ax.grid(True, alpha=0.3)
    right = ax.twinx()
    if "wall_time" in ok:
        right.plot(ok["omega"], ok["wall_time"], ".", color="gray", label="wall time")
    right.set_ylabel("wall time (s)", color="gray")
    right.set_ylim(bottom=0)
    ax.legend(loc="upper left", fontsize="small")
    if new:
        ax.figure.tight_layout()
    return ax, right


def omega_methods(tables, ax=None, *, reference=None):
    """Total inner sweeps against OMEGA for several methods on one Axes: one
    line per OMEGA scan table (each with its ``method``), labelled with the
    method's name and its best OMEGA (``attrs["best_omega"]``, else the
    fewest sweeps among the runs that reached no cap); capped runs are left
    out.  ``reference``: ``(label, sweeps)`` drawn as a dotted horizontal
    line, e.g. the sweeps of a Gauss-Seidel run.  Returns the Axes."""
    ax, new = _axes(ax, (7, 4.5))
    for table in tables:
        table = table.sort_values("omega")
        ok = table[~table["capped"].astype(bool)]
        if not len(ok):
            continue
        method = _METHODS.get(int(table["method"].iloc[0]))
        best = table.attrs.get("best_omega", math.nan)
        if not (isinstance(best, (int, float)) and math.isfinite(best)):
            best = float(ok.loc[ok["inner_sweeps"].idxmin(), "omega"])
        ax.plot(ok["omega"], ok["inner_sweeps"], ".-", lw=0.8,
                label=f"{method.name if method else table['method'].iloc[0]} (best {best:g})")
    if reference is not None:
        name, sweeps = reference
        ax.axhline(sweeps, color="grey", ls=":", lw=0.8, label=name)
    ax.set_xlabel(label("omega"))
    ax.set_ylabel("inner sweeps (total)")
    ax.set_ylim(bottom=0)
    ax.grid(True, alpha=0.3)
    ax.legend(fontsize="small")
    if new:
        ax.figure.tight_layout()
    return ax


def keff_errors(series, ax=None, *, slope=2.0, floor=None):
    """The error of KEFF against the mesh pitch, on log-log axes.

    ``series``: an iterable of ``(label, pitch, error)``, pitch in cm and
    error the signed difference KEFF − reference (its absolute value is
    drawn).  A guide of the given ``slope`` (2: the five-point scheme's
    order, the error falling with the square of the pitch) runs through the
    last point of the first series, and the stop test on KEFF is drawn as a
    dashed line: below it the run cannot tell.  An error of zero has no place
    on a log axis: with ``floor`` it is drawn at ``floor``, else left out.
    Returns the Axes."""
    ax, new = _axes(ax)
    first = None
    for name, pitch, error in series:
        pitch = np.asarray(pitch, dtype=float)
        error = np.abs(np.asarray(error, dtype=float))
        if floor is not None:
            error = np.maximum(error, floor)
        shown = error > 0
        ax.loglog(pitch[shown], error[shown], "o-", ms=4, lw=0.8, label=name)
        if first is None and shown.any():
            first = (pitch, pitch[shown][-1], error[shown][-1])
    if first is not None and slope:
        pitch, p0, e0 = first
        ax.loglog(pitch, e0 * (pitch / p0) ** slope, ":", color="grey", label=f"slope {slope:g}")
    ax.axhline(KEFF_STOP, color="black", lw=0.8, ls="--", label=f"stop test on KEFF, {KEFF_STOP:g}")
    ax.set_xlabel("mesh pitch DELTA (cm)")
    ax.set_ylabel("error of KEFF")
    ax.grid(True, which="both", alpha=0.3)
    ax.legend(fontsize="small")
    if new:
        ax.figure.tight_layout()
    return ax


def mesh(table, ax=None):
    """KEFF and the modelled core area against NMESH (a mesh study's table),
    the disc area π·RCORE² for comparison.  `ax`: None (a new figure), two
    Axes, or one Axes, whose place is split into the two panels.  Returns the
    two Axes."""
    table = table.sort_values("nmesh")
    top, bottom, new = _two_panels(ax, 2, 1, (7, 6), sharex=True)
    top.plot(table["nmesh"], table["keff"], "o-")
    top.set_ylabel("KEFF")
    _no_offset(top)
    top.grid(True, alpha=0.3)
    bottom.plot(table["nmesh"], table["core_area"], "s-", color="tab:orange",
                label="area of the core nodes")
    if len(table) and "disc_area" in table:
        bottom.axhline(table["disc_area"].iloc[0], color="gray", ls="--", label="π·RCORE²")
    bottom.set_ylabel("core area (cm²)")
    bottom.set_xlabel(label("nmesh"))
    bottom.grid(True, alpha=0.3)
    bottom.legend(loc="best", fontsize="small")
    if new:
        top.figure.tight_layout()
    return top, bottom
