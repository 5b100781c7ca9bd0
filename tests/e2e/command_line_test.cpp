// The options of the built program: status and output of each, no file
// touched by the ones that only print or check, the summary line against the
// golden outputs, and the notice of an inner solve that does not converge.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "support/run_binary.hpp"
#include "support/decks.hpp"

namespace core2d::testing {
namespace {

std::set<std::string> files_in(const TempDir& dir) {
  std::set<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir.path())) names.insert(e.path().filename().string());
  return names;
}

struct OptionCase {
  const char* name;
  std::vector<std::string> args;
  int status;
  const char* out_starts;  // standard output begins so ("" for empty)
  const char* err_starts;  // standard error begins so ("" for empty)
};

void PrintTo(const OptionCase& c, std::ostream* os) { *os << c.name; }

class PrintingOption : public ::testing::TestWithParam<OptionCase> {};

TEST_P(PrintingOption, StatusOutputAndNoFileTouched) {
  const OptionCase& c = GetParam();
  // Once in an empty directory, once in a case directory with a deck and
  // the results of an earlier run: nothing is created, read as the deck or
  // changed, and no question is asked.
  for (bool with_case : {false, true}) {
    TempDir dir;
    if (with_case) {
      dir.write("core.dat", read_source_file("examples/small-core.dat"));
      dir.write("core.out", "old out\r\n");
    }
    const std::set<std::string> before = files_in(dir);
    const RunResult r = run_core2d(dir, "1\n", c.args, 30);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_EQ(r.out.rfind(c.out_starts, 0), 0u) << r.out;
    EXPECT_EQ(r.err.rfind(c.err_starts, 0), 0u) << r.err;
    if (c.out_starts[0] == '\0') {
      EXPECT_EQ(r.out, "");
    }
    if (c.err_starts[0] == '\0') {
      EXPECT_EQ(r.err, "");
    }
    EXPECT_NE(r.out.rfind("  Video printing", 0), 0u) << "no question";
    EXPECT_EQ(files_in(dir), before);
    if (with_case) {
      EXPECT_EQ(dir.read("core.out"), "old out\r\n");
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Options, PrintingOption,
    ::testing::Values(OptionCase{"help", {"--help"}, 0, "usage: core2d [--summary]\n", ""},
                      OptionCase{"version", {"--version"}, 0, "core2d ", ""},
                      // Jacobi ignores OMEGA and reports the spectral radius;
                      // the over-relaxation methods use OMEGA.
                      OptionCase{"methods", {"--methods"}, 0,
                                 "METHOD NAME OMEGA SPRAD TITLE\n1 JACOBI no yes Jacobi\n2 GSEID no no Gauss-Seidel\n"
                                 "3 SOR yes no SOR\n4 LOR yes no LOR\n",
                                 ""},
                      OptionCase{"methods_with_more", {"--methods", "x"}, 2, "", "core2d: --methods takes no argument\n"},
                      OptionCase{"unknown_option", {"--frobnicate"}, 2, "", "core2d: unknown option '--frobnicate'\n"},
                      OptionCase{"stray_argument", {"core.dat"}, 2, "", "core2d: unexpected argument 'core.dat'"},
                      OptionCase{"help_with_more", {"--help", "now"}, 2, "", "core2d: --help takes no argument\n"}),
    [](const ::testing::TestParamInfo<OptionCase>& info) { return std::string(info.param.name); });

TEST(HelpOption, TellsWhatIsReadAndWrittenTheOptionsAndTheGuide) {
  TempDir dir;
  const RunResult r = run_core2d(dir, "", {"--help"}, 30);
  for (const char* word : {"core.dat", "core.out", "core.pla", "core.txt", "--check", "--summary", "--version",
                           "echo 0 | core2d", "guide.md", "command-line.md"})
    EXPECT_NE(r.out.find(word), std::string::npos) << word;
}

TEST(CheckOption, StatusAndFindingsOnTheDecksOfADirectory) {
  TempDir dir;
  dir.write("core.dat", read_source_file("examples/small-core.dat"));
  dir.write("bad.dat", with_method(read_source_file("examples/small-core.dat"), "5"));
  dir.write("short.dat", "Title\n100.0 40.0 45.0 10 2\nCore: DIFCOR SIGCOR ANICOR\n");
  const std::set<std::string> before = files_in(dir);

  RunResult r = run_core2d(dir, "", {"--check"}, 30);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_NE(r.out.find("core.dat: note [nodes]: 52 core, 8 reflector"), std::string::npos) << r.out;
  EXPECT_TRUE(r.out.ends_with("core.dat: no problem found\n")) << r.out;

  r = run_core2d(dir, "", {"--check", "bad.dat"}, 30);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out.rfind("bad.dat:2: problem [method]: METHOD 5 is not 1 to 4", 0), 0u) << r.out;
  EXPECT_TRUE(r.out.ends_with("bad.dat: 1 problem\n")) << r.out;

  // A deck that cannot be read: the run's own report, status 2.
  r = run_core2d(dir, "", {"--check", "short.dat"}, 30);
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err,
            "core2d: a value that cannot be read on channel 5 (file short.dat), line 3 (record 2: SIDE RCORE RREFL "
            "NMESH METHOD OMEGA, reading OMEGA): \"Core:\"; record 2 began on line 2 and OMEGA was sought on line 3: "
            "if a value is missing before it, the reader took the next line for it\n");
  EXPECT_EQ(files_in(dir), before);
}

