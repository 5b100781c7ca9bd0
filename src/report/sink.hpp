// Where the records of a run go: the console (copies only when IVIDEO is 1,
// always written before the core.out copy), core.out, core.pla and core.txt.
#pragma once

#include <initializer_list>

#include "records/layout.hpp"
#include "records/output_channel.hpp"

namespace core2d {

struct Sink {
  OutputChannel& console;
  OutputChannel& out;  // channel 6, core.out
  OutputChannel& pla;  // channel 7, core.pla
  OutputChannel& txt;  // channel 8, core.txt
  bool video;          // IVIDEO == 1

  // A progress record: to the console first when video is on, then to core.out.
  void progress(const Layout& layout, std::initializer_list<Value> values) {
    if (video) write_layout(console, layout, values);
    write_layout(out, layout, values);
  }
};

}  // namespace core2d
