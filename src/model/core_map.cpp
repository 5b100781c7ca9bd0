#include "model/core_map.hpp"

#include <algorithm>
#include <cmath>

#include "base/cosine.hpp"
#include "base/stop.hpp"

namespace core2d {

void build_core_map(Storage& s) {
  // The node loop indexes DIFF with every node first; a mesh wider than the
  // arrays stops at node (1, 102) before anything of it is stored.
  if (s.NMESH > kUpper) stop_index("DIFF", 2, kUpper + 1, kUpper);

  // The initial source on the axis, falling as a cosine to zero at RCORE
  // (the program's own cosine, the same bits on every build).
  constexpr double kAxisSource = 1.84e13;

  s.SUMSOU = 0.0;
  for (int I = 1; I <= s.NMESH; ++I) {
    for (int J = 1; J <= s.NMESH; ++J) {
      // Cell-centred mesh: node I sits half a pitch in from its cell's west face.
      const double RAD = node_distance(s, I, J);
      if (RAD <= s.RCORE) {
        s.DIFF[J][I] = s.DIFCOR;
        s.SIGMA[J][I] = s.SIGCOR;
        s.ANISIF[J][I] = s.ANICOR;
        s.SOURCE[J][I] = kAxisSource * cosine((0.5 * s.PI) * (RAD / s.RCORE));
        s.SUMSOU = s.SUMSOU + s.SOURCE[J][I];
        s.CLASS[J][I] = kCore;
      } else if (RAD <= s.RREFL) {
        s.DIFF[J][I] = s.DIFREF;
        s.SIGMA[J][I] = s.SIGREF;
        s.SOURCE[J][I] = 0.0;
        s.CLASS[J][I] = kReflector;
      } else {
        s.DIFF[J][I] = kOutsideMaterial;
        s.SIGMA[J][I] = kOutsideMaterial;
        s.SOURCE[J][I] = 0.0;
        s.CLASS[J][I] = kOutside;
      }
    }
  }
}

ClassSteps class_steps(const Storage& s, std::span<const unsigned char> kept) {
  ClassSteps steps;
  const int n = std::min(mesh_side(s), kUpper - 1);
  for (int J = 1; J <= n; ++J)
    for (int I = 1; I <= n; ++I) {
      const std::size_t k = static_cast<std::size_t>(J - 1) * static_cast<std::size_t>(n) + static_cast<std::size_t>(I - 1);
      if (k < kept.size() && kept[k]) continue;
      const double RAD = node_distance(s, I, J);
      if (std::isnan(RAD)) continue;  // never core nor reflector, whatever the radii
      steps.core.push_back(RAD);
      if (!(RAD <= s.RCORE)) steps.reflector.push_back(RAD);
    }
  for (std::vector<double>* v : {&steps.core, &steps.reflector}) {
    std::sort(v->begin(), v->end());
    v->erase(std::unique(v->begin(), v->end()), v->end());
  }
  return steps;
}

}  // namespace core2d