TEST(CheckOption, AMissingDeckIsReportedAndNotCreated) {
  TempDir dir;
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--check"}, std::vector<std::string>{"--check", "none.dat"}}) {
    const RunResult r = run_core2d(dir, "", args, 30);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("open failure on channel 5"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("No such file or directory"), std::string::npos) << r.err;
    EXPECT_TRUE(files_in(dir).empty());
  }
}

// Counts the lines of `text` that hold `what`.
long long count_lines(const std::string& text, const std::string& what) {
  long long n = 0;
  for (std::size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
  return n;
}

TEST(SummaryOption, TheRunAsUsualThenOneLineFromItsOwnRecords) {
  // The Gauss-Seidel run of the small example, whose outputs are golden.
  TempDir dir;
  dir.write("core.dat", with_method(read_source_file("examples/small-core.dat"), "2"));
  const RunResult r = run_core2d(dir, "1\n", {"--summary"}, 60);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  const std::string golden_out = read_source_file("tests/e2e/golden/small-gseid/core.out");
  EXPECT_EQ(mask_time(dir.read("core.out")), golden_out);
  EXPECT_EQ(dir.read("core.pla"), read_source_file("tests/e2e/golden/small-gseid/core.pla"));
  EXPECT_EQ(dir.read("core.txt"), read_source_file("tests/e2e/golden/small-gseid/core.txt"));

  // The console is the golden one, then the summary line.
  const std::string console = read_source_file("tests/e2e/golden/small-gseid/console");
  ASSERT_EQ(mask_time(r.out).rfind(console, 0), 0u);
  const std::string summary = r.out.substr(r.out.rfind("\r\n") + 2);
  // The figures from the golden core.out: KEFF of the final record, one
  // outer record per outer iteration, and per inner solve one progress
  // record for every sweep but the converged one.
  const long long outer = count_lines(golden_out, "External Iteration n.");
  const long long sweeps = count_lines(golden_out, "GS Internal Iteration n.") + outer;
  std::smatch m;
  ASSERT_TRUE(std::regex_search(golden_out, m, std::regex("External Iteration number = +[0-9]+ Keff = +([0-9.]+)")));
  const std::string keff = m[1];
  // The processing time as core.out prints it, F7.2.
  ASSERT_TRUE(std::regex_search(r.out, m, std::regex("Processing time = +([0-9.]+) s")));
  const std::string time = m[1];
  EXPECT_EQ(summary, "KEFF " + keff + " outer " + std::to_string(outer) + " inner-sweeps " + std::to_string(sweeps) +
                         " time " + time + " s\n");
  EXPECT_EQ(outer, 18);
}

TEST(SummaryOption, AStoppedRunGivesNoSummary) {
  TempDir dir;
  dir.write("core.dat", "Title\n100.0 40.0 45.0 10 2\nCore: DIFCOR SIGCOR ANICOR\n");
  const RunResult r = run_core2d(dir, "0\n", {"--summary"}, 30);
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err.rfind("core2d: a value that cannot be read", 0), 0u) << r.err;
}

// Starts core2d in `dir` with the answer 0, reads its standard error until
// `wanted` appears or `seconds` pass, then kills it.  Returns what it read.
std::string stderr_until(const TempDir& dir, const std::string& wanted, int seconds) {
  int pipe_fd[2];
  if (::pipe(pipe_fd) != 0) return "pipe failed";
  dir.write(".answer", "0\n");
  const std::string answer = dir.file(".answer");
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (::chdir(dir.path().c_str()) != 0) ::_exit(127);
    const int in = ::open(answer.c_str(), O_RDONLY);
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(in, 0);
    ::dup2(null, 1);
    ::dup2(pipe_fd[1], 2);
    ::close(pipe_fd[0]);
    ::execl(CORE2D_BINARY, "core2d", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(pipe_fd[1]);
  std::string err;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (err.find(wanted) == std::string::npos && std::chrono::steady_clock::now() < end) {
    pollfd p{pipe_fd[0], POLLIN, 0};
    if (::poll(&p, 1, 100) <= 0) continue;
    char buf[4096];
    const ssize_t n = ::read(pipe_fd[0], buf, sizeof buf);
    if (n <= 0) break;
    err.append(buf, static_cast<std::size_t>(n));
  }
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
  ::close(pipe_fd[0]);
  return err;
}

TEST(StallNotice, AnInnerSolveThatPasses100000SweepsIsToldOnce) {
  // The small example with SOR at OMEGA 1.98: its first inner solve keeps
  // changing some node by more than 1.0 (about 1.4) for good.
  TempDir dir;
  std::string deck = read_source_file("examples/small-core.dat");
  deck.replace(deck.find("100.0  40.0  45.0  10  1  1.5"), 29, "100.0  40.0  45.0  10  3  1.98");
  dir.write("core.dat", deck);
  const std::string wanted = "(the inner tolerance is absolute).\n";
  const std::string err = stderr_until(dir, wanted, 60);
  ASSERT_NE(err.find(wanted), std::string::npos) << err;
  EXPECT_EQ(err.find("core2d: notice: the inner solve of outer iteration 1 has made 100000 sweeps without converging "
                     "(largest change "),
            0u)
      << err;
  EXPECT_NE(err.find("see \"Limits and pitfalls\" in the guide"), std::string::npos) << err;
  EXPECT_EQ(count_lines(err, "notice"), 1);
}

}  // namespace
}  // namespace core2d::testing
