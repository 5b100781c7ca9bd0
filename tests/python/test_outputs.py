"""core2d.run against the program: the same bytes on every example deck with
every method, the flux to the last bit of the independent model in
tests/oracle, and the figures of a Run as the reports print them."""
import importlib.util
import re
import sys

import numpy as np
import pytest

import core2d
from conftest import EXAMPLES, FILES, ROOT, mask_time, with_method

# The independent model of the run (separately written Python arithmetic and
# field rendering).
_spec = importlib.util.spec_from_file_location("core2d_oracle", ROOT / "tests" / "oracle" / "core2d_oracle.py")
oracle = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(oracle)

SMALL = (EXAMPLES / "small-core.dat").read_text()


def with_record_2(deck, values):
    """The deck with its line 2 (record 2) replaced."""
    lines = deck.split("\n")
    lines[1] = values
    return "\n".join(lines)

PWR = (EXAMPLES / "pwr-core.dat").read_text()


def example_cases():
    """Every example deck with each of the four methods, each distinct deck
    once (the pwr100 decks differ only in METHOD and OMEGA)."""
    seen, cases = set(), []
    for path in sorted(EXAMPLES.glob("*.dat")):
        for method in (1, 2, 3, 4):
            text = with_method(path.read_text(), method)
            if text not in seen:
                seen.add(text)
                cases.append(pytest.param(text, id=f"{path.stem}-m{method}"))
    return cases


def assert_same_as_program(run, result):
    assert result["status"] == 0, result["stderr"]
    assert mask_time(run.outputs["console"]) == mask_time(result["console"])
    for name in FILES:
        assert mask_time(run.outputs[name]) == mask_time(result[name]), name


def records(data):
    text = data.decode()
    assert text.endswith("\r\n")
    return text[:-2].split("\r\n")


@pytest.mark.parametrize("deck", example_cases())
def test_every_example_deck_and_method_gives_the_programs_bytes(deck, program, tmp_path):
    run = core2d.run(deck, video=True)
    assert_same_as_program(run, program(deck, "1\n", tmp_path))

    # core.txt holds, for I outer and J inner, X, Y and PHI(I, J) in E14.7:
    # the arrays hold the very doubles those fields print.
    n = run.flux.shape[0]
    assert run.flux.shape == run.material_class.shape == (n, n)
    txt, pla = records(run.outputs["core.txt"]), records(run.outputs["core.pla"])
    assert len(txt) == len(pla) == n * n
    e = lambda v: " " + oracle.f_exp(14, 7, 0, float(v))
    for i in range(1, n + 1):
        for j in range(1, n + 1):
            k = (i - 1) * n + (j - 1)
            position = e(run.x[i - 1]) + e(run.y[j - 1])
            assert txt[k] == position + e(run.flux[j - 1, i - 1])
            assert pla[k] == position + e(run.material_class[j - 1, i - 1])


@pytest.mark.parametrize("deck", [with_method(SMALL, 2)], ids=["small-gseid"])
def test_without_video_the_console_holds_only_the_question(deck, program, tmp_path):
    run = core2d.run(deck, video=False)
    assert run.outputs["console"] == b"  Video printing ? (1=yes; 0=no) \r\n"
    assert_same_as_program(run, program(deck, "0\n", tmp_path))


@pytest.mark.parametrize("name, deck", [
    ("small-jacobi", with_method(SMALL, 1)),
    ("small-gseid", with_method(SMALL, 2)),
    ("small-sor", with_method(SMALL, 3)),
    ("small-lor", with_method(SMALL, 4)),
    ("pwr-core", PWR),
], ids=lambda v: v if len(v) < 20 else "")
def test_outputs_match_the_golden_files(name, deck):
    run = core2d.run(deck, video=True)
    golden = ROOT / "tests" / "e2e" / "golden" / name
    for key in ("console",) + FILES:
        assert mask_time(run.outputs[key]) == (golden / key).read_bytes(), key


def oracle_run(deck, answer):
    """The independent model's outputs and its final PHI, [i][j], taken from
    the model's run() as it returns."""
    captured = {}

    def profile(frame, event, arg):
        if event == "return" and frame.f_code is oracle.run.__code__:
            captured["PHI"] = frame.f_locals["PHI"]
            captured["KEFF"] = frame.f_locals["KEFF"]

    sys.setprofile(profile)
    try:
        outputs = oracle.run(deck, answer)
    finally:
        sys.setprofile(None)
    return outputs, captured["PHI"], captured["KEFF"]


