"""Runs on several threads at once, and Ctrl-C on a long run."""
import os
import signal
import subprocess
import sys
import threading
import time

import core2d
from conftest import EXAMPLES, mask_time, with_method

SMALL = (EXAMPLES / "small-core.dat").read_text()
PWR = (EXAMPLES / "pwr-core.dat").read_text()
PWR100_LOR = (EXAMPLES / "pwr100-lor.dat").read_text()

# A Jacobi run on a 100 x 100 mesh of a weakly absorbing, strongly diffusing
# medium: the spectral radius of its Jacobi matrix is close to 1, and the run
# takes several seconds (about 230,000 sweeps).
LONG = "c\n400.0 190.0 190.0 100 1 1.0\nc\n100.0 0.0001 0.0002\nc\n100.0 0.0001\nc\n0\n"


def masked(run):
    return {k: mask_time(v) for k, v in run.outputs.items()}


def test_runs_on_two_threads_give_the_bytes_of_runs_one_after_the_other():
    decks = [PWR100_LOR, PWR, with_method(SMALL, 1), with_method(PWR, 4)]
    alone = [masked(core2d.run(d, video=True)) for d in decks]
    together = [None] * len(decks)

    def work(k):
        together[k] = masked(core2d.run(decks[k], video=True))

    threads = [threading.Thread(target=work, args=(k,)) for k in range(len(decks))]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert together == alone


def test_a_run_lets_other_threads_go_on():
    # While a run goes on in one thread, the main thread keeps running Python
    # code: the run does not hold the interpreter.
    done = threading.Event()
    steps = 0
    worker = threading.Thread(target=lambda: (core2d.run(PWR100_LOR), done.set()))
    worker.start()
    while not done.is_set():
        steps += 1
        time.sleep(0.001)
    worker.join()
    assert steps >= 20


CHILD = r"""
import sys, time
import core2d
print("started", flush=True)
try:
    core2d.run(sys.argv[1])
    print("completed", flush=True)
except KeyboardInterrupt:
    # The package is still usable after the interrupt.
    small = core2d.run(sys.argv[2])
    print("interrupted", small.outer_converged, flush=True)
"""


def test_ctrl_c_stops_a_long_run_with_keyboard_interrupt(tmp_path):
    deck = tmp_path / "long.dat"
    deck.write_text(LONG)
    env = dict(os.environ, PYTHONPATH=os.pathsep.join(p for p in sys.path if p))
    child = subprocess.Popen([sys.executable, "-c", CHILD, str(deck), str(EXAMPLES / "small-core.dat")],
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, env=env)
    assert child.stdout.readline() == "started\n"
    time.sleep(0.5)  # well into the power iteration
    child.send_signal(signal.SIGINT)
    sent = time.monotonic()
    out, err = child.communicate(timeout=30)
    assert (out, child.returncode) == ("interrupted True\n", 0), err
    assert time.monotonic() - sent < 3.0
