"""The command core2d-study: its arguments, its messages on standard error
and its exit statuses; the studies themselves are the package's."""

from __future__ import annotations

import argparse
import contextlib
import importlib
import logging
import os
import shlex
import signal
import sys
import threading
from pathlib import Path

import numpy as np

import core2d

from .critical import CriticalInterrupted, critical
from .mesh import mesh_study
from .methods import compare_methods
from .omega import omega_scan
from .outputs import _Output, _WriteFailed
from .plots import plot_critical, plot_mesh, plot_omega, plot_scan
from .request import MAX_INNER, MAX_OUTER, METHOD_NAMES, OMEGA_METHODS, DeckProblem
from .runner import _log, provenance
from .scan import scan
from .table import write_table


def _values(text: str, name: str = "") -> list:
    """Values of an axis on the command line: a,b,c and/or lo:hi:count (count
    values evenly from lo to hi, both included)."""
    values = []
    for part in text.split(","):
        part = part.strip()
        if not part:
            continue
        if ":" in part:
            try:
                lo, hi, count = part.split(":")
                lo, hi, count = float(lo), float(hi), int(count)
            except ValueError:
                raise ValueError(f"{part!r}: a range is LO:HI:COUNT") from None
            if count < 1:
                raise ValueError(f"{part!r}: a range needs a count of at least 1")
            points = np.linspace(lo, hi, count) if count > 1 else np.array([lo])
            # Twelve digits: 1.0:1.9:19 gives 1.55, not 1.5499999999999998.
            values += [float(f"{p:.12g}") for p in points]
        else:
            values.append(part)
    if not values:
        raise ValueError(f"no values given{' for ' + name if name else ''}")
    return values


# The studies that draw a picture (--plot).
_PICTURES = {"scan", "critical", "omega", "mesh"}


