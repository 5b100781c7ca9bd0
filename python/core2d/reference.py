"""One-group KEFF of bare cores, to hold the program's KEFF against.

Two references for each of two shapes, a bare square and a bare cylinder:

- ``*_analytic``: the eigenvalue of the diffusion equation itself,
  k = nu Sigma_f / (Sigma_a + D B^2), with the flux zero on the core's
  surface (no extrapolation distance), B^2 the geometric buckling.  This is
  what the program's KEFF tends to as the mesh is refined.
- ``*_discrete``: the exact fundamental eigenvalue of the program's own
  five-point operator on its mesh, ``A phi = (1/k) F phi``, which the power
  iteration converges to: the program's KEFF agrees with it up to its stop
  test (about 1e-7 * rho/(1 - rho), rho the dominance ratio).

The material values are named as the deck names them: ``difcor`` D (cm),
``sigcor`` Sigma_a (1/cm), ``anicor`` nu Sigma_f (1/cm); lengths ``side``
and ``radius`` (the deck's SIDE and RCORE) are in cm, ``nmesh`` is the
deck's NMESH.  Every function returns KEFF, a pure number.  The discrete
cylinder needs SciPy; the rest only the standard library.

    from core2d import reference
    reference.square_discrete(50.0, 20, 1.0, 0.05, 0.06)   # 1.0366371...
"""

import math

from ._core2d import OUTSIDE_MATERIAL

# The first zero of the Bessel function J0: the buckling of a bare cylinder of
# radius R is (BESSEL_J0_ZERO / R)^2.
BESSEL_J0_ZERO = 2.404825557695773

__all__ = ["square_analytic", "square_discrete", "cylinder_analytic", "cylinder_discrete", "BESSEL_J0_ZERO"]


def square_analytic(side, difcor, sigcor, anicor):
    """KEFF of a bare square of side `side` (cm), infinitely tall, with zero
    flux on its sides: buckling B^2 = 2 (pi/side)^2, 1/cm^2.

    The program's deck for it puts every node in the core: RCORE and RREFL at
    least half the square's diagonal (RCORE = RREFL = SIDE will do)."""
    return anicor / (sigcor + difcor * 2.0 * (math.pi / side) ** 2)


def square_discrete(side, nmesh, difcor, sigcor, anicor):
    """The exact fundamental eigenvalue of the five-point operator of a bare
    square of side `side` (cm) on `nmesh` x `nmesh` nodes, as the program
    assembles it.

    With one material every coupling between nodes is D, and the one to the
    zero-flux edge half a pitch away 2D; along a line the operator is
    tridiagonal (-D, 2D, -D) with 3D in its two end rows.  That is the
    operator of a line whose flux is continued oddly through the edge face
    (phi_0 = -phi_1), so its eigenvectors are sin(m pi (i - 1/2)/N) with
    eigenvalues 4 D sin^2(m pi/(2N)).  With the pitch DELTA = side/N, the
    fundamental mode in both directions gives

        k = nu Sigma_f / (Sigma_a + (8 D / DELTA^2) sin^2(pi/(2N))),

    which tends to ``square_analytic`` as DELTA^2."""
    delta = side / nmesh
    return anicor / (sigcor + 8.0 * difcor / (delta * delta) * math.sin(math.pi / (2 * nmesh)) ** 2)


def cylinder_analytic(radius, difcor, sigcor, anicor):
    """KEFF of a bare cylinder of radius `radius` (cm), infinitely tall, with
    zero flux at its radius: buckling B^2 = (2.405/R)^2, 1/cm^2.

    On the program's square mesh the core is a staircase of whole cells, so
    its KEFF differs from this by the error of the modelled radius (within
    half a pitch) besides the five-point error; ``cylinder_discrete`` is the
    value of the staircase itself."""
    return anicor / (sigcor + difcor * (BESSEL_J0_ZERO / radius) ** 2)


def cylinder_discrete(radius, side, nmesh, difcor, sigcor, anicor):
    """The exact fundamental eigenvalue of the program's five-point operator
    for a bare cylinder: a core disc of radius `radius` (cm, the deck's RCORE)
    at the centre of a square of side `side` (cm) on `nmesh` x `nmesh` nodes,
    with no reflector (RREFL below RCORE), so that every other node is the
    absorber the program puts beyond the reflector (D = Sigma_a =
    ``core2d.OUTSIDE_MATERIAL``).

    A node is core when its distance from the centre is at most `radius`,
    computed in the program's order, so the staircase is the program's to
    the last node.  The operator is assembled here (harmonic-mean couplings
    2 D1 D2/(D1 + D2) between nodes, 2 D to the zero-flux edge, DELTA^2
    Sigma_a on the diagonal) and the largest k of A phi = (1/k) F phi found
    by a sparse factorisation of A and a symmetric eigen-solve on the core
    nodes, where F = DELTA^2 nu Sigma_f is not zero.  Needs SciPy; a mesh of
    100 x 100 takes a fraction of a second."""
    import numpy as np
    import scipy.sparse as sp
    import scipy.sparse.linalg as sla

    n = int(nmesh)
    delta = side / n
    # The core map's own arithmetic: X = DELTA*I - DELTA/2, XC = X - SIDE/2.
    xc = (delta * np.arange(1, n + 1, dtype=float) - 0.5 * delta) - 0.5 * side
    rad = np.sqrt(xc[:, None] * xc[:, None] + xc[None, :] * xc[None, :])
    core = (rad <= radius).ravel()
    if not core.any():
        return 0.0
    dif = np.where(core, difcor, OUTSIDE_MATERIAL).reshape(n, n)
    sig = np.where(core, sigcor, OUTSIDE_MATERIAL)

    idx = np.arange(n * n).reshape(n, n)
    diag = (delta * delta) * sig
    rows, cols, vals = [], [], []
    for a, b, ka, kb in ((dif[:-1, :], dif[1:, :], idx[:-1, :], idx[1:, :]),
                         (dif[:, :-1], dif[:, 1:], idx[:, :-1], idx[:, 1:])):
        c = (2.0 * a * b / (a + b)).ravel()
        ka, kb = ka.ravel(), kb.ravel()
        np.add.at(diag, ka, c)
        np.add.at(diag, kb, c)
        rows += [ka, kb]
        cols += [kb, ka]
        vals += [-c, -c]
    for edge in (idx[0, :], idx[-1, :], idx[:, 0], idx[:, -1]):
        np.add.at(diag, edge, 2.0 * dif.ravel()[edge])
    everything = np.arange(n * n)
    A = sp.csc_matrix((np.concatenate(vals + [diag]), (np.concatenate(rows + [everything]),
                                                      np.concatenate(cols + [everything]))), shape=(n * n, n * n))

    # k = DELTA^2 nu Sigma_f times the largest eigenvalue of the core block of
    # A^-1, which is symmetric and positive definite.
    lu = sla.splu(A)
    where = np.flatnonzero(core)
    m = where.size

    def apply(x):
        full = np.zeros(n * n)
        full[where] = np.ravel(x)
        return lu.solve(full)[where]

    if m <= 64:
        block = np.column_stack([apply(e) for e in np.eye(m)])
        top = np.linalg.eigvalsh(0.5 * (block + block.T))[-1]
    else:
        op = sla.LinearOperator((m, m), matvec=apply, dtype=float)
        top = sla.eigsh(op, k=1, which="LA", tol=1e-14, maxiter=100000, return_eigenvectors=False)[0]
    return (delta * delta) * anicor * float(top)
