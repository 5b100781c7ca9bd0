/*
 * Runs the built binary as a black box. TempDir makes a unique directory with mkdtemp and deletes
 * it, contents included, when it goes out of scope. run_core2d writes the input to .stdin in that
 * directory and forks. The child moves into the directory, points descriptors 0 to 2 at three
 * capture files, arms an alarm and execs the binary. The parent waits, then reads and deletes the
 * capture files.
 */
#include "support/run_binary.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace core2d::testing {

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "core2d-test.XXXXXX").string();
  // mkdtemp rewrites the XXXXXX of the pattern in place, so it needs the string's writable buffer.
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ec;
  // The error_code overload keeps the destructor from throwing when removal fails.
  std::filesystem::remove_all(path_, ec);
}

void TempDir::write(const std::string& name, const std::string& content) const {
  std::ofstream f(file(name), std::ios::binary);
  f << content;
}

std::string TempDir::read(const std::string& name) const {
  std::ifstream f(file(name), std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

bool TempDir::exists(const std::string& name) const { return std::filesystem::exists(file(name)); }

RunResult run_core2d(const TempDir& dir, const std::string& input, int timeout_seconds) {
  return run_core2d(dir, input, {}, timeout_seconds);
}

RunResult run_core2d(const TempDir& dir, const std::string& input, const std::vector<std::string>& args,
                     int timeout_seconds) {
  RunResult r;
  r.dir = dir.path();
  const std::string in_path = dir.path() + "/.stdin";
  const std::string out_path = dir.path() + "/.stdout";
  const std::string err_path = dir.path() + "/.stderr";
  dir.write(".stdin", input);
  // execv takes non-const pointers; the pointers into `args` stay valid until execv, because
  // `args` outlives the child's use of them.
  std::vector<char*> argv{const_cast<char*>("core2d")};
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    // _exit rather than exit, so the forked child does not run the parent's exit handlers or flush
    // its copied stream buffers.
    if (::chdir(dir.path().c_str()) != 0) ::_exit(127);
    int in = ::open(in_path.c_str(), O_RDONLY);
    int out = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int err = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0 || err < 0) ::_exit(127);
    ::dup2(in, 0);
    ::dup2(out, 1);
    ::dup2(err, 2);
    ::alarm(static_cast<unsigned>(timeout_seconds));
    ::execv(CORE2D_BINARY, argv.data());
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  r.out = dir.read(".stdout");
  r.err = dir.read(".stderr");
  // Removing the capture files leaves only what the program itself wrote for the callers' exists()
  // and read() checks.
  std::filesystem::remove(in_path);
  std::filesystem::remove(out_path);
  std::filesystem::remove(err_path);
  return r;
}

std::string read_source_file(const std::string& relative) {
  std::ifstream f(std::string(CORE2D_SOURCE_DIR) + "/" + relative, std::ios::binary);
  if (!f) throw std::runtime_error("cannot read " + relative);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

}  // namespace core2d::testing