NODES_DECK = SMALL.replace("NSPEC\n0\n", "NSPEC\n3\nNodes\n5 5 1.4 0.013 0.02\n1 5 1.0 0.004 0.01\n1 1 2.0 0.5 0.0\n")


@pytest.mark.parametrize("deck", [with_method(SMALL, m) for m in (1, 2, 3, 4)] +
                         [with_method(NODES_DECK, 4), with_record_2(SMALL, "100.0 40.0 45.0 13 3 1.7")],
                         ids=["jacobi", "gseid", "sor", "lor", "nodes-lor", "sor-13"])
def test_flux_is_bit_for_bit_the_independent_models(deck):
    outputs, phi, keff = oracle_run(deck, "0")
    run = core2d.run(deck)
    assert outputs["core.txt"].encode() == run.outputs["core.txt"]
    n = run.flux.shape[0]
    model = np.array([[phi[i][j] for i in range(1, n + 1)] for j in range(1, n + 1)])
    assert run.flux.tobytes() == model.tobytes()
    assert run.keff == keff
    assert run.flux.dtype == np.float64


def final_block(out):
    """The fields of the final block of core.out, by label."""
    fields = {}
    for line in records(out)[-9:]:
        m = re.match(r"  (External Iteration number|Reactivity|Total Thermal Power|Average Flux|"
                     r"Radial Peaking Factor|Processing time) = (.*)$", line)
        if m:
            fields[m.group(1)] = m.group(2)
    return fields


@pytest.mark.parametrize("deck", [with_method(SMALL, 1), PWR, with_method(NODES_DECK, 2)],
                         ids=["small-jacobi", "pwr", "nodes-gseid"])
def test_run_figures_are_those_the_reports_print(deck):
    run = core2d.run(deck)
    f = final_block(run.outputs["core.out"])
    assert f["External Iteration number"] == "%5d Keff = %s" % (run.outer_iterations,
                                                              oracle.f_fixed(12, 9, run.keff))
    assert f["Reactivity"] == oracle.f_fixed(12, 9, run.reactivity)
    assert f["Total Thermal Power"] == oracle.f_exp(14, 7, 1, run.power) + " W "
    assert f["Average Flux"] == oracle.f_exp(14, 7, 1, run.average_flux) + " n/(cm2.s)"
    assert f["Radial Peaking Factor"] == oracle.f_fixed(12, 9, run.peaking_factor)
    assert f["Processing time"] == oracle.f_fixed(7, 2, run.processing_time) + " s "
    assert run.reactivity == (run.keff - 1.0) / run.keff
    assert run.outer_converged
    assert len(run.inner_sweeps) == run.outer_iterations
    # One progress record per sweep that did not converge: every solve but a
    # capped one converges on its last sweep.
    inner = [line for line in records(run.outputs["core.out"]) if "Internal Iteration" in line]
    assert len(inner) == int(np.sum(run.inner_sweeps - 1))
    if deck.split("\n")[1].split()[4] == "1":
        jacobi = records(run.outputs["core.out"])
        assert "  Jacobi matrix spectral radius = " + oracle.f_fixed(12, 9, run.spectral_radius) in jacobi
        assert "  Optimal Overrelaxation Parameter = " + oracle.f_fixed(12, 9, run.optimal_omega) in jacobi
        assert run.optimal_omega == 2.0 / (np.sqrt(1.0 - run.spectral_radius ** 2) + 1.0)
    else:
        assert run.spectral_radius is None and run.optimal_omega is None


