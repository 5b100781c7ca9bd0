"""The extension's stubs (python/core2d/_core2d.pyi), which the package ships
with py.typed: they are what tools/stubs.py makes of the built extension, so
a change of the bindings shows here until the stub is written again."""
import os
import pathlib
import shutil
import subprocess
import sys

import pytest

import core2d
from conftest import ROOT


@pytest.mark.skipif(shutil.which("stubgen") is None, reason="needs mypy's stubgen (Debian: mypy)")
def test_stub_is_that_of_the_built_extension():
    package_path = str(pathlib.Path(core2d.__file__).resolve().parents[1])
    env = dict(os.environ, PYTHONPATH=package_path)
    p = subprocess.run([sys.executable, str(ROOT / "tools" / "stubs.py"), "--check"], env=env,
                       capture_output=True, text=True, timeout=300)
    assert p.returncode == 0, p.stdout + p.stderr


def test_package_carries_its_types():
    package = pathlib.Path(core2d.__file__).parent
    assert (package / "py.typed").is_file()
    assert (package / "_core2d.pyi").is_file()
