"""Controlling a run from Python: a cancel event set from another thread, the
progress function, the output budget, and the deck's name in the stops."""
import re
import subprocess
import threading
import time

import pytest

import core2d
from conftest import EXAMPLES, binary_path, load_oracle, mask_time

oracle = load_oracle()

SMALL = (EXAMPLES / "small-core.dat").read_text()

# A 100 x 100 mesh of a weakly absorbing, strongly diffusing medium: every
# method runs for seconds (Jacobi about 20 s, LOR about 6 s, at OMEGA 1).
LONG = core2d.Deck.parse("c\n400.0 190.0 190.0 100 1 1.0\nc\n100.0 0.0001 0.0002\nc\n100.0 0.0001\nc\n0\n")

# small-core with its materials scaled by 1e-6 and SOR at OMEGA 1.9999: the
# flux peaks near 1e21, where the absolute inner tolerance 1.0 is below the
# rounding noise of the sweeps, and the first inner solve never converges
# (core2d --check calls it a "tolerance" problem).
STALLED = ("c\n100.0 40.0 45.0 10 3 1.9999\nc\n1.5e-6 0.012e-6 0.0168e-6\nc\n1.2e-6 0.003e-6\nc\n0\n")


def records(data):
    return data.decode().split("\r\n")


def assert_outputs_end_where_the_report_says(stop):
    """core.out holds the records up to the stop that the report names: the
    outer iterations before it, and the inner records of its solve before the
    sweep at which the cancel was seen."""
    m = re.fullmatch(r"the run was cancelled at outer iteration (\d+)(?:, sweep (\d+) of its inner solve)?",
                     stop.report)
    assert m, stop.report
    iext, sweep = int(m.group(1)), int(m.group(2) or 0)
    out = records(stop.outputs["core.out"])
    outer = [k for k, line in enumerate(out) if line.startswith("  External Iteration n. ")]
    assert len(outer) == (iext - 1 if sweep else iext)
    if sweep:
        inner = [line for line in out[(outer[-1] if outer else 0):] if "Internal Iteration n." in line]
        assert [int(line[-34:-28]) for line in inner] == list(range(1, sweep))


@pytest.mark.parametrize("method", core2d.methods(), ids=lambda m: m.name)
def test_a_cancel_from_another_thread_ends_a_run_of_each_method(method):
    event = threading.Event()
    started = threading.Event()
    set_at = []

    def cancel():
        started.wait(30)
        set_at.append(time.monotonic())
        event.set()

    # The cancel comes from another thread once the run is under way (its
    # first progress call, which waits for it: the machine's speed does not
    # decide whether the run is over before the cancel).
    def progress(*args):
        started.set()
        event.wait(30)

    canceller = threading.Thread(target=cancel)
    canceller.start()
    try:
        with pytest.raises(core2d.Cancelled) as e:
            core2d.run(LONG.replace(method=method.number), video=True, cancel=event, progress=progress)
    finally:
        started.set()
        canceller.join()
    ended = time.monotonic()
    # The run looks at the event about ten times a second; the bound is loose
    # for a machine shared with other work.
    assert ended - set_at[0] < 5.0
    stop = e.value
    assert isinstance(stop, core2d.RunStop)
    assert (stop.kind, stop.file, stop.line) == ("cancelled", "", 0)
    assert_outputs_end_where_the_report_says(stop)
    # The console got the same records, video on.
    assert stop.outputs["console"].endswith(stop.outputs["core.out"][-200:])


def test_a_run_on_a_worker_thread_is_cancelled_while_the_main_thread_runs():
    event = threading.Event()
    started, proceed = threading.Event(), threading.Event()
    ended = {}

    def progress(*args):
        # Under way: hold the run until the main thread has run its deck.
        started.set()
        proceed.wait(30)

    def work():
        try:
            core2d.run(LONG.replace(method=2), cancel=event, progress=progress)
        except core2d.Cancelled as stop:
            ended["stop"] = stop
        ended["at"] = time.monotonic()

    worker = threading.Thread(target=work)
    worker.start()
    assert started.wait(30)
    small = core2d.run(SMALL)
    assert small.outer_converged
    event.set()
    set_at = time.monotonic()
    proceed.set()
    worker.join(30)
    assert not worker.is_alive()
    assert "stop" in ended and ended["at"] - set_at < 5.0
    assert_outputs_end_where_the_report_says(ended["stop"])


def test_a_cancel_set_before_the_run_ends_it_at_its_first_sweep():
    event = threading.Event()
    event.set()
    with pytest.raises(core2d.Cancelled) as e:
        core2d.run(SMALL, cancel=event)
    assert e.value.report == "the run was cancelled at outer iteration 1, sweep 1 of its inner solve"
    assert e.value.outputs["console"] == b"  Video printing ? (1=yes; 0=no) \r\n"
    assert_outputs_end_where_the_report_says(e.value)
    # The package goes on as before.
    assert core2d.run(SMALL, cancel=threading.Event()).outer_converged


