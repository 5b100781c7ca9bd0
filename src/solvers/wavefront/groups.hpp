// Gauss-Seidel and SOR on two-lane vectors, in groups of rows
// (wavefront/groups.cpp); used by wavefront.cpp, which keeps the order of use
// of fast_sweeps.hpp.  The layout is in the workspace's WZ, WZO, WPACK and
// WSTEP; `brief` chooses the short layout (ws.wave.brief).
#pragma once

#include "model/storage.hpp"
#include "solvers/workspace.hpp"

namespace core2d::fast {

// The fields a node holds in either wavefront layout, in this order: the
// full layout all six, the short one the first four.
enum WaveField { kWCE, kWCN, kWCO, kWT, kWCW, kWCS };
inline constexpr int kFullFields = 6;
inline constexpr int kShortFields = 4;

}  // namespace core2d::fast

namespace core2d::fast::groups {

// Meshes of at least 20 rows are swept in groups; smaller ones node by node.
bool fits(int N);
void pack(const Storage& s, Workspace& ws, bool brief);
double gseid_sweep(const Storage& s, Workspace& ws);
double sor_sweep(const Storage& s, Workspace& ws);
void unpack(Storage& s, const Workspace& ws);
template <bool Relax>
double node_by_node(Storage& s, const Workspace& w);

}  // namespace core2d::fast::groups