def test_geometry_of_the_arrays():
    # small-core: SIDE 100, NMESH 10, so DELTA = 10 cm and the nodes sit at
    # 5, 15, ..., 95 cm.  The core disc of radius 40 cm about (50, 50) holds
    # the nodes whose centre lies within 40 cm: counted by hand per row
    # (|y - 50| = 5, 15, 25, 35 -> 8, 8, 6, 4 nodes; twice each) = 52.
    run = core2d.run(SMALL)
    assert list(run.x) == [5.0 + 10.0 * k for k in range(10)]
    assert list(run.y) == list(run.x)
    assert run.core_area == 52 * 100.0
    assert int(np.sum(run.material_class == 2.0)) == 52
    # Row j - 1, column i - 1: (I, J) = (1, 5) is west of the core, outside
    # the reflector (45 cm from the centre); (5, 1) likewise to the south.
    assert run.material_class[4, 0] == 0.0 and run.material_class[0, 4] == 0.0
    assert run.material_class[4, 4] == 2.0
    # The problem is symmetric about the diagonal and both axes of the square.
    assert np.allclose(run.flux, run.flux.T, rtol=1e-6, atol=0)
    assert np.allclose(run.flux, run.flux[::-1, :], rtol=1e-6, atol=0)
    # Individually given nodes are class 3, not core area.
    nodes = core2d.run(NODES_DECK)
    assert nodes.material_class[4, 4] == 3.0 and nodes.material_class[4, 0] == 3.0
    assert nodes.material_class[0, 4] == 0.0
    assert nodes.core_area == 51 * 100.0


def test_a_nan_run_returns_as_the_programs(program, tmp_path):
    # No core node (the four nodes lie 3.5 cm from the centre, the core
    # radius is 0.001 cm): the first source total is 0, KEFF is NaN from the
    # first update on, and the run goes to the outer cap.
    deck = with_record_2(SMALL, "10.0 0.001 9.0 2 2 1.0")
    run = core2d.run(deck)
    assert_same_as_program(run, program(deck, "0\n", tmp_path))
    assert np.isnan(run.keff) and np.isnan(run.reactivity)
    assert not run.outer_converged
    assert run.outer_iterations == core2d.OUTER_CAP == len(run.inner_sweeps)
    assert run.core_area == 0.0


@pytest.mark.parametrize("method", [1, 2, 3, 4])
@pytest.mark.parametrize("nmesh", [0, -5])
def test_a_mesh_of_no_node_runs_to_its_outer_cap(nmesh, method):
    # NMESH 0 or less sets up no node.  Every inner solve sweeps nothing: its
    # first sweep changes no node (one progress record, largest change 0) and
    # its second ends it.  The source total is 0 from the start, so KEFF is
    # NaN from the first update on and the run goes to its outer cap.
    deck = with_record_2(SMALL, f"60.0 20.0 25.0 {nmesh} {method} 1.0")
    run = core2d.run(deck, max_outer=3)
    assert np.isnan(run.keff) and np.isnan(run.reactivity) and np.isnan(run.average_flux)
    assert not run.outer_converged and run.outer_iterations == 3
    assert list(run.inner_sweeps) == [2, 2, 2]
    assert run.power == 0.0
    assert run.flux.shape == (0, 0) and run.material_class.shape == (0, 0) and len(run.x) == 0
    assert run.outputs["core.pla"] == b"" and run.outputs["core.txt"] == b""
    out = records(run.outputs["core.out"])
    assert sum(1 for line in out if line.endswith(" Internal Iteration n.      1 Max. Error =  0.0000000E+00")) == 3
    assert out[-8] == "  External Iteration number =     4 Keff =          NaN"
    if method == 1:
        assert np.isnan(run.spectral_radius)


def test_caps_lower_the_inner_and_outer_limits():
    run = core2d.run(PWR, max_outer=3)
    assert not run.outer_converged and run.outer_iterations == 3
    assert records(run.outputs["core.out"])[-8] == "  External Iteration number =     4 Keff = " + \
        oracle.f_fixed(12, 9, run.keff)
    full = core2d.run(PWR)
    assert full.outer_converged and full.outer_iterations > 3
    assert list(run.inner_sweeps) == list(full.inner_sweeps[:3])

    capped = core2d.run(PWR, max_inner=5, max_outer=4)
    out = records(capped.outputs["core.out"])
    assert capped.inner_capped == 4 and list(capped.inner_sweeps) == [5, 5, 5, 5]
    assert sum(1 for line in out if "Internal Iteration" in line) == 4 * 5
    assert out.count(" <<<<< Warning: Convergence Problems >>>>>") == 4

    for bad in (dict(max_inner=0), dict(max_outer=core2d.OUTER_CAP + 1), dict(max_inner=core2d.INNER_CAP + 1)):
        with pytest.raises(ValueError):
            core2d.run(PWR, **bad)


