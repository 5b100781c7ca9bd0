// The node formulas of the inner solvers, each written once.
//
// Every sweep of the system, the plain reference loops and the fast sweeps
// alike, computes a node through these functions, so the grouping of the
// arithmetic (which fixes every bit of the result) lives in one place.  They
// are templated on the number type: `double` for a single node, or a vector
// of doubles of the compiler's vector extension for several nodes at once;
// every operation on a vector is the IEEE operation of each lane, rounded on
// its own, as on a double (the build has -ffp-contract=off: no fused
// multiply-add).  Scalars (OMEGA) combine with vectors lane by lane.
//
// Names: the coefficients CE, CN, CW, CS, CO of the node; e, n, w, s its
// east, north, west and south neighbours' flux; c its own old flux; T its
// source term (DELTA^2*SOURCE)/KEFF of the call.
#pragma once

namespace core2d::kernel {

// The source term of a node for one inner call, (DELTA^2*SOURCE)/KEFF: the
// product first, then the division by KEFF.
template <class V, class S>
[[gnu::always_inline]] inline V source_term(S DELTA2, V SOURCE, S KEFF) {
  return (DELTA2 * SOURCE) / KEFF;
}

// The flux that starts the first outer iteration: each node's own equation
// with its couplings dropped, ((DELTA^2*SOURCE)/CO)/KEFF.
template <class V, class S>
[[gnu::always_inline]] inline V start_up(S DELTA2, V SOURCE, V CO, S KEFF) {
  return ((DELTA2 * SOURCE) / CO) / KEFF;
}

// Point Jacobi: the node's new flux from its neighbours' previous values,
//   PHI = ((((CE*e + CN*n) + CW*w) + CS*s) + T) / CO.
template <class V>
[[gnu::always_inline]] inline V jacobi(V CE, V CN, V CW, V CS, V CO, V T, V e, V n, V w, V s) {
  const V neighbours = ((CE * e + CN * n) + CW * w) + CS * s;
  return (neighbours + T) / CO;
}

// Gauss-Seidel: the same balance with the east and north couplings summed
// first, then the west and south ones,
//   g = (((CE*e + CN*n) + (CW*w + CS*s)) + T) / CO.
template <class V>
[[gnu::always_inline]] inline V gauss_seidel(V CE, V CN, V CW, V CS, V CO, V T, V e, V n, V w, V s) {
  const V a = CE * e + CN * n;
  const V b = CW * w + CS * s;
  return ((a + b) + T) / CO;
}

// Over-relaxation of a step from `old` to `g`: (g - old)*OMEGA + old.
template <class V, class S>
[[gnu::always_inline]] inline V relax(V g, V old, S OMEGA) {
  return (g - old) * OMEGA + old;
}

// Line over-relaxation, right-hand side of one node of a row.  With r the
// source plus the couplings to the rows below and above, r = (T + CS*s) + CN*n,
// and `own` the row operator (-CW, CO, -CE) applied to the row's current
// flux, own = ((0 - CW*w) + CO*c) - CE*e, the relaxed right-hand side is
//   D = OMEGA*r + OMEGA1*own,  OMEGA1 = 1 - OMEGA.
template <class V, class S>
[[gnu::always_inline]] inline V line_rhs(V CE, V CN, V CW, V CS, V CO, V T, V e, V n, V w, V s, V c, S OMEGA,
                                         S OMEGA1) {
  const V r = (T + CS * s) + CN * n;
  const V own = ((0.0 - CW * w) + CO * c) - CE * e;
  return OMEGA * r + OMEGA1 * own;
}

// Tridiagonal solve (Thomas algorithm) of A(i)V(i-1) + B(i)V(i) + C(i)V(i+1) = D(i).
// Forward elimination, row i > 1: the pivot P = B - A*ALEF(i-1), its
// reciprocal R = 1/P (the one division of a row), then
//   ALEF(i) = C*R,  BET(i) = (D - A*BET(i-1))*R.
// Row 1 has no predecessor: R = 1/B, ALEF(1) = C*R, BET(1) = D*R.
template <class V>
[[gnu::always_inline]] inline V tdma_pivot(V A, V B, V ALEF_prev) {
  return B - A * ALEF_prev;
}
template <class V>
[[gnu::always_inline]] inline V tdma_alef(V C, V R) {
  return C * R;
}
template <class V>
[[gnu::always_inline]] inline V tdma_bet(V A, V D, V BET_prev, V R) {
  return (D - A * BET_prev) * R;
}
// Back substitution: V(i) = BET(i) - ALEF(i)*V(i+1).
template <class V>
[[gnu::always_inline]] inline V tdma_back(V BET, V ALEF, V V_next) {
  return BET - ALEF * V_next;
}

}  // namespace core2d::kernel
