"""Tests of the command core2d-study: tables on standard output and in files,
pictures, exit statuses, the progress bar on a terminal only, and Ctrl-C."""

import datetime
import io
import math
import os
import pty
import select
import signal
import stat
import subprocess
import sys
import time
from pathlib import Path

import numpy as np
import pandas as pd
import pytest

import core2d
from core2d import study

ROOT = Path(__file__).resolve().parents[2]
SMALL = str(ROOT / "examples" / "small-core.dat")
BIG = str(ROOT / "examples" / "pwr100-jacobi.dat")
SCRIPT = str(ROOT / "python" / "core2d-study")
COMMAND = [sys.executable, "-m", "core2d.study"]

MAGIC = {".png": b"\x89PNG\r\n\x1a\n", ".svg": b"<?xml", ".pdf": b"%PDF"}


def cli(*args, command=COMMAND, timeout=300, **kwargs):
    return subprocess.run([*command, *map(str, args)], capture_output=True, text=True,
                          timeout=timeout, **kwargs)


def csv(text):
    """A table from standard output or a file (whose first line, the table's
    provenance, is a comment)."""
    return pd.read_csv(io.StringIO(text), comment="#", float_precision="round_trip")


def test_scan_table_equals_the_library_scan_and_the_script_agrees(tmp_path):
    done = cli("scan", SMALL, "rcore=30:45:4", "method=jacobi,lor", "--jobs", "2")
    assert done.returncode == 0, done.stderr
    assert done.stderr == ""          # a pipe gets no progress bar
    table = csv(done.stdout)
    expected = study.scan(core2d.Deck.read(SMALL), rcore=[30.0, 35.0, 40.0, 45.0], method=[1, 4])
    columns = ["rcore", "method", "keff", "outer_iterations", "inner_sweeps", "capped", "core_area"]
    assert table[columns].equals(expected[columns])
    out = tmp_path / "t.csv"
    by_script = cli("scan", SMALL, "rcore=30,45", "-o", out, command=[SCRIPT])
    assert by_script.returncode == 0 and by_script.stdout == ""
    assert csv(out.read_text())["keff"].tolist() == expected["keff"].iloc[[0, 6]].tolist()
    # The file carries how it was made, and reads back with it.
    back = study.read_table(out)
    assert back["keff"].tolist() == expected["keff"].iloc[[0, 6]].tolist()
    assert back.attrs["core2d_version"] == core2d.__version__
    assert core2d.Deck.parse(back.attrs["deck"]) == core2d.Deck.read(SMALL)
    assert (back.attrs["max_inner"], back.attrs["max_outer"]) == (study.MAX_INNER, study.MAX_OUTER)
    assert back.attrs["interrupted"] is False and back.attrs["axes"] == ["rcore"]


@pytest.mark.parametrize("args, suffix", [
    (["scan", SMALL, "rrefl=41:48:8"], ".png"),
    (["critical", SMALL, "anicor", "0.014", "0.02"], ".svg"),
    (["omega", SMALL, "1.0:1.6:4", "--method", "lor"], ".pdf"),
    (["mesh", SMALL, "8,10,16"], ".png"),
])
def test_pictures_by_extension(tmp_path, args, suffix):
    picture = tmp_path / ("study" + suffix)
    done = cli(*args, "--plot", picture)
    assert done.returncode == 0, done.stderr
    assert picture.read_bytes().startswith(MAGIC[suffix])
    assert len(csv(done.stdout)) >= 1


def test_critical_prints_the_result_row_and_says_what_it_found(tmp_path):
    history = tmp_path / "h.csv"
    done = cli("critical", SMALL, "rcore", "30", "45", "--target", "1.012", "--history", history)
    assert done.returncode == 0, done.stderr
    row = csv(done.stdout).iloc[0]
    assert bool(row["jump"]) and row["below"] < row["above"]
    assert "jumps from" in done.stderr
    assert len(csv(history.read_text())) == row["evaluations"]


