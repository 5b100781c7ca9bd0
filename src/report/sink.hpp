// Where the records of a run go: the console (copies only when IVIDEO is 1,
// always written before the core.out copy), core.out, core.pla and core.txt;
// who watches the run as it goes (a front end's observer, or nobody); and the
// token through which a front end may end it.
#pragma once

#include <initializer_list>
#include <string>

#include "base/cancel.hpp"
#include "base/observer.hpp"
#include "base/stop.hpp"
#include "records/layout.hpp"
#include "records/output_channel.hpp"

namespace core2d {

struct Sink {
  OutputChannel& console;
  OutputChannel& out;  // channel 6, core.out
  OutputChannel& pla;  // channel 7, core.pla
  OutputChannel& txt;  // channel 8, core.txt
  bool video;          // IVIDEO == 1
  RunObserver* observer = nullptr;
  const CancelToken* cancel = nullptr;
  ProgressPace pace{};

  // A progress record: to the console first when video is on, then to core.out.
  void progress(const Layout& layout, std::initializer_list<Value> values) {
    if (video) write_layout(console, layout, values);
    write_layout(out, layout, values);
  }
  // The same for a layout known at compile time, its values checked against it.
  template <const Layout& L, class... Args>
  void progress(Args... values) {
    if (video) write_record<L>(console, values...);
    write_record<L>(out, values...);
  }

  // After a sweep of an inner solve that has not converged: ends the run when
  // its token is set, and tells the observer.
  void sweep_done(std::int32_t IEXT, std::int32_t ITIN, double ERRMAX) {
    if (cancel && cancel->cancelled()) stop_cancelled(IEXT, ITIN);
    if (observer) {
      observer->inner_sweep(IEXT, ITIN, ERRMAX);
      if (pace.due()) observer->inner_progress(IEXT, ITIN, ERRMAX);
    }
  }
  // After an outer iteration: the same.
  void outer_done(std::int32_t IEXT, double KEFF) {
    if (observer) observer->outer_done(IEXT, KEFF);
    if (cancel && cancel->cancelled()) stop_cancelled(IEXT, 0);
  }

  [[noreturn]] static void stop_cancelled(std::int32_t IEXT, std::int32_t ITIN) {
    std::string where = "outer iteration " + std::to_string(IEXT);
    if (ITIN > 0) where += ", sweep " + std::to_string(ITIN) + " of its inner solve";
    throw RunStop(RunStop::Kind::Cancelled, "the run was cancelled at " + where);
  }
};

}  // namespace core2d
