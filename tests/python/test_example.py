"""The example script examples/python/first_run.py runs and draws its map."""
import os
import subprocess
import sys

import core2d
from conftest import EXAMPLES


def test_first_run_prints_keff_and_writes_the_flux_map(tmp_path):
    image = tmp_path / "flux.png"
    env = dict(os.environ, PYTHONPATH=os.pathsep.join(p for p in sys.path if p))
    p = subprocess.run([sys.executable, str(EXAMPLES / "python" / "first_run.py"), str(EXAMPLES / "pwr-core.dat"),
                        str(image)], capture_output=True, text=True, env=env, cwd=tmp_path, timeout=120)
    assert p.returncode == 0, p.stderr
    keff = core2d.run(EXAMPLES / "pwr-core.dat").keff
    assert p.stdout.splitlines()[0].startswith(f"KEFF = {keff:.9f} after ")
    assert image.read_bytes()[:8] == b"\x89PNG\r\n\x1a\n"
