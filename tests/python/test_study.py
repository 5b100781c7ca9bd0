"""Tests of core2d.study: every study's rows against plain runs of the same
decks, critical searches checked by a run at the value found and by the core
map, the caps, the executors, and the errors raised before any run."""

import concurrent.futures as cf
import io
import math
import os
import re
import subprocess
import sys
import threading
import time
from pathlib import Path

import numpy as np
import pandas as pd
import pytest

import core2d
from core2d import study

ROOT = Path(__file__).resolve().parents[2]
SMALL = ROOT / "examples" / "small-core.dat"

# The figures a study row must share with a plain run of its deck.
EXACT = ("keff", "outer_iterations", "inner_sweeps", "inner_capped", "core_area")


@pytest.fixture(scope="module")
def small():
    return core2d.Deck.read(SMALL)


def plain(deck, max_inner=study.MAX_INNER, max_outer=study.MAX_OUTER):
    return core2d.run(deck, max_inner=max_inner, max_outer=max_outer)


def assert_row_is_run(row, run):
    assert row["keff"] == run.keff
    assert row["outer_iterations"] == run.outer_iterations
    assert row["inner_sweeps"] == int(run.inner_sweeps.sum())
    assert row["inner_capped"] == run.inner_capped
    assert row["core_area"] == run.core_area
    assert row["capped"] == (run.inner_capped > 0 or not run.outer_converged)


class NoRuns(cf.Executor):
    """An executor that fails the test if a study sends it a run."""

    def submit(self, *args, **kwargs):
        raise AssertionError("a run was started for a bad request")


# ---------------------------------------------------------------------------
# Rows equal plain runs


@pytest.mark.parametrize("given, number", [
    ("jacobi", 1), ("gseid", 2), ("Gauss-Seidel", 2), ("gs", 2), ("sor", 3), (" LOR ", 4), ("3", 3), (4.0, 4),
])
def test_methods_by_name_or_number(small, given, number):
    # The names of the guide's method table, lower-cased, and its titles.
    table = study.scan(small, method=[given], max_outer=1)
    assert table["method"].tolist() == [number]


def test_scan_rows_are_plain_runs_in_combination_order(small):
    table = study.scan(small, rcore=[30.0, 40.0], method=["jacobi", 4], omega=[1.3])
    assert list(table.columns[:3]) == ["rcore", "method", "omega"]
    assert list(zip(table["rcore"], table["method"])) == [(30.0, 1), (30.0, 4), (40.0, 1), (40.0, 4)]
    for _, row in table.iterrows():
        run = plain(small.replace(rcore=row["rcore"], method=row["method"], omega=1.3))
        assert_row_is_run(row, run)
        if row["method"] == 1:
            assert row["spectral_radius"] == run.spectral_radius
            assert row["optimal_omega"] == run.optimal_omega
        else:
            assert math.isnan(row["spectral_radius"]) and math.isnan(row["optimal_omega"])
    assert not table.attrs["interrupted"]


def test_scan_takes_a_path_or_a_text_and_whole_valued_floats_for_integers(small):
    by_path = study.scan(SMALL, nmesh=[10.0])
    by_text = study.scan(SMALL.read_text(), nmesh=[10])
    assert by_path["nmesh"].tolist() == [10] and by_text["keff"].tolist() == by_path["keff"].tolist()
    assert by_path["keff"].iloc[0] == plain(small).keff


def test_omega_scan_rows_jacobi_optimum_and_best(small):
    omegas = [1.0, 1.2, 1.4, 1.6]
    table = study.omega_scan(small, "sor", omegas)
    assert table["omega"].tolist() == omegas
    for _, row in table.iterrows():
        assert_row_is_run(row, plain(small.replace(method=3, omega=row["omega"])))
    jacobi = plain(small.replace(method=1))
    assert table.attrs["jacobi_omega"] == jacobi.optimal_omega
    assert table.attrs["spectral_radius"] == jacobi.spectral_radius
    fewest = min(omegas, key=lambda w: plain(small.replace(method=3, omega=w)).inner_sweeps.sum())
    assert table.attrs["best_omega"] == fewest
    assert table.loc[table["best"], "omega"].tolist() == [fewest]
    assert (table["jacobi_omega"] == jacobi.optimal_omega).all()


