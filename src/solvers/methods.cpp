#include "solvers/methods.hpp"

#include "solvers/gauss_seidel/method.hpp"
#include "solvers/jacobi/method.hpp"
#include "solvers/lor/method.hpp"
#include "solvers/sor/method.hpp"

namespace core2d {

namespace {

// One line per method: METHOD, name, title, spectral radius, OMEGA, unit.
constinit const Method kTable[] = {
    {1, "JACOBI", "Jacobi", true, false, &jacobi::kUnit},
    {2, "GSEID", "Gauss-Seidel", false, false, &gauss_seidel::kUnit},
    {3, "SOR", "SOR", false, true, &sor::kUnit},
    {4, "LOR", "LOR", false, true, &lor::kUnit},
#ifdef CORE2D_TEST_FIFTH_METHOD
    // A test build's fifth method: Gauss-Seidel under another number, which
    // every front end must list and run with no other change.
    {5, "GSEID5", "Gauss-Seidel (fifth)", false, false, &gauss_seidel::kUnit},
#endif
};

}  // namespace

std::span<const Method> methods() { return kTable; }

const Method* find_method(std::int32_t METHOD) {
  for (const Method& m : kTable)
    if (m.number == METHOD) return &m;
  return nullptr;
}

}  // namespace core2d
