// Where the records of a run go: the console (copies only when IVIDEO is 1,
// always written before the core.out copy), core.out, core.pla and core.txt;
// who watches the run as it goes (a front end's observer, or nobody); and the
// token through which a front end may end it.  The solvers and the power
// iteration report to it as they go (outer/outer_report.hpp); it turns
// their reports into the progress records.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "base/cancel.hpp"
#include "base/observer.hpp"
#include "base/stop.hpp"
#include "outer/outer_report.hpp"
#include "records/layout.hpp"
#include "records/output_channel.hpp"
#include "records/progress_record.hpp"

namespace core2d {

class Sink final : public OuterReport {
 public:
  Sink(OutputChannel& console_channel, OutputChannel& out_channel, OutputChannel& pla_channel,
       OutputChannel& txt_channel, bool video_copies, RunObserver* run_observer = nullptr,
       const CancelToken* cancel_token = nullptr)
      : console(console_channel),
        out(out_channel),
        pla(pla_channel),
        txt(txt_channel),
        video(video_copies),
        observer(run_observer),
        cancel(cancel_token) {}
  // The progress record's text is held inside: a copy would point into the
  // original.
  Sink(const Sink&) = delete;
  Sink& operator=(const Sink&) = delete;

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

  // A sweep of an inner solve that has not converged: ends the run when its
  // token is set, tells the observer, then writes the method's progress
  // record (report/progress.cpp).
  void inner_sweep(std::string_view word, std::int32_t IEXT, std::int32_t ITIN, double ERRMAX) override;
  // The end of an inner solve: the warning record after the cap (core.out
  // only), then the observer.
  void inner_end(std::string_view word, std::int32_t IEXT, std::int32_t sweeps, bool capped, double ERRMAX) override;
  // An outer iteration: its progress record, the observer, then the token.
  void outer_step(std::int32_t IEXT, double KEFF) override;

  [[noreturn]] static void stop_cancelled(std::int32_t IEXT, std::int32_t ITIN) {
    std::string where = "outer iteration " + std::to_string(IEXT);
    if (ITIN > 0) where += ", sweep " + std::to_string(ITIN) + " of its inner solve";
    throw RunStop(RunStop::Kind::Cancelled, "the run was cancelled at " + where);
  }

 private:
  // The inner progress record of the method last reported: its form, with
  // the text before the iteration number kept in head_ (one blank, then the
  // method's word of form_word_size_ characters); no form yet when
  // form_word_size_ is 0.
  std::size_t form_word_size_ = 0;
  FixedRecord form_{};
  char head_[64]{};
  void take_form(std::string_view word);
};

}  // namespace core2d