def core_nodes_by_integers(side_cm, nmesh, rcore_cm):
    """Core nodes counted in exact integer arithmetic: node offsets from the
    axis are odd multiples of half a pitch, (2I - 1 - N) * SIDE / (2N)."""
    k = np.arange(1, nmesh + 1) * 2 - 1 - nmesh
    squares = k[:, None] ** 2 + k[None, :] ** 2
    # distance² <= RCORE²  <=>  squares * SIDE² <= (2 N RCORE)²
    return int(np.count_nonzero(squares * side_cm ** 2 <= (2 * nmesh * rcore_cm) ** 2))


def test_mesh_study_rows_areas_and_differences(small):
    nmeshes = [8, 10, 16, 25]
    table = study.mesh_study(small, nmeshes)
    assert table["nmesh"].tolist() == nmeshes
    finest = plain(small.replace(nmesh=25)).keff
    for _, row in table.iterrows():
        n = int(row["nmesh"])
        assert_row_is_run(row, plain(small.replace(nmesh=n)))
        # SIDE 100, RCORE 40: no node lies exactly on the core radius for
        # these meshes, so the integer count decides every node.
        delta = 100.0 / n
        assert row["core_area"] == core_nodes_by_integers(100, n, 40) * delta * delta
        assert row["disc_area"] == math.pi * 40.0 * 40.0
        assert row["keff_change"] == row["keff"] - finest
    # 10 x 10: 13 core nodes in each quadrant (worked by hand), 100 cm² each.
    assert table.loc[table["nmesh"] == 10, "core_area"].item() == 5200.0


@pytest.mark.parametrize("omega", [None, 1.3, "jacobi"])
def test_compare_methods_rows_are_plain_runs(small, omega):
    table = study.compare_methods(small, omega)
    assert table["method"].tolist() == [1, 2, 3, 4]
    assert table["name"].tolist() == ["jacobi", "gseid", "sor", "lor"]
    expected = {None: small.omega, 1.3: 1.3, "jacobi": plain(small.replace(method=1)).optimal_omega}[omega]
    for _, row in table.iterrows():
        m = int(row["method"])
        assert_row_is_run(row, plain(small.replace(method=m, omega=expected)))
        if m >= 3:
            assert row["omega"] == expected
        assert row["time_per_sweep"] == row["wall_time"] / row["inner_sweeps"]


# ---------------------------------------------------------------------------
# Caps


@pytest.mark.parametrize("max_inner, max_outer", [(5, study.MAX_OUTER), (study.MAX_INNER, 3)])
def test_a_capped_run_is_marked_capped(small, max_inner, max_outer):
    table = study.scan(small, method=[1, 4], max_inner=max_inner, max_outer=max_outer)
    assert table["capped"].all()
    for _, row in table.iterrows():
        run = plain(small.replace(method=int(row["method"])), max_inner, max_outer)
        assert_row_is_run(row, run)
    if max_inner == 5:
        assert (table["inner_capped"] > 0).all()
    else:
        assert table["outer_iterations"].tolist() == [3, 3]


# ---------------------------------------------------------------------------
# Critical searches


@pytest.mark.parametrize("parameter, bracket, target, tol", [
    ("anicor", (0.014, 0.02), 1.0, 1e-6),
    ("sigref", (0.001, 0.05), 1.01, 1e-6),
    ("difcor", (2.0, 1.0), 1.0, 1e-9),
    # The level of one step of the staircase in RCORE: a root, not a jump.
    ("rcore", (30.0, 45.0), 1.0123935785, 1e-6),
])
def test_critical_continuous_value_checked_by_a_run(small, parameter, bracket, target, tol):
    result = study.critical(small, parameter, bracket, target, tol)
    assert not result.jump and result.below is None
    assert min(bracket) < result.value < max(bracket)
    check = plain(small.replace(**{parameter: result.value}))
    assert abs(check.keff - target) <= tol
    assert result.keff == check.keff
    assert result.evaluations == len(result.history) >= 3