def test_methods_and_omega_tables():
    done = cli("methods", SMALL, "--omega", "jacobi")
    assert done.returncode == 0, done.stderr
    assert csv(done.stdout)["name"].tolist() == ["jacobi", "gseid", "sor", "lor"]
    done = cli("omega", SMALL, "1.1,1.3")
    assert done.returncode == 0 and "optimal OMEGA reported by Jacobi" in done.stderr
    assert csv(done.stdout)["omega"].tolist() == [1.1, 1.3]


@pytest.mark.parametrize("args, message", [
    (["scan", SMALL, "core=1,2"], "unknown deck value 'core'"),
    (["scan", SMALL, "rcore="], "no values given for rcore"),
    (["scan", SMALL, "rcore"], "an axis is NAME=VALUES"),
    (["scan", SMALL, "rcore=30:40"], "LO:HI:COUNT"),
    (["scan", SMALL, "rcore=30,40", "method=1,2", "--plot", "x.png"], "no picture"),
    (["methods", SMALL, "--plot", "x.png"], "unrecognized arguments: --plot"),
    (["mesh", SMALL, "10", "--plot", "x.gif"], ".png, .svg or .pdf"),
    (["mesh", SMALL, "10,101"], "NMESH must be a whole number from 1 to 100"),
    (["critical", SMALL, "anicor", "0.02", "0.03"], "does not straddle"),
    (["critical", SMALL, "nmesh", "5", "50"], "whole values"),
    (["omega", SMALL, "1.2", "--method", "gseid"], "SOR (3) and LOR (4) only"),
    (["scan", "/nonexistent/core.dat", "rcore=1"], "core.dat"),
    (["scan", SMALL, "rcore=1", "--max-inner", "0"], "max_inner"),
])
def test_bad_requests_exit_2_with_a_message(args, message):
    done = cli(*args)
    assert done.returncode == 2
    assert done.stdout == ""
    assert message in done.stderr


@pytest.mark.parametrize("sub", ["scan", "critical", "omega", "mesh", "methods"])
def test_help_of_each_study(sub):
    done = cli(sub, "--help")
    assert done.returncode == 0
    assert f"usage: core2d-study {sub}" in done.stdout and "--jobs" in done.stdout
    # --plot only where the study draws a picture.
    assert ("--plot" in done.stdout) == (sub != "methods")


@pytest.mark.parametrize("option, path, why", [
    ("-o", "/nonexistent/t.csv", "No such file or directory"),
    ("--plot", "/nonexistent/t.png", "No such file or directory"),
    ("--history", "/nonexistent/h.csv", "No such file or directory"),
    ("-o", "{tmp}", "is a directory"),
])
def test_outputs_are_checked_before_the_first_run(tmp_path, option, path, why):
    path = path.format(tmp=tmp_path)
    # SOR at OMEGA 1.999 on the 100 x 100 mesh: every inner solve runs to
    # the cap, a run takes hours.  Only a check before the first run ends
    # the command in good time.
    slow = tmp_path / "slow.dat"
    slow.write_text(core2d.Deck.read(BIG).replace(method=3, omega=1.999).text())
    args = (["critical", slow, "anicor", "0.02", "0.03"] if option == "--history"
            else ["scan", slow, "rcore=100,110"])
    done = cli(*args, option, path, timeout=30)
    assert done.returncode == 2 and done.stdout == ""
    assert f"{option} {path}" in done.stderr and why in done.stderr
    assert "Traceback" not in done.stderr


def test_tables_and_pictures_appear_whole_under_their_names(tmp_path):
    table, picture = tmp_path / "t.csv", tmp_path / "p.svg"
    table.write_text("an older table\n")
    done = cli("scan", SMALL, "rrefl=41,45", "-o", table, "--plot", picture)
    assert done.returncode == 0, done.stderr
    assert sorted(p.name for p in tmp_path.iterdir()) == ["p.svg", "t.csv"]
    assert csv(table.read_text())["rrefl"].tolist() == [41.0, 45.0]
    assert picture.read_bytes().startswith(MAGIC[".svg"])
    mask = os.umask(0)
    os.umask(mask)
    assert table.stat().st_mode & 0o777 == 0o666 & ~mask


