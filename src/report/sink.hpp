// Where the records of a run go: the console (copies only when IVIDEO is 1,
// always written before the core.out copy), core.out, core.pla and core.txt;
// and who watches the run as it goes (a front end's observer, or nobody).
#pragma once

#include <initializer_list>

#include "base/observer.hpp"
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
};

}  // namespace core2d
