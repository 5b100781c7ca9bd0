// Runs every benchmark, then sets each fast case beside the plain case it
// replaces: cases named "<what>/plain" and "<what>/fast" are paired, and the
// table gives both times per unit (node update or record) and their ratio.
// A second table sets each sweep "<NAME>[ <n> lanes]/fast" beside the limits
// of limits_bench.cpp measured in the same run: the fastest division per
// double ("limit/division <n> lanes") and the cache time for the bytes the
// sweep streams per node ("limit/cache <NAME>"), and the arithmetic floor: the
// method's node formula on independent nodes in the first-level cache at the
// sweep's width ("limit/arithmetic <NAME> <n> lanes", formula_bench.cpp; the
// widest measured for a sweep at the processor's own width).
// With --benchmark_repetitions the fastest repetition of each case counts.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <limits>
#include <map>
#include <string>
#include <vector>

namespace {

class PairingReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
      auto unit = run.counters.find("unit");
      if (unit == run.counters.end()) continue;
      // Seconds per unit, from the counter set by the case (an inverted rate).
      const double seconds = unit->second.value;
      const std::string name = run.run_name.function_name;
      auto it = best_.find(name);
      if (it == best_.end() || seconds < it->second) best_[name] = seconds;
      auto bytes = run.counters.find("bytes");
      if (bytes != run.counters.end()) bytes_[name] = bytes->second.value;
    }
  }

  void Table() const {
    std::printf("\n%-22s %14s %14s %8s\n", "case", "plain", "fast", "ratio");
    for (const auto& [name, plain] : best_) {
      const std::string::size_type slash = name.rfind("/plain");
      if (slash == std::string::npos || slash + 6 != name.size()) continue;
      const std::string what = name.substr(0, slash);
      auto fast = best_.find(what + "/fast");
      if (fast == best_.end()) continue;
      std::printf("%-22s %11.3f ns %11.3f ns %7.2fx\n", what.c_str(), plain * 1e9, fast->second * 1e9,
                  plain / fast->second);
    }
  }

  void Limits() const {
    // The division floor: the fastest width, per double.
    const std::string division = "limit/division ";
    std::string floor_name;
    double floor = 0;
    for (const auto& [name, seconds] : best_) {
      if (name.compare(0, division.size(), division) != 0) continue;
      if (floor_name.empty() || seconds < floor) {
        floor_name = name.substr(division.size());
        floor = seconds;
      }
    }
    if (floor_name.empty()) return;
    std::printf("\ndivision per double:");
    for (const auto& [name, seconds] : best_)
      if (name.compare(0, division.size(), division) == 0)
        std::printf("  %s %.3f ns", name.substr(division.size()).c_str(), seconds * 1e9);
    std::printf("\n%-22s %10s %14s %7s %11s %7s %6s %12s %7s\n", "sweep", "per node", "div floor", "ratio",
                "arith floor", "ratio", "bytes", "cache floor", "ratio");
    for (const auto& [name, seconds] : best_) {
      const std::string::size_type slash = name.rfind("/fast");
      if (slash == std::string::npos || slash + 5 != name.size()) continue;
      const std::string what = name.substr(0, slash);
      const std::string method = what.substr(0, what.find(' '));
      auto cache = best_.find("limit/cache " + method);
      auto bytes = bytes_.find("limit/cache " + method);
      if (cache == best_.end() || bytes == bytes_.end()) continue;
      const double arithmetic = arithmetic_floor(method, what);
      std::printf("%-22s %7.3f ns %8.3f ns %-3s %6.2fx %8.3f ns %6.2fx %6.0f %9.3f ns %6.2fx\n", what.c_str(),
                  seconds * 1e9, floor * 1e9, floor_name.substr(0, floor_name.find(' ')).c_str(), seconds / floor,
                  arithmetic * 1e9, seconds / arithmetic, bytes->second, cache->second * 1e9, seconds / cache->second);
    }
    std::printf("(div floor: one division per node, at the fastest width (lanes); LOR divides nothing per sweep;\n"
                " arith floor: the method's whole node formula at the sweep's width, operands in the first-level cache)\n");
  }

  // The arithmetic floor of the sweep "<what>" of `method`: at the width its
  // name gives ("<NAME> <n> lanes"), else the widest measured; NaN if none.
  double arithmetic_floor(const std::string& method, const std::string& what) const {
    const std::string prefix = "limit/arithmetic " + method + " ";
    const std::string::size_type lanes = what.find(" lanes");
    if (lanes != std::string::npos) {
      const std::string n = what.substr(what.rfind(' ', lanes - 1) + 1, lanes - what.rfind(' ', lanes - 1) - 1);
      auto it = best_.find(prefix + n + " lanes");
      return it == best_.end() ? std::numeric_limits<double>::quiet_NaN() : it->second;
    }
    double widest = std::numeric_limits<double>::quiet_NaN();
    int most = 0;
    for (const auto& [name, seconds] : best_) {
      if (name.compare(0, prefix.size(), prefix) != 0) continue;
      const int n = std::atoi(name.c_str() + prefix.size());
      if (n > most) {
        most = n;
        widest = seconds;
      }
    }
    return widest;
  }

 private:
  std::map<std::string, double> best_;
  std::map<std::string, double> bytes_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  PairingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.Table();
  reporter.Limits();
  benchmark::Shutdown();
  return 0;
}