@pytest.mark.parametrize("parameter, bracket, target, moved_class", [
    ("rcore", (30.0, 45.0), 1.012, (1.0, 2.0)),   # a reflector node joins the core
    ("rrefl", (41.0, 45.0), 1.0, (0.0, 1.0)),     # an outside node joins the reflector
])
def test_critical_radius_reports_the_jump_at_a_node_distance(small, parameter, bracket, target,
                                                             moved_class):
    result = study.critical(small, parameter, bracket, target)
    assert result.jump and result.value is None and result.keff is None
    assert np.nextafter(result.below, math.inf) == result.above
    below = plain(small.replace(**{parameter: result.below}))
    above = plain(small.replace(**{parameter: result.above}))
    assert (result.keff_below, result.keff_above) == (below.keff, above.keff)
    assert (below.keff - target) * (above.keff - target) < 0
    assert abs(below.keff - target) > 1e-6 and abs(above.keff - target) > 1e-6
    # The core map: the nodes that change class between the two runs are the
    # reported ones, and each lies exactly at the distance `above`.
    changed = np.argwhere(below.material_class != above.material_class)
    assert sorted((i + 1, j + 1) for j, i in changed) == result.nodes
    assert len(result.nodes) > 0
    half = 0.5 * small.side
    for i, j in result.nodes:
        assert (below.material_class[j - 1, i - 1], above.material_class[j - 1, i - 1]) == moved_class
        xc, yc = below.x[i - 1] - half, below.y[j - 1] - half
        assert math.sqrt(xc * xc + yc * yc) == result.above
    assert "jumps" in result.message()


def test_critical_returns_an_end_of_the_bracket_within_tol(small):
    result = study.critical(small, "anicor", (small.anicor, 0.03), plain(small).keff, 0.0)
    assert (result.value, result.evaluations, result.jump) == (small.anicor, 2, False)


# ---------------------------------------------------------------------------
# Bad requests


@pytest.mark.parametrize("call, message", [
    (lambda d, ex: study.scan(d, executor=ex, core=[1.0]), "unknown deck value 'core'"),
    (lambda d, ex: study.scan(d, executor=ex, rcore=[]), "axis rcore has no values"),
    (lambda d, ex: study.scan(d, executor=ex, nmesh=[101]), "NMESH must be"),
    (lambda d, ex: study.scan(d, executor=ex, nmesh=[10.5]), "NMESH must be"),
    (lambda d, ex: study.scan(d, executor=ex, method=["newton"]), "unknown method"),
    (lambda d, ex: study.scan(d, executor=ex, method=[5]), r"METHOD must be 1 to 4 \(jacobi, gseid, sor, lor\)"),
    (lambda d, ex: study.scan(d, executor=ex, rcore=["wide"]), "RCORE must be a number"),
    (lambda d, ex: study.scan(d, executor=ex, max_inner=0), "max_inner"),
    (lambda d, ex: study.critical(d, "sigma", (0, 1), executor=ex), "unknown deck value"),
    (lambda d, ex: study.critical(d, "nmesh", (5, 50), executor=ex), "whole values"),
    (lambda d, ex: study.critical(d, "rcore", (40, 40), executor=ex), "ends are equal"),
    (lambda d, ex: study.critical(d, "rcore", (40, math.nan), executor=ex), "finite"),
    (lambda d, ex: study.omega_scan(d, "gseid", [1.2], executor=ex), r"SOR \(3\) and LOR \(4\) only"),
    (lambda d, ex: study.omega_scan(d, 3, [], executor=ex), "no values"),
    (lambda d, ex: study.mesh_study(d, [0, 10], executor=ex), "NMESH must be"),
])
def test_bad_requests_fail_before_any_run(small, call, message):
    with pytest.raises(ValueError, match=message):
        call(small, NoRuns())