def _parser():
    parser = argparse.ArgumentParser(
        prog="core2d-study",
        description="Studies with core2d: many runs of one deck with some of its values "
                    "changed.  The table goes to standard output as CSV (or to -o FILE).  "
                    "The deck is checked first, as core2d --check does: a problem stops the "
                    "study before any run, unless --force.",
        epilog="Exit status: 0 done; 1 a run stopped, or a file could not be written at the end; "
               "2 a bad request, before any run (an unreadable deck or a problem in it, a library "
               "that is missing, a file that cannot be written there); 130 interrupted (Ctrl-C), "
               "with the finished rows written.")
    commands = parser.add_subparsers(dest="command", required=True, metavar="STUDY")

    def common(sub):
        sub.add_argument("deck", metavar="DECK", help="the input deck (a core.dat file)")
        sub.add_argument("-o", "--output", metavar="FILE",
                         help="write the CSV table to FILE, its provenance (version, deck, date, command, caps, runs) "
                              "as a first comment line that study.read_table reads back (a link's target; "
                              "a device or FIFO in place)")
        if sub.prog.split()[-1] in _PICTURES:
            sub.add_argument("--plot", metavar="FILE",
                             help="draw the study's picture to FILE (.png, .svg or .pdf; needs Matplotlib)")
        sub.add_argument("--jobs", type=int, metavar="N",
                         help="runs at once on this machine (default: one per core)")
        sub.add_argument("--scheduler", metavar="ADDRESS",
                         help="send the runs to a Dask distributed scheduler (tcp://host:port) "
                              "instead of local threads")
        sub.add_argument("--progress", action="store_true",
                         help="show the progress bar on standard error even when it is not a terminal")
        sub.add_argument("--max-inner", type=int, default=MAX_INNER, metavar="N",
                         help=f"sweeps allowed in one inner solve (default {MAX_INNER})")
        sub.add_argument("--max-outer", type=int, default=MAX_OUTER, metavar="N",
                         help=f"outer iterations allowed in one run (default {MAX_OUTER})")
        sub.add_argument("--force", action="store_true",
                         help="run even when the deck check (core2d --check) finds a problem in DECK")

    sub = commands.add_parser(
        "scan", help="run every combination of deck values",
        description="Runs DECK for every combination of the given deck values, e.g. "
                    "`core2d-study scan core.dat rcore=38:42:9 method=3,4`.  A range "
                    "LO:HI:COUNT gives COUNT values evenly from LO to HI.  Methods may be "
                    f"given by name ({', '.join(METHOD_NAMES.values())}).")
    common(sub)
    sub.add_argument("axes", nargs="+", metavar="NAME=VALUES",
                     help="a deck value and the values to take: a,b,c or LO:HI:COUNT")

    sub = commands.add_parser(
        "critical", help="find the deck value that makes KEFF the target",
        description="Finds the value of one deck value between LO and HI that makes KEFF "
                    "the target (SciPy's brentq).  When KEFF jumps over the target (RCORE, "
                    "RREFL, SIDE), it reports the jump and the two values that straddle it.")
    common(sub)
    sub.add_argument("parameter", metavar="NAME", help="the deck value to search, e.g. anicor")
    sub.add_argument("lo", type=float, metavar="LO")
    sub.add_argument("hi", type=float, metavar="HI")
    sub.add_argument("--target", type=float, default=1.0, help="the KEFF to reach (default 1)")
    sub.add_argument("--tol", type=float, default=1e-6,
                     help="how close KEFF must come to the target (default 1e-6)")
    sub.add_argument("--history", metavar="FILE",
                     help="write every run of the search (value, keff) as CSV to FILE, with the table's provenance line")

    sub = commands.add_parser(
        "omega", help="inner sweeps against OMEGA for SOR or LOR",
        description="Runs DECK with SOR or LOR for each OMEGA and once with Jacobi, and "
                    "sets the sweeps beside the optimal OMEGA that the Jacobi run reports.")
    common(sub)
    sub.add_argument("omegas", nargs="+", metavar="OMEGAS", help="a,b,c or LO:HI:COUNT")
    omega_names = [f"{METHOD_NAMES[n]} ({n})" for n in OMEGA_METHODS]
    sub.add_argument("--method", default=None, metavar="METHOD",
                     help=f"one of the methods that use OMEGA: {', '.join(omega_names)}; default "
                          f"the deck's METHOD if it is one of them, else {METHOD_NAMES[OMEGA_METHODS[0]]}")

    sub = commands.add_parser(
        "mesh", help="KEFF and core area against NMESH",
        description="Runs DECK for each NMESH and sets KEFF beside the area of the core "
                    "nodes, π·RCORE² and the difference to the finest mesh.")
    common(sub)
    sub.add_argument("nmeshes", nargs="+", metavar="NMESH", help="a,b,c or LO:HI:COUNT")

    sub = commands.add_parser(
        "methods", help="the four inner methods side by side",
        description="Runs DECK with each of the four inner methods, one after another.")
    common(sub)
    sub.add_argument("--omega", default=None,
                     help="OMEGA for SOR and LOR: a number, `jacobi` for the optimum the "
                          "Jacobi run reports, or `best` for each method's own best OMEGA "
                          "(a search on a grid of 1/40) (default: the deck's OMEGA)")
    return parser


def _executor(args, stack):
    if args.scheduler:
        from distributed import Client
        client = stack.enter_context(Client(args.scheduler))
        return client.get_executor()
    return None


# Libraries a part of the command needs beyond pandas: the module imported,
# its name in a message and the Debian package that has it.
_OPTIONAL = {
    "plot": ("matplotlib", "Matplotlib", "python3-matplotlib"),
    "critical": ("scipy.optimize", "SciPy", "python3-scipy"),
    "scheduler": ("distributed", "Dask's distributed scheduler", "python3-distributed"),
}


def _require(part, what):
    """Imports the library `part` of the command needs, before any run; a
    ValueError that says which is missing and how to get it."""
    module, name, package = _OPTIONAL[part]
    try:
        importlib.import_module(module)
    except ImportError as error:
        raise ValueError(f"{what} needs {name}, which cannot be imported ({error}); "
                         f"on Debian it is in {package}") from None


def _interrupt_once():
    """Ctrl-C raises KeyboardInterrupt once; after that the command is busy
    keeping the finished rows, and a further Ctrl-C is ignored.  Returns the
    handler it replaced (None off the main thread, where it does nothing)."""
    def handler(signum, frame):
        signal.signal(signal.SIGINT, lambda *_: None)
        raise KeyboardInterrupt
    if threading.current_thread() is threading.main_thread():
        return signal.signal(signal.SIGINT, handler)
    return None


