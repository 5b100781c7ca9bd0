"""Ctrl-C in a study, as a real SIGINT to a process: the runs under way are
cancelled on threads, worker processes and a Dask cluster alike, the study
returns (or the command writes) the finished rows at once, and a second
Ctrl-C does not lose them."""
import io
import os
import signal
import subprocess
import sys
import time
from pathlib import Path

import pandas as pd
import pytest

import core2d
from core2d import study

ROOT = Path(__file__).resolve().parents[2]
# LOR on the 100 x 100 deck: about a second for the first run, hours for
# each of the others (OMEGA so close to 2 that every inner solve runs to the
# cap), so that Ctrl-C comes while a long run is under way.
DECK = ROOT / "examples" / "pwr100-lor.dat"
OMEGAS = [1.3] + [round(1.991 + 0.001 * k, 3) for k in range(8)]

STUDY = f"""
import sys, time
import core2d
from core2d import study

def go(executor):
    table = study.scan(core2d.Deck.read({str(DECK)!r}), omega={OMEGAS!r}, executor=executor, jobs=1,
                       progress=True)
    print("returned", time.monotonic(), flush=True)
    sys.stdout.write(table.to_csv(index=False))

if __name__ == "__main__":
    kind = sys.argv[1]
    if kind == "threads":
        go(None)
    elif kind == "processes":
        from concurrent.futures import ProcessPoolExecutor
        with ProcessPoolExecutor(1) as pool:
            go(pool)
    else:
        from distributed import Client, LocalCluster
        with LocalCluster(n_workers=1, threads_per_worker=1, dashboard_address=None) as cluster, \\
                Client(cluster) as client:
            go(client.get_executor())
            # When the one worker thread is free again, by its clock.
            print("free", client.submit(time.monotonic, pure=False).result(), flush=True)
"""


def interrupt_after_first_row(command, signals=1, cwd=None):
    """Starts `command` (a study showing its progress bar on standard error),
    sends SIGINT once the bar shows the first finished run (`signals` times,
    0.05 s apart), and returns the time of the first signal, the time the
    process ended, its standard output and error and its status."""
    # The package as this test imports it, for a process in another directory.
    env = dict(os.environ, PYTHONPATH=str(Path(core2d.__file__).resolve().parents[1]))
    process = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE, cwd=cwd, env=env)
    os.set_blocking(process.stderr.fileno(), False)
    shown = b""
    deadline = time.monotonic() + 180
    try:
        while b" 1/" not in shown and time.monotonic() < deadline and process.poll() is None:
            time.sleep(0.05)
            shown += process.stderr.read() or b""
        sent = time.monotonic()
        for k in range(signals):
            if k:
                time.sleep(0.05)
            process.send_signal(signal.SIGINT)
        out, rest = process.communicate(timeout=120)
        ended = time.monotonic()
        shown += rest or b""
    finally:
        process.kill()
    return sent, ended, out.decode(), shown.decode(errors="replace"), process.returncode


def check_rows(table):
    assert 1 <= len(table) < len(OMEGAS)
    assert table["omega"].tolist() == OMEGAS[:len(table)]
    first = core2d.run(core2d.Deck.read(DECK).replace(omega=OMEGAS[0]), max_inner=study.MAX_INNER,
                       max_outer=study.MAX_OUTER)
    assert table["keff"].iloc[0] == first.keff
    assert table["inner_sweeps"].iloc[0] == int(first.inner_sweeps.sum())


@pytest.mark.parametrize("kind", ["threads", "processes", "dask"])
def test_ctrl_c_stops_a_study_from_python_at_once(kind, tmp_path):
    if kind == "dask":
        pytest.importorskip("distributed")
    script = tmp_path / "study.py"
    script.write_text(STUDY)
    sent, ended, out, err, status = interrupt_after_first_row([sys.executable, str(script), kind])
    assert status == 0, err
    first, _, csv = out.partition("\n")
    returned = float(first.split()[1])
    assert returned - sent < 2.0, err
    if kind == "dask":
        # The worker is free at once: the run under way was cancelled, and
        # those not begun were dropped.
        csv, _, free = csv.rpartition("free ")
        assert float(free) - sent < 2.5, err
    else:
        # The process's exit waits for its threads or worker processes: the
        # run under way was cancelled, not left to finish.
        assert ended - sent < 2.5, err
    assert "interrupted; keeping the" in err
    assert "core2d-study" not in err      # the library names no command
    check_rows(pd.read_csv(io.StringIO(csv), float_precision="round_trip"))


@pytest.mark.parametrize("signals", [1, 2])
def test_the_command_writes_the_finished_rows_within_two_seconds(signals, tmp_path):
    """Ctrl-C, once or twice: status 130, the finished rows in the -o file,
    within two seconds of the first signal; no temporary file left."""
    table = tmp_path / "t.csv"
    command = [sys.executable, "-m", "core2d.study", "scan", str(DECK),
               "omega=" + ",".join(map(str, OMEGAS)), "--jobs", "1", "-o", str(table)]
    sent, ended, out, err, status = interrupt_after_first_row(command + ["--progress"], signals, cwd=tmp_path)
    assert status == 130, err
    assert ended - sent < 2.5, err    # the process's exit, seen from here
    assert sorted(p.name for p in tmp_path.iterdir()) == ["t.csv"]
    assert "core2d-study: interrupted; keeping the" in err
    rows = study.read_table(table)
    assert rows.attrs["interrupted"] is True
    check_rows(rows)


QUIET = f"""
import sys, threading, time
import core2d
from core2d import study

if __name__ == "__main__":
    from distributed import Client, LocalCluster
    with LocalCluster(n_workers=2, threads_per_worker=2, dashboard_address=None) as cluster, \\
            Client(cluster) as client:
        cancel = threading.Event()
        threading.Timer(1.0, cancel.set).start()
        # Runs cancelled at their first sweep end, on the workers, after the
        # study has cancelled their futures.
        table = study.scan(core2d.Deck.read({str(DECK)!r}), omega=[1.3] * 3 + [1.5] * 77,
                           executor=client.get_executor(), cancel=cancel)
        time.sleep(3)
        print(len(table), table.attrs["interrupted"])
"""


def test_a_stopped_dask_study_logs_no_errors_of_its_own_cancellations(tmp_path):
    pytest.importorskip("distributed")
    script = tmp_path / "quiet.py"
    script.write_text(QUIET)
    env = dict(os.environ, PYTHONPATH=str(Path(core2d.__file__).resolve().parents[1]))
    done = subprocess.run([sys.executable, str(script)], capture_output=True, text=True, timeout=300,
                          env=env, cwd=tmp_path)
    assert done.returncode == 0, done.stderr
    rows, interrupted = done.stdout.split()
    assert 0 < int(rows) < 80 and interrupted == "True"
    assert "interrupted; keeping the" in done.stderr
    assert "Exception in callback" not in done.stderr and "InvalidStateError" not in done.stderr