def test_a_bracket_that_does_not_straddle_fails_after_its_two_ends(small):
    with pytest.raises(ValueError, match="does not straddle KEFF = 1.0"):
        study.critical(small, "anicor", (0.02, 0.03))


# ---------------------------------------------------------------------------
# Executors

TIMES = ["processing_time", "wall_time"]


def test_process_pool_and_dask_give_the_default_table(small):
    axes = {"rcore": [35.0, 40.0], "method": [2, 3]}
    default = study.scan(small, **axes).drop(columns=TIMES)
    with cf.ProcessPoolExecutor(2) as pool:
        by_processes = study.scan(small, executor=pool, **axes).drop(columns=TIMES)
    distributed = pytest.importorskip("distributed")
    with distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True,
                                  dashboard_address=None) as cluster, \
            distributed.Client(cluster) as client:
        by_dask = study.scan(small, executor=client.get_executor(), **axes).drop(columns=TIMES)
        found = study.critical(small, "anicor", (0.014, 0.02), executor=client.get_executor())
        by_command = subprocess.run(
            [sys.executable, "-m", "core2d.study", "scan", SMALL, "rcore=35,40", "method=2,3",
             "--scheduler", cluster.scheduler_address], capture_output=True, text=True, timeout=300)
    assert by_processes.equals(default)
    assert by_dask.equals(default)
    assert by_command.returncode == 0, by_command.stderr
    by_command = pd.read_csv(io.StringIO(by_command.stdout), float_precision="round_trip")
    assert by_command.drop(columns=TIMES).equals(default)
    assert found.value == study.critical(small, "anicor", (0.014, 0.02)).value


def test_a_set_cancel_event_stops_the_study_with_the_finished_rows():
    """A study on a worker thread, which Ctrl-C cannot reach, stops once its
    cancel event is set: the run under way ends, the finished rows come back."""
    deck = core2d.Deck.read(ROOT / "examples" / "pwr100-lor.dat")
    # A first run of a fraction of a second, then runs whose inner solves
    # barely get under the tolerance, if at all: minutes each, on any machine.
    omegas = [1.2, 1.99, 1.995, 1.998]
    stop = threading.Event()
    with cf.ThreadPoolExecutor(1) as pool:
        future = pool.submit(study.scan, deck, omega=omegas, jobs=1, cancel=stop)
        time.sleep(2.5)             # the first run is over, the second under way
        stop.set()
        set_at = time.monotonic()
        table = future.result(timeout=60)
        returned = time.monotonic() - set_at
    assert returned < 2.0
    assert table.attrs["interrupted"]
    assert 1 <= len(table) < len(omegas)
    assert table["omega"].tolist() == omegas[:len(table)]
    assert_row_is_run(table.iloc[0], plain(deck.replace(omega=omegas[0])))


# ---------------------------------------------------------------------------
# Tables worth reporting


def test_rows_carry_every_result_the_printed_time_and_the_run_itself(small):
    with cf.ProcessPoolExecutor(1) as pool:
        for executor in (None, pool):
            table = study.scan(small, method=[1, 4], executor=executor, keep_runs=True)
            assert table.attrs["deck"] == small.text()
            assert table.attrs["core2d_version"] == core2d.__version__
            assert (table.attrs["max_inner"], table.attrs["max_outer"]) == (study.MAX_INNER, study.MAX_OUTER)
            for _, row in table.iterrows():
                run = row["run"]
                assert isinstance(run, core2d.Run) and run.deck == small.replace(method=row["method"])
                assert_row_is_run(row, plain(run.deck))
                for key in ("reactivity", "power", "average_flux", "peaking_factor"):
                    assert row[key] == getattr(run, key), key
                assert row["outer_converged"] == run.outer_converged
                # The processing time as core.out prints it (F7.2), not the
                # double: two decimals, within half a hundredth of the double.
                printed = run.outputs["core.out"].split(b"Processing time =")[1].split(b" s")[0]
                assert row["processing_time"] == float(printed)
                assert abs(row["processing_time"] - run.processing_time) <= 0.005
                assert len(run.history) == run.outer_iterations


