"""The build backend of `pip install .` and `pip wheel .` (PEP 517), from the
standard library alone: it builds core2d with the project's own CMake and
packs what `cmake --install` installs into a wheel.

    python3 -m venv --system-site-packages v
    v/bin/pip install --no-build-isolation --no-index .

The wheel holds what an install under a prefix holds, placed where the
installing interpreter looks:

    <prefix>/lib/.../core2d/   the package (with the extension, py.typed and
                               the extension's stubs)  ->  the wheel's root
    <prefix>/bin/              core2d, core2d-study, core2d-plot  ->  scripts
                               (a Python script's first line becomes
                               "#!python", which pip turns into the
                               interpreter installing it)
    <prefix>/share/            the manual page, the guide, the examples  ->  data

The extension is built for the interpreter that runs this backend (pip's),
and the version is the one the built program prints (`core2d --version`):
project(VERSION) with the commit of a git checkout, so that
importlib.metadata.version("core2d") and core2d.__version__ agree.

The CMake build directory is build-wheel/<interpreter> in the source tree,
kept between builds (a second install compiles only what changed).
Environment: CMAKE_BUILD_PARALLEL_LEVEL (compile jobs, else one a processor),
and CMAKE_CXX_COMPILER_LAUNCHER and the like, which CMake reads itself.
"""
import base64
import hashlib
import os
import pathlib
import re
import shutil
import subprocess
import sys
import sysconfig
import tempfile
import tomllib
import zipfile

NAME = "core2d"


def _root():
    # A PEP 517 frontend runs the backend in the source tree.
    return pathlib.Path.cwd()


def _tag():
    """The wheel's tag: this interpreter, its ABI and the platform."""
    python = f"cp{sys.version_info.major}{sys.version_info.minor}"
    platform = sysconfig.get_platform().replace("-", "_").replace(".", "_")
    return f"{python}-{python}{sys.abiflags}-{platform}"


def _run(command):
    print("core2d build:", " ".join(map(str, command)), flush=True)
    subprocess.run([str(c) for c in command], check=True)


def _build_and_install(staging):
    """Configures and builds the program and the package, and installs them
    under `staging`; returns the directory of the package relative to it."""
    root = _root()
    build = root / "build-wheel" / f"cp{sys.version_info.major}{sys.version_info.minor}"
    # The package goes where this interpreter's installs put it, relative to
    # the prefix (lib/python3.11/site-packages in a venv): the installed
    # core2d-study finds it there when it is not on the path.
    package_dir = os.path.relpath(sysconfig.get_path("platlib"), sysconfig.get_config_var("platbase"))
    _run(["cmake", "-S", root, "-B", build, "-DCMAKE_BUILD_TYPE=Release", "-DCORE2D_TESTS=OFF",
          "-DCORE2D_PYTHON=ON", f"-DPYTHON_EXECUTABLE={sys.executable}",
          f"-DCORE2D_PYTHON_INSTALL_DIR={package_dir}"])
    jobs = os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL") or str(os.cpu_count() or 1)
    _run(["cmake", "--build", build, "-j", jobs])
    if not (build / "python" / NAME / "__init__.py").is_file():
        raise RuntimeError("core2d build: CMake did not build the Python package (is pybind11-dev installed? "
                           "Debian: apt-get install pybind11-dev python3-dev)")
    _run(["cmake", "--install", build, "--prefix", staging])
    printed = subprocess.run([str(build / "core2d"), "--version"], capture_output=True, text=True,
                             check=True).stdout
    match = re.fullmatch(r"core2d (\S+)\n", printed)
    if not match:
        raise RuntimeError(f"core2d build: unexpected `core2d --version`: {printed!r}")
    return pathlib.Path(package_dir), match.group(1)