def _capped_notice(runs, capped, max_inner, max_outer):
    if capped:
        print(f"core2d-study: {capped} of {runs} runs reached a cap ({max_inner} sweeps of one inner "
              f"solve or {max_outer} outer iterations): their figures are those of unfinished runs",
              file=sys.stderr)


@contextlib.contextmanager
def _notices_under_the_command_name():
    """The library's notices on standard error as `core2d-study: ...`."""
    handler = logging.StreamHandler(sys.stderr)
    handler.setFormatter(logging.Formatter("core2d-study: %(message)s"))
    propagate = _log.propagate
    _log.addHandler(handler)
    _log.propagate = False
    try:
        yield
    finally:
        _log.removeHandler(handler)
        _log.propagate = propagate


def main(argv=None) -> int:
    """The command `core2d-study`; returns the exit status: 0 done; 2 a bad
    request (an unreadable deck, a deck the check finds a problem in without
    --force, a library that is missing, a file that cannot be written there),
    made out before any run; 1 a run stopped, or a file could not be written
    at the end; 130 interrupted, with the finished rows written.

    The files it writes (-o, --plot, --history) are checked before the first
    run, and written at the end in that order, the table first (see
    _Output)."""
    import pandas as pd

    parser = _parser()
    argv = sys.argv[1:] if argv is None else [str(a) for a in argv]
    args = parser.parse_args(argv)
    # The command line in the table's provenance, as a shell takes it back.
    args.command_line = shlex.join(["core2d-study", *argv])
    options = {"jobs": args.jobs, "max_inner": args.max_inner, "max_outer": args.max_outer,
               "progress": True if args.progress else None, "force": args.force}
    plot = getattr(args, "plot", None)
    outputs = []
    previous = _interrupt_once()
    try:
        with _notices_under_the_command_name():
            return _command(args, options, plot, outputs, pd)
    except (ValueError, core2d.DeckError, OSError) as error:
        print(f"core2d-study: {error}", file=sys.stderr)
        return 2
    except core2d.RunStop as error:
        print(f"core2d-study: a run stopped: {error}", file=sys.stderr)
        return 1
    except KeyboardInterrupt:
        print("core2d-study: interrupted", file=sys.stderr)
        return 130
    finally:
        for o in outputs:
            o.discard()
        if previous is not None:
            signal.signal(signal.SIGINT, previous)


