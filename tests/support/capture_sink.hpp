// A Sink whose four channels are files in a temporary directory, so a test can
// call a routine directly and read back, byte for byte, what it wrote.
#pragma once

#include <memory>
#include <string>

#include "support/run_binary.hpp"
#include "records/output_channel.hpp"
#include "report/sink.hpp"

namespace core2d::testing {

class CapturedSink {
 public:
  explicit CapturedSink(bool video)
      : console_(open("console")),
        out_(open("core.out")),
        pla_(open("core.pla")),
        txt_(open("core.txt")),
        sink{*console_, *out_, *pla_, *txt_, video} {}

  // Everything written so far to one destination: "console", "core.out",
  // "core.pla" or "core.txt".
  std::string text(const std::string& name) {
    console_->flush();
    out_->flush();
    pla_->flush();
    txt_->flush();
    return dir_.read(name);
  }

 private:
  std::unique_ptr<OutputChannel> open(const std::string& name) {
    return std::make_unique<OutputChannel>(9, dir_.file(name));
  }

  TempDir dir_;
  std::unique_ptr<OutputChannel> console_, out_, pla_, txt_;

 public:
  Sink sink;
};

// A Sink that throws every record away, for runs whose records do not matter.
class DiscardSink {
 public:
  explicit DiscardSink(bool video = false)
      : a_(std::make_unique<OutputChannel>(9, "/dev/null")),
        b_(std::make_unique<OutputChannel>(9, "/dev/null")),
        c_(std::make_unique<OutputChannel>(9, "/dev/null")),
        d_(std::make_unique<OutputChannel>(9, "/dev/null")),
        sink{*a_, *b_, *c_, *d_, video} {}

 private:
  std::unique_ptr<OutputChannel> a_, b_, c_, d_;

 public:
  Sink sink;
};

}  // namespace core2d::testing
