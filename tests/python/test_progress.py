"""Progress bars: the notebook widget only where it can work, the text bar
elsewhere, without a warning; a single run's bar with progress=True."""
import subprocess
import sys
import types
import warnings

import pytest

import core2d
from core2d import _progress
from conftest import EXAMPLES


class ZMQInteractiveShell:
    """Stands for the shell of a Jupyter kernel."""


@pytest.fixture
def kernel(monkeypatch):
    """A Jupyter kernel as the package sees one, with ipywidgets of the
    version given (None: not installed)."""
    ipython = types.ModuleType("IPython")
    ipython.get_ipython = lambda: ZMQInteractiveShell()
    monkeypatch.setitem(sys.modules, "IPython", ipython)

    def with_widgets(version):
        if version is None:
            monkeypatch.setitem(sys.modules, "ipywidgets", None)     # import fails
        else:
            widgets = types.ModuleType("ipywidgets")
            widgets.__version__ = version
            monkeypatch.setitem(sys.modules, "ipywidgets", widgets)
    return with_widgets


@pytest.mark.parametrize("version, works", [(None, False), ("6.0.0", False), ("7.7.1", True), ("8.0.4", True)])
def test_the_widget_only_with_ipywidgets_7_or_later_in_a_kernel(kernel, version, works):
    kernel(version)
    assert _progress.widget_works() is works


@pytest.mark.parametrize("version", [None, "6.0.0"])
def test_where_the_widget_cannot_work_a_text_bar_without_a_warning(kernel, capsys, version):
    from tqdm.std import tqdm
    kernel(version)
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        bar = _progress.bar(total=3, desc="scan")
        bar.update(3)
        bar.close()
    assert type(bar) is tqdm
    # In a notebook on standard output (standard error shows in red).
    assert "scan: 100%" in capsys.readouterr().out


def test_outside_a_kernel_no_widget():
    assert not _progress.in_notebook() and not _progress.widget_works()


def test_a_single_run_shows_a_bar_with_progress_true():
    script = ("import sys, core2d\n"
              "r = core2d.run(sys.argv[1], progress=True)\n"
              "print(repr(r.keff), r.outer_iterations)\n")
    done = subprocess.run([sys.executable, "-c", script, str(EXAMPLES / "pwr-core.dat")],
                          capture_output=True, text=True, timeout=300)
    assert done.returncode == 0, done.stderr
    plain = core2d.run(EXAMPLES / "pwr-core.dat")
    assert done.stdout.split() == [repr(plain.keff), str(plain.outer_iterations)]
    last = done.stderr.replace("\r", "\n").strip().splitlines()[-1]
    assert last.startswith(f"core2d run: {plain.outer_iterations} outer iterations")
    assert f"KEFF {plain.keff:.9f}" in last
    with pytest.raises(TypeError, match="progress"):
        core2d.run(EXAMPLES / "small-core.dat", progress="yes")


# A study in a Jupyter kernel without ipywidgets, as tqdm and the package
# see one: an IPython whose shell is a kernel's.
STUDY_IN_A_KERNEL = """
import sys, types
class ZMQInteractiveShell:
    config = {"IPKernelApp": {}}
ipython = types.ModuleType("IPython")
ipython.get_ipython = lambda: ZMQInteractiveShell()
sys.modules["IPython"] = ipython
sys.modules["ipywidgets"] = None
import core2d
from core2d import study
table = study.scan(core2d.Deck.read(sys.argv[1]), rcore=[35.0, 40.0, 43.0], progress=True)
print("rows", len(table))
"""


def test_a_study_in_a_kernel_without_ipywidgets_shows_a_text_bar_and_no_warning():
    done = subprocess.run([sys.executable, "-c", STUDY_IN_A_KERNEL, str(EXAMPLES / "small-core.dat")],
                          capture_output=True, text=True, timeout=300)
    assert done.returncode == 0, done.stderr
    assert "Warning" not in done.stderr, done.stderr
    assert "scan: 100%" in done.stdout and "rows 3" in done.stdout