def test_best_omega_is_never_outside_the_range_where_over_relaxation_converges():
    # OMEGA 0 ends after two outer iterations with a meaningless KEFF and the
    # fewest sweeps; OMEGA 2.5 never converges.
    done = cli("omega", SMALL, "0,1.2,1.5,2.5", "--max-outer", "300")
    assert done.returncode == 0, done.stderr
    table = csv(done.stdout)
    rows = {w: table[table["omega"] == w].iloc[0] for w in table["omega"]}
    assert rows[0.0]["inner_sweeps"] < min(rows[1.2]["inner_sweeps"], rows[1.5]["inner_sweeps"])
    best = min((1.2, 1.5), key=lambda w: rows[w]["inner_sweeps"])
    assert table.loc[table["best"], "omega"].tolist() == [best]
    assert f"fewest sweeps at OMEGA {best!r}" in done.stderr
    # OMEGA 2.5 reached the outer cap: said on standard error too.
    capped = int(table["capped"].sum())
    assert capped >= 1
    assert f"{capped} of 5 runs reached a cap" in done.stderr


def read_to_end(primary):
    """What is left to read on the terminal's primary side, up to its end
    (an OSError once the secondary side is closed on every end)."""
    shown = b""
    while True:
        try:
            chunk = os.read(primary, 4096)
        except OSError:
            break
        if not chunk:
            break
        shown += chunk
    return shown


def test_progress_bar_on_a_terminal():
    primary, secondary = pty.openpty()
    try:
        done = subprocess.run([*COMMAND, "scan", SMALL, "rcore=30:45:4"], stdout=subprocess.PIPE,
                              stderr=secondary, timeout=120)
        os.close(secondary)
        shown = read_to_end(primary)
    finally:
        os.close(primary)
    assert done.returncode == 0
    assert b"4/4" in shown and b"run" in shown


def test_ctrl_c_writes_the_finished_rows_and_exits_130():
    """Ctrl-C once the progress bar (on a terminal) shows the first finished
    run: the finished rows are written and the status is 130."""
    # LOR on the 100 x 100 deck: about a second a run, one run at a time.
    deck = str(ROOT / "examples" / "pwr100-lor.dat")
    primary, secondary = pty.openpty()
    process = subprocess.Popen([*COMMAND, "scan", deck, "omega=1.2:1.4:8", "--jobs", "1"],
                               stdout=subprocess.PIPE, stderr=secondary, text=True)
    os.close(secondary)
    shown = b""
    deadline = time.monotonic() + 240
    try:
        while b"1/8" not in shown and time.monotonic() < deadline:
            if select.select([primary], [], [], 1.0)[0]:
                shown += os.read(primary, 4096)
        process.send_signal(signal.SIGINT)
        out = process.stdout.read()
        process.wait(timeout=60)
        shown += read_to_end(primary)
    finally:
        os.close(primary)
        process.kill()
    assert process.returncode == 130, shown.decode(errors="replace")
    assert b"interrupted" in shown
    table = csv(out)
    assert list(table.columns[:2]) == ["omega", "keff"]
    assert 1 <= len(table) < 8
    assert table["omega"].tolist() == [float(f"{w:.12g}") for w in np.linspace(1.2, 1.4, 8)][:len(table)]


def test_an_installed_study_command_finds_its_package_under_any_prefix(tmp_path):
    build = Path(core2d.__file__).resolve().parents[2]
    if not (build / "cmake_install.cmake").exists():
        pytest.skip("the package does not come from a CMake build tree")
    prefix = tmp_path / "prefix"
    subprocess.run(["cmake", "--install", str(build), "--prefix", str(prefix)], check=True,
                   capture_output=True, timeout=120)
    assert list(prefix.glob("share/doc/*/examples/python/first_run.py"))
    env = {k: v for k, v in os.environ.items() if k != "PYTHONPATH"}
    done = cli("methods", SMALL, command=[str(prefix / "bin" / "core2d-study")], env=env)
    assert done.returncode == 0, done.stderr
    assert csv(done.stdout)["name"].tolist() == ["jacobi", "gseid", "sor", "lor"]


