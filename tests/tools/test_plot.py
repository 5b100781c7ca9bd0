#!/usr/bin/env python3
"""Tests of tools/plot/core2d-plot on a real run of core2d.

Usage: test_plot.py CORE2D_BINARY SOURCE_DIR [unittest options]

Runs the binary on examples/small-core.dat in a scratch directory, then the
plot tool on what it left, and checks the images, the field forms the program
writes, the reports for a missing or malformed file, and the refusal to draw
anything but one complete run.
"""

import math
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import types
import unittest

BINARY = None
SOURCE_DIR = None
PYTHON = sys.executable

IMAGES = ("material-map.png", "flux-map.png", "flux-profile.png", "convergence.png")
FILES = ("core.pla", "core.txt", "core.out")


def tool_path():
    return os.path.join(SOURCE_DIR, "tools", "plot", "core2d-plot")


def load_tool():
    """The plot tool as a module, to test its readers directly."""
    path = tool_path()
    module = types.ModuleType("core2d_plot")
    module.__file__ = path
    with open(path) as f:
        exec(compile(f.read(), path, "exec"), module.__dict__)
    return module


def run_binary(directory, deck_text):
    with open(os.path.join(directory, "core.dat"), "w") as f:
        f.write(deck_text)
    done = subprocess.run([BINARY], input="0\n", cwd=directory, capture_output=True, text=True,
                          timeout=300)
    if done.returncode != 0:
        raise AssertionError("core2d failed: %s" % done.stderr)
    with open(os.path.join(directory, "core.out"), "rb") as f:
        if b"Convergence Problems" in f.read():
            raise AssertionError("an inner solve reached its cap in %s" % directory)


def run_tool(*args):
    return subprocess.run([PYTHON, tool_path(), *args], capture_output=True, text=True, timeout=300)


def png_size(path):
    """Width and height from the IHDR chunk, which follows the 8-byte signature."""
    with open(path, "rb") as f:
        head = f.read(24)
    if head[:8] != b"\x89PNG\r\n\x1a\n" or head[12:16] != b"IHDR":
        raise AssertionError("%s is not a PNG file" % path)
    return struct.unpack(">II", head[16:24])


def colour_count(path):
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.image as mpimg
    import numpy as np
    pixels = mpimg.imread(path)
    flat = pixels.reshape(-1, pixels.shape[-1])
    return len(np.unique(flat, axis=0))


def read_text(path):
    with open(path, "rb") as f:
        return f.read().decode("ascii")


def write_text(path, text):
    with open(path, "wb") as f:
        f.write(text.encode("ascii"))


class PlotToolTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.mkdtemp(prefix="core2d-plot-test.")
        cls.run_dir = os.path.join(cls.tmp, "run")
        os.mkdir(cls.run_dir)
        shutil.copy(os.path.join(SOURCE_DIR, "examples", "small-core.dat"),
                    os.path.join(cls.run_dir, "core.dat"))
        done = subprocess.run([BINARY], input="0\n", cwd=cls.run_dir, capture_output=True,
                              text=True, timeout=300)
        if done.returncode != 0:
            raise AssertionError("core2d failed on small-core.dat: %s" % done.stderr)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.tmp, ignore_errors=True)

    def copy_run(self, name, without=()):
        """A copy of the run directory, less the files named in `without`."""
        d = os.path.join(self.tmp, name)
        shutil.copytree(self.run_dir, d)
        for f in without:
            os.remove(os.path.join(d, f))
        return d

    def assert_images(self, out_dir):
        for name in IMAGES:
            path = os.path.join(out_dir, name)
            self.assertTrue(os.path.isfile(path), name + " was not written")
            self.assertEqual(png_size(path), (800, 600), name)
            self.assertGreater(colour_count(path), 1, name + " is blank")

    def assert_fails_naming(self, result, file_name):
        self.assertEqual(result.returncode, 1, result.stderr)
        self.assertIn(file_name, result.stderr)
        self.assertNotIn("Traceback", result.stderr)

    def test_images_of_a_real_run(self):
        out = os.path.join(self.tmp, "images")
        result = run_tool(self.run_dir, "--output", out)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assert_images(out)
        # The images went where --output said, not into the run directory.
        for name in IMAGES:
            self.assertFalse(os.path.exists(os.path.join(self.run_dir, name)))

    def test_default_directories_are_the_current_one(self):
        d = self.copy_run("cwd")
        result = subprocess.run([PYTHON, tool_path(), "--quiet"], cwd=d, capture_output=True,
                                text=True, timeout=300)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stdout, "")
        self.assert_images(d)

    def test_missing_file_is_named(self):
        for missing in FILES:
            with self.subTest(missing=missing):
                d = self.copy_run("missing-" + missing, without=(missing,))
                self.assert_fails_naming(run_tool(d, "-o", os.path.join(d, "img")), missing)
                self.assertFalse(os.path.exists(os.path.join(d, "img")),
                                 "images were written although a file is missing")

    def test_malformed_file_is_named(self):
        pla = read_text(os.path.join(self.run_dir, "core.pla")).split("\r\n")
        txt = read_text(os.path.join(self.run_dir, "core.txt")).split("\r\n")
        out = read_text(os.path.join(self.run_dir, "core.out")).split("\r\n")

        def replaced(lines, k, new):
            return "\r\n".join(lines[:k] + [new] + lines[k + 1:])

        cases = [
            # a letter where the flux should be
            ("core.txt", replaced(txt, 4, txt[4][:30] + "  0.12x4567E+05")),
            # a class the program never writes
            ("core.pla", replaced(pla, 7, pla[7][:30] + "  0.7000000E+01")),
            # 99 records: not a square mesh
            ("core.pla", "\r\n".join(pla[:98] + pla[99:])),
            # a node record that is out of its place in the I-outer, J-inner order
            ("core.txt", replaced(txt, 1, txt[2])),
            # a record that is too long
            ("core.txt", replaced(txt, 0, txt[0] + " 0.1")),
            # a line that no record of the program looks like
            ("core.out", replaced(out, 10, " SOR Iteration 11")),
            # an unreadable maximum error
            ("core.out", replaced(out, 0, out[0][:50] + "  0.18900x1E+15")),
            # a deck whose record 2 stops before RREFL
            ("core.dat", "title\n100.0 40.0 /\n"),
        ]
        for k, (name, content) in enumerate(cases):
            with self.subTest(case=k, file=name):
                d = self.copy_run("malformed-%d" % k)
                write_text(os.path.join(d, name), content)
                self.assert_fails_naming(run_tool(d, "-q"), name)

    def test_field_forms_the_program_writes(self):
        tool = load_tool()
        cases = [
            (" 0.1250000E-04", 1.25e-5),
            ("-0.1000000E+01", -1.0),
            (" 1.5000000E+15", 1.5e15),            # 1P E14.7
            (" 0.1000000-100", 1e-101),            # three-digit exponent, no letter
            (" 0.1000000E-99", 1e-100),
            (" 0.0000000E+00", 0.0),
            ("-.012500000", -0.0125),              # F field with no room for the 0
            ("   12.50", 12.5),
            ("    12", 12.0),                       # I field
            (" NaN          ", math.nan),
            ("   Infinity", math.inf),
            ("  -Infinity", -math.inf),
            ("   -Inf", -math.inf),
            ("**************", None),              # too wide for its field
            ("*****", None),
        ]
        for text, expected in cases:
            with self.subTest(text=text):
                got = tool.parse_field(text)
                if expected is None:
                    self.assertIsNone(got)
                elif math.isnan(expected):
                    self.assertTrue(math.isnan(got))
                else:
                    self.assertEqual(got, expected)
        for bad in ("", "     ", "0.12x4E+05", "1.0E", "1.2.3", "NaNa", "E+05"):
            with self.subTest(bad=bad):
                with self.assertRaises(ValueError):
                    tool.parse_field(bad)

    def test_odd_fields_and_capped_solves_are_drawn(self):
        """Fields of asterisks, NaN and Infinity, an inner cap warning, no deck."""
        d = self.copy_run("odd", without=("core.dat",))
        txt = read_text(os.path.join(d, "core.txt")).split("\r\n")
        txt[44] = txt[44][:30] + " NaN          "
        txt[45] = txt[45][:30] + " Infinity     "
        txt[54] = txt[54][:30] + " " + "*" * 14
        write_text(os.path.join(d, "core.txt"), "\r\n".join(txt))
        out = read_text(os.path.join(d, "core.out")).split("\r\n")
        out[0] = " Jacobi Internal Iteration n. ****** Max. Error =  0.1000000-100"
        out[1] = " Jacobi Internal Iteration n.      2 Max. Error =  NaN          "
        out.insert(2, "")
        out.insert(3, " <<<<< Warning: Convergence Problems >>>>>")
        first_outer = next(k for k, ln in enumerate(out) if ln.startswith("  External Iteration n."))
        out[first_outer] = "  External Iteration n. ***** Keff =          NaN"
        write_text(os.path.join(d, "core.out"), "\r\n".join(out))

        result = run_tool(d, "-q")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertIn("radii are not drawn", result.stderr)
        self.assert_images(d)

        tool = load_tool()
        h = tool.read_history(os.path.join(d, "core.out"))
        self.assertEqual(h.method, "Jacobi")
        self.assertEqual(h.errors[0], 1e-101)
        self.assertTrue(math.isnan(h.errors[1]))
        self.assertEqual(h.warnings, [2])
        self.assertTrue(math.isnan(h.keff[0]))
        self.assertEqual(len(h.keff), sum(1 for ln in out if ln.startswith("  External Iteration n.")))
        _, _, flux = tool.read_node_file(os.path.join(d, "core.txt"))
        self.assertTrue(math.isnan(flux[44]))
        self.assertEqual(flux[45], math.inf)
        self.assertTrue(math.isnan(flux[54]))

    def test_node_placement(self):
        """Records run I outer, J inner; a map row is a J, a column an I."""
        tool = load_tool()
        # 3 x 3 mesh of pitch 2: nodes at 1, 3, 5 cm; the centre is at 3 cm.
        xs = [1.0, 1.0, 1.0, 3.0, 3.0, 3.0, 5.0, 5.0, 5.0]
        ys = [1.0, 3.0, 5.0] * 3
        mesh = tool.mesh_from_nodes("core.pla", xs, ys)
        self.assertEqual((mesh.n, mesh.delta, mesh.side), (3, 2.0, 6.0))
        grid = mesh.grid(list(range(9)))
        self.assertEqual(grid[0].tolist(), [0, 3, 6])   # J = 1: I = 1, 2, 3
        self.assertEqual(grid[2].tolist(), [2, 5, 8])   # J = 3
        r = mesh.radii()
        self.assertEqual(r[4], 0.0)                      # node (2, 2) is the centre
        self.assertAlmostEqual(r[0], math.sqrt(8.0), places=12)
        self.assertAlmostEqual(r[1], 2.0, places=12)     # node (1, 2): 2 cm west of the centre

    def test_radii_from_the_deck(self):
        tool = load_tool()
        cases = [
            ("title\n100.0  40.0  45.0  10  1  1.5\n", (40.0, 45.0)),
            ("title\n100.0,40.0, 45.0 ,10,1,1.5  trailing words\n", (40.0, 45.0)),
            ("title\n\n100.0\n40.0\n\n45.0\n10\n1\n1.5\n", (40.0, 45.0)),  # one value a line
            ("title\r\n100.0 2*40.0 10 1 1.5\r\n", (40.0, 40.0)),        # r*v, CR LF ends
            ("title\n1.0D2 4.0d1 4.5E1 10 1 1.5\n", (40.0, 45.0)),
        ]
        d = os.path.join(self.tmp, "decks")
        os.makedirs(d, exist_ok=True)
        for k, (deck, expected) in enumerate(cases):
            with self.subTest(case=k):
                path = os.path.join(d, "core%d.dat" % k)
                write_text(path, deck)
                self.assertEqual(tool.read_deck_radii(path), expected)

    def test_not_one_complete_run(self):
        """Status 2 and no image for a missing directory, an interrupted run, or
        files of different runs."""
        small = read_text(os.path.join(SOURCE_DIR, "examples", "small-core.dat"))
        out = read_text(os.path.join(self.run_dir, "core.out")).split("\r\n")
        final = next(k for k, ln in enumerate(out) if ln.startswith("  External Iteration number"))

        def other_run(name, deck):
            d = os.path.join(self.tmp, "other-" + name)
            os.makedirs(d)
            run_binary(d, deck)
            return d

        # The same mesh and radii with a less absorbing core: another flux shape.
        # (A change of ANICOR alone would not do: the flux amplitude comes from
        # the initial source guess, and the flux does not change with it.)
        hotter = other_run("hotter", small.replace("1.5  0.012  0.0168", "1.5  0.010  0.0168"))
        # A 12 x 12 mesh of the same core.
        finer = other_run("finer", small.replace("100.0  40.0  45.0  10", "100.0  40.0  45.0  12"))

        def interrupted(d):
            # A new run of the deck stopped during its third outer iteration:
            # core.out holds its first records, core.pla and core.txt the old run's.
            third = [k for k, ln in enumerate(out) if ln.startswith("  External")][2]
            write_text(os.path.join(d, "core.out"), "\r\n".join(out[:third - 5]) + "\r\n")

        def copy_from(src, *names):
            return lambda d: [shutil.copy(os.path.join(src, n), os.path.join(d, n)) for n in names]

        def edit_deck(old, new):
            return lambda d: write_text(os.path.join(d, "core.dat"), small.replace(old, new))

        cases = [
            ("missing directory", None, "missing"),
            ("interrupted run", interrupted, "incomplete"),
            ("core.out cut before its processing time",
             lambda d: write_text(os.path.join(d, "core.out"), "\r\n".join(out[:-3]) + "\r\n"),
             "incomplete"),
            ("core.out without a final block, iteration records only",
             lambda d: write_text(os.path.join(d, "core.out"), "\r\n".join(out[:final - 1])),
             "incomplete"),
            ("empty core.out: stopped before its first record",
             lambda d: write_text(os.path.join(d, "core.out"), ""), "incomplete"),
            ("core.out of nothing but empty lines",
             lambda d: write_text(os.path.join(d, "core.out"), "\r\n\r\n"), "incomplete"),
            ("core.txt of a run with another material", copy_from(hotter, "core.txt"),
             "different runs"),
            ("core.out of a run with another material", copy_from(hotter, "core.out"),
             "different runs"),
            ("core.txt of a finer mesh", copy_from(finer, "core.txt"), "different runs"),
            ("core.pla and core.txt of a finer mesh", copy_from(finer, "core.pla", "core.txt"),
             "different runs"),
            ("deck changed to another core radius", edit_deck("100.0  40.0  45.0", "100.0  30.0  45.0"),
             "different runs"),
            ("deck changed to another method", edit_deck("45.0  10  1  1.5", "45.0  10  3  1.5"),
             "different runs"),
        ]
        for k, (what, spoil, message) in enumerate(cases):
            with self.subTest(case=what):
                d = os.path.join(self.tmp, "no-such-run") if spoil is None else \
                    self.copy_run("not-one-run-%d" % k)
                if spoil is not None:
                    spoil(d)
                img = os.path.join(self.tmp, "img-not-one-run-%d" % k)
                result = run_tool(d, "-q", "-o", img)
                self.assertEqual(result.returncode, 2, result.stderr)
                self.assertIn(message, result.stderr)
                self.assertNotIn("Traceback", result.stderr)
                self.assertFalse(os.path.exists(img), "images were drawn")

    def test_formats(self):
        signatures = {"png": b"\x89PNG", "svg": b"<?xml", "pdf": b"%PDF"}
        for fmt, head in signatures.items():
            with self.subTest(format=fmt):
                img = os.path.join(self.tmp, "format-" + fmt)
                result = run_tool(self.run_dir, "-q", "--format", fmt, "-o", img)
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertEqual(sorted(os.listdir(img)),
                                 sorted(n.replace(".png", "." + fmt) for n in IMAGES))
                for name in os.listdir(img):
                    with open(os.path.join(img, name), "rb") as f:
                        self.assertEqual(f.read(len(head)), head, name)
        result = run_tool(self.run_dir, "--format", "jpg")
        self.assertEqual(result.returncode, 2)

    def test_convergence_series(self):
        """|change of KEFF| from the start value 1, and the sweeps of each solve:
        its records plus the silent converging sweep, or its records alone when
        it reached the cap (hand-made core.out: 3 records and a converged solve,
        then 2 records and a capped one)."""
        tool = load_tool()
        rec = lambda n, e: " SOR Internal Iteration n. %6d Max. Error =  %s" % (n, e)
        lines = [rec(1, "0.1000000E+03"), rec(2, "0.1000000E+02"), rec(3, "0.2000000E+01"),
                 "", "  External Iteration n.     1 Keff =  1.250000000",
                 rec(1, "0.3000000E+01"), rec(2, "0.2000000E+01"),
                 "", " <<<<< Warning: Convergence Problems >>>>>",
                 "", "  External Iteration n.     2 Keff =  1.000000000",
                 "", "  External Iteration number =     2 Keff =  1.000000000",
                 "", "  Reactivity =  0.000000000",
                 "  Total Thermal Power =  1.0000000E+08 W ",
                 "  Average Flux =  1.0000000E+14 n/(cm2.s)",
                 "  Radial Peaking Factor =  1.500000000", "", "  Processing time =    0.00 s "]
        path = os.path.join(self.tmp, "hand-core.out")
        write_text(path, "\r\n".join(lines) + "\r\n")
        h = tool.read_history(path)
        self.assertTrue(h.complete())
        it, change, sweeps = tool.convergence_series(h)
        self.assertEqual(it.tolist(), [1, 2])
        self.assertEqual(change.tolist(), [0.25, 0.25])
        self.assertEqual(sweeps.tolist(), [4, 2])
        # The same file without its last record is not a complete run.
        write_text(path, "\r\n".join(lines[:-1]) + "\r\n")
        self.assertFalse(tool.read_history(path).complete())

    def test_options_stand_in_for_a_missing_deck(self):
        d = self.copy_run("options", without=("core.dat",))
        result = run_tool(d, "-q", "--rcore", "40", "--rrefl", "45")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stderr, "")
        self.assert_images(d)


if __name__ == "__main__":
    if len(sys.argv) < 3:
        sys.exit("usage: test_plot.py CORE2D_BINARY SOURCE_DIR [unittest options]")
    BINARY = os.path.abspath(sys.argv[1])
    SOURCE_DIR = os.path.abspath(sys.argv[2])
    unittest.main(argv=[sys.argv[0]] + sys.argv[3:])
