// The browser's front end: a C interface over run_in_memory for the page's
// Web Worker (and for Node).  One run at a time per module instance; its
// texts, values and arrays stay readable until the next call.
//
// The worker calls core2d_check() on the deck first (a deck that cannot be
// read is reported with its line before anything runs), then core2d_run().
// While the run goes on, the observer hands (IEXT, KEFF) to the JavaScript
// function Module.onProgress, a few times a second at most.
#include <emscripten/emscripten.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/observer.hpp"
#include "base/stop.hpp"
#include "driver/deck.hpp"
#include "driver/memory_run.hpp"
#include "records/input_channel.hpp"

#if __has_include("driver/check.hpp")
#include "driver/check.hpp"
#define CORE2D_WEB_HAS_CHECK 1
#else
#define CORE2D_WEB_HAS_CHECK 0
#endif

namespace {

using namespace core2d;

// Milliseconds between two progress calls.
constexpr double kProgressInterval = 200.0;

// Records what the plots need: sweeps of each inner solve, KEFF after each
// outer iteration.
struct WebObserver : RunObserver {
  std::vector<double> keff;
  std::vector<double> sweeps;
  double last_post = -1e300;

  void inner_done(std::int32_t, std::int32_t n, bool, double) override { sweeps.push_back(n); }
  void outer_done(std::int32_t IEXT, double KEFF) override {
    keff.push_back(KEFF);
    const double now = emscripten_get_now();
    if (now - last_post >= kProgressInterval) {
      last_post = now;
      EM_ASM({ if (Module.onProgress) Module.onProgress($0, $1); }, IEXT, KEFF);
    }
  }
};

enum Text { kConsole, kOut, kPla, kTxt, kReport, kFindings, kTexts };
enum Value { kStatus, kKeff, kIext, kNmesh, kDelta, kRcore, kRrefl, kSide, kLine, kKind, kRecord, kMethod, kValues };
enum Array { kPhi, kClass, kKeffHistory, kSweeps, kArrays };

struct State {
  std::string texts[kTexts];
  double values[kValues] = {};
  std::vector<double> arrays[kArrays];
};

State& state() {
  static State st;
  return st;
}

void clear() {
  State& st = state();
  for (auto& t : st.texts) t.clear();
  for (auto& v : st.values) v = 0;
  for (auto& a : st.arrays) a.clear();
}

void keep_stop(const RunStop& stop) {
  State& st = state();
  st.texts[kReport] = stop.what();
  st.values[kLine] = static_cast<double>(stop.line);
  st.values[kKind] = static_cast<double>(static_cast<int>(stop.kind));
  st.values[kRecord] = stop.record;
}

}  // namespace

extern "C" {

// Reads the deck alone.  Returns 0 when it reads to the end (the findings of
// the deck check, when the library has one, are then in text 5, one per line
// as LINE, "problem" or "note", CODE and MESSAGE separated by tabs), 2 when the read stops: text 4 holds the report, value
// 8 its deck line (0 when none), value 9 the kind of stop, value 10 the value
// record being read.
EMSCRIPTEN_KEEPALIVE int core2d_check(const char* deck, int length) {
  clear();
  State& st = state();
  try {
    InputChannel channel(5, "core.dat", std::string_view(deck, static_cast<std::size_t>(length)));
    const DeckContents contents = read_deck(channel);
    st.values[kNmesh] = contents.NMESH;
    st.values[kMethod] = contents.METHOD;
#if CORE2D_WEB_HAS_CHECK
    for (const Finding& f : check_deck(contents)) {
      st.texts[kFindings] += std::to_string(f.line) + "\t" + (f.kind == Finding::Kind::Problem ? "problem" : "note") +
                             "\t" + f.code + "\t" + f.message + "\n";
    }
#endif
  } catch (const RunStop& stop) {
    keep_stop(stop);
    st.values[kStatus] = 2;
    return 2;
  }
  return 0;
}

// Runs the deck as the program would, with the console answer 1 (video) or
// 0.  Returns the program's status: 0 completed, 2 stopped (text 4 holds the
// report).
EMSCRIPTEN_KEEPALIVE int core2d_run(const char* deck, int length, int video) {
  clear();
  State& st = state();
  WebObserver observer;
  RunOptions options;
  options.observer = &observer;
  MemoryRun r = run_in_memory(std::string_view(deck, static_cast<std::size_t>(length)), video ? "1\n" : "0\n", options);
  st.texts[kConsole] = std::move(r.console);
  st.texts[kOut] = std::move(r.out);
  st.texts[kPla] = std::move(r.pla);
  st.texts[kTxt] = std::move(r.txt);
  st.texts[kReport] = r.outcome.stop_report();
  st.values[kStatus] = r.status;
  const Storage& s = *r.storage;
  st.values[kKeff] = s.KEFF;
  st.values[kIext] = r.outcome.outer.IEXT;
  st.values[kNmesh] = s.NMESH;
  st.values[kDelta] = s.DELTA;
  st.values[kRcore] = s.RCORE;
  st.values[kRrefl] = s.RREFL;
  st.values[kSide] = s.SIDE;
  st.values[kMethod] = s.METHOD;
  st.arrays[kKeffHistory] = std::move(observer.keff);
  st.arrays[kSweeps] = std::move(observer.sweeps);
  if (r.outcome.completed && s.NMESH >= 1 && s.NMESH <= kUpper - 1) {
    // Node (I, J) at index (J-1)*NMESH + (I-1): rows from south to north.
    const int N = s.NMESH;
    for (int J = 1; J <= N; ++J)
      for (int I = 1; I <= N; ++I) {
        st.arrays[kPhi].push_back(s.PHI[J][I]);
        st.arrays[kClass].push_back(s.CLASS[J][I]);
      }
  }
  return r.status;
}

EMSCRIPTEN_KEEPALIVE const char* core2d_text(int which) { return state().texts[which].data(); }
EMSCRIPTEN_KEEPALIVE int core2d_text_length(int which) { return static_cast<int>(state().texts[which].size()); }
EMSCRIPTEN_KEEPALIVE double core2d_value(int which) { return state().values[which]; }
EMSCRIPTEN_KEEPALIVE const double* core2d_array(int which) { return state().arrays[which].data(); }
EMSCRIPTEN_KEEPALIVE int core2d_array_length(int which) { return static_cast<int>(state().arrays[which].size()); }
EMSCRIPTEN_KEEPALIVE int core2d_has_check() { return CORE2D_WEB_HAS_CHECK; }

}  // extern "C"
