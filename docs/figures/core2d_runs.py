"""Runs of the built core2d binary and an independent model of its operator.

Shared by the scripts that make the guide's figures and tables and by the
validation tests (tests/docs).  Python 3 with numpy and scipy, and the
package core2d (<build>/python on PYTHONPATH, or installed; build/python of
this tree is tried last).

A run is the program's own: the binary runs a deck in a scratch directory,
and core2d.load reads the directory back as the core2d.Run of its files.
Decks are core2d.Deck values.

The references of bare cores (closed forms, and the exact eigenvalue of the
operator of a bare square or a bare disc) are those of core2d.reference.

The independent model assembles the five-point operator of the program from
the deck's values with its own code (no part of core2d but the deck's values
is used) and solves the eigenvalue problem directly:

    A phi = (1/k) F phi,

with A the loss operator (leakage and absorption, multiplied through by the
square of the mesh pitch) and F = DELTA^2 diag(production cross-section).
"""

import math
import os
import resource
import shutil
import subprocess
import sys
import tempfile

import numpy as np

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

try:
    import core2d
except ImportError:
    sys.path.append(os.path.join(ROOT, "build", "python"))
    try:
        import core2d
    except ImportError as e:
        raise SystemExit("the Python package core2d is not found (%s): build it (cmake --build "
                         "build) or put <build>/python on PYTHONPATH" % e)

# Material data of the region beyond the reflector: a diffusion coefficient
# and an absorption cross-section of 100000 hold its flux close to zero.
OUTSIDE = 100000.0

# The program's stop test on KEFF between two outer iterations, as the library
# exports it.
KEFF_STOP = core2d.KEFF_TOLERANCE


def binary():
    """The core2d binary: $CORE2D_BINARY, else build/core2d of this tree."""
    path = os.environ.get("CORE2D_BINARY") or os.path.join(ROOT, "build", "core2d")
    if not os.access(path, os.X_OK):
        raise SystemExit("core2d binary not found at %s: build it (cmake --build build) "
                         "or set CORE2D_BINARY" % path)
    return os.path.abspath(path)


def _method_name(number):
    """The name of inner method `number` as the guide writes it in prose,
    from the library's table of methods."""
    return next(m.title for m in core2d.methods() if m.number == number)


