"""The neutron balance a Run carries (production, absorption, leakage per
class and in total, the residual): on a 2 x 2 bare square by hand, and on
example decks against the loss and production operators assembled from the
deck by the guide's independent model (docs/figures/core2d_runs.py), applied
to the run's flux and to the operator's own fundamental mode."""
import importlib.util

import numpy as np
import pytest

import core2d
from core2d import reference
from conftest import EXAMPLES, ROOT

_spec = importlib.util.spec_from_file_location("core2d_runs", ROOT / "docs" / "figures" / "core2d_runs.py")
model = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(model)

REGIONS = {"outside": 0, "reflector": 1, "core": 2, "given": 3}
BALANCE = [f.key for f in core2d._core2d.result_fields() if f.group == "balance"]


def test_the_table_holds_the_balance_in_its_units():
    assert BALANCE[:4] == ["production", "absorption", "leakage", "balance_residual"]
    for f in core2d._core2d.result_fields():
        if f.group == "balance":
            assert f.unit == ("" if f.key == "balance_residual" else "n/(cm.s)"), f.key
            assert f.notation == ""  # no record prints it


def test_a_bare_two_by_two_square_by_hand():
    """SIDE 20, DELTA 10: each node has two faces to the edge (2D each) and two
    inside the core, so leakage = 4 D sum(phi), production and absorption
    DELTA^2 (nu Sigma_f, Sigma_a) sum(phi), and KEFF = 20/14."""
    r = core2d.run(core2d.Deck(side=20.0, rcore=20.0, rrefl=20.0, nmesh=2, method=2, omega=1.0,
                               difcor=1.0, sigcor=0.1, anicor=0.2, difref=1.0, sigref=0.0))
    total = r.flux.sum()
    assert r.keff == pytest.approx(reference.square_discrete(20.0, 2, 1.0, 0.1, 0.2), abs=1e-12)
    assert r.production == pytest.approx(100.0 * 0.2 * total, rel=1e-14)
    assert r.absorption == pytest.approx(100.0 * 0.1 * total, rel=1e-14)
    assert r.leakage == pytest.approx(4.0 * total, rel=1e-14)
    assert (r.core_production, r.core_absorption, r.core_leakage) == (r.production, r.absorption, r.leakage)
    for key in ("reflector_absorption", "reflector_leakage", "given_production", "outside_absorption",
                "outside_leakage"):
        assert getattr(r, key) == 0.0, key
    assert abs(r.balance_residual) < 1e-14


def operator_balance(deck, phi):
    """Per class and in total: production F phi, absorption DELTA^2 Sigma_a phi,
    and leakage, the rest of the loss A phi (phi indexed [I-1, J-1])."""
    A, F = model.operator(deck)
    _, sig, _, cls = model.materials(deck)
    delta = deck.side / deck.nmesh
    v = phi.ravel()
    prod, absn, loss = F @ v, (delta * delta) * sig.ravel() * v, A @ v
    out = {"production": prod.sum(), "absorption": absn.sum(), "leakage": loss.sum() - absn.sum()}
    for name, code in REGIONS.items():
        at = cls.ravel() == code
        out[f"{name}_production"] = prod[at].sum()
        out[f"{name}_absorption"] = absn[at].sum()
        out[f"{name}_leakage"] = loss[at].sum() - absn[at].sum()
    return out


@pytest.mark.parametrize("name, change, shape", [
    ("small-core.dat", {}, 1e-5),
    ("small-core.dat", {"method": 3, "omega": 1.3}, 1e-5),
    # 16 individually given nodes; dominance ratio 0.987, so the run's flux
    # shape is still a few 1e-4 off the mode when KEFF stops.
    ("pwr100-lor.dat", {}, 1e-3),
])
def test_against_the_operators_assembled_from_the_deck(name, change, shape):
    d = core2d.Deck.read(EXAMPLES / name).replace(**change)
    r = core2d.run(d)
    mine = operator_balance(d, r.flux.T)
    # The same flux: the same figures up to the order of the sums.  The
    # leakages are differences of loss and absorption there, so they are
    # compared on the scale of the total production.
    scale = r.production
    for key in BALANCE[:3] + BALANCE[4:]:
        assert abs(getattr(r, key) - mine[key]) <= 1e-11 * scale, (key, getattr(r, key), mine[key])
    assert abs(r.balance_residual) < 1e-12
    # The operator's own mode, which knows nothing of the run: each figure's
    # share of the production agrees as far as the run's flux shape has
    # settled.
    _, mode = model.eigenvalues(d)
    exact = operator_balance(d, mode)
    for key in BALANCE[:3] + BALANCE[4:]:
        share, exact_share = getattr(r, key) / r.production, exact[key] / exact["production"]
        assert abs(share - exact_share) <= shape * max(abs(exact_share), 1e-2), (key, share, exact_share)
