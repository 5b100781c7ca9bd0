#!/usr/bin/env python3
"""Tests of tools/plot/core2d-plot on a real run of core2d.

Usage: test_plot.py CORE2D_BINARY SOURCE_DIR [unittest options]

Runs the binary on examples/small-core.dat in a scratch directory, then the
plot tool on what it left, and checks the images, the reports for a missing
file or an unreadable deck, and the refusal to draw anything but one complete
run of the directory's deck.  The tool imports the package core2d: CTest puts
<build>/python on PYTHONPATH.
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
FILES = ("core.out", "core.pla", "core.txt")


def tool_path():
    return os.path.join(SOURCE_DIR, "tools", "plot", "core2d-plot")


def load_tool():
    """The plot tool as a module, to test its parts directly."""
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
        for missing in ("core.dat",) + FILES:
            with self.subTest(missing=missing):
                d = self.copy_run("missing-" + missing, without=(missing,))
                self.assert_fails_naming(run_tool(d, "-o", os.path.join(d, "img")), missing)
                self.assertFalse(os.path.exists(os.path.join(d, "img")),
                                 "images were written although a file is missing")

    def test_unreadable_deck_is_named(self):
        """A deck the reader cannot read (record 2 stops before RREFL, and the
        deck ends in record 3): status 1, the deck named."""
        d = self.copy_run("unreadable-deck")
        write_text(os.path.join(d, "core.dat"), "title\n100.0 40.0 /\n")
        self.assert_fails_naming(run_tool(d, "-q", "-o", os.path.join(d, "img")), "core.dat")
        self.assertFalse(os.path.exists(os.path.join(d, "img")))

    def test_degenerate_run_is_drawn(self):
        """A run without a core node: NaN KEFF and flux, as the program writes
        them, are drawn with their counts in the titles."""
        d = os.path.join(self.tmp, "degenerate")
        os.makedirs(d)
        small = read_text(os.path.join(SOURCE_DIR, "examples", "small-core.dat"))
        run_binary(d, small.replace("100.0  40.0  45.0", "100.0  0.0  45.0"))
        result = run_tool(d, "-q")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assert_images(d)

    def test_node_placement(self):
        """The profile's distances are those of the node centres from the
        centre of the region, whatever array order the run keeps."""
        tool = load_tool()
        core2d = tool.import_core2d()
        import core2d.plot
        # 3 x 3 mesh of pitch 2: nodes at 1, 3, 5 cm; the centre is at 3 cm.
        deck = core2d.Deck(side=6.0, rcore=2.0, rrefl=3.0, nmesh=3, method=2, omega=1.0,
                           difcor=1.0, sigcor=0.05, anicor=0.06, difref=1.0, sigref=0.01)
        r = core2d.plot.node_radii(core2d.run(deck))
        self.assertEqual(r[1, 1], 0.0)                   # node (2, 2) is the centre
        self.assertAlmostEqual(r[0, 0], math.sqrt(8.0), places=12)
        self.assertAlmostEqual(r[1, 0], 2.0, places=12)  # node (1, 2): 2 cm west of the centre
        self.assertAlmostEqual(r[0, 1], 2.0, places=12)  # node (2, 1): 2 cm south of the centre

    def test_not_one_complete_run(self):
        """Status 2 and no image for a missing directory, an interrupted run, or
        files that are not those of one run of the deck; the message names the
        first file and line that differ from a run of the deck."""
        small = read_text(os.path.join(SOURCE_DIR, "examples", "small-core.dat"))
        out = read_text(os.path.join(self.run_dir, "core.out")).split("\r\n")
        pla = read_text(os.path.join(self.run_dir, "core.pla")).split("\r\n")
        txt = read_text(os.path.join(self.run_dir, "core.txt")).split("\r\n")
        final = next(k for k, ln in enumerate(out) if ln.startswith("  External Iteration number"))

        def other_run(name, deck):
            d = os.path.join(self.tmp, "other-" + name)
            os.makedirs(d)
            run_binary(d, deck)
            return d

        # The same mesh and radii with a less absorbing core: another flux shape.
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

        def write(name, text):
            return lambda d: write_text(os.path.join(d, name), text)

        def replaced(lines, k, new):
            return "\r\n".join(lines[:k] + [new] + lines[k + 1:])

        cases = [
            ("missing directory", None, None),
            ("interrupted run", interrupted, "core.out"),
            ("core.out cut before its processing time",
             write("core.out", "\r\n".join(out[:-3]) + "\r\n"), "core.out"),
            ("core.out without a final block, iteration records only",
             write("core.out", "\r\n".join(out[:final - 1])), "core.out"),
            ("empty core.out: stopped before its first record", write("core.out", ""), "core.out"),
            ("core.out of nothing but empty lines", write("core.out", "\r\n\r\n"), "core.out"),
            ("a line that no record of the program looks like",
             write("core.out", replaced(out, 10, " SOR Iteration 11")), "core.out"),
            ("a letter where the flux should be",
             write("core.txt", replaced(txt, 4, txt[4][:30] + "  0.12x4567E+05")), "core.txt"),
            ("a class the program never writes",
             write("core.pla", replaced(pla, 7, pla[7][:30] + "  0.7000000E+01")), "core.pla"),
            ("a node record out of its place", write("core.txt", replaced(txt, 1, txt[2])), "core.txt"),
            ("core.txt of a run with another material", copy_from(hotter, "core.txt"), "core.txt"),
            ("core.out of a run with another material", copy_from(hotter, "core.out"), "core.out"),
            ("core.txt of a finer mesh", copy_from(finer, "core.txt"), "core.txt"),
            ("core.pla and core.txt of a finer mesh", copy_from(finer, "core.pla", "core.txt"),
             "core.pla"),
            ("deck changed to another core radius",
             edit_deck("100.0  40.0  45.0", "100.0  30.0  45.0"), "core.out"),
            ("deck changed to another method", edit_deck("45.0  10  1  1.5", "45.0  10  3  1.5"),
             "core.out"),
        ]
        for k, (what, spoil, file_name) in enumerate(cases):
            with self.subTest(case=what):
                d = os.path.join(self.tmp, "no-such-run") if spoil is None else \
                    self.copy_run("not-one-run-%d" % k)
                if spoil is not None:
                    spoil(d)
                img = os.path.join(self.tmp, "img-not-one-run-%d" % k)
                result = run_tool(d, "-q", "-o", img)
                self.assertEqual(result.returncode, 2, result.stderr)
                self.assertNotIn("Traceback", result.stderr)
                self.assertFalse(os.path.exists(img), "images were drawn")
                if file_name is None:
                    self.assertIn("missing", result.stderr)
                    continue
                self.assertIn("not one complete run: %s, line " % file_name, result.stderr)
                with open(os.path.join(d, "core.dat")) as f:
                    same_deck = f.read() == small
                if same_deck:
                    # The deck is this run's: the line is the first where the
                    # file leaves the program's own.
                    with open(os.path.join(self.run_dir, file_name), "rb") as f:
                        before = f.read().decode("latin-1").splitlines(keepends=True)
                    with open(os.path.join(d, file_name), "rb") as f:
                        after = f.read().decode("latin-1").splitlines(keepends=True)
                    line = next((i + 1 for i, (x, y) in enumerate(zip(before, after)) if x != y),
                                min(len(before), len(after)) + 1)
                    self.assertIn("%s, line %d:" % (file_name, line), result.stderr)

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

    def test_options_take_precedence_over_the_deck(self):
        d = self.copy_run("options")
        result = run_tool(d, "-q", "--rcore", "30", "--rrefl", "35")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stderr, "")
        self.assert_images(d)
        # The radii drawn are the options': the profile differs from the deck's.
        with open(os.path.join(d, "flux-profile.png"), "rb") as f:
            with_options = f.read()
        result = run_tool(d, "-q")
        self.assertEqual(result.returncode, 0, result.stderr)
        with open(os.path.join(d, "flux-profile.png"), "rb") as f:
            self.assertNotEqual(f.read(), with_options)
    def test_in_a_source_tree_the_package_is_found_in_its_build(self):
        """Without PYTHONPATH, the tool in a source tree imports the package
        from that tree's build/python, where tools/run-example.sh builds it."""
        core2d = load_tool().import_core2d()
        package = os.path.dirname(os.path.dirname(os.path.abspath(core2d.__file__)))
        tree = os.path.join(self.tmp, "tree")
        os.makedirs(os.path.join(tree, "tools", "plot"))
        os.makedirs(os.path.join(tree, "build"))
        shutil.copy(tool_path(), os.path.join(tree, "tools", "plot", "core2d-plot"))
        os.symlink(package, os.path.join(tree, "build", "python"))
        env = {k: v for k, v in os.environ.items() if k != "PYTHONPATH"}
        out = os.path.join(self.tmp, "tree-images")
        command = [PYTHON, os.path.join(tree, "tools", "plot", "core2d-plot"), self.run_dir, "-q", "-o", out]
        result = subprocess.run(command, capture_output=True, text=True, timeout=300, env=env)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assert_images(out)
        # Elsewhere than a tree with a build, it still says what to do.
        os.remove(os.path.join(tree, "build", "python"))
        result = subprocess.run(command, capture_output=True, text=True, timeout=300, env=env)
        self.assert_fails_naming(result, "PYTHONPATH")


if __name__ == "__main__":
    if len(sys.argv) < 3:
        sys.exit("usage: test_plot.py CORE2D_BINARY SOURCE_DIR [unittest options]")
    BINARY = os.path.abspath(sys.argv[1])
    SOURCE_DIR = os.path.abspath(sys.argv[2])
    unittest.main(argv=[sys.argv[0]] + sys.argv[3:])
