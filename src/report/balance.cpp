#include "report/balance.hpp"

namespace core2d {

NeutronBalance neutron_balance(const Storage& s) {
  NeutronBalance b;
  const int N = mesh_side(s);
  const double area = s.DELTA * s.DELTA;  // a node's cell, cm2
  // The class of node (I, J), or -1 for the zero-flux ring beyond the mesh.
  const auto cls = [&](int I, int J) {
    return (I < 1 || I > N || J < 1 || J > N) ? -1 : static_cast<int>(s.CLASS[J][I]);
  };
  for (int I = 1; I <= N; ++I) {
    for (int J = 1; J <= N; ++J) {
      const int c = cls(I, J);
      RegionBalance& r = b.region[static_cast<std::size_t>(c)];
      const double phi = s.PHI[J][I];
      const double production = area * (s.ANISIF[J][I] * phi);
      const double absorption = (area * s.SIGMA[J][I]) * phi;
      r.production = r.production + production;
      r.absorption = r.absorption + absorption;
      b.total.production = b.total.production + production;
      b.total.absorption = b.total.absorption + absorption;
      const struct {
        double C;
        int I, J;
      } faces[] = {{s.CE[J][I], I + 1, J}, {s.CW[J][I], I - 1, J}, {s.CN[J][I], I, J + 1}, {s.CS[J][I], I, J - 1}};
      for (const auto& f : faces) {
        const int n = cls(f.I, f.J);
        if (n == c) continue;  // inside the region: cancels with the neighbour's own
        const double flow = f.C * (phi - s.PHI[f.J][f.I]);  // the ring's PHI is zero
        r.leakage = r.leakage + flow;
        if (n < 0) b.total.leakage = b.total.leakage + flow;
      }
    }
  }
  const double source = b.total.production / s.KEFF;
  b.residual = (source - (b.total.absorption + b.total.leakage)) / source;
  return b;
}

}  // namespace core2d
