// The four inner methods, each run through the program on the same problem,
// reach the same KEFF: the inner solves converge to an absolute tolerance far
// below the flux, so the methods differ only in rounding and the power
// iterations stop within the KEFF tolerance of 1e-07 of one another.  On a
// bare homogeneous square the KEFF is also checked against the dominant
// eigenvalue of the five-point operator, computed here.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "support/run_binary.hpp"
#include "support/line_eigenvalue.hpp"
#include "support/method_param.hpp"

namespace core2d::testing {
namespace {

constexpr double kKeffTolerance = 1e-07;  // the power iteration's stopping rule
constexpr double kPrinted = 0.5e-09;      // rounding of KEFF to F12.9

// The deck with METHOD, the fifth value of record 2, replaced.  Record 2 is
// the deck's second line in every deck used here.
std::string with_method(const std::string& deck, int method) {
  const std::size_t begin = deck.find('\n') + 1;
  const std::size_t end = deck.find('\n', begin);
  std::istringstream in(deck.substr(begin, end - begin));
  std::vector<std::string> values;
  for (std::string v; in >> v;) values.push_back(v);
  if (values.size() != 6) ADD_FAILURE() << "record 2 is not one line of six values";
  values.resize(6);
  values[4] = std::to_string(method);
  std::string line;
  for (const std::string& v : values) line += v + "  ";
  return deck.substr(0, begin) + line + deck.substr(end);
}

struct Final {
  bool found = false;
  std::string iext;  // the I5 field, asterisks after the outer cap
  double keff = NAN;
};

// The final iteration record of core.out: " External Iteration number = " I5
// " Keff = " F12.9.
Final final_record(const std::string& out) {
  const std::string head = "  External Iteration number = ";
  const std::string mid = " Keff = ";
  Final f;
  const std::size_t p = out.rfind(head);
  if (p == std::string::npos || out.compare(p + head.size() + 5, mid.size(), mid) != 0) return f;
  f.found = true;
  f.iext = out.substr(p + head.size(), 5);
  f.keff = std::strtod(out.substr(p + head.size() + 5 + mid.size(), 12).c_str(), nullptr);
  return f;
}

// Runs the deck with `method` and checks that the run ended cleanly, that no
// inner solve reached its cap and the power iteration converged; returns KEFF.
double converged_keff(const std::string& deck, int method) {
  TempDir dir;
  dir.write("core.dat", with_method(deck, method));
  const RunResult r = run_core2d(dir, "0\n");
  EXPECT_EQ(r.status, 0) << "METHOD " << method << ": " << r.err;
  const std::string out = dir.read("core.out");
  EXPECT_EQ(out.find("Convergence Problems"), std::string::npos) << "METHOD " << method;
  const Final f = final_record(out);
  EXPECT_TRUE(f.found) << "METHOD " << method;
  EXPECT_EQ(f.iext.find('*'), std::string::npos) << "METHOD " << method << " ran to the outer cap";
  return f.keff;
}

// The KEFF of the first method of the table (JACOBI) on an example deck, run
// once and kept for the other methods.
double reference_keff(const std::string& path) {
  static std::map<std::string, double> keffs;
  auto it = keffs.find(path);
  if (it == keffs.end()) it = keffs.emplace(path, converged_keff(read_source_file(path), methods()[0].number)).first;
  return it->second;
}

class MethodsAgree : public ::testing::TestWithParam<std::tuple<const char*, Method>> {};

TEST_P(MethodsAgree, OnTheExampleDeck) {
  const auto& [path, method] = GetParam();
  const double reference = reference_keff(path);
  ASSERT_TRUE(std::isfinite(reference));
  // The reference method's own run is the reference.
  if (method.number == methods()[0].number) return;
  EXPECT_NEAR(converged_keff(read_source_file(path), method.number), reference, kKeffTolerance);
}

INSTANTIATE_TEST_SUITE_P(, MethodsAgree,
                         ::testing::Combine(::testing::Values("examples/small-core.dat", "examples/pwr-core.dat"),
                                            ::testing::ValuesIn(methods())),
                         [](const auto& info) {
                           const std::string path = std::get<0>(info.param);
                           return std::string(path.find("small") != std::string::npos ? "SmallCore" : "PwrCore") +
                                  "_" + std::get<1>(info.param).name;
                         });

// ---------------------------------------------------------------------------
// A bare homogeneous square: a core disc of radius SIDE covers every node, so
// every node has DIFF = D, SIGMA = S and ANISIF = A.  Every interior coupling
// is then the harmonic mean of D and D, which is D, every edge coupling 2D,
// and CO the sum of the four couplings plus DELTA^2 S.  The balance
//   CO phi - sum of couplings times neighbours = DELTA^2 A phi / KEFF
// splits as (T x 1 + 1 x T + DELTA^2 S) phi = DELTA^2 A phi / KEFF, where T is
// the operator of one mesh line, D times (3, -1; -1, 2, -1; ...; -1, 3): the 3
// on the end rows is the inner coupling D plus the edge coupling 2D.  Its
// eigenvectors are products of line eigenvectors, so the dominant KEFF is
//   A DELTA^2 / (2 lambda1 + DELTA^2 S),  lambda1 the smallest eigenvalue of T.

constexpr double kSide = 20.0, kDif = 1.5, kSig = 0.1, kAni = 0.17;
constexpr int kMesh = 10;

class MethodsAgreeBareSquare : public ::testing::TestWithParam<Method> {};

TEST_P(MethodsAgreeBareSquare, AtItsDominantEigenvalue) {
  const double delta = kSide / kMesh;
  const double d2 = delta * delta;
  const double lambda1 = smallest_line_eigenvalue(kMesh, kDif);
  // The line modes sin((i - 1/2) k pi / N) vanish half a pitch beyond both end
  // nodes, which is what the end rows' 3D expresses; their eigenvalues are
  // 4 D sin^2(k pi / 2N).  The first one confirms the inverse iteration.
  const double pi = std::acos(-1.0);
  auto mode = [&](int k) { return 4.0 * kDif * std::pow(std::sin(k * pi / (2.0 * kMesh)), 2); };
  ASSERT_NEAR(lambda1, mode(1), 1e-12 * mode(1));

  const double keff = kAni * d2 / (2.0 * lambda1 + d2 * kSig);
  // The power iteration converges like (second KEFF / first KEFF)^n; with that
  // ratio r, a last change below 1e-07 leaves the estimate within
  // 1e-07 r / (1 - r) of its limit.  The next mode in either direction gives
  // the largest ratio.
  const double ratio = (2.0 * lambda1 + d2 * kSig) / (lambda1 + mode(2) + d2 * kSig);
  const double tolerance = kKeffTolerance * ratio / (1.0 - ratio) + kPrinted;

  std::ostringstream deck;
  deck << "Bare square: SIDE RCORE RREFL NMESH METHOD OMEGA\n"
       << kSide << " " << kSide << " " << kSide << " " << kMesh << " 1 1.2\n"
       << "Core: DIFCOR SIGCOR ANICOR\n"
       << kDif << " " << kSig << " " << kAni << "\n"
       << "Reflector: DIFREF SIGREF\n"
       << "1.0 0.01\n"
       << "Individually given nodes: NSPEC\n"
       << "0\n";
  EXPECT_NEAR(converged_keff(deck.str(), GetParam().number), keff, tolerance);
}

INSTANTIATE_TEST_SUITE_P(, MethodsAgreeBareSquare, ::testing::ValuesIn(methods()), method_name);

}  // namespace
}  // namespace core2d::testing
