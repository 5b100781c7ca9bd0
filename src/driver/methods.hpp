// The inner methods and the iteration limits, for the front ends: the table
// of methods (number, name, title, what each reads and reports) and the caps
// of the inner and the outer iteration with the stop test of KEFF.
#pragma once

#include "outer/power_iteration.hpp"  // kOuterCap, kKeffTolerance
#include "solvers/inner_frame.hpp"    // kInnerCap
#include "solvers/methods.hpp"        // methods(), find_method()

#include <string>

#include "model/storage.hpp"  // kUpper

namespace core2d {

// The largest NMESH: the zero-flux ring at NMESH+1 must lie within the
// arrays' bound kUpper.
inline constexpr std::int32_t kMaxMesh = kUpper - 1;

// A count as the messages write it, digits in groups of three: 10,000,000.
inline std::string grouped(long long n) {
  const std::string digits = std::to_string(n);
  const std::size_t sign = n < 0 ? 1 : 0;
  std::string text = digits.substr(0, sign);
  for (std::size_t k = sign; k < digits.size(); ++k) {
    if (k > sign && (digits.size() - k) % 3 == 0) text += ',';
    text += digits[k];
  }
  return text;
}

}  // namespace core2d
