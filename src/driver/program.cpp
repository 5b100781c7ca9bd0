#include "driver/program.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "driver/check.hpp"
#include "driver/deck.hpp"
#include "driver/methods.hpp"
#include "records/system_files.hpp"

namespace core2d {

namespace {

void write_fd(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // nothing is left to tell the failure to
    done += static_cast<std::size_t>(n);
  }
}

void report_stop(const std::string& report) { write_fd(2, "core2d: " + report + "\n"); }

// What the program watches in a run: a solve that does not converge (one
// notice on standard error).  Passes every hook on to the caller's observer.
class ProgramObserver : public RunObserver {
 public:
  // METHOD is read from the run's storage when the notice is written (the
  // deck head is read by then).
  ProgramObserver(RunObserver* next, const Storage& s) : next_(next), s_(s) {}

  void inner_sweep(std::int32_t IEXT, std::int32_t ITIN, double ERRMAX) override {
    if (ITIN == kStallNoticeSweeps && !noticed_) {
      noticed_ = true;
      write_fd(2, stall_notice(IEXT, ITIN, ERRMAX, s_.METHOD));
    }
    if (next_) next_->inner_sweep(IEXT, ITIN, ERRMAX);
  }
  void inner_progress(std::int32_t IEXT, std::int32_t ITIN, double ERRMAX) override {
    if (next_) next_->inner_progress(IEXT, ITIN, ERRMAX);
  }
  void inner_done(std::int32_t IEXT, std::int32_t sweeps, bool capped, double ERRMAX) override {
    if (next_) next_->inner_done(IEXT, sweeps, capped, ERRMAX);
  }
  void outer_done(std::int32_t IEXT, double KEFF) override {
    if (next_) next_->outer_done(IEXT, KEFF);
  }

 private:
  RunObserver* next_;
  const Storage& s_;
  bool noticed_ = false;
};

// A number of the summary as the records print it: NaN and Infinity spelled
// so, never in the C library's lower case.
std::string fixed(double v, int decimals) {
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v > 0 ? "Infinity" : "-Infinity";
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, v);
  return text;
}

}  // namespace

std::string stall_notice(std::int32_t IEXT, std::int32_t sweeps, double ERRMAX, std::int32_t METHOD) {
  const double record = progress_record_bytes(METHOD);
  const std::string cap = grouped(kInnerCap);
  char text[512];
  std::snprintf(text, sizeof text,
                "core2d: notice: the inner solve of outer iteration %d has made %d sweeps without converging "
                "(largest change %.4g, tolerance 1.0); it may run on to the cap of %s sweeps, writing "
                "about %.0f MB to core.out. The run goes on; see \"Limits and pitfalls\" in the guide "
                "(the inner tolerance is absolute).\n",
                IEXT, sweeps, ERRMAX, cap.c_str(), static_cast<double>(kInnerCap) * record / 1e6);
  return text;
}

std::string summary_line(double KEFF, long long outer, long long inner_sweeps, double TPROC) {
  return "KEFF " + fixed(KEFF, 9) + " outer " + std::to_string(outer) + " inner-sweeps " +
         std::to_string(inner_sweeps) + " time " + fixed(TPROC, 2) + " s\n";
}

void prepare_standard_streams() noexcept {
  binary_standard_streams();
#if defined(SIGPIPE)
  std::signal(SIGPIPE, SIG_IGN);
#endif
}

int run_program(const RunOptions& options, bool summary) {
  OutputChannel console(0, "standard output", 1);
  InputChannel answer(0, "standard input", 0);
  std::optional<InputChannel> deck;
  std::optional<OutputChannel> out, pla, txt;
  try {
    // Channels 5 to 8, opened in order; each stays open to the end.
    deck.emplace(5, "core.dat");
    out.emplace(6, "core.out");
    pla.emplace(7, "core.pla");
    txt.emplace(8, "core.txt");
  } catch (const RunStop& stop) {
    // The channels opened so far close with nothing written.
    console.flush_quietly();
    report_stop(stop.what());
    return 2;
  }
  auto storage = std::make_unique<Storage>();
  ProgramObserver observer(options.observer, *storage);
  RunOptions watched = options;
  watched.observer = &observer;
  RunChannels ch{*deck, answer, console, *out, *pla, *txt};
  const RunOutcome outcome = run(ch, *storage, watched);
  if (!outcome.completed) {
    report_stop(outcome.stop->what());
    return 2;
  }
  if (summary) {
    write_fd(1, summary_line(outcome.KEFF, outcome.outer_iterations, outcome.inner_sweeps, outcome.TPROC));
  }
  return 0;
}

int check_program(const std::string& path) {
  // Read without creating the deck (the check writes nothing), through the
  // channel's fixed buffer, as the run reads it: a deck that never ends
  // stops at the deck size limit instead of filling the memory.
  int fd = ::open(path.c_str(), kOpenForReading);
  int err = fd < 0 ? errno : 0;
  // A directory opens but cannot be read: reported as the open's failure.
  struct stat st {};
  if (fd >= 0 && ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(fd);
    fd = -1;
    err = EISDIR;
  }
  try {
    if (fd < 0) stop_open({5, path, 0, 0, {}}, err);
    DeckContents contents;
    {
      // The channel reads the descriptor without owning it: closed here
      // however the read ends.
      struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
      } closer{fd};
      InputChannel deck(5, path, fd);
      contents = read_deck(deck);
    }
    const std::vector<Finding> findings = check_deck(contents);
    write_fd(1, format_findings(findings, path));
    return check_status(findings);
  } catch (const RunStop& stop) {
    report_stop(stop.what());
    return 2;
  }
}

}  // namespace core2d
