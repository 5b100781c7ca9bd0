// The smallest eigenvalue of the operator of one mesh line of a bare
// homogeneous square, computed independently of the program: the tests
// compare KEFF with the dominant eigenvalue of the five-point operator, which
// separates into the same line mode in I and J.
#pragma once

#include <cmath>
#include <cstddef>
#include <vector>

namespace core2d::testing {

// Smallest eigenvalue of the 1-D operator of one mesh line of the bare
// square: -D, 2D, -D inside, and 3D on the two end rows, whose half-pitch
// coupling 2D reaches the zero-flux edge.  Inverse iteration with a Thomas
// solve; the operator is symmetric positive definite.
inline double smallest_line_eigenvalue(int n, double d) {
  std::vector<double> x(static_cast<std::size_t>(n), 1.0), y(x.size()), c(x.size()), r(x.size());
  auto diag = [&](int i) { return (i == 0 || i == n - 1) ? 3.0 * d : 2.0 * d; };
  double lambda = 0.0;
  for (int it = 0; it < 500; ++it) {
    // Solve T y = x.
    double b = diag(0);
    c[0] = -d / b;
    r[0] = x[0] / b;
    for (int i = 1; i < n; ++i) {
      b = diag(i) + d * c[static_cast<std::size_t>(i - 1)];
      c[static_cast<std::size_t>(i)] = -d / b;
      r[static_cast<std::size_t>(i)] = (x[static_cast<std::size_t>(i)] + d * r[static_cast<std::size_t>(i - 1)]) / b;
    }
    y[static_cast<std::size_t>(n - 1)] = r[static_cast<std::size_t>(n - 1)];
    for (int i = n - 2; i >= 0; --i)
      y[static_cast<std::size_t>(i)] = r[static_cast<std::size_t>(i)] - c[static_cast<std::size_t>(i)] * y[static_cast<std::size_t>(i + 1)];
    double norm = 0.0;
    for (double v : y) norm += v * v;
    norm = std::sqrt(norm);
    for (std::size_t i = 0; i < y.size(); ++i) x[i] = y[i] / norm;
    // Rayleigh quotient x.T x of the normalised iterate.
    double q = 0.0;
    for (int i = 0; i < n; ++i) {
      double tx = diag(i) * x[static_cast<std::size_t>(i)];
      if (i > 0) tx -= d * x[static_cast<std::size_t>(i - 1)];
      if (i < n - 1) tx -= d * x[static_cast<std::size_t>(i + 1)];
      q += x[static_cast<std::size_t>(i)] * tx;
    }
    if (std::fabs(q - lambda) <= 1e-15 * q) return q;
    lambda = q;
  }
  return lambda;
}

}  // namespace core2d::testing
