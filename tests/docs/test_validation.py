"""KEFF of the built binary against independent values (the guide's validation).

Run by CTest as `docs_validation` (/usr/bin/python3 -m pytest, with
CORE2D_BINARY naming the binary).  Needs numpy and scipy.

- Reflected cores: an eigenvalue solve of the five-point operator, assembled
  from the deck's values by docs/figures/core2d_runs.py (own code: harmonic
  interface couplings, the absorber beyond the reflector, zero flux half a
  pitch beyond the outermost nodes), solved directly with scipy.
- Bare square: the closed-form eigenvalue of the same operator
  (core2d.reference), itself checked against the independent assembly.
- Bare cylinder: the eigenvalue of the operator on the staircase disc
  (core2d.reference), checked against the independent assembly too, and the
  analytic value of the diffusion equation, with the extrapolation distance
  left out.

The program stops its power iteration when KEFF changes by less than 1e-7;
its error at the stop is then about 1e-7 * rho/(1 - rho), rho the dominance
ratio k2/k1 of the deck, which the eigenvalue solve gives
(core2d_runs.stop_error_bound).  That is the tolerance of the comparisons
with the eigenvalue of the operator.
"""

import math
import os
import sys

import pytest

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(ROOT, "docs", "figures"))
import core2d_runs as c  # noqa: E402
from core2d import reference  # noqa: E402

EXAMPLES = os.path.join(ROOT, "examples")


@pytest.mark.parametrize("name, change", [
    ("small-core.dat", {}),                             # Jacobi, 10 x 10, thin reflector
    ("small-core.dat", {"method": 4, "omega": 1.2}),    # the same core by LOR
    ("pwr-core.dat", {}),                               # SOR, 50 x 50
    ("pwr100-lor.dat", {}),                             # 100 x 100 with 16 rodded nodes
])
def test_reflected_core_against_an_eigenvalue_solve(name, change):
    d = c.core2d.Deck.read(os.path.join(EXAMPLES, name)).replace(**change)
    (k1, k2), phi = c.eigenvalues(d)
    run = c.run(d)
    assert abs(run.keff - k1) <= c.stop_error_bound(k1, k2), (run.keff, k1, k2)
    # The flux shape too: the program's flux, scaled to its peak, against the
    # mode.  The stop test looks at KEFF alone, and the higher modes left in the
    # iterate change the source total (hence KEFF) much less than the shape: on
    # the large cores the shape is still a few 1e-4 of the peak off the mode.
    # (The run's flux is indexed [J-1, I-1], the mode [I-1, J-1].)
    shape = run.flux.T / run.flux.max()
    assert abs(shape - phi).max() < 1e-3, abs(shape - phi).max()


def test_bare_square_closed_form_is_the_operator_eigenvalue():
    """The closed form against the independent assembly, by a dense solve: checks both."""
    import numpy as np
    for n in (1, 4, 7):
        d = c.bare_deck(30.0, 30.0, 30.0, n, (1.3, 0.02, 0.03), method=1, omega=1.0)
        A, F = c.operator(d)
        k1 = np.linalg.eigvals(np.linalg.solve(A.toarray(), F.toarray())).real.max()
        assert k1 == pytest.approx(reference.square_discrete(30.0, n, 1.3, 0.02, 0.03), rel=1e-12)


@pytest.mark.parametrize("n", [5, 20, 40])
def test_bare_square_against_the_exact_discrete_eigenvalue(n):
    mat = (1.0, 0.05, 0.06)
    run = c.run(c.bare_deck(50.0, 50.0, 50.0, n, mat))
    assert (run.material_class == 2).all()
    kd = reference.square_discrete(50.0, n, *mat)
    # Dominance ratio of the symmetric bare square: the (1,1) mode against (2,1).
    delta = 50.0 / n
    lam = lambda m: 4.0 * mat[0] / delta ** 2 * math.sin(m * math.pi / (2 * n)) ** 2
    k2 = mat[2] / (mat[1] + lam(1) + lam(2))
    assert abs(run.keff - kd) <= c.stop_error_bound(kd, k2)
    # And the mesh error against the analytic value is the five-point truncation
    # error, of order (B*DELTA)^2/12 of the leakage term: below 5e-3 even at 10 cm.
    assert abs(run.keff - reference.square_analytic(50.0, *mat)) < 5e-3


@pytest.mark.parametrize("n", [40, 70, 100])
def test_bare_cylinder_against_the_analytic_value(n):
    """Analytic k with the extrapolation distance left out (zero flux at R).

    On the square mesh the core is a staircase of whole cells whose edge lies
    within half a pitch of the circle, so its effective radius is R within
    about DELTA/2.  The tolerance is that radius error times dk/dR, plus the
    five-point truncation error (below 1e-4 at these pitches, see the square)."""
    mat, radius = (1.0, 0.05, 0.06), 40.0
    run = c.run(c.bare_deck(100.0, radius, 0.0, n, mat))
    k = reference.cylinder_analytic(radius, *mat)
    b2 = (reference.BESSEL_J0_ZERO / radius) ** 2
    dk_dr = 2.0 * k * mat[0] * b2 / (radius * (mat[1] + mat[0] * b2))
    assert abs(run.keff - k) <= dk_dr * 0.5 * (100.0 / n) + 1e-4


@pytest.mark.parametrize("n", [20, 55, 100])
def test_bare_cylinder_against_the_exact_discrete_eigenvalue(n):
    """The staircase disc: the reference's eigenvalue is the independent
    model's k1, and the program's KEFF is within the stop test of it."""
    mat, radius = (1.0, 0.05, 0.06), 40.0
    d = c.bare_deck(100.0, radius, 0.0, n, mat)
    kd = reference.cylinder_discrete(radius, 100.0, n, *mat)
    (k1, k2), _ = c.eigenvalues(d)
    assert kd == pytest.approx(k1, rel=1e-12)
    run = c.run(d)
    assert abs(run.keff - kd) <= c.stop_error_bound(k1, k2), (run.keff, kd, k2)
