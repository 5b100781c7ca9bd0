// core2d._core2d: the deck reader and the run in memory, for the pure-Python
// package core2d around it.  Every figure handed to Python is a double the run
// left in its storage, copied unchanged; the outputs are the run's bytes.
//
// A stop of the reader or the run is raised as _core2d.Stop(kind, report,
// line, record, outputs); the package turns it into DeckError or RunStop.
// The run releases the GIL, and looks for a pending signal (Ctrl-C) about
// every 0.1 s of wall time through the observer hooks.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/observer.hpp"
#include "base/stop.hpp"
#include "driver/deck.hpp"
#include "driver/memory_run.hpp"
#include "model/storage.hpp"
#include "outer/power_iteration.hpp"
#include "records/input_channel.hpp"
#include "solvers/inner_frame.hpp"

namespace py = pybind11;

namespace core2d {
namespace {

// The deck as bytes: a str is taken as UTF-8, bytes as they are.
std::string deck_bytes(const py::handle& deck) {
  if (py::isinstance<py::bytes>(deck)) return deck.cast<std::string>();
  if (py::isinstance<py::str>(deck)) return deck.cast<std::string>();
  throw py::type_error("the deck text must be str or bytes");
}

// _core2d.Stop, made when the module loads and kept for the life of the
// process (a static py::object would be released after the interpreter).
PyObject* stop_class = nullptr;

[[noreturn]] void raise_stop(const RunStop& stop, const std::string& report, py::object outputs) {
  std::string kind = kind_name(stop.kind);
  for (char& c : kind) if (c == '-') c = ' ';
  PyErr_SetObject(stop_class,
                  py::make_tuple(kind, report, stop.line, stop.record, outputs).ptr());
  throw py::error_already_set();
}

py::object optional_value(const std::optional<double>& v) {
  return v ? py::object(py::float_(*v)) : py::object(py::none());
}

// The whole deck with the program's reader.
py::dict read_deck_py(const py::handle& deck) {
  const std::string text = deck_bytes(deck);
  DeckContents d;
  try {
    InputChannel in(5, "core.dat", std::string_view(text));
    d = read_deck(in);
  } catch (const RunStop& stop) {
    raise_stop(stop, stop.what(), py::none());
  }
  py::dict r;
  r["SIDE"] = d.SIDE;
  r["RCORE"] = d.RCORE;
  r["RREFL"] = d.RREFL;
  r["NMESH"] = d.NMESH;
  r["METHOD"] = d.METHOD;
  r["OMEGA"] = d.OMEGA;
  r["DIFCOR"] = d.DIFCOR;
  r["SIGCOR"] = d.SIGCOR;
  r["ANICOR"] = d.ANICOR;
  r["DIFREF"] = d.DIFREF;
  r["SIGREF"] = d.SIGREF;
  r["NSPEC"] = d.NSPEC;
  py::list comments;
  // Comment texts are kept as bytes decoded leniently: a deck may hold any byte.
  for (const std::string& c : d.comments)
    comments.append(py::reinterpret_steal<py::object>(PyUnicode_DecodeUTF8(c.data(), c.size(), "surrogateescape")));
  r["comments"] = comments;
  py::list nodes, node_lines;
  for (const DeckNode& n : d.nodes) {
    nodes.append(py::make_tuple(n.I, n.J, optional_value(n.DIFF), optional_value(n.SIGMA), optional_value(n.ANISIF)));
    node_lines.append(n.line);
  }
  r["nodes"] = nodes;
  r["node_lines"] = node_lines;
  r["value_lines"] = py::make_tuple(d.value_lines[0], d.value_lines[1], d.value_lines[2], d.value_lines[3]);
  return r;
}

// Follows the run for the package: the sweeps of every inner solve, and a
// look for a pending signal at most about every 0.1 s.  inner_sweep comes
// after every sweep that did not converge, so the clock is read only every
// kPollEvery of them; outer_done reads it every time.  Python handles signals
// in its main thread only: a run on another thread never takes the GIL.
class PythonObserver : public RunObserver {
 public:
  explicit PythonObserver(bool main_thread) : main_thread_(main_thread) {}
  std::vector<std::int64_t> sweeps;  // one entry per outer iteration
  std::int64_t capped = 0;
  std::int64_t outer = 0;

  void inner_sweep(std::int32_t, std::int32_t, double) override {
    if (++calls_ % kPollEvery == 0) poll();
  }
  void inner_done(std::int32_t, std::int32_t n, bool cap_reached, double) override {
    sweeps.push_back(n);
    if (cap_reached) ++capped;
  }
  void outer_done(std::int32_t, double) override {
    ++outer;
    // A METHOD outside 1..4 runs no inner solve: zero sweeps.
    while (static_cast<std::int64_t>(sweeps.size()) < outer) sweeps.push_back(0);
    poll();
  }

 private:
  static constexpr std::uint64_t kPollEvery = 256;
  static constexpr std::chrono::milliseconds kPollPeriod{100};

