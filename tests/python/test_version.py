"""The version: project(VERSION) of CMakeLists.txt with the commit of a git
checkout, one text in the program, the package and the build's script.

The expected text is worked out here from git itself, not read from the build.
"""
import os
import pathlib
import re
import shutil
import subprocess

import pytest

import core2d
from conftest import ROOT, binary_path

SCRIPT = ROOT / "cmake" / "version.cmake"
PEP440_LOCAL = re.compile(r"^\d+(\.\d+)*(\+g[0-9a-f]{7,40}(\.dirty)?)?$")

needs_git = pytest.mark.skipif(shutil.which("git") is None or shutil.which("cmake") is None,
                               reason="needs git and cmake")


def git(cwd, *args):
    return subprocess.run(["git", "-C", str(cwd), *args], capture_output=True, text=True, check=True).stdout


def project_version(tree):
    return re.search(r"project\(core2d\s+VERSION\s+([0-9.]+)", (tree / "CMakeLists.txt").read_text()).group(1)


def run_script(tree, out):
    """Runs the build's version script on `tree`; the version it wrote."""
    subprocess.run(["cmake", f"-DSOURCE_DIR={tree}", f"-DOUTPUT={out / 'version.cpp'}", "-P", str(SCRIPT)],
                   check=True, capture_output=True)
    return re.search(r'return "([^"]*)";', (out / "version.cpp").read_text()).group(1)


def test_program_and_package_print_one_version():
    path = binary_path()
    if not path.is_file():
        pytest.skip(f"no core2d binary at {path}")
    printed = subprocess.run([str(path), "--version"], capture_output=True, text=True, check=True).stdout
    assert printed == f"core2d {core2d.__version__}\n"
    assert PEP440_LOCAL.match(core2d.__version__), core2d.__version__


@needs_git
def test_the_build_of_this_tree_names_its_commit():
    """The package was built from this tree: its version is the project's
    with the checkout's commit (and .dirty when tracked files differ).  A
    build older than the last commit or edit fails here: rebuild it."""
    if not (ROOT / ".git").exists():
        pytest.skip("not a git checkout")
    expected = project_version(ROOT) + "+g" + git(ROOT, "rev-parse", "--short=7", "HEAD").strip()
    if git(ROOT, "status", "--porcelain", "--untracked-files=no"):
        expected += ".dirty"
    assert core2d.__version__ == expected


@pytest.fixture
def tree(tmp_path):
    """A small tree with a CMakeLists.txt naming version 2.3.4."""
    tree = tmp_path / "tree"
    tree.mkdir()
    (tree / "CMakeLists.txt").write_text("cmake_minimum_required(VERSION 3.20)\nproject(core2d\n  VERSION 2.3.4 LANGUAGES CXX)\n")
    (tree / "deck.dat").write_text("one\n")
    return tree


def commit_all(tree):
    env = dict(os.environ, GIT_AUTHOR_NAME="t", GIT_AUTHOR_EMAIL="t@t", GIT_COMMITTER_NAME="t",
               GIT_COMMITTER_EMAIL="t@t")
    subprocess.run(["git", "-C", str(tree), "init", "-q"], check=True)
    subprocess.run(["git", "-C", str(tree), "add", "-A"], check=True)
    subprocess.run(["git", "-C", str(tree), "commit", "-q", "-m", "x"], check=True, env=env)
    return git(tree, "rev-parse", "--short=7", "HEAD").strip()


@needs_git
@pytest.mark.parametrize("state, suffix", [
    ("archive", ""),                  # no .git: a source archive has no commit
    ("committed", "+g{commit}"),
    ("edited", "+g{commit}.dirty"),   # a tracked file changed
    ("staged", "+g{commit}.dirty"),   # a change in the index only
    ("untracked", "+g{commit}"),      # a new file (a build directory) does not count
    ("inside-other-repo", ""),        # an archive unpacked in someone's checkout
])
def test_script_version_of_a_tree(tree, tmp_path, state, suffix):
    commit = ""
    if state == "inside-other-repo":
        commit_all(tmp_path)
    elif state != "archive":
        commit = commit_all(tree)
    if state in ("edited", "staged"):
        (tree / "deck.dat").write_text("two\n")
        if state == "staged":
            git(tree, "add", "deck.dat")
    if state == "untracked":
        (tree / "build").mkdir()
        (tree / "build" / "x.o").write_text("")
    out = tmp_path / "out"
    out.mkdir()
    text = run_script(tree, out)
    assert text == "2.3.4" + suffix.format(commit=commit)


@needs_git
def test_script_rewrites_only_a_changed_version(tree, tmp_path):
    """The generated source keeps its time while the version stays, so a
    build at the same commit compiles nothing again; a commit changes it."""
    commit_all(tree)
    out = tmp_path / "out"
    out.mkdir()
    first = run_script(tree, out)
    source = out / "version.cpp"
    os.utime(source, ns=(1_000_000_000, 1_000_000_000))
    assert run_script(tree, out) == first
    assert source.stat().st_mtime_ns == 1_000_000_000
    (tree / "deck.dat").write_text("two\n")
    commit_all(tree)
    assert run_script(tree, out) != first
    assert source.stat().st_mtime_ns != 1_000_000_000
