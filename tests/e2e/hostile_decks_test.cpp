// Decks a hostile user would feed the program, run on the built binary: meshes
// of no node (NMESH 0 and below) and of one and two nodes with every method
// and with none, the extremes of the 32-bit NMESH, and values at the ends of
// what the reader takes (beyond the doubles, below the normal ones, NUL bytes,
// inf and nan spelled out, a decimal comma).  (Decks that end early, empty
// decks, random bytes and node indices outside 1..101 are in deck_test.cpp;
// NMESH 101 with each method and unwritable files in faults_test.cpp.)
//
// Every run must end with the exit status its deck calls for, 0 after a
// completed run and 2 after a stop, never with a signal, a sanitizer's report
// (the sanitizer build runs this table on its own binary) or a hang; a
// completed run leaves whole records, one node record per node in core.pla
// and core.txt; a stop is reported naming core.dat and the deck line.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "support/decks.hpp"
#include "support/run_binary.hpp"

namespace core2d::testing {
namespace {

constexpr int kCompleted = 0;
constexpr int kStopped = 2;
constexpr int kTimeout = 120;  // seconds; a hostile deck must not hang the run

// A deck with record 2 as given: a core of radius 20 cm and a reflector to
// 25 cm in a square of 60 cm, in the form of record 2 "SIDE RCORE RREFL NMESH
// METHOD OMEGA".
std::string deck(const std::string& record2, const std::string& core = "1.5 0.012 0.0168") {
  return "Hostile deck\n" + record2 + "\nCore: DIFCOR SIGCOR ANICOR\n" + core +
         "\nReflector: DIFREF SIGREF\n1.2 0.003\nIndividually given nodes: NSPEC\n0\n";
}

std::string mesh_deck(std::int64_t nmesh, int method) {
  return deck("60.0 20.0 25.0 " + std::to_string(nmesh) + " " + std::to_string(method) + " 1.0");
}

// The records of a file, each of which must end with CR LF.
std::vector<std::string> records(const std::string& text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find("\r\n", start);
    if (end == std::string::npos) {
      ADD_FAILURE() << "a record without its end: \"" << text.substr(start, 200) << "\"";
      break;
    }
    out.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  return out;
}

// Neither sanitizer has written a report: a sanitizer build of the program
// reports on standard error (and exits with another status).
void expect_no_sanitizer_report(const RunResult& r) {
  for (const char* mark : {"Sanitizer", "runtime error"})
    EXPECT_EQ(r.err.find(mark), std::string::npos) << r.err.substr(0, 2000);
}

// A completed run: status 0, nothing on standard error, the question alone
// on the console (answer 0), and whole records: `nodes` node records of 45
// characters in core.pla and core.txt, and core.out ending with the final
// block's processing time.
void expect_completed(const TempDir& dir, const RunResult& r, long long nodes) {
  expect_no_sanitizer_report(r);
  ASSERT_EQ(r.status, kCompleted) << r.err.substr(0, 2000);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, kQuestion);
  for (const char* file : {"core.pla", "core.txt"}) {
    SCOPED_TRACE(file);
    const std::vector<std::string> recs = records(dir.read(file));
    EXPECT_EQ(static_cast<long long>(recs.size()), nodes);
    for (const std::string& rec : recs) ASSERT_EQ(rec.size(), 45u) << rec;
  }
  const std::vector<std::string> out = records(dir.read("core.out"));
  ASSERT_FALSE(out.empty());
  EXPECT_EQ(out.back().rfind("  Processing time = ", 0), 0u) << out.back();
}

// ---------------------------------------------------------------------------
// Meshes of no node: NMESH 0 or less sets up no node, so the first outer
// iteration divides a zero source total by the zero total of the initial
// source, and KEFF is NaN to the cap of 100,000 outer iterations.  An inner
// solve sweeps no node: its first sweep changes nothing (ERRMAX 0), writes the
// record of internal iteration 1, and the second ends the call.  A Jacobi run
// then has the spectral radius sqrt(0/0) and the optimal parameter of a NaN.
// No node gives a record to core.pla or core.txt; the power and every sum
// over the nodes are 0, the average flux 0/0, the peaking factor 0/0.

struct EmptyCase {
  std::int64_t nmesh;
  int method;  // 1 to 4, or 0: no inner method
};

void PrintTo(const EmptyCase& c, std::ostream* os) { *os << "NMESH " << c.nmesh << " METHOD " << c.method; }

// The progress record of internal iteration 1 with a largest change of 0.
std::string first_inner_record(int method) {
  const char* text[] = {"", " Jacobi Internal Iteration n. ", " GS Internal Iteration n. ",
                        " SOR Internal Iteration n. ", " LOR Internal Iteration n. "};
  if (method < 1 || method > 4) return "";
  return std::string(text[method]) + "     1 Max. Error =  0.0000000E+00\r\n";
}

// I5 of an outer iteration number: 100000 overflows the field.
std::string i5(int n) {
  if (n > 99999) return "*****";
  std::string s = std::to_string(n);
  return std::string(5 - s.size(), ' ') + s;
}

std::string empty_mesh_core_out(int method) {
  const std::string inner = first_inner_record(method);
  std::string t;
  t.reserve(12u << 20);
  for (int IEXT = 1; IEXT <= 100000; ++IEXT)
    t += inner + "\r\n  External Iteration n. " + i5(IEXT) + " Keff =          NaN\r\n";
  if (method == 1)
    t += "\r\n  Jacobi matrix spectral radius =          NaN\r\n"
         "  Optimal Overrelaxation Parameter =          NaN\r\n";
  t += "\r\n  External Iteration number = ***** Keff =          NaN\r\n"
       "\r\n  Reactivity =          NaN\r\n"
       "  Total Thermal Power =  0.0000000E+00 W \r\n"
       "  Average Flux =  NaN           n/(cm2.s)\r\n"
       "  Radial Peaking Factor =          NaN\r\n"
       "\r\n  Processing time = MASKED s \r\n";
  return t;
}

class MeshOfNoNode : public ::testing::TestWithParam<EmptyCase> {};

TEST_P(MeshOfNoNode, RunsToTheOuterCapWithNoNodeRecord) {
  const EmptyCase c = GetParam();
  TempDir dir;
  dir.write("core.dat", mesh_deck(c.nmesh, c.method));
  const RunResult r = run_core2d(dir, "0\n", kTimeout);
  expect_completed(dir, r, 0);
  EXPECT_TRUE(dir.exists("core.pla"));
  EXPECT_TRUE(dir.exists("core.txt"));
  const std::string out = mask_time(dir.read("core.out"));
  const std::string want = empty_mesh_core_out(c.method);
  EXPECT_EQ(out.size(), want.size());
  EXPECT_TRUE(out == want) << "core.out differs from byte "
                           << std::mismatch(out.begin(), out.end(), want.begin(), want.end()).first - out.begin();
}

std::vector<EmptyCase> empty_cases() {
  std::vector<EmptyCase> v;
  for (std::int64_t nmesh : {0LL, -1LL, -5LL, -2147483648LL})
    for (int method : {1, 2, 3, 4, 0}) v.push_back({nmesh, method});
  return v;
}

std::string empty_name(const ::testing::TestParamInfo<EmptyCase>& info) {
  const std::int64_t n = info.param.nmesh;
  const std::string side = n < 0 ? "minus" + std::to_string(-n) : std::to_string(n);
  return "nmesh_" + side + "_method_" + std::to_string(info.param.method);
}

INSTANTIATE_TEST_SUITE_P(, MeshOfNoNode, ::testing::ValuesIn(empty_cases()), empty_name);

// ---------------------------------------------------------------------------
// Meshes of one and two nodes a side, every method.  With SIDE 60 the one node
// of NMESH 1 lies on the axis (X = Y = 30 cm): a core node.  The four nodes of
// NMESH 2 lie at 15 and 45 cm, 21.2 cm from the axis: beyond the core radius
// of 20 cm and within the reflector's 25, so all four are reflector nodes, the
// mesh carries no initial source and KEFF is NaN to the outer cap.

struct TinyCase {
  int nmesh;
  int method;
};

void PrintTo(const TinyCase& c, std::ostream* os) { *os << "NMESH " << c.nmesh << " METHOD " << c.method; }

class MeshOfFewNodes : public ::testing::TestWithParam<TinyCase> {};

TEST_P(MeshOfFewNodes, WritesEachNodeWithItsPositionAndClass) {
  const TinyCase c = GetParam();
  TempDir dir;
  dir.write("core.dat", mesh_deck(c.nmesh, c.method));
  const RunResult r = run_core2d(dir, "0\n", kTimeout);
  expect_completed(dir, r, static_cast<long long>(c.nmesh) * c.nmesh);
  // I outer, J inner; each position and the class as 1X E14.7.
  const std::string pla = dir.read("core.pla");
  if (c.nmesh == 1) {
    EXPECT_EQ(pla, "  0.3000000E+02  0.3000000E+02  0.2000000E+01\r\n");
  } else {
    EXPECT_EQ(pla,
              "  0.1500000E+02  0.1500000E+02  0.1000000E+01\r\n"
              "  0.1500000E+02  0.4500000E+02  0.1000000E+01\r\n"
              "  0.4500000E+02  0.1500000E+02  0.1000000E+01\r\n"
              "  0.4500000E+02  0.4500000E+02  0.1000000E+01\r\n");
  }
  // core.txt has the same positions, with the flux in the third field.
  const std::vector<std::string> txt = records(dir.read("core.txt"));
  const std::vector<std::string> map = records(pla);
  ASSERT_EQ(txt.size(), map.size());
  for (std::size_t k = 0; k < txt.size(); ++k) EXPECT_EQ(txt[k].substr(0, 30), map[k].substr(0, 30));
  const std::string out = dir.read("core.out");
  const bool nan_keff = out.find("Keff =          NaN\r\n\r\n  Reactivity") != std::string::npos;
  EXPECT_EQ(nan_keff, c.nmesh == 2) << "KEFF is NaN only where no node carries a source";
}

std::vector<TinyCase> tiny_cases() {
  std::vector<TinyCase> v;
  for (int nmesh : {1, 2})
    for (int method : {1, 2, 3, 4}) v.push_back({nmesh, method});
  return v;
}

INSTANTIATE_TEST_SUITE_P(, MeshOfFewNodes, ::testing::ValuesIn(tiny_cases()), [](const auto& info) {
  return "nmesh_" + std::to_string(info.param.nmesh) + "_method_" + std::to_string(info.param.method);
});

// ---------------------------------------------------------------------------
// Other values a user can write.

struct ValueCase {
  const char* name;
  std::string deck;
  int status;
  long long nodes;  // node records of a completed run
  long long line;   // the deck line a stop names
  const char* names = "";  // what else a stop's report names
};

void PrintTo(const ValueCase& c, std::ostream* os) { *os << c.name; }

class HostileValue : public ::testing::TestWithParam<ValueCase> {};

TEST_P(HostileValue, CompletesOrStopsWithAReportOfTheLine) {
  const ValueCase& c = GetParam();
  TempDir dir;
  dir.write("core.dat", c.deck);
  const RunResult r = run_core2d(dir, "0\n", kTimeout);
  if (c.status == kCompleted) {
    expect_completed(dir, r, c.nodes);
    return;
  }
  expect_no_sanitizer_report(r);
  ASSERT_EQ(r.status, kStopped) << r.err;
  // A value that cannot be read stops the run before the question; an NMESH
  // beyond the arrays after it, at the core map.
  EXPECT_TRUE(r.out.empty() || r.out == kQuestion) << r.out;
  EXPECT_EQ(r.err.rfind("core2d: ", 0), 0u) << r.err;
  EXPECT_EQ(r.err.back(), '\n');
  EXPECT_NE(r.err.find("core.dat"), std::string::npos) << r.err;
  const std::string line = std::to_string(c.line);
  EXPECT_TRUE(r.err.find("core.dat:" + line + ":") != std::string::npos ||
              r.err.find("line " + line + " ") != std::string::npos)
      << "the report does not name line " << line << ": " << r.err;
  EXPECT_NE(r.err.find(c.names), std::string::npos) << r.err;
}

INSTANTIATE_TEST_SUITE_P(
    Decks, HostileValue,
    ::testing::Values(
        // The largest NMESH: the core map stops at node (1, 102).
        ValueCase{"nmesh_2147483647", mesh_deck(2147483647, 1), kStopped, 0, 2, "NMESH"},
        // inf and nan are no numbers of the deck, nor is a double beyond the
        // largest.
        ValueCase{"omega_inf", deck("60.0 20.0 25.0 3 3 inf"), kStopped, 0, 2, "\"inf\""},
        ValueCase{"omega_nan", deck("60.0 20.0 25.0 3 3 nan"), kStopped, 0, 2, "\"nan\""},
        ValueCase{"difcor_1e309", deck("60.0 20.0 25.0 3 1 1.0", "1e309 0.012 0.0168"), kStopped, 0, 4, "DIFCOR"},
        // A NUL byte within a value makes it unreadable; within a comment
        // record it is text like any other.
        ValueCase{"nul_in_side", deck(std::string("60.0\0 20.0 25.0 3 1 1.0", 23)), kStopped, 0, 2, "SIDE"},
        ValueCase{"nul_in_a_comment", std::string("\0\0", 2) + deck("60.0 20.0 25.0 3 1 1.0"), kCompleted, 9, 0},
        // A decimal comma separates values: SIDE 60, RCORE 0, RREFL 20,
        // NMESH 0, METHOD 25, OMEGA 0, and the rest of the line is not read.
        // A mesh of no node, with no inner method.
        ValueCase{"decimal_comma", deck("60,0 20,0 25,0 3 1 1,0"), kCompleted, 0, 0},
        // Values whose squares overflow (every node lies infinitely far from
        // the axis: no core node) or lie below the normal doubles.
        ValueCase{"side_1e308", deck("1e308 20.0 25.0 3 2 1.0"), kCompleted, 9, 0},
        ValueCase{"difcor_1e_320", deck("60.0 20.0 25.0 3 1 1.0", "1e-320 0.012 0.0168"), kCompleted, 9, 0},
        // OMEGA -0: no sweep changes the flux.
        ValueCase{"omega_minus_zero_sor", deck("60.0 20.0 25.0 3 3 -0.0"), kCompleted, 9, 0},
        // A METHOD that selects no inner method: the flux stays zero.
        ValueCase{"method_0", mesh_deck(3, 0), kCompleted, 9, 0},
        ValueCase{"method_5", mesh_deck(3, 5), kCompleted, 9, 0},
        ValueCase{"method_minus_1", mesh_deck(3, -1), kCompleted, 9, 0}),
    [](const ::testing::TestParamInfo<ValueCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace core2d::testing