def _metadata(version):
    """METADATA (core metadata 2.1) from pyproject.toml's [project] table."""
    with open(_root() / "pyproject.toml", "rb") as f:
        project = tomllib.load(f)["project"]
    lines = ["Metadata-Version: 2.1", f"Name: {project['name']}", f"Version: {version}"]
    if "description" in project:
        lines.append(f"Summary: {project['description']}")
    for label, url in project.get("urls", {}).items():
        lines.append(f"Project-URL: {label}, {url}")
    if "requires-python" in project:
        lines.append(f"Requires-Python: {project['requires-python']}")
    lines += [f"Requires-Dist: {d}" for d in project.get("dependencies", [])]
    for extra, deps in project.get("optional-dependencies", {}).items():
        lines.append(f"Provides-Extra: {extra}")
        lines += [f"Requires-Dist: {d}; extra == \"{extra}\"" for d in deps]
    return "\n".join(lines) + "\n"


def _script(data):
    """A script as the wheel carries it: a Python script's interpreter line
    becomes "#!python" (the installer writes its own interpreter there)."""
    first, newline, rest = data.partition(b"\n")
    if re.match(rb"#!\S*python3?(\s|$)", first):
        return b"#!python" + newline + rest
    return data


class _Wheel:
    """A wheel being written: each file with its hash for RECORD."""

    def __init__(self, path):
        self.zip = zipfile.ZipFile(path, "w", compression=zipfile.ZIP_DEFLATED)
        self.record = []

    def add(self, name, data, mode=0o644):
        info = zipfile.ZipInfo(name, date_time=(1980, 1, 1, 0, 0, 0))
        info.external_attr = (0o100000 | mode) << 16
        info.compress_type = zipfile.ZIP_DEFLATED
        self.zip.writestr(info, data)
        digest = base64.urlsafe_b64encode(hashlib.sha256(data).digest()).rstrip(b"=").decode()
        self.record.append(f"{name},sha256={digest},{len(data)}")

    def close(self, record_name):
        self.record.append(f"{record_name},,")
        self.zip.writestr(zipfile.ZipInfo(record_name, date_time=(1980, 1, 1, 0, 0, 0)),
                          "\n".join(self.record) + "\n")
        self.zip.close()


def build_wheel(wheel_directory, config_settings=None, metadata_directory=None):
    with tempfile.TemporaryDirectory(prefix="core2d-wheel-") as tmp:
        staging = pathlib.Path(tmp)
        package_dir, version = _build_and_install(staging)
        tag = _tag()
        stem = f"{NAME}-{version.replace('-', '_')}"
        filename = f"{stem}-{tag}.whl"
        dist_info, data = f"{stem}.dist-info", f"{stem}.data"
        wheel = _Wheel(pathlib.Path(wheel_directory) / filename)
        for path in sorted(p for p in staging.rglob("*") if p.is_file() or p.is_symlink()):
            relative = path.relative_to(staging)
            content = path.read_bytes()
            mode = 0o755 if os.access(path, os.X_OK) else 0o644
            if relative.is_relative_to(package_dir):
                name = relative.relative_to(package_dir).as_posix()
            elif relative.parts[0] == "bin":
                name, content, mode = f"{data}/scripts/{relative.name}", _script(content), 0o755
            else:
                name = f"{data}/data/{relative.as_posix()}"
            wheel.add(name, content, mode)
        wheel.add(f"{dist_info}/METADATA", _metadata(version).encode())
        wheel.add(f"{dist_info}/WHEEL", (f"Wheel-Version: 1.0\nGenerator: core2d_backend\n"
                                         f"Root-Is-Purelib: false\nTag: {tag}\n").encode())
        wheel.close(f"{dist_info}/RECORD")
    return filename


def get_requires_for_build_wheel(config_settings=None):
    # The build needs no Python package: CMake, the compiler, pybind11 and
    # the Python headers come from the system (Debian: cmake g++ make
    # pybind11-dev python3-dev).
    return []


def get_requires_for_build_sdist(config_settings=None):
    return []


def build_sdist(sdist_directory, config_settings=None):
    raise RuntimeError("core2d makes no sdist: a source archive is `git archive HEAD` "
                       "(its version then has no commit)")
