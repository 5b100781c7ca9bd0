#include "solvers/methods.hpp"

#include "solvers/fast_sweeps.hpp"
#include "solvers/lor_pipeline.hpp"
#include "solvers/plain_sweeps.hpp"
#include "solvers/solvers.hpp"

namespace core2d {

namespace {

// The solvers that take no SPRAD, in the common form.
template <void (*F)(Storage&, Workspace&, InnerReport&, std::int32_t&, const std::int32_t&, std::int32_t)>
void without_sprad(Storage& s, Workspace& w, InnerReport& report, std::int32_t& ITIN, double&, const std::int32_t& IEXT,
                   std::int32_t cap) {
  F(s, w, report, ITIN, IEXT, cap);
}

// The plain sweeps that form no sum of squares, in the common form.
template <double (*F)(Storage&, double)>
double without_sumsq(Storage& s, double DELTA2, double& SUMSQ) {
  SUMSQ = 0.0;
  return F(s, DELTA2);
}

// What the fast solvers do around their sweeps.
void source_only(const Storage& s, Workspace& w, double DELTA2) { fast::prepare_source(s, w, DELTA2); }
void source_and_wavefront(const Storage& s, Workspace& w, double DELTA2) {
  fast::prepare_source(s, w, DELTA2);
  fast::prepare_wavefront(s, w);
}

template <double (*F)(Storage&, Workspace&)>
double fast_sweep(Storage& s, Workspace& w, std::int32_t) {
  return F(s, w);
}
// The finishing steps that leave the workspace as it is, in the common form.
template <void (*F)(Storage&, const Workspace&)>
void finish_reading(Storage& s, Workspace& w) {
  F(s, w);
}

constexpr Method::FastSweep kJacobiFast{source_only, fast::jacobi_sweep, fast::jacobi_finish};
constexpr Method::FastSweep kGseidFast{source_and_wavefront, fast_sweep<fast::gseid_sweep>,
                                       finish_reading<fast::finish_wavefront>};
constexpr Method::FastSweep kSorFast{source_and_wavefront, fast_sweep<fast::sor_sweep>,
                                     finish_reading<fast::finish_wavefront>};
// LOR as its solver runs it: several sweeps in flight where the mesh allows.
constexpr Method::FastSweep kLorFast{fast::lor_start, fast_sweep<fast::lor_next>, finish_reading<fast::lor_finish>};

// One entry per method.
constinit const Method kTable[] = {
    {1, "JACOBI", "Jacobi", "Jacobi", JACOBI, plain::JACOBI, plain::jacobi_sweep, kJacobiFast,
     true, false},
    {2, "GSEID", "Gauss-Seidel", "GS", without_sprad<GSEID>, without_sprad<plain::GSEID>,
     without_sumsq<plain::gseid_sweep>, kGseidFast, false, false},
    {3, "SOR", "SOR", "SOR", without_sprad<SOR>, without_sprad<plain::SOR>,
     without_sumsq<plain::sor_sweep>, kSorFast, false, true},
    {4, "LOR", "LOR", "LOR", without_sprad<LOR>, without_sprad<plain::LOR>,
     without_sumsq<plain::lor_sweep>, kLorFast, false, true},
};
}  // namespace

std::span<const Method> methods() { return kTable; }

const Method* find_method(std::int32_t METHOD) {
  for (const Method& m : kTable)
    if (m.number == METHOD) return &m;
  return nullptr;
}

}  // namespace core2d
