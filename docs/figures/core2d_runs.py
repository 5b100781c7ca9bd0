"""Runs of the built core2d binary and an independent model of its operator.

Shared by the scripts that make the guide's figures and tables and by the
validation tests (tests/docs).  Python 3 with numpy and scipy.

The independent model assembles the five-point operator of the program from
the deck's values with its own code (no part of core2d is used) and solves
the eigenvalue problem directly:

    A phi = (1/k) F phi,

with A the loss operator (leakage and absorption, multiplied through by the
square of the mesh pitch) and F = DELTA^2 diag(production cross-section).
"""

import math
import os
import re
import resource
import shutil
import subprocess
import tempfile

import numpy as np

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

# Material data of the region beyond the reflector: a diffusion coefficient
# and an absorption cross-section of 100000 hold its flux close to zero.
OUTSIDE = 100000.0

# The program's stop test on KEFF between two outer iterations.
KEFF_STOP = 1e-7


def binary():
    """The core2d binary: $CORE2D_BINARY, else build/core2d of this tree."""
    path = os.environ.get("CORE2D_BINARY") or os.path.join(ROOT, "build", "core2d")
    if not os.access(path, os.X_OK):
        raise SystemExit("core2d binary not found at %s: build it (cmake --build build) "
                         "or set CORE2D_BINARY" % path)
    return os.path.abspath(path)


def deck(side, rcore, rrefl, nmesh, method, omega, core, refl, nodes=(), title="deck"):
    """Text of an input deck; core = (DIFCOR, SIGCOR, ANICOR), refl = (DIFREF, SIGREF),
    nodes = [(I, J, DIFF, SIGMA, ANISIF), ...]."""
    lines = [title,
             "%r %r %r %d %d %r" % (float(side), float(rcore), float(rrefl), nmesh, method,
                                    float(omega)),
             "core", "%r %r %r" % tuple(float(v) for v in core),
             "reflector", "%r %r" % tuple(float(v) for v in refl),
             "nodes", "%d" % len(nodes)]
    if nodes:
        lines.append("I J DIFF SIGMA ANISIF")
        lines += ["%d %d %r %r %r" % (i, j, float(d), float(s), float(a)) for i, j, d, s, a in nodes]
    return "\n".join(lines) + "\n"


def read_deck(path):
    """The values of a deck written one record a line, as the example decks are."""
    with open(path) as f:
        lines = f.read().splitlines()
    head = lines[1].split()
    side, rcore, rrefl = (float(v) for v in head[:3])
    nmesh, method = int(head[3]), int(head[4])
    omega = float(head[5])
    core = tuple(float(v) for v in lines[3].split()[:3])
    refl = tuple(float(v) for v in lines[5].split()[:2])
    nspec = int(lines[7].split()[0])
    nodes = []
    for line in lines[9:9 + nspec]:
        v = line.split()
        nodes.append((int(v[0]), int(v[1]), float(v[2]), float(v[3]), float(v[4])))
    return dict(side=side, rcore=rcore, rrefl=rrefl, nmesh=nmesh, method=method, omega=omega,
                core=core, refl=refl, nodes=nodes)


def deck_text(d, **change):
    v = dict(d)
    v.update(change)
    return deck(v["side"], v["rcore"], v["rrefl"], v["nmesh"], v["method"], v["omega"],
                v["core"], v["refl"], v["nodes"])


_INNER = re.compile(r"^ (Jacobi|GS|SOR|LOR) Internal Iteration n\.")
_OUTER = re.compile(r"^  External Iteration n\. (.{5}) Keff = (.{12})$")
_FINAL = re.compile(r"^  External Iteration number = (.{5}) Keff = (.{12})$")
_TIME = re.compile(r"^  Processing time = (.{7}) s $")


class Run:
    """What one run of the binary left: KEFF, counts, time, node files."""

    def __init__(self, directory):
        with open(os.path.join(directory, "core.out"), "rb") as f:
            lines = f.read().decode("ascii").split("\r\n")
        self.records = 0          # inner progress records
        self.outer = 0            # outer iterations
        self.warnings = 0         # inner solves that reached the cap
        self.keff = None
        self.time = None
        for line in lines:
            if _INNER.match(line):
                self.records += 1
            elif _OUTER.match(line):
                self.outer += 1
            elif "Convergence Problems" in line:
                self.warnings += 1
            else:
                m = _FINAL.match(line)
                if m:
                    self.keff = float(m.group(2))
                m = _TIME.match(line)
                if m:
                    self.time = float(m.group(1))
        # Every inner solve ends with one sweep that writes no record.
        self.sweeps = self.records + self.outer - self.warnings
        self.classes = _node_values(os.path.join(directory, "core.pla"))
        self.flux = _node_values(os.path.join(directory, "core.txt"))


def _node_values(path):
    """Third field of every node record, as an N x N array indexed [I-1, J-1]."""
    with open(path, "rb") as f:
        text = f.read().decode("ascii")
    values = [float(line[30:45]) for line in text.split("\r\n") if line]
    n = math.isqrt(len(values))
    return np.array(values).reshape(n, n)