  void poll() {
    if (!main_thread_) return;
    const auto now = std::chrono::steady_clock::now();
    if (now - last_ < kPollPeriod) return;
    last_ = now;
    py::gil_scoped_acquire gil;
    // The handler's exception (KeyboardInterrupt for Ctrl-C) ends the run:
    // it passes through the run with every channel flushed.
    if (PyErr_CheckSignals() != 0) throw py::error_already_set();
  }

  bool main_thread_;
  std::uint64_t calls_ = 0;
  std::chrono::steady_clock::time_point last_ = std::chrono::steady_clock::now();
};

py::bytes as_bytes(const std::string& s) { return py::bytes(s.data(), s.size()); }

// PHI or CLASS over the mesh as an (NMESH, NMESH) array indexed [J-1, I-1].
py::array_t<double> node_array(const NodeArray& a, int n) {
  py::array_t<double> r({n, n});
  auto v = r.mutable_unchecked<2>();
  for (int J = 1; J <= n; ++J)
    for (int I = 1; I <= n; ++I) v(J - 1, I - 1) = a[J][I];
  return r;
}

py::dict run_deck(const py::handle& deck, const std::string& answer, std::int32_t inner_cap,
                  std::int32_t outer_cap) {
  const std::string text = deck_bytes(deck);
  const py::module_ threading = py::module_::import("threading");
  PythonObserver observer(threading.attr("current_thread")().is(threading.attr("main_thread")()));
  RunOptions options;
  options.inner_cap = inner_cap;
  options.outer_cap = outer_cap;
  options.observer = &observer;
  MemoryRun m;
  {
    py::gil_scoped_release release;
    m = run_in_memory(text, answer, options);
  }
  py::dict outputs;
  outputs["console"] = as_bytes(m.console);
  outputs["core.out"] = as_bytes(m.out);
  outputs["core.pla"] = as_bytes(m.pla);
  outputs["core.txt"] = as_bytes(m.txt);
  if (!m.outcome.completed) {
    raise_stop(*m.outcome.stop, m.outcome.stop_report(), outputs);
  }

  const Storage& s = *m.storage;
  const RunOutcome& o = m.outcome;
  // The nodes written to the files: 1..NMESH, never beyond the arrays.
  const int n = s.NMESH < 0 ? 0 : (s.NMESH > kUpper ? kUpper : s.NMESH);
  py::dict r;
  r["outputs"] = outputs;
  r["KEFF"] = s.KEFF;
  r["IEXT"] = o.outer.IEXT;
  r["outer"] = observer.outer;
  r["SPRAD"] = o.outer.SPRAD;
  r["OMEOPT"] = o.OMEOPT;
  r["jacobi"] = o.reports_spectral_radius;
  r["TPROC"] = o.TPROC;
  r["SUMANI"] = o.results.SUMANI;
  r["AVFLUX"] = o.results.AVFLUX;
  r["POWER"] = o.results.POWER;
  r["PDMAX"] = o.results.PDMAX;
  r["PDAVG"] = o.results.PDAVG;
  r["PEAK"] = o.results.PEAK;
  r["REACT"] = o.results.REACT;
  r["NMESH"] = s.NMESH;
  r["DELTA"] = s.DELTA;
  r["flux"] = node_array(s.PHI, n);
  r["material_class"] = node_array(s.CLASS, n);
  // Node positions as the node records give them: DELTA*I - HDELTA.
  py::array_t<double> xs(n);
  auto x = xs.mutable_unchecked<1>();
  for (int I = 1; I <= n; ++I) x(I - 1) = s.DELTA * I - s.HDELTA;
  r["x"] = xs;
  std::int64_t core_nodes = 0;
  for (int J = 1; J <= n; ++J)
    for (int I = 1; I <= n; ++I)
      if (s.CLASS[J][I] == 2.0) ++core_nodes;
  r["core_nodes"] = core_nodes;
  py::array_t<std::int64_t> sweeps(static_cast<py::ssize_t>(observer.sweeps.size()));
  auto w = sweeps.mutable_unchecked<1>();
  for (std::size_t k = 0; k < observer.sweeps.size(); ++k) w(static_cast<py::ssize_t>(k)) = observer.sweeps[k];
  r["inner_sweeps"] = sweeps;
  r["inner_capped"] = observer.capped;
  return r;
}

}  // namespace
}  // namespace core2d

PYBIND11_MODULE(_core2d, m) {
  m.doc() = "The core2d run library: the deck reader and the run in memory.";
  core2d::stop_class = PyErr_NewException("core2d._core2d.Stop", PyExc_Exception, nullptr);
  m.attr("Stop") = py::reinterpret_borrow<py::object>(core2d::stop_class);
  m.attr("INNER_CAP") = core2d::kInnerCap;
  m.attr("OUTER_CAP") = core2d::kOuterCap;
  m.def("read_deck", &core2d::read_deck_py, py::arg("text"),
        "Reads a whole deck with the program's reader; raises Stop on a failure.");
  m.def("run", &core2d::run_deck, py::arg("deck"), py::arg("answer"), py::arg("inner_cap"), py::arg("outer_cap"),
        "Runs a deck in memory with the console answer; raises Stop when the run stops.");
}
