"""core2d.reference: the closed forms against hand values, the sparse solve
of the staircase disc against a hand elimination and against the closed form
of the square, and the bare square against the program's KEFF."""
import math

import pytest

import core2d
from core2d import reference


@pytest.mark.parametrize("side, n, mat, expected", [
    # One node: all four couplings 2D to the edge, CO = 8D + DELTA^2 Sigma_a.
    (10.0, 1, (2.0, 0.3, 0.5), 0.5 * 100.0 / (16.0 + 0.3 * 100.0)),
    # 2 x 2: each node two couplings D inside, two of 2D to the edge; the mode is flat.
    (20.0, 2, (1.0, 0.1, 0.2), 20.0 / 14.0),
    # 3 x 3, DELTA 1: sin^2(pi/6) = 1/4, so k = 0.3/(0.1 + 2).
    (3.0, 3, (1.0, 0.1, 0.3), 1.0 / 7.0),
])
def test_square_discrete_hand_values(side, n, mat, expected):
    assert reference.square_discrete(side, n, *mat) == pytest.approx(expected, rel=1e-14)
    # The staircase disc that covers the whole square is the same operator.
    assert reference.cylinder_discrete(side, side, n, *mat) == pytest.approx(expected, rel=1e-12)


def test_cylinder_discrete_of_one_core_node_by_hand():
    """3 x 3 nodes, DELTA 1, only the centre node in the disc: by symmetry the
    four edge-middle nodes share one flux e and the four corners one flux q,
    all of the absorber (D = Sigma_a = a), so the mode's two absorber equations
    eliminate by hand."""
    D, sa, nsf, a = 1.3, 0.02, 0.9, core2d.OUTSIDE_MATERIAL
    c = 2 * D * a / (D + a)                 # core to absorber
    co_edge = c + 2 * a + 2 * a + a         # centre, two corners (a each), the edge (2a), absorption
    co_corner = 2 * a + 4 * a + a           # two edge-middles, two edges, absorption
    e = c / (co_edge - 4 * a * a / co_corner)    # e/phi_centre
    expected = nsf / (4 * c + sa - 4 * c * e)
    assert reference.cylinder_discrete(0.5, 3.0, 3, D, sa, nsf) == pytest.approx(expected, rel=1e-12)


@pytest.mark.parametrize("n", [9, 12])
def test_cylinder_discrete_covering_the_square_solves_to_the_closed_form(n):
    """81 core nodes go to the dense path, 144 to the sparse eigen-solve."""
    mat = (1.3, 0.02, 0.03)
    assert reference.cylinder_discrete(30.0, 30.0, n, *mat) == pytest.approx(
        reference.square_discrete(30.0, n, *mat), rel=1e-11)


def test_a_disc_that_holds_no_node_has_no_multiplication():
    assert reference.cylinder_discrete(1.0, 10.0, 2, 1.0, 0.1, 0.2) == 0.0


def test_discrete_tends_to_analytic_as_the_pitch_squared():
    mat = (1.0, 0.05, 0.06)
    ka = reference.square_analytic(50.0, *mat)
    errors = [reference.square_discrete(50.0, n, *mat) - ka for n in (20, 40, 80)]
    assert errors[0] / errors[1] == pytest.approx(4.0, rel=0.01)
    assert errors[1] / errors[2] == pytest.approx(4.0, rel=0.01)
    # Analytic cylinder: B^2 of the first zero of J0.
    scipy_special = pytest.importorskip("scipy.special")
    assert reference.BESSEL_J0_ZERO == pytest.approx(scipy_special.jn_zeros(0, 1)[0], rel=1e-15)
    r = reference.BESSEL_J0_ZERO  # B^2 = 1: k = nu Sigma_f/(Sigma_a + D)
    assert reference.cylinder_analytic(r, 2.0, 0.5, 1.0) == pytest.approx(1.0 / 2.5, rel=1e-15)


@pytest.mark.parametrize("n", [2, 5, 20])
def test_bare_square_against_the_program(n):
    """The program's KEFF is the discrete eigenvalue up to its stop test:
    1e-7 rho/(1 - rho), rho the dominance ratio of the square's (1,1) mode
    over its (2,1) mode (at n = 2 the start is the mode and the run ends at once)."""
    side, mat = 50.0, (1.0, 0.05, 0.06)
    r = core2d.run(core2d.Deck(side=side, rcore=side, rrefl=side, nmesh=n, method=4, omega=1.5,
                               difcor=mat[0], sigcor=mat[1], anicor=mat[2], difref=1.0, sigref=0.0))
    assert (r.material_class == 2).all()
    delta = side / n
    lam = lambda m: 4.0 * mat[0] / delta ** 2 * math.sin(m * math.pi / (2 * n)) ** 2
    k1 = reference.square_discrete(side, n, *mat)
    rho = (mat[2] / (mat[1] + lam(1) + lam(2))) / k1
    assert abs(r.keff - k1) <= core2d.KEFF_TOLERANCE * rho / (1 - rho) + 1e-12
