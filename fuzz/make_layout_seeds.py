#!/usr/bin/env python3
"""Writes the seed inputs of layout_fuzz into fuzz/corpus/layout/.

The target takes its values with FuzzedDataProvider, which consumes integers
from the end of the input, most significant byte first; this script lays the
bytes out accordingly.  The seeds hold the example values of the number
rendering rules (ties, carries, overflows, zeros, NaN and infinities).
"""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


class Seed:
    def __init__(self):
        self.chunks = []  # in order of consumption

    def raw(self, nbytes, value):
        self.chunks.append(value.to_bytes(nbytes, "little"))

    def integer(self, v):  # mode 0
        self.raw(1, 0)
        self.raw(4, v + 2**31)

    def bits(self, x):  # mode 1
        self.raw(1, 1)
        self.raw(8, struct.unpack("<Q", struct.pack("<d", x))[0])

    def decimal(self, m, e, ulps=0):  # mode 2: m x 10^e, moved by ulps
        self.raw(1, 2)
        self.raw(6, m + 999999999999)
        self.raw(2, e + 330)
        self.raw(1, ulps + 2)
        self.raw(1, 11)  # all twelve digits of m
        self.raw(1, 0)   # as given, not made a tie

    def nodes(self, *xs):  # mode 3
        self.raw(1, 3)
        self.raw(1, len(xs) - 1)
        for x in xs:
            self.raw(8, struct.unpack("<Q", struct.pack("<d", x))[0])

    def progress(self, i, m, e, ulps=0):  # mode 5: an iteration count and m x 10^e
        self.raw(1, 5)
        self.raw(4, i + 2**31)
        self.raw(6, m + 999999999999)
        self.raw(2, e + 330)
        self.raw(1, ulps + 2)
        self.raw(1, 11)
        self.raw(1, 0)

    def save(self, name):
        with open(os.path.join(HERE, "corpus", "layout", name), "wb") as f:
            f.write(b"".join(reversed(self.chunks)))


inf, nan = float("inf"), float("nan")

s = Seed()
for v in (100000, 1000000, -5, 0, 999999, -99999, -100000, 2**31 - 1, -2**31):
    s.integer(v)
s.save("integers")

s = Seed()
for m, e in ((615, -3), (125, -3), (375, -3), (125, -2), (-125, -4), (125, -1), (-125, -1),
             (-95, -1), (-998, 0), (1, 4), (125, -7), (-1, 0), (15, 14), (-15, 14),
             (1, -100), (1, -101), (99999999995, -11), (999999995, -9), (-99999999995, -10)):
    s.decimal(m, e)
s.decimal(615, -3, 1)
s.decimal(125, -3, -1)
s.save("worked_examples")

s = Seed()
for x in (0.0, -0.0, nan, -nan, inf, -inf, 5e-324, -5e-324, 1.7976931348623157e308, -2.2250738585072014e-308):
    s.bits(x)
s.save("zeros_and_nonfinite")

s = Seed()
s.nodes(5.0, 5.0, 2.0)
s.nodes(1.0, 2.0, 3.0, 4.0)
s.nodes(1.0, 2.0, 3.0, 4.0, 5.0, 6.0, 7.0)
s.save("node_records")

s = Seed()
for i, m, e in ((1, 1294256, 0), (36, 9990169, -1), (999999, 1, -100), (1000000, 99999995, -8),
                (2, 1, 0), (3, 5, -1), (4, 999999995, -9)):
    s.progress(i, m, e)
s.progress(5, 125, -7, 1)
s.progress(6, 125, -7, -1)
s.save("progress_records")
