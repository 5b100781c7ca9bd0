#!/usr/bin/env python3
"""core2d.run beside the program: the wall time of a whole run of a deck both
ways, and the resident memory of one Python process over many runs.

usage: PYTHONPATH=build/python python3 bench/python_run.py [--binary build/core2d]
           [--deck examples/pwr-core.dat] [--repeat 10] [--memory-deck examples/small-core.dat]
           [--memory-runs 1000]

Time: the best of --repeat runs each way.  The program runs as a user runs
it, in a scratch directory holding the deck, with the answer 0 on its
standard input (start-up, reading and writing the files included); core2d.run
runs the same deck text in memory with video off (converting its outputs and
arrays for Python included).  Memory: VmRSS after 10, 100 and 1000 runs (and
every further tenfold); it must not keep growing after the first few runs.
"""
import argparse
import os
import pathlib
import shutil
import subprocess
import sys
import tempfile
import time

import core2d

ROOT = pathlib.Path(__file__).resolve().parents[1]


def rss_kib():
    with open("/proc/self/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return 0


def best_time(fn, repeat):
    best = float("inf")
    for _ in range(repeat):
        t = time.perf_counter()
        fn()
        best = min(best, time.perf_counter() - t)
    return best


def main():
    p = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    default_binary = pathlib.Path(core2d.__file__).resolve().parents[2] / "core2d"
    p.add_argument("--binary", type=pathlib.Path, default=default_binary)
    p.add_argument("--deck", type=pathlib.Path, default=ROOT / "examples" / "pwr-core.dat")
    p.add_argument("--repeat", type=int, default=10)
    p.add_argument("--memory-deck", type=pathlib.Path, default=ROOT / "examples" / "small-core.dat")
    p.add_argument("--memory-runs", type=int, default=1000)
    a = p.parse_args()

    deck = a.deck.read_bytes()
    with tempfile.TemporaryDirectory(prefix="core2d-bench.") as tmp:
        shutil.copy(a.deck, os.path.join(tmp, "core.dat"))

        def program():
            subprocess.run([str(a.binary)], cwd=tmp, input=b"0\n", stdout=subprocess.DEVNULL, check=True)

        t_program = best_time(program, a.repeat)
    t_python = best_time(lambda: core2d.run(deck), a.repeat)
    print(f"deck {a.deck.name}: best of {a.repeat}")
    print(f"  program (subprocess, files)  {t_program * 1000:9.1f} ms")
    print(f"  core2d.run (in memory)       {t_python * 1000:9.1f} ms   ({t_python / t_program:.2f} x the program)")

    memory_deck = a.memory_deck.read_bytes()
    print(f"resident memory over {a.memory_runs} runs of {a.memory_deck.name} in one process:")
    print(f"  before the first run  {rss_kib():8d} KiB")
    checkpoints = {10 ** k for k in range(1, 10)} | {a.memory_runs}
    for n in range(1, a.memory_runs + 1):
        core2d.run(memory_deck)
        if n in checkpoints:
            print(f"  after {n:5d} runs      {rss_kib():8d} KiB")
    return 0


if __name__ == "__main__":
    sys.exit(main())