# ---------------------------------------------------------------------------
# Where the files go


def fifo_reader(path, into):
    """Reads the FIFO at `path` on a thread until its writer has closed it
    (or 60 s have passed), into the list `into`."""
    import threading

    def read():
        fd = os.open(path, os.O_RDONLY | os.O_NONBLOCK)
        deadline = time.monotonic() + 60
        data = b""
        try:
            while time.monotonic() < deadline:
                if not select.select([fd], [], [], 0.1)[0]:
                    continue
                chunk = os.read(fd, 65536)
                if not chunk and data:
                    break
                data += chunk
                if not chunk:
                    time.sleep(0.05)
        finally:
            os.close(fd)
        into.append(data)

    thread = threading.Thread(target=read, daemon=True)
    thread.start()
    return thread


@pytest.mark.parametrize("option, kind", [
    ("-o", "link"), ("--history", "link"), ("--plot", "link"),
    ("-o", "fifo"), ("-o", "null-link"), ("--plot", "null-link"),
])
def test_a_link_writes_its_target_and_a_device_or_fifo_is_written_in_place(tmp_path, option, kind):
    name = tmp_path / ("out.svg" if option == "--plot" else "out.csv")
    target = tmp_path / "target"
    args = (["critical", SMALL, "anicor", "0.014", "0.02"] if option == "--history"
            else ["scan", SMALL, "rrefl=41,45"])
    read = []
    if kind == "link":
        target.write_text("an older file\n")
        name.symlink_to(target)
    elif kind == "null-link":
        name.symlink_to("/dev/null")
    else:
        os.mkfifo(name)
        reader = fifo_reader(name, read)
    done = cli(*args, option, name, timeout=120)
    assert done.returncode == 0, done.stderr
    if kind == "fifo":
        reader.join(60)
        assert stat.S_ISFIFO(os.lstat(name).st_mode)
        assert csv(read[0].decode())["rrefl"].tolist() == [41.0, 45.0]
    else:
        assert name.is_symlink()
        if kind == "link":
            written = target.read_bytes()
            assert written.startswith(MAGIC[".svg"]) if option == "--plot" else b"keff" in written
        else:
            assert stat.S_ISCHR(os.stat("/dev/null").st_mode)
    assert sorted(p.name for p in tmp_path.iterdir()) == sorted(
        [name.name] + (["target"] if kind == "link" else []))


@pytest.mark.parametrize("option", ["-o", "--plot"])
def test_a_failed_write_is_a_message_and_status_1_and_the_table_is_not_lost(tmp_path, option):
    full = tmp_path / ("full.png" if option == "--plot" else "full.csv")
    full.symlink_to("/dev/full")
    table = tmp_path / "t.csv"
    extra = ["-o", table] if option == "--plot" else []
    done = cli("scan", SMALL, "rrefl=41,45", option, full, *extra)
    assert done.returncode == 1
    assert f"{option} {full}: cannot be written (No space left on device)" in done.stderr
    assert "Traceback" not in done.stderr
    assert full.is_symlink() and stat.S_ISCHR(os.stat("/dev/full").st_mode)
    if option == "--plot":
        assert csv(table.read_text())["rrefl"].tolist() == [41.0, 45.0]
    else:
        # The table that could not be written is not lost: it follows on
        # standard output, as without -o.
        assert csv(done.stdout)["rrefl"].tolist() == [41.0, 45.0]


# ---------------------------------------------------------------------------
# Libraries a part of the command needs