def test_compare_methods_finds_each_methods_own_best_omega():
    deck = core2d.Deck.read(ROOT / "examples" / "pwr100-sor.dat")
    table = study.compare_methods(deck, "best")
    jacobi = plain(deck.replace(method=1)).optimal_omega
    by_method = table.set_index("method")
    # LOR relaxes whole rows: its best OMEGA is lower than point SOR's
    # optimum, which the Jacobi run reports.
    assert by_method.loc[4, "omega"] == 1.375
    for m in (3, 4):
        best = by_method.loc[m, "omega"]
        sweeps = {w: plain(deck.replace(method=m, omega=w)).inner_sweeps.sum() for w in (best - 0.025, best + 0.025)}
        assert by_method.loc[m, "inner_sweeps"] <= min(sweeps.values())
    assert by_method.loc[4, "inner_sweeps"] < plain(deck.replace(method=4, omega=jacobi)).inner_sweeps.sum()
    assert set(table.attrs["omega_search"]) == {"sor", "lor"}


def test_the_dask_example_of_the_guide_runs_as_a_script(tmp_path):
    pytest.importorskip("distributed")
    text = (ROOT / "docs" / "studies.md").read_text()
    block = next(b.split("```", 1)[0] for b in text.split("```python\n")[1:] if "LocalCluster" in b)
    script = tmp_path / "dask_scan.py"
    script.write_text(block)
    env = dict(os.environ, PYTHONPATH=str(Path(core2d.__file__).resolve().parents[1]))
    done = subprocess.run([sys.executable, str(script)], cwd=ROOT, capture_output=True, text=True,
                          timeout=120, env=env)
    assert done.returncode == 0, done.stderr
    printed = done.stdout.splitlines()
    assert len(printed) == 1 + 6
    expected = plain(core2d.Deck.read(ROOT / "examples" / "pwr-core.dat").replace(rcore=100.0, method=3))
    assert printed[1].split()[1:4] == ["100.0", "3", f"{expected.keff:.6f}"]


# ---------------------------------------------------------------------------
# The base deck checked once, before any run

# A decimal comma in record 4: SIGCOR 0 and ANICOR 250, and a value left over.
COMMA = SMALL.read_text().replace("1.5  0.012  0.0168", "1.30 0,0250 0.0255")

STUDIES = {
    "scan": lambda deck, **kw: study.scan(deck, rcore=[30, 40], **kw),
    "critical": lambda deck, **kw: study.critical(deck, "sigref", (0.001, 0.01), target=1e9, **kw),
    "omega_scan": lambda deck, **kw: study.omega_scan(deck, "sor", [1.2, 1.4], **kw),
    "mesh_study": lambda deck, **kw: study.mesh_study(deck, [8, 10], **kw),
    "compare_methods": lambda deck, **kw: study.compare_methods(deck, "best", **kw),
    "best_omega": lambda deck, **kw: study.best_omega(deck, "lor", **kw),
}


