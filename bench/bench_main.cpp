// Runs every benchmark, then sets each fast case beside the plain case it
// replaces: cases named "<what>/plain" and "<what>/fast" are paired, and the
// table gives both times per unit (node update or record) and their ratio.
// With --benchmark_repetitions the fastest repetition of each case counts.
#include <benchmark/benchmark.h>

#include <cstdio>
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

 private:
  std::map<std::string, double> best_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  PairingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.Table();
  benchmark::Shutdown();
  return 0;
}
