"""Shared helpers of the package's tests: the source tree, the program binary
built beside the package, and runs of that binary in a scratch directory.

The package is imported from PYTHONPATH (<build>/python); the binary is
<build>/core2d, or CORE2D_BINARY when set.
"""
import importlib.util
import os
import pathlib
import re
import subprocess

import numpy as np
import pytest

import core2d

ROOT = pathlib.Path(__file__).resolve().parents[2]
EXAMPLES = ROOT / "examples"
FILES = ("core.out", "core.pla", "core.txt")


def binary_path():
    if "CORE2D_BINARY" in os.environ:
        return pathlib.Path(os.environ["CORE2D_BINARY"])
    # <build>/python/core2d/__init__.py -> <build>/core2d
    return pathlib.Path(core2d.__file__).resolve().parents[2] / "core2d"


@pytest.fixture(scope="session")
def program():
    """Runs the program binary on a deck text with a console answer, in a fresh
    directory; returns the console, the three files (bytes, None when not
    written), the standard error and the exit status."""
    path = binary_path()
    if not path.is_file():
        pytest.skip(f"no core2d binary at {path} (set CORE2D_BINARY)")

    def run_program(deck, answer, tmp):
        tmp = pathlib.Path(tmp)
        tmp.mkdir(parents=True, exist_ok=True)
        (tmp / "core.dat").write_bytes(deck.encode() if isinstance(deck, str) else deck)
        p = subprocess.run([str(path)], cwd=tmp, input=answer.encode(), capture_output=True, timeout=600)
        result = {"console": p.stdout, "stderr": p.stderr.decode(), "status": p.returncode}
        for name in FILES:
            f = tmp / name
            result[name] = f.read_bytes() if f.exists() and f.stat().st_size else b""
        return result

    return run_program


def mask_time(data):
    """The processing time field, masked as the golden files mask it."""
    return re.sub(rb"Processing time = .{7} s ", b"Processing time = MASKED s ", data)


def with_method(deck_text, method):
    """The deck with METHOD (the fifth value of record 2, on line 2) replaced."""
    lines = deck_text.split("\n")
    values = lines[1].split()
    values[4] = str(method)
    lines[1] = "  ".join(values)
    return "\n".join(lines)


def load_oracle():
    """The independent model of the run in tests/oracle (separately written
    Python arithmetic and field rendering)."""
    found = importlib.util.spec_from_file_location("core2d_oracle", ROOT / "tests" / "oracle" / "core2d_oracle.py")
    module = importlib.util.module_from_spec(found)
    found.loader.exec_module(module)
    return module


def same_run(a, b):
    """Whether two Runs hold the same figures, arrays, history, deck and
    outputs, to the bit (NaN where both are NaN)."""
    for field in core2d._core2d.result_fields():
        x, y = getattr(a, field.key), getattr(b, field.key)
        assert (x is None) == (y is None), field.key
        if x is not None:
            assert np.array_equal(x, y, equal_nan=True), field.key
    for name in ("flux", "material_class", "x", "y", "inner_sweeps"):
        assert np.array_equal(getattr(a, name), getattr(b, name), equal_nan=True), name
    assert a.history.equals(b.history)
    assert a.deck == b.deck
    return True