def test_progress_hands_on_the_sweeps_core_out_prints():
    calls = []
    run = core2d.run(EXAMPLES / "pwr100-gseid.dat", progress=lambda *a: calls.append(a))
    # A run of a second or so (more on a busy machine), reported about ten
    # times a second: some calls, how many depends on the machine.
    assert calls
    assert calls == sorted(calls)
    inner, iext = {}, 1
    for line in records(run.outputs["core.out"]):
        m = re.fullmatch(r" GS Internal Iteration n\. (.{6}) Max\. Error = (.{14})", line)
        if m:
            inner[(iext, int(m.group(1)))] = m.group(2)
        elif line.startswith("  External Iteration n. "):
            iext += 1
    for k, itin, errmax in calls:
        assert (type(k), type(itin), type(errmax)) == (int, int, float)
        # The sweep's ERRMAX as its progress record prints it (E14.7).
        assert inner[(k, itin)] == oracle.f_exp(14, 7, 0, errmax)
    assert run.outer_converged


def test_an_exception_in_progress_ends_the_run():
    def progress(iext, itin, errmax):
        raise LookupError(f"stop at {iext} {itin}")

    with pytest.raises(LookupError, match=r"stop at \d+ \d+"):
        core2d.run(LONG, progress=progress)
    assert core2d.run(SMALL).outer_converged


def test_the_output_budget_stops_a_solve_that_never_converges(tmp_path):
    budget = 300_000
    with pytest.raises(core2d.OutputLimit) as e:
        core2d.run(STALLED, max_output_bytes=budget)
    stop = e.value
    assert isinstance(stop, core2d.RunStop) and stop.kind == "output-limit"
    assert sum(len(v) for v in stop.outputs.values()) == budget
    assert f"budget of {budget} bytes" in stop.report
    assert "outer iteration 1" in stop.report
    # The report names the finding of the program's deck check.
    if not binary_path().is_file():
        pytest.skip(f"no core2d binary at {binary_path()}")
    (tmp_path / "stalled.dat").write_text(STALLED)
    check = subprocess.run([str(binary_path()), "--check", "stalled.dat"], cwd=tmp_path, capture_output=True)
    finding = re.search(r"problem \[tolerance\]: (.*)", check.stdout.decode())
    assert finding, check
    assert "[tolerance] " + finding.group(1).strip() in stop.report
    # With twice the budget the run writes the same bytes, and more.
    with pytest.raises(core2d.OutputLimit) as more:
        core2d.run(STALLED, max_output_bytes=2 * budget)
    assert sum(len(v) for v in more.value.outputs.values()) == 2 * budget
    for name, data in stop.outputs.items():
        assert more.value.outputs[name].startswith(data)
    # A budget the run stays under changes nothing.
    assert mask_time(core2d.run(SMALL, max_output_bytes=budget).outputs["core.out"]) == \
        mask_time(core2d.run(SMALL, max_output_bytes=None).outputs["core.out"])
    for bad in (0, -1):
        with pytest.raises(ValueError):
            core2d.run(SMALL, max_output_bytes=bad)


BAD_RCORE = "c\n100.0 4O.0 45.0 10 1 1.5\n"


def test_the_reports_name_the_deck_path_as_given(tmp_path, monkeypatch, program):
    (tmp_path / "sub").mkdir()
    (tmp_path / "sub" / "misspelled.dat").write_text(BAD_RCORE)
    monkeypatch.chdir(tmp_path)
    stops = []
    for call in (core2d.Deck.read, core2d.run):
        for path in ("sub/misspelled.dat", tmp_path.joinpath("sub", "misspelled.dat").relative_to(tmp_path)):
            with pytest.raises(core2d.DeckError) as e:
                call(path)
            stops.append(e.value)
    for stop in stops:
        assert (stop.file, stop.line, stop.value, stop.text) == ("sub/misspelled.dat", 2, "RCORE", "4O.0")
    # The program's own report on core.dat, with the path in its place.
    result = program(BAD_RCORE, "0\n", tmp_path / "run")
    assert result["stderr"] == "core2d: " + stops[0].report.replace("sub/misspelled.dat", "core.dat") + "\n"
    assert stops[0].report != stops[0].report.replace("sub/misspelled.dat", "core.dat")
    # A deck text is core.dat, as the program reads it.
    with pytest.raises(core2d.DeckError) as e:
        core2d.run(BAD_RCORE)
    assert e.value.file == "core.dat"