def test_a_missing_library_is_status_2_before_any_run(tmp_path):
    """Matplotlib for --plot and SciPy for a critical search: with the import
    made to fail, the command says which is missing before a run of hours."""
    shims = tmp_path / "shims"
    for module in ("matplotlib", "scipy"):
        (shims / module).mkdir(parents=True)
        (shims / module / "__init__.py").write_text(
            f"raise ModuleNotFoundError(\"No module named '{module}'\", name={module!r})\n")
    env = dict(os.environ, PYTHONPATH=os.pathsep.join([str(shims), str(Path(core2d.__file__).resolve().parents[1])]))
    slow = tmp_path / "slow.dat"
    slow.write_text(core2d.Deck.read(BIG).replace(omega=1.999).text())
    for args, needed in ((["scan", slow, "omega=1.995", "--plot", tmp_path / "p.png", "-o", tmp_path / "t.csv"],
                          "--plot needs Matplotlib"),
                         (["critical", slow, "omega", "1.99", "1.999"], "the critical search needs SciPy")):
        done = cli(*args, "--force", timeout=30, env=env)
        assert done.returncode == 2, done.stderr
        assert needed in done.stderr and "No module named" in done.stderr and "Traceback" not in done.stderr
        assert done.stdout == ""
    assert sorted(p.name for p in tmp_path.iterdir()) == ["shims", "slow.dat"]


# ---------------------------------------------------------------------------
# The deck check


def test_a_deck_with_a_problem_is_refused_unless_forced(tmp_path):
    deck = tmp_path / "comma.dat"
    deck.write_text(Path(SMALL).read_text().replace("1.5  0.012  0.0168", "1.30 0,0250 0.0255"))
    done = cli("scan", deck, "rcore=30,40")
    assert done.returncode == 2 and done.stdout == ""
    assert f"{deck}:4: problem [extra]:" in done.stderr and "--force" in done.stderr
    forced = cli("scan", deck, "rcore=30,40", "--force")
    assert forced.returncode == 0, forced.stderr
    assert csv(forced.stdout)["rcore"].tolist() == [30.0, 40.0]


# ---------------------------------------------------------------------------
# Ctrl-C


def ctrl_c_after(runs, monkeypatch):
    """A real SIGINT to this process once `runs` runs of a study made in it
    have finished; the list of the finished rows, as they finish."""
    run_row, finished = study.run_row, []

    def row_then_ctrl_c(*args):
        row = run_row(*args)
        finished.append(row)
        if len(finished) == runs:
            os.kill(os.getpid(), signal.SIGINT)
        return row

    monkeypatch.setattr(study, "run_row", row_then_ctrl_c)
    return finished


def test_an_interrupted_critical_search_writes_its_runs_and_its_bracket(tmp_path, monkeypatch):
    """Ctrl-C after the fourth run: the table's row says interrupted, with the
    bracket so far, the history has every finished run, the status is 130."""
    finished = ctrl_c_after(4, monkeypatch)
    table, history = tmp_path / "t.csv", tmp_path / "h.csv"
    status = study.main(["critical", SMALL, "sigcor", "0.005", "0.015", "--tol", "1e-12", "--jobs", "1",
                         "-o", str(table), "--history", str(history)])
    assert status == 130
    row = csv(table.read_text()).iloc[0]
    runs = csv(history.read_text())
    assert bool(row["interrupted"]) and not bool(row["jump"]) and math.isnan(row["value"])
    assert 2 <= row["evaluations"] == len(runs) <= len(finished)
    assert runs["keff"].tolist() == [r["keff"] for r in finished[:len(runs)]]
    keff = dict(zip(runs["value"], runs["keff"]))
    assert (keff[row["lo"]] - 1) * (keff[row["hi"]] - 1) < 0
    assert sorted(p.name for p in tmp_path.iterdir()) == ["h.csv", "t.csv"]
    # The history is the table's kind of file: no index column, the table's
    # provenance on its first line.
    assert history.read_text().split("\n")[1] == "value,keff"
    back = study.read_table(history)
    assert list(back.columns) == ["value", "keff"] and back["keff"].tolist() == runs["keff"].tolist()
    assert back.attrs == study.read_table(table).attrs
    assert back.attrs["study"] == "critical" and back.attrs["finished_runs"] == len(runs)