def timed_run(deck, timeout=300):
    """Runs the binary on a core2d.Deck in a scratch directory; returns the
    core2d.Run of the files it wrote (core2d.load) and the processor time of
    the whole run (user and system), which a busy machine inflates less than
    the wall-clock processing time.

    Stops with an error when an inner solve reached its cap: every run used in
    the guide has all its inner solves converged."""
    d = tempfile.mkdtemp(prefix="core2d-doc.")
    try:
        with open(os.path.join(d, "core.dat"), "w") as f:
            f.write(deck.text())
        before = resource.getrusage(resource.RUSAGE_CHILDREN)
        try:
            done = subprocess.run([binary()], input="0\n", cwd=d, capture_output=True, text=True,
                                  timeout=timeout)
        except subprocess.TimeoutExpired:
            raise RuntimeError("core2d ran longer than %d s (an inner solve stuck near the "
                               "tolerance?) on this deck:\n%s" % (timeout, deck.text()))
        if done.returncode != 0:
            raise RuntimeError("core2d failed: %s" % done.stderr.strip())
        after = resource.getrusage(resource.RUSAGE_CHILDREN)
        r = core2d.load(d)
        if r.inner_capped:
            raise RuntimeError("an inner solve reached its cap on this deck:\n" + deck.text())
        return r, (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
    finally:
        shutil.rmtree(d, ignore_errors=True)


def run(deck, timeout=300):
    """The core2d.Run of the binary on a core2d.Deck (see timed_run)."""
    return timed_run(deck, timeout)[0]


def sweeps(r):
    """Inner sweeps of the whole run."""
    return int(np.sum(r.inner_sweeps))


def bare_deck(side, rcore, rrefl, nmesh, material, method=4, omega=1.5):
    """A deck of one material = (DIFCOR, SIGCOR, ANICOR), no individually given
    node, and a reflector of DIFREF 1 and SIGREF 0 (the validation's cases
    give it no node: RREFL is RCORE or below)."""
    difcor, sigcor, anicor = material
    return core2d.Deck(side=side, rcore=rcore, rrefl=rrefl, nmesh=nmesh, method=method,
                       omega=omega, difcor=difcor, sigcor=sigcor, anicor=anicor,
                       difref=1.0, sigref=0.0)


# ---------------------------------------------------------------------------
# The independent model
# ---------------------------------------------------------------------------

def materials(d):
    """Diffusion coefficient, absorption and production cross-section and class of
    every node of the core2d.Deck d, as N x N arrays indexed [I-1, J-1]."""
    n = d.nmesh
    delta = d.side / n
    centre = np.arange(1, n + 1) * delta - 0.5 * delta - 0.5 * d.side
    xc, yc = np.meshgrid(centre, centre, indexing="ij")
    r = np.sqrt(xc * xc + yc * yc)
    core = r <= d.rcore
    refl = ~core & (r <= d.rrefl)
    dif = np.full((n, n), OUTSIDE)
    sig = np.full((n, n), OUTSIDE)
    nsf = np.zeros((n, n))
    cls = np.zeros((n, n))
    dif[core], sig[core], nsf[core], cls[core] = d.difcor, d.sigcor, d.anicor, 2
    dif[refl], sig[refl], cls[refl] = d.difref, d.sigref, 1
    for i, j, dd, ss, aa in d.nodes:
        if i <= n and j <= n:
            # A value left null keeps what the core map gave the node.
            for a, v in ((dif, dd), (sig, ss), (nsf, aa)):
                if v is not None:
                    a[i - 1, j - 1] = v
            cls[i - 1, j - 1] = 3
    return dif, sig, nsf, cls


def operator(d):
    """The loss operator A and the production operator F (sparse), unknowns
    numbered k = (I-1)*N + (J-1).

    Between two nodes the coupling is the harmonic mean of their diffusion
    coefficients, 2 D1 D2 / (D1 + D2) (the flux and the current are continuous
    on the cell face halfway between them); between an outermost node and the
    edge of the square, where the flux is zero half a pitch away, it is 2 D.
    Every coupling adds to the diagonal; the absorption adds DELTA^2 Sigma_a."""
    import scipy.sparse as sp
    n = d.nmesh
    delta = d.side / n
    dif, sig, nsf, _ = materials(d)
    idx = np.arange(n * n).reshape(n, n)
    diag = (delta * delta) * sig.ravel().copy()
    rows, cols, vals = [], [], []
    for axis in (0, 1):
        a = dif
        if axis == 0:
            d1, d2, k1, k2 = a[:-1, :], a[1:, :], idx[:-1, :], idx[1:, :]
        else:
            d1, d2, k1, k2 = a[:, :-1], a[:, 1:], idx[:, :-1], idx[:, 1:]
        c = (2.0 * d1 * d2 / (d1 + d2)).ravel()
        k1, k2 = k1.ravel(), k2.ravel()
        np.add.at(diag, k1, c)
        np.add.at(diag, k2, c)
        rows += [k1, k2]
        cols += [k2, k1]
        vals += [-c, -c]
    # Edge couplings: two per side node row/column, to a zero flux.
    for edge in (idx[0, :], idx[-1, :], idx[:, 0], idx[:, -1]):
        np.add.at(diag, edge, 2.0 * dif.ravel()[edge])
    A = sp.csc_matrix((np.concatenate(vals + [diag]),
                       (np.concatenate(rows + [np.arange(n * n)]),
                        np.concatenate(cols + [np.arange(n * n)]))), shape=(n * n, n * n))
    F = sp.diags((delta * delta) * nsf.ravel()).tocsc()
    return A, F


def eigenvalues(d, count=2):
    """The `count` largest multiplication factors k of A phi = (1/k) F phi, largest
    first, and the fundamental mode (N x N, positive)."""
    import scipy.sparse.linalg as sla
    A, F = operator(d)
    lu = sla.splu(A)
    m = A.shape[0]
    op = sla.LinearOperator((m, m), matvec=lambda x: lu.solve(F @ x), dtype=float)
    vals, vecs = sla.eigs(op, k=count, which="LM", tol=1e-14, maxiter=100000)
    order = np.argsort(-np.abs(vals))
    vals, vecs = vals[order], vecs[:, order]
    phi = np.real(vecs[:, 0])
    phi = phi / phi[np.argmax(np.abs(phi))]
    n = d.nmesh
    return np.real(vals), phi.reshape(n, n)


def stop_error_bound(k1, k2):
    """Largest error of KEFF that the stop test leaves.

    The power iteration takes the error of its iterate down by the dominance
    ratio rho = |k2/k1| per outer iteration, so when it stops on a change of
    KEFF below KEFF_STOP, the distance left to the limit is at most about
    KEFF_STOP * rho/(1 - rho); the printed KEFF adds half a unit of its ninth
    decimal."""
    rho = abs(k2 / k1)
    return KEFF_STOP * rho / (1.0 - rho) + 5e-10
