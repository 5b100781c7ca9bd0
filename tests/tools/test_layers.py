"""The layering check (tools/check_layers.py) on small source trees: each
include that goes up a layer is found, and those that go down are not."""
import pathlib
import sys

import pytest

ROOT = pathlib.Path(__file__).resolve().parents[2]
sys.path.insert(0, str(ROOT / "tools"))
import check_layers  # noqa: E402


def tree(tmp_path, files):
    for name, text in files.items():
        path = tmp_path / name
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_text(text)
    return check_layers.faults(tmp_path)[0]


@pytest.mark.parametrize(
    "name, header, fault",
    [
        ("src/solvers/jacobi/sweep.cpp", "model/storage.hpp", False),
        ("src/solvers/jacobi/sweep.cpp", "solvers/inner_report.hpp", False),
        ("src/solvers/jacobi/sweep.cpp", "report/sink.hpp", True),
        ("src/solvers/inner_frame.hpp", "records/progress_record.hpp", True),
        ("src/outer/power_iteration.hpp", "report/layouts.hpp", True),
        ("src/model/core_map.cpp", "solvers/methods.hpp", True),
        ("src/records/layout.cpp", "base/stop.hpp", False),
        ("src/base/stop.cpp", "records/layout.hpp", True),
        ("src/report/sink.hpp", "outer/outer_report.hpp", False),
        ("src/driver/run.cpp", "report/sink.hpp", False),
        ("src/main.cpp", "driver/program.hpp", False),
        ("src/main.cpp", "solvers/methods.hpp", True),
        ("python/src/bindings.cpp", "base/stop.hpp", True),
        ("src/driver/run.cpp", "gtest/gtest.h", False),
    ],
)
def test_includes(tmp_path, name, header, fault):
    found = tree(tmp_path, {name: f'#include <vector>\n#include "{header}"\n'})
    assert bool(found) == fault, found


def test_a_folder_that_is_no_layer(tmp_path):
    found = tree(tmp_path, {"src/gui/window.cpp": ""})
    assert found and "in no layer" in found[0]


def test_the_tree_itself_holds():
    found, files = check_layers.faults(ROOT)
    assert found == [] and files > 50