def test_a_table_file_says_which_deck_file_when_and_by_what_command(tmp_path, monkeypatch):
    """An interrupted scan's file: the deck's file name, the time in UTC, the
    study and its command line, the runs planned and those finished."""
    finished = ctrl_c_after(2, monkeypatch)
    out = tmp_path / "t.csv"
    before = datetime.datetime.now(datetime.timezone.utc).replace(microsecond=0)
    assert study.main(["scan", SMALL, "rcore=30:40:21", "--jobs", "1", "-o", str(out)]) == 130
    after = datetime.datetime.now(datetime.timezone.utc)
    table = study.read_table(out)
    attrs = table.attrs
    assert attrs["deck_file"] == SMALL
    assert before <= datetime.datetime.fromisoformat(attrs["created"]) <= after
    assert datetime.datetime.fromisoformat(attrs["created"]).utcoffset() == datetime.timedelta(0)
    assert attrs["study"] == "scan"
    assert attrs["command"] == f"core2d-study scan {SMALL} rcore=30:40:21 --jobs 1 -o {out}"
    assert attrs["planned_runs"] == 21 and attrs["finished_runs"] == len(table) < 21
    assert len(table) <= len(finished) and "runs" not in attrs
    # From Python: the call.
    made = study.mesh_study(SMALL, [10, 20])
    assert made.attrs["study"] == "mesh_study"
    assert made.attrs["command"] == f"core2d.study.mesh_study({SMALL!r}, nmeshes=[10, 20])"
    assert made.attrs["planned_runs"] == made.attrs["finished_runs"] == 2


@pytest.mark.parametrize("delay", [0, 0.02, 0.05, 0.1, 0.2, 0.3, 0.5, 0.8, 1.2, 1.5])
def test_ctrl_c_at_any_moment_ends_the_command_quietly_with_130(delay):
    """From the start of the script on, while Python, numpy and pandas load
    and while the runs go: status 130 and no traceback.  (A signal in the
    first instants, before Python has a handler, ends the process by the
    signal itself, which a shell reports as 130 too.)"""
    env = dict(os.environ, PYTHONPATH=str(Path(core2d.__file__).resolve().parents[1]))
    # LOR at OMEGA 1.995 on the 100 x 100 mesh: a run of hours.
    process = subprocess.Popen([SCRIPT, "scan", str(ROOT / "examples" / "pwr100-lor.dat"), "omega=1.995",
                                "--jobs", "1"], stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env)
    try:
        time.sleep(delay)
        process.send_signal(signal.SIGINT)
        out, err = process.communicate(timeout=30)
    finally:
        process.kill()
    status = 128 + signal.SIGINT if process.returncode == -signal.SIGINT else process.returncode
    assert status == 130, err.decode()
    assert b"Traceback" not in err and b"Error" not in err


@pytest.mark.parametrize("outputs", [
    ["-o", "{deck}"],
    ["-o", "{link_to_deck}"],
    ["-o", "same.csv", "--history", "same.csv"],
    ["--plot", "same.png", "--history", "same.png"],
])
def test_an_output_on_the_deck_or_on_another_output_is_refused_before_any_run(tmp_path, outputs, monkeypatch,
                                                                              capsys):
    deck = tmp_path / "deck.dat"
    deck.write_bytes(Path(SMALL).read_bytes())
    (tmp_path / "link.dat").symlink_to(deck)
    monkeypatch.chdir(tmp_path)
    monkeypatch.setattr(study, "run_row", lambda *args: pytest.fail("a run was made"))
    args = [a.format(deck=deck, link_to_deck="link.dat") for a in outputs]
    assert study.main(["critical", str(deck), "sigcor", "0.005", "0.015", *args]) == 2
    err = capsys.readouterr().err
    assert "is the deck the study reads" in err or "is the file of" in err, err
    assert deck.read_bytes() == Path(SMALL).read_bytes()
    assert sorted(p.name for p in tmp_path.iterdir()) == ["deck.dat", "link.dat"]