def _command(args, options, plot, outputs, pd) -> int:
    """The body of main: the request checked, the runs, the files."""
    if plot:
        if Path(plot).suffix.lower() not in (".png", ".svg", ".pdf"):
            raise ValueError(f"--plot {plot}: the picture's name must end in "
                             ".png, .svg or .pdf")
        if args.command == "scan" and len(args.axes) != 1:
            raise ValueError("--plot: a scan of more than one axis has no picture")
        _require("plot", "--plot")
    if args.command == "critical":
        _require("critical", "the critical search")
    if args.scheduler:
        _require("scheduler", "--scheduler")
    deck = core2d.Deck.read(args.deck)
    output = _Output("-o", args.output) if args.output else None
    picture = _Output("--plot", plot) if plot else None
    history = _Output("--history", args.history) if getattr(args, "history", None) else None
    outputs += [o for o in (output, picture, history) if o]
    # Two outputs on one file, or an output on the deck, would leave only the
    # last one written: refused before any run.
    deck_file = os.path.realpath(args.deck)
    for k, o in enumerate(outputs):
        if o.target == deck_file:
            raise ValueError(f"{o.option} {o.path}: is the deck the study reads")
        for other in outputs[:k]:
            if o.target == other.target:
                raise ValueError(f"{o.option} {o.path}: is the file of {other.option} too")
    result = None
    try:
        with contextlib.ExitStack() as stack:
            options["executor"] = _executor(args, stack)
            if args.command == "scan":
                axes = {}
                for axis in args.axes:
                    name, sep, values = axis.partition("=")
                    if not sep:
                        raise ValueError(f"{axis!r}: an axis is NAME=VALUES")
                    axes[name.strip()] = _values(values, name)
                table = scan(deck, **axes, **options)
                figure = plot_scan
            elif args.command == "critical":
                options.pop("progress")
                try:
                    result = critical(deck, args.parameter, (args.lo, args.hi), args.target,
                                      args.tol, **options)
                except CriticalInterrupted as stopped:
                    result = stopped.partial
                print(f"core2d-study: {result.message()}" if result.interrupted else result.message(),
                      file=sys.stderr)
                _capped_notice(result.evaluations, result.capped, args.max_inner, args.max_outer)
                table = pd.DataFrame([result.row()])
                table.attrs.update(provenance(deck, "critical", args.command_line))
                table.attrs.update(max_inner=args.max_inner, max_outer=args.max_outer,
                                   finished_runs=result.evaluations, interrupted=result.interrupted)
                figure = lambda _table, path: plot_critical(result, path)
            elif args.command == "omega":
                method = args.method
                if method is None:
                    method = deck.method if deck.method in OMEGA_METHODS else OMEGA_METHODS[0]
                omegas = [w for part in args.omegas for w in _values(part, "OMEGA")]
                table = omega_scan(deck, method, omegas, **options)
                print(f"optimal OMEGA reported by Jacobi: {table.attrs['jacobi_omega']!r}; "
                      f"fewest sweeps at OMEGA {table.attrs['best_omega']!r}", file=sys.stderr)
                figure = plot_omega
            elif args.command == "mesh":
                nmeshes = [n for part in args.nmeshes for n in _values(part, "NMESH")]
                table = mesh_study(deck, nmeshes, **options)
                figure = plot_mesh
            else:
                table = compare_methods(deck, args.omega, **options)
                figure = None
    except DeckProblem as problem:
        sys.stderr.write(str(problem.check))
        print(f"core2d-study: the deck check finds a problem in {args.deck}: no run was made "
              f"(--force runs the study anyway)", file=sys.stderr)
        return 2
    table.attrs["command"] = args.command_line
    interrupted = bool(table.attrs.get("interrupted"))
    if "capped_runs" in table.attrs:
        _capped_notice(table.attrs["planned_runs"], table.attrs["capped_runs"], args.max_inner, args.max_outer)
    # The table first: a picture that fails to draw leaves it written.
    writes = []
    if output:
        writes.append((output, lambda path: write_table(table, path)))
    else:
        sys.stdout.write(table.to_csv(index=False))
    if history:
        rows = pd.DataFrame([{"value": v, "keff": k} for v, k in result.history], columns=["value", "keff"])
        rows.attrs.update(table.attrs)
        writes.append((history, lambda path: write_table(rows, path)))
    if picture and not interrupted and len(table):
        writes.append((picture, lambda path: figure(table, path)))
    failed = False
    for out, draw in writes:
        if interrupted and out.holds_content:
            try:
                instead = out.beside()
            except ValueError as error:
                print(f"core2d-study: {error}", file=sys.stderr)
                failed = True
                continue
            outputs.append(instead)
            print(f"core2d-study: {out.option} {out.path} holds an earlier file, which an interrupted study "
                  f"does not replace: its rows are in {instead.path}", file=sys.stderr)
            out = instead
        try:
            out.write(draw)
        except _WriteFailed as error:
            print(f"core2d-study: {error}", file=sys.stderr)
            failed = True
            if out.option == "-o":
                # The table is the study's result: rather than lose it, it
                # goes where it goes without -o.
                print("core2d-study: the table follows on standard output", file=sys.stderr)
                sys.stdout.write(table.to_csv(index=False))
    if failed:
        return 1
    return 130 if interrupted else 0


def command() -> None:
    """Entry point of the script: runs `main` and exits with its status.

    After Ctrl-C the finished rows are written and the runs under way have
    been told to end; the process leaves at once rather than wait at exit
    for a worker that is slow to notice."""
    status = main()
    sys.stdout.flush()
    sys.stderr.flush()
    if status == 130:
        os._exit(130)
    sys.exit(status)
