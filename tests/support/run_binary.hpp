// Runs the built core2d binary in a fresh temporary directory and collects
// what it leaves: standard output, standard error, exit status and the files.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace core2d::testing {

struct RunResult {
  std::string out;  // standard output (the console)
  std::string err;  // standard error (stop reports)
  int status = -1;  // exit status, or -1 when killed by a signal
  std::string dir;  // the run directory, removed by the next run_core2d call's owner
};

// A temporary directory, removed with everything in it on destruction.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }
  void write(const std::string& name, const std::string& content) const;
  std::string read(const std::string& name) const;  // "" when missing
  bool exists(const std::string& name) const;

 private:
  std::string path_;
};

// Runs core2d in `dir` with `input` on standard input (closed after it).
// `timeout_seconds` kills a run that hangs.
RunResult run_core2d(const TempDir& dir, const std::string& input, int timeout_seconds = 120);
// The same with command-line arguments.
RunResult run_core2d(const TempDir& dir, const std::string& input, const std::vector<std::string>& args,
                     int timeout_seconds = 120);

// Reads a file of the source tree (examples, expected outputs).
std::string read_source_file(const std::string& relative);

}  // namespace core2d::testing