def run(text, keep=None, timeout=300):
    """Runs the binary on a deck text in a scratch directory and returns a Run.

    Stops with an error when an inner solve reached its cap: every run used in
    the guide has all its inner solves converged."""
    d = keep or tempfile.mkdtemp(prefix="core2d-doc.")
    try:
        with open(os.path.join(d, "core.dat"), "w") as f:
            f.write(text)
        before = resource.getrusage(resource.RUSAGE_CHILDREN)
        try:
            done = subprocess.run([binary()], input="0\n", cwd=d, capture_output=True, text=True,
                                  timeout=timeout)
        except subprocess.TimeoutExpired:
            raise RuntimeError("core2d ran longer than %d s (an inner solve stuck near the "
                               "tolerance?) on this deck:\n%s" % (timeout, text))
        if done.returncode != 0:
            raise RuntimeError("core2d failed: %s" % done.stderr.strip())
        after = resource.getrusage(resource.RUSAGE_CHILDREN)
        r = Run(d)
        # Processor time of the whole run (user and system), which a busy
        # machine inflates less than the wall-clock processing time.
        r.cpu = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
        if r.warnings:
            raise RuntimeError("an inner solve reached its cap on this deck:\n" + text)
        return r
    finally:
        if keep is None:
            shutil.rmtree(d, ignore_errors=True)


# ---------------------------------------------------------------------------
# The independent model
# ---------------------------------------------------------------------------

def materials(d):
    """Diffusion coefficient, absorption and production cross-section and class of
    every node, as N x N arrays indexed [I-1, J-1]."""
    n = d["nmesh"]
    delta = d["side"] / n
    centre = np.arange(1, n + 1) * delta - 0.5 * delta - 0.5 * d["side"]
    xc, yc = np.meshgrid(centre, centre, indexing="ij")
    r = np.sqrt(xc * xc + yc * yc)
    core = r <= d["rcore"]
    refl = ~core & (r <= d["rrefl"])
    dif = np.full((n, n), OUTSIDE)
    sig = np.full((n, n), OUTSIDE)
    nsf = np.zeros((n, n))
    cls = np.zeros((n, n))
    dif[core], sig[core], nsf[core], cls[core] = d["core"][0], d["core"][1], d["core"][2], 2
    dif[refl], sig[refl], cls[refl] = d["refl"][0], d["refl"][1], 1
    for i, j, dd, ss, aa in d["nodes"]:
        if i <= n and j <= n:
            dif[i - 1, j - 1], sig[i - 1, j - 1], nsf[i - 1, j - 1], cls[i - 1, j - 1] = dd, ss, aa, 3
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
    n = d["nmesh"]
    delta = d["side"] / n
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
    n = d["nmesh"]
    return np.real(vals), phi.reshape(n, n)


def stop_error_bound(k1, k2):
    """Largest error of KEFF that the stop test leaves.

    The power iteration takes the error of its iterate down by the dominance
    ratio rho = |k2/k1| per outer iteration, so when it stops on a change of
    KEFF below 1e-7, the distance left to the limit is at most about
    1e-7 * rho/(1 - rho); the printed KEFF adds half a unit of its ninth
    decimal."""
    rho = abs(k2 / k1)
    return KEFF_STOP * rho / (1.0 - rho) + 5e-10


# ---------------------------------------------------------------------------
# Closed forms
# ---------------------------------------------------------------------------

def bare_square_discrete(side, n, dif, sig, nsf):
    """Exact fundamental eigenvalue of the five-point operator of a bare square.

    With uniform D the operator of one line is tridiagonal (-D, 2D, -D) with
    3D in its end rows (D to the one neighbour plus 2D to the edge half a
    pitch away).  That is the operator of a line whose flux is continued
    oddly through the edge face, phi_0 = -phi_1, so its eigenvectors are
    sin(m pi (i - 1/2)/N) with eigenvalues 4 D sin^2(m pi/(2N)).  For the
    fundamental mode in both directions the balance divided by DELTA^2 gives
        k = nu Sigma_f / (Sigma_a + (8 D/DELTA^2) sin^2(pi/(2N)))."""
    delta = side / n
    return nsf / (sig + 8.0 * dif / (delta * delta) * math.sin(math.pi / (2 * n)) ** 2)


def bare_square_analytic(side, dif, sig, nsf):
    """k of the diffusion equation on a bare square with zero flux on its sides:
    geometric buckling B^2 = 2 (pi/side)^2."""
    return nsf / (sig + dif * 2.0 * (math.pi / side) ** 2)


BESSEL_J0_ZERO = 2.404825557695773


def bare_cylinder_analytic(radius, dif, sig, nsf):
    """k of an infinitely tall bare cylinder with zero flux at its radius
    (the extrapolation distance is left out): B^2 = (2.405/R)^2."""
    return nsf / (sig + dif * (BESSEL_J0_ZERO / radius) ** 2)