def test_write_leaves_the_programs_files(tmp_path):
    run = core2d.run(SMALL)
    run.write(tmp_path)
    assert sorted(p.name for p in tmp_path.iterdir()) == sorted(("core.dat",) + FILES)
    assert (tmp_path / "core.dat").read_bytes() == SMALL.encode()
    for name in FILES:
        assert (tmp_path / name).read_bytes() == run.outputs[name]


def test_deck_forms_run_alike(tmp_path):
    path = tmp_path / "core.dat"
    path.write_text(SMALL)
    runs = [core2d.run(d) for d in (SMALL, SMALL.encode(), path, str(path), core2d.Deck.parse(SMALL))]
    for r in runs[1:]:
        assert mask_time(r.outputs["core.out"]) == mask_time(runs[0].outputs["core.out"])
        assert r.outputs["core.txt"] == runs[0].outputs["core.txt"]


def progress_by_outer(out):
    """The progress records of core.out, per outer iteration: its number and
    the KEFF field of its outer progress record (`" External Iteration n. "
    I5 " Keff = " F12.9`), with the inner progress records before it as
    (ITIN, the ERRMAX field of `I6 " Max. Error = " E14.7`)."""
    iterations, inner = [], []
    for line in records(out):
        m = re.fullmatch(r" \w+ Internal Iteration n\. (.{6}) Max\. Error = (.{14})", line)
        if m:
            inner.append((int(m.group(1)), m.group(2)))
            continue
        m = re.fullmatch(r"  External Iteration n\. (.{5}) Keff = (.{12})", line)
        if m:
            iterations.append((int(m.group(1)), m.group(2), inner))
            inner = []
    return iterations


@pytest.mark.parametrize("deck, caps", [
    (with_method(SMALL, 1), {}),
    (with_method(SMALL, 3), {}),
    (with_method(NODES_DECK, 4), {}),
    (PWR, dict(max_inner=5, max_outer=4)),
], ids=["small-jacobi", "small-sor", "nodes-lor", "pwr-capped"])
def test_history_is_the_outer_iterations_core_out_prints(deck, caps):
    run = core2d.run(deck, **caps)
    h = run.history
    printed = progress_by_outer(run.outputs["core.out"])
    assert list(h.columns) == ["iext", "keff", "dkeff", "sweeps", "capped", "errmax"]
    assert h["iext"].tolist() == [n for n, _, _ in printed] == list(range(1, run.outer_iterations + 1))
    # KEFF as each outer progress record prints it (F12.9), to the last digit.
    assert [oracle.f_fixed(12, 9, k) for k in h["keff"]] == [keff for _, keff, _ in printed]
    assert h["keff"].iloc[-1] == run.keff
    # A solve prints a record for every sweep but the one that converges; a
    # capped solve prints all of its sweeps, the last one's ERRMAX among them.
    for row, (_, _, inner) in zip(h.itertuples(), printed):
        assert [itin for itin, _ in inner] == list(range(1, len(inner) + 1))
        if row.capped:
            assert row.sweeps == len(inner) == caps["max_inner"]
            assert oracle.f_exp(14, 7, 0, row.errmax) == inner[-1][1]
        else:
            assert row.sweeps == len(inner) + 1 and row.errmax < 1.0
    assert h["capped"].sum() == run.inner_capped
    assert h["sweeps"].tolist() == run.inner_sweeps.tolist()
    # The stop test's figure: the change from the KEFF before (1 at the start).
    before = np.concatenate([[1.0], h["keff"].to_numpy()[:-1]])
    assert h["dkeff"].tolist() == np.abs(h["keff"].to_numpy() - before).tolist()
    assert (h["dkeff"].iloc[-1] < 1e-7) == run.outer_converged


def test_run_deck_is_the_deck_read():
    assert core2d.run(NODES_DECK).deck == core2d.Deck.parse(NODES_DECK)
    deck = core2d.Deck.parse(SMALL).replace(method=4, omega=1.25)
    assert core2d.run(deck).deck == deck