@pytest.mark.parametrize("name", STUDIES)
def test_a_study_checks_its_deck_once_and_refuses_a_problem_unless_forced(name, monkeypatch, tmp_path):
    checks, runs = [], []
    check, run_row = core2d.Deck.check, study.run_row
    monkeypatch.setattr(core2d.Deck, "check", lambda deck: checks.append(deck) or check(deck))
    monkeypatch.setattr(study, "run_row", lambda *a: runs.append(a) or run_row(*a))
    comma = tmp_path / "comma.dat"
    comma.write_text(COMMA)
    with pytest.raises(study.DeckProblem) as refused:
        STUDIES[name](comma, max_outer=3)
    assert (len(checks), len(runs)) == (1, 0)
    assert [(f.line, f.code) for f in refused.value.check.problems][:1] == [(4, "extra")]
    assert f"{comma}:4: problem [extra]" in str(refused.value) and "force=True" in str(refused.value)
    # Forced, the study runs; on a sound deck it checks once and runs.
    checks.clear()
    for deck, force in ((comma, True), (SMALL, False)):
        try:
            STUDIES[name](deck, max_outer=3, force=force)
        except ValueError as error:       # the critical bracket need not straddle the target
            assert "does not straddle" in str(error)
        assert runs
        runs.clear()
    assert len(checks) == 1


# ---------------------------------------------------------------------------
# A critical search stopped keeps what it found


def test_a_stopped_critical_search_raises_with_its_runs_and_bracket_so_far(small, monkeypatch):
    whole = study.critical(small, "sigcor", (0.005, 0.015), target=1.0, tol=1e-12)
    assert whole.evaluations > 4 and (whole.lo, whole.hi) != (0.005, 0.015) and not whole.interrupted
    stop = threading.Event()
    run_row = study.run_row
    finished = []

    def row_then_stop(*args):
        row = run_row(*args)
        finished.append(row)
        if len(finished) == 4:
            stop.set()
        return row

    monkeypatch.setattr(study, "run_row", row_then_stop)
    with pytest.raises(study.CriticalInterrupted) as stopped:
        study.critical(small, "sigcor", (0.005, 0.015), target=1.0, tol=1e-12, cancel=stop)
    assert isinstance(stopped.value, KeyboardInterrupt)
    partial = stopped.value.partial
    assert partial.interrupted and not partial.jump and partial.value is None
    # The runs that finished, as the whole search made them.
    assert partial.history == whole.history[:4] and partial.evaluations == 4
    keff = dict(partial.history)
    assert 0.005 <= partial.lo < partial.hi <= 0.015 and partial.hi - partial.lo < 0.01
    assert (keff[partial.lo] - 1.0) * (keff[partial.hi] - 1.0) < 0
    assert "interrupted after 4 runs" in partial.message()
    row = partial.row()
    assert row["interrupted"] and (row["lo"], row["hi"]) == (partial.lo, partial.hi)


def test_the_notice_of_a_stopped_study_names_no_command():
    script = (f"import threading\nfrom core2d import study\nstop = threading.Event(); stop.set()\n"
              f"t = study.scan({str(SMALL)!r}, rcore=[30, 40], cancel=stop)\n"
              f"assert t.attrs['interrupted']\n")
    env = dict(os.environ, PYTHONPATH=str(Path(core2d.__file__).resolve().parents[1]))
    done = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True, timeout=120, env=env)
    assert done.returncode == 0, done.stderr
    # The runs may have finished before they saw the event: they are kept.
    assert re.fullmatch(r"interrupted; keeping the [012] finished runs of 2\n", done.stderr), done.stderr


def test_a_critical_search_stopped_at_its_ends_keeps_the_end_that_finished(monkeypatch):
    # LOR on the 100 x 100 deck, one run at a time: OMEGA 1.3 takes about a
    # second, OMEGA 1.999 hours; the stop comes once the first has finished.
    deck = core2d.Deck.read(ROOT / "examples" / "pwr100-lor.dat")
    stop = threading.Event()
    run_row = study.run_row

    def row_then_stop(*args):
        row = run_row(*args)
        stop.set()
        return row

    monkeypatch.setattr(study, "run_row", row_then_stop)
    with pytest.raises(study.CriticalInterrupted) as stopped:
        study.critical(deck, "omega", (1.3, 1.999), jobs=1, cancel=stop)
    partial = stopped.value.partial
    assert partial.history == [(1.3, plain(deck.replace(omega=1.3)).keff)]
    assert (partial.lo, partial.hi) == (1.3, 1.999)
    assert "had not been run at both ends" in partial.message()