def test_an_interrupted_study_keeps_an_earlier_file_and_writes_its_rows_beside_it(tmp_path, monkeypatch, capsys):
    """Ctrl-C after the second of 21 runs: keep.csv, the table of an earlier
    study, stays as it was; the finished rows go to keep.interrupted.csv, and
    the message says so.  (A name where nothing was gets the rows itself:
    the interrupted critical search above.)"""
    finished = ctrl_c_after(2, monkeypatch)
    earlier = tmp_path / "keep.csv"
    earlier.write_text("rcore,keff\n40.0,1.01\n")
    status = study.main(["scan", SMALL, "rcore=30:40:21", "--jobs", "1", "-o", str(earlier)])
    assert status == 130
    assert earlier.read_text() == "rcore,keff\n40.0,1.01\n"
    rows = csv((tmp_path / "keep.interrupted.csv").read_text())
    assert 2 <= len(rows) < 21
    assert set(rows["keff"]) <= {r["keff"] for r in finished}
    assert "keep.interrupted.csv" in capsys.readouterr().err
    assert sorted(p.name for p in tmp_path.iterdir()) == ["keep.csv", "keep.interrupted.csv"]
    # Interrupted again, twice: the earlier interrupted files stay, each new
    # one takes the next free name, and the message names it.
    first = (tmp_path / "keep.interrupted.csv").read_bytes()
    for k in (2, 3):
        ctrl_c_after(3, monkeypatch)
        assert study.main(["scan", SMALL, "rcore=30:40:21", "--jobs", "1", "-o", str(earlier)]) == 130
        assert f"its rows are in {tmp_path}/keep.interrupted-{k}.csv" in capsys.readouterr().err
    assert (tmp_path / "keep.interrupted.csv").read_bytes() == first
    assert earlier.read_text() == "rcore,keff\n40.0,1.01\n"
    assert sorted(p.name for p in tmp_path.iterdir()) == [
        "keep.csv", "keep.interrupted-2.csv", "keep.interrupted-3.csv", "keep.interrupted.csv"]
    assert len(csv((tmp_path / "keep.interrupted-3.csv").read_text())) >= 3


def test_a_dask_cluster_without_core2d_or_without_workers_is_refused_before_any_run(tmp_path):
    distributed = pytest.importorskip("distributed")
    with distributed.LocalCluster(n_workers=0, dashboard_address=None) as cluster, \
            distributed.Client(cluster) as client:
        address = cluster.scheduler_address
        # No worker: a study would wait for one for ever.
        with pytest.raises(ValueError, match="has no workers"):
            study.scan(SMALL, rcore=[35, 40], executor=client.get_executor())
        # A worker whose Python has no core2d (the system's dask-worker
        # beside a core2d in a venv): here, one started without PYTHONPATH.
        env = {k: v for k, v in os.environ.items() if k != "PYTHONPATH"}
        worker = subprocess.Popen([sys.executable, "-m", "distributed.cli.dask_worker", address,
                                   "--no-dashboard", "--nthreads", "1"], env=env, cwd=tmp_path,
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            client.wait_for_workers(1, timeout=120)
            done = cli("scan", SMALL, "rcore=35,40", "--scheduler", address)
        finally:
            worker.terminate()
            worker.wait(timeout=60)
    assert done.returncode == 2
    assert done.stdout == ""
    assert "Traceback" not in done.stderr
    assert done.stderr.startswith("core2d-study: 1 of the 1 workers of the Dask scheduler")
    assert "cannot import core2d" in done.stderr
    assert f"`{sys.executable} -m distributed.cli.dask_worker {address}`" in done.stderr
