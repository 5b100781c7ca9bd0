// Parameterised suites over the table of inner methods:
//   INSTANTIATE_TEST_SUITE_P(, Suite, ::testing::ValuesIn(methods()), testing::method_name);
#pragma once

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "solvers/methods.hpp"

namespace core2d {

inline void PrintTo(const Method& m, std::ostream* os) { *os << m.name; }

namespace testing {

// A test's name within its suite: the method's name.
inline std::string method_name(const ::testing::TestParamInfo<Method>& info) { return info.param.name; }

}  // namespace testing
}  // namespace core2d