# ---------------------------------------------------------------------------
# Tables in files, and the runs of a study as a Dataset


def test_a_table_reads_back_with_its_provenance(small, tmp_path):
    table = study.scan(small, rcore=[35.0, 40.0], max_inner=5000)
    path = tmp_path / "t.csv"
    study.write_table(table, path)
    back = study.read_table(path)
    assert back.equals(table)
    assert back.attrs == {**table.attrs, "axes": ["rcore"]}
    assert back.attrs["max_inner"] == 5000 and back.attrs["interrupted"] is False
    # A plain CSV (the command's standard output) reads with no attrs.
    plain_csv = tmp_path / "plain.csv"
    table.to_csv(plain_csv, index=False)
    assert study.read_table(plain_csv).equals(table) and study.read_table(plain_csv).attrs == {}


def test_a_studys_runs_become_one_dataset_over_the_values_scanned(small):
    pytest.importorskip("xarray")
    table = study.scan(small, rcore=[35.0, 40.0, 43.0], method=[1, 4], keep_runs=True)
    ds = study.to_xarray(table)
    assert ds["keff"].dims == ("rcore", "method")
    assert ds["flux"].dims == ("rcore", "method", "y", "x")
    for _, row in table.iterrows():
        at = dict(rcore=row["rcore"], method=row["method"])
        assert ds["keff"].sel(at).values == row["keff"]
        assert ds["inner_sweeps"].sel(at).values == row["inner_sweeps"]
        assert np.array_equal(ds["flux"].sel(at).values, row["run"].flux)
    assert ds["keff"].attrs["long_name"] == "KEFF" and ds["rcore"].attrs["units"] == "cm"
    assert ds.attrs["axes"] == ["rcore", "method"] and ds.attrs["interrupted"] == 0
    # A combination that did not run (an interrupted study) is NaN.
    part = study.to_xarray(table.iloc[:-1])
    assert math.isnan(part["outer_iterations"].sel({"rcore": 43.0, "method": 4}).values)
    assert part["outer_iterations"].sel({"rcore": 43.0, "method": 1}).values == table["outer_iterations"].iloc[-2]
    # A mesh study's runs have other nodes: no flux, KEFF over NMESH.
    mesh = study.to_xarray(study.mesh_study(small, [10, 20], keep_runs=True))
    assert "flux" not in mesh and mesh["keff"].dims == ("nmesh",)
    with pytest.raises(ValueError, match="keep_runs"):
        study.to_xarray(study.scan(small, rcore=[40.0]))


def test_a_table_file_reads_back_bit_for_bit_by_read_table_and_as_the_docs_say(tmp_path):
    """read_table, and the plain pandas call the docs give, give back every
    double of the table as written: the default float parser of pandas
    misses the last bit of some (0.9990129304117437 comes back ...435)."""
    rng = np.random.default_rng(7)
    values = [0.9990129304117437, 1.0000000000034150, 5e-324, 1.7976931348623157e308, -0.0,
              *rng.uniform(0.9, 1.1, 200), *(10.0 ** rng.uniform(-300, 300, 200))]
    table = pd.DataFrame({"keff": values})
    table.attrs["interrupted"] = False
    path = tmp_path / "t.csv"
    study.write_table(table, path)
    bits = np.array(values).view(np.uint64)
    assert (study.read_table(path)["keff"].to_numpy().view(np.uint64) == bits).all()
    text = (Path(__file__).resolve().parents[2] / "docs" / "studies.md").read_text()
    call = re.search(r"`(pd\.read_csv\(path, [^`]*\))`", text).group(1)
    by_pandas = eval(call, {"pd": pd, "path": path})
    assert (by_pandas["keff"].to_numpy().view(np.uint64) == bits).all(), call
