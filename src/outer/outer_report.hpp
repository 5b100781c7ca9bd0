// What the power iteration tells as it goes, besides what its inner solves
// tell (solvers/inner_report.hpp): each outer iteration and its KEFF.  The
// run's report (report/sink.hpp) writes the progress records from it.
#pragma once

#include <cstdint>

#include "solvers/inner_report.hpp"

namespace core2d {

class OuterReport : public InnerReport {
 public:
  // After outer iteration IEXT, with its new KEFF; may throw to end the run.
  virtual void outer_step(std::int32_t IEXT, double KEFF) = 0;

 protected:
  ~OuterReport() = default;
};

}  // namespace core2d
