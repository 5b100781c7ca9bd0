#!/usr/bin/python3
"""A scan of 16 runs on two threads against the same 16 runs one after another.

Usage: PYTHONPATH=<build>/python bench/study_scan.py [DECK] [--repeat N]

The runs are examples/pwr-core.dat (50 x 50, SOR) with 16 values of RCORE.
Each way is timed N times (default 3) and the best time kept; the scan on two
threads should take at most 0.6 of the time of the runs one after another
(a run releases the GIL, so two runs proceed at once on two cores).  The exit
status is 1 when the ratio is above 0.6 or the two ways disagree.  On a
machine that is busy with other work the ratio says little: run it on an
idle one.
"""

import argparse
import os
import sys
import time
from pathlib import Path

import numpy as np

import core2d
from core2d import study

ROOT = Path(__file__).resolve().parents[1]


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("deck", nargs="?", default=str(ROOT / "examples" / "pwr-core.dat"))
    parser.add_argument("--repeat", type=int, default=3)
    parser.add_argument("--limit", type=float, default=0.6)
    args = parser.parse_args()

    deck = core2d.Deck.read(args.deck)
    rcores = np.linspace(0.8 * deck.rcore, deck.rcore, 16).tolist()
    decks = [deck.replace(rcore=r) for r in rcores]

    serial_best = parallel_best = float("inf")
    for _ in range(args.repeat):
        start, cpu = time.perf_counter(), time.process_time()
        serial = [core2d.run(d, max_inner=study.MAX_INNER, max_outer=study.MAX_OUTER) for d in decks]
        if time.perf_counter() - start < serial_best:
            serial_best = time.perf_counter() - start
            serial_cpu = time.process_time() - cpu

        start, cpu = time.perf_counter(), time.process_time()
        table = study.scan(deck, rcore=rcores, jobs=2, progress=False)
        if time.perf_counter() - start < parallel_best:
            parallel_best = time.perf_counter() - start
            parallel_cpu = time.process_time() - cpu

    same = (table["keff"].tolist() == [r.keff for r in serial]
            and table["inner_sweeps"].tolist() == [int(r.inner_sweeps.sum()) for r in serial])
    ratio = parallel_best / serial_best
    print(f"deck {args.deck}, 16 runs, {os.cpu_count()} cores, best of {args.repeat}")
    # CPU seconds per wall second: about 2 when both threads ran at once; far
    # below that on a machine busy with other work.
    print(f"{'one after another':>24}: {serial_best:8.3f} s  (CPU use {serial_cpu / serial_best:.2f})")
    print(f"{'scan on 2 threads':>24}: {parallel_best:8.3f} s  (CPU use {parallel_cpu / parallel_best:.2f})")
    print(f"{'ratio':>24}: {ratio:8.3f}  (limit {args.limit})")
    print(f"{'same KEFF and sweeps':>24}: {'yes' if same else 'NO'}")
    return 0 if same and ratio <= args.limit else 1


if __name__ == "__main__":
    sys.exit(main())
