// core2d._core2d: the deck reader, the deck check, the deck's schema, the method
// table and the run in memory, for the pure-Python package core2d around it.
// Every figure handed to Python is a double the run left in its result, copied
// unchanged; the outputs are the run's bytes.
//
// A stop of the reader or the run is raised as the package's own exception
// (core2d.errors: DeckError, RunStop, Cancelled, OutputLimit), its attributes
// taken from the library's RunStop.  The run releases the GIL; in the
// library's paced progress hook (about ten times a second) the binding takes
// it back to look for a pending signal (Ctrl-C, main thread only), to ask the
// caller's cancel event and to call the caller's progress function.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "driver/check.hpp"
#include "driver/deck.hpp"
#include "driver/deck_schema.hpp"
#include "driver/memory_run.hpp"  // the run, its observer, cancel token and stops
#include "driver/methods.hpp"
#include "driver/result_fields.hpp"
#include "driver/units.hpp"
#include "driver/version.hpp"

namespace py = pybind11;

namespace core2d {
namespace {

// The deck as bytes: a str is taken as UTF-8, bytes as they are.
std::string deck_bytes(const py::handle& deck) {
  if (py::isinstance<py::bytes>(deck)) return deck.cast<std::string>();
  if (py::isinstance<py::str>(deck)) return deck.cast<std::string>();
  throw py::type_error("the deck text must be str or bytes");
}

// A text of the deck (a comment, a line) as str: a deck may hold any byte,
// so bytes that are not UTF-8 are kept as surrogates (surrogateescape).
py::str lenient_str(const std::string& s) {
  return py::reinterpret_steal<py::str>(PyUnicode_DecodeUTF8(s.data(), static_cast<py::ssize_t>(s.size()),
                                                             "surrogateescape"));
}

py::bytes as_bytes(const std::string& s) { return py::bytes(s.data(), s.size()); }

py::object optional_value(const std::optional<double>& v) {
  return v ? py::object(py::float_(*v)) : py::object(py::none());
}

// The package's exception class for a stop of this kind.
const char* exception_name(RunStop::Kind kind) {
  switch (kind) {
    case RunStop::Kind::EndOfFile:
    case RunStop::Kind::BadValue:
    case RunStop::Kind::InputLimit: return "DeckError";
    case RunStop::Kind::Cancelled: return "Cancelled";
    case RunStop::Kind::OutputLimit: return "OutputLimit";
    case RunStop::Kind::Open:
    case RunStop::Kind::Write:
    case RunStop::Kind::Index: break;
  }
  return "RunStop";
}

// Raises the package's exception for `stop`: every detail of the library's
// stop, and the outputs written until then (None when the deck was only read).
[[noreturn]] void raise_stop(const RunStop& stop, py::object outputs) {
  const py::module_ errors = py::module_::import("core2d.errors");
  py::object cls = errors.attr(exception_name(stop.kind));
  py::object error = cls(lenient_str(stop.what()), py::arg("kind") = kind_name(stop.kind), py::arg("file") = lenient_str(stop.file),
                         py::arg("line") = stop.line, py::arg("record") = stop.record,
                         py::arg("value") = stop.value, py::arg("text") = lenient_str(stop.text),
                         py::arg("line_text") = lenient_str(stop.line_text), py::arg("outputs") = outputs);
  PyErr_SetObject(cls.ptr(), error.ptr());
  throw py::error_already_set();
}

// The deck's values keyed as the schema keys them ("side"), each an int or a
// float as its kind says; the comment texts; the nodes as (i, j, diff, sigma,
// anisif) with None for a value left null.
py::dict deck_values(const DeckContents& d) {
  py::dict r;
  for (const DeckField& f : deck_fields()) {
    if (f.real) r[f.key] = py::float_(d.*f.real);
    else r[f.key] = py::int_(d.*f.integer);
  }
  py::list comments;
  for (const std::string& c : d.comments) comments.append(lenient_str(c));
  r["comments"] = py::tuple(comments);
  py::list nodes;
  for (const DeckNode& n : d.nodes)
    nodes.append(py::make_tuple(n.I, n.J, optional_value(n.DIFF), optional_value(n.SIGMA), optional_value(n.ANISIF)));
  r["nodes"] = nodes;
  return r;
}

// The whole deck with the program's reader, its reports naming `name`.
py::dict read_deck_py(const py::handle& deck, const std::string& name) {
  const std::string text = deck_bytes(deck);
  DeckReading reading = read_deck_text(text, name);
  if (reading.stop) raise_stop(*reading.stop, py::none());
  return deck_values(*reading.deck);
}

// The deck check on one deck text: its findings, and the name the printed
// lines give the deck (the path `core2d --check` was given).
struct DeckCheck {
  std::vector<Finding> findings;
  std::string deck_name;
};

DeckCheck check_deck_py(const py::handle& deck, const std::string& name) {
  const std::string text = deck_bytes(deck);
  DeckReading reading = read_deck_text(text, name);
  if (reading.stop) raise_stop(*reading.stop, py::none());
  DeckCheck r;
  r.deck_name = name;
  {
    // The check may try the deck's first outer iterations: other threads run meanwhile.
    py::gil_scoped_release release;
    r.findings = check_deck(*reading.deck);
  }
  return r;
}

bool is_problem(const Finding& f) { return f.kind == Finding::Kind::Problem; }

std::string finding_repr(const Finding& f) {
  return std::string("<Finding ") + (is_problem(f) ? "problem" : "note") + " [" + f.code + "] line " +
         std::to_string(f.line) + ">";
}

// Follows the run for the package, in the library's paced hooks only: looks
// for a pending signal (Python handles signals in its main thread only), asks
// the cancel event and sets the run's token when it is set, and hands the
// progress on.  outer_done comes after every outer iteration, so it is paced
// here the same way.  A hook takes the GIL only when it has something to do.
class PythonObserver : public RunObserver {
 public:
  PythonObserver(bool main_thread, py::object cancel, py::object progress, CancelToken& token)
      : main_thread_(main_thread), cancel_(std::move(cancel)), progress_(std::move(progress)), token_(token) {}

  bool idle() const { return !main_thread_ && cancel_.is_none() && progress_.is_none(); }

  void inner_progress(std::int32_t IEXT, std::int32_t ITIN, double ERRMAX) override {
    if (idle()) return;
    py::gil_scoped_acquire gil;
    // The progress function first: a cancel set before it returns (by it, or
    // by another thread meanwhile) is seen at once.
    if (!progress_.is_none()) progress_(IEXT, ITIN, ERRMAX);
    poll();
  }
  void outer_done(std::int32_t, double) override {
    if (idle() || !pace_.due()) return;
    py::gil_scoped_acquire gil;
    poll();
  }

  // With the GIL held.
  void poll() {
    // The handler's exception (KeyboardInterrupt for Ctrl-C) ends the run:
    // it passes through the run with every channel flushed.
    if (main_thread_ && PyErr_CheckSignals() != 0) throw py::error_already_set();
    if (!cancel_.is_none() && py::bool_(cancel_.attr("is_set")())) token_.cancel();
  }

 private:
  bool main_thread_;
  py::object cancel_, progress_;
  CancelToken& token_;
  ProgressPace pace_;
};

// PHI or CLASS as an (NMESH, NMESH) array indexed [J-1, I-1], from the
// result's row-major grid.
py::array_t<double> grid(const std::vector<double>& v, std::int32_t n) {
  py::array_t<double> r({n, n});
  std::copy(v.begin(), v.end(), r.mutable_data());
  return r;
}

template <class T>
py::array_t<T> vector_array(const std::vector<T>& v) {
  py::array_t<T> r(static_cast<py::ssize_t>(v.size()));
  std::copy(v.begin(), v.end(), r.mutable_data());
  return r;
}

// A completed run as the package hands it out: the figures of RunOutcome,
// the arrays of MemoryRun, the outputs and the deck the run read.  The run's
// storage and its history are not kept: their figures are copied out here.
struct BoundRun {
  std::vector<std::optional<double>> figures;  // in the order of result_fields()
  py::object inner_sweeps, flux, material_class, x, y, outputs, history, deck;
};

// The history of the outer iterations, one array per column of OuterStep.
py::dict history_dict(const std::vector<OuterStep>& h) {
  std::vector<std::int32_t> iext, sweeps;
  std::vector<double> keff, dkeff, errmax;
  std::vector<bool> capped;
  for (const OuterStep& s : h) {
    iext.push_back(s.IEXT);
    keff.push_back(s.KEFF);
    dkeff.push_back(s.DKEFF);
    sweeps.push_back(s.sweeps);
    capped.push_back(s.capped);
    errmax.push_back(s.ERRMAX);
  }
  py::array_t<bool> capped_array(static_cast<py::ssize_t>(h.size()));
  for (std::size_t k = 0; k < h.size(); ++k) capped_array.mutable_data()[k] = capped[k];
  py::dict r;
  r["iext"] = vector_array(iext);
  r["keff"] = vector_array(keff);
  r["dkeff"] = vector_array(dkeff);
  r["sweeps"] = vector_array(sweeps);
  r["capped"] = capped_array;
  r["errmax"] = vector_array(errmax);
  return r;
}

BoundRun bind_result(const MemoryRun& m, py::object outputs) {
  const RunOutcome& o = m.outcome;
  BoundRun r;
  for (const ResultField& f : result_fields()) r.figures.push_back(f.value(m));
  std::vector<std::int64_t> sweeps;
  for (const OuterStep& s : o.history) sweeps.push_back(s.sweeps);
  r.inner_sweeps = vector_array(sweeps);
  r.flux = grid(m.flux, m.NMESH);
  r.material_class = grid(m.material_class, m.NMESH);
  r.x = vector_array(m.x);
  r.y = vector_array(m.x);
  r.outputs = std::move(outputs);
  r.history = history_dict(o.history);
  r.deck = deck_values(o.deck);
  return r;
}

BoundRun run_deck(const py::handle& deck, const std::string& name, const std::string& answer,
                  std::int32_t inner_cap, std::int32_t outer_cap, std::size_t max_output_bytes,
                  py::object cancel, py::object progress) {
  const std::string text = deck_bytes(deck);
  const py::module_ threading = py::module_::import("threading");
  const bool main_thread = threading.attr("current_thread")().is(threading.attr("main_thread")());
  CancelToken token;
  PythonObserver observer(main_thread, cancel, std::move(progress), token);
  // A cancel asked before the run starts ends it at its first sweep.
  observer.poll();
  MemoryOptions options;
  options.run.inner_cap = inner_cap;
  options.run.outer_cap = outer_cap;
  options.run.observer = &observer;
  options.run.cancel = &token;
  options.deck_name = name;
  options.max_output_bytes = max_output_bytes;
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
  if (!m.outcome.completed) raise_stop(*m.outcome.stop, outputs);
  BoundRun r = bind_result(m, outputs);
  // The deck remembers the name its reports gave it.
  r.deck["name"] = lenient_str(name);
  return r;
}

// The documentation of a Run attribute: the table's meaning and unit.
std::string result_doc(const ResultField& f) {
  std::string doc(f.meaning);
  if (!f.unit.empty()) doc += ", " + std::string(f.unit);
  return doc;
}

// A figure as Python holds it: float, int or bool by its kind; None where the
// run has no such figure.
py::object figure_object(const ResultField& f, const std::optional<double>& v) {
  if (!v) return py::none();
  switch (f.kind) {
    case FigureKind::count: return py::int_(static_cast<long long>(*v));
    case FigureKind::flag: return py::bool_(*v != 0.0);
    case FigureKind::real: break;
  }
  return py::float_(*v);
}

// A Run's state for pickle (a study's runs may come back from worker
// processes): every figure, array and output as the run left them.
py::tuple run_state(const BoundRun& r) {
  return py::make_tuple(r.figures, r.inner_sweeps, r.flux, r.material_class, r.x, r.y, r.outputs, r.history,
                        r.deck);
}

BoundRun run_from_state(const py::tuple& t) {
  if (t.size() != 9) throw std::runtime_error("not the pickled state of a core2d Run");
  BoundRun r;
  r.figures = t[0].cast<std::vector<std::optional<double>>>();
  if (r.figures.size() != result_fields().size())
    throw std::runtime_error("the pickled Run comes from a core2d with other result fields");
  r.inner_sweeps = t[1];
  r.flux = t[2];
  r.material_class = t[3];
  r.x = t[4];
  r.y = t[5];
  r.outputs = t[6];
  r.history = t[7];
  r.deck = t[8];
  return r;
}

// A bound class over one static table entry: Python holds a reference.
constexpr auto kStatic = py::return_value_policy::reference;

const char* kind_text(DeckField::Kind k) { return k == DeckField::Kind::Real ? "real" : "integer"; }

// A range as Python writes an interval, "(0.0, inf]": its repr and str, the
// form the deck's table in a notebook flags a value with.
std::string range_interval(const DeckField::Range& r) {
  const auto bound = [](double v) { return py::repr(py::float_(v)).cast<std::string>(); };
  return std::string(r.lower_open ? "(" : "[") + bound(r.lower) + ", " + bound(r.upper) + (r.upper_open ? ")" : "]");
}

}  // namespace
}  // namespace core2d

PYBIND11_MODULE(_core2d, m) {
  using namespace core2d;
  m.doc() = "The core2d run library: the deck reader, the deck's schema, the method table and the run in memory.";
  // The library's version, the one the program prints (`core2d --version`).
  m.attr("__version__") = std::string(version());
  m.attr("INNER_CAP") = kInnerCap;
  m.attr("OUTER_CAP") = kOuterCap;
  m.attr("KEFF_TOLERANCE") = kKeffTolerance;
  m.attr("DEFAULT_OUTPUT_BUDGET") = kDefaultOutputBudget;
  m.attr("DECK_SIZE_LIMIT") = kDeckSizeLimit;
  m.attr("OMEGA_LOWER") = kOmegaLower;
  m.attr("OMEGA_UPPER") = kOmegaUpper;
  m.attr("OUTSIDE_MATERIAL") = kOutsideMaterial;

  py::class_<DeckField::Range>(m, "Range", "The interval where a run with a deck value is meaningful.")
      .def_readonly("lower", &DeckField::Range::lower, "lower bound (-inf: none)")
      .def_readonly("lower_open", &DeckField::Range::lower_open, "True when the lower bound itself is excluded")
      .def_readonly("upper", &DeckField::Range::upper, "upper bound (inf: none)")
      .def_readonly("upper_open", &DeckField::Range::upper_open, "True when the upper bound itself is excluded")
      .def("__contains__", &DeckField::Range::contains, py::arg("value"))
      .def("text", [](const DeckField::Range& r, std::string_view name) { return range_text(r, name); },
           py::arg("name") = "value",
           "the range as every front end writes it: \"> 0\", \"1 to 100\", \"0 < value < 2\" (`name` for the "
           "value), \"any\"")
      .def("__repr__", &range_interval)
      .def("__str__", &range_interval);

  py::class_<DeckField>(m, "DeckField", "One value of the deck: its name, record, kind, unit, meaning and range.")
      .def_property_readonly("name", [](const DeckField& f) { return f.name; },
                             "the name the records and reports use: \"SIDE\"")
      .def_property_readonly("key", [](const DeckField& f) { return f.key; },
                             "the name the package uses: \"side\" (a Deck attribute)")
      .def_readonly("record", &DeckField::record, "the deck record (1 from the top, comments counted; 0 for a node value)")
      .def_property_readonly("kind", [](const DeckField& f) { return kind_text(f.kind); }, "\"real\" or \"integer\"")
      .def_property_readonly("type", [](const DeckField& f) {
            return py::reinterpret_borrow<py::object>(f.kind == DeckField::Kind::Real
                                                          ? reinterpret_cast<PyObject*>(&PyFloat_Type)
                                                          : reinterpret_cast<PyObject*>(&PyLong_Type));
          }, "float or int, as the kind says")
      .def_property_readonly("unit", [](const DeckField& f) { return f.unit; }, "\"cm\", \"1/cm\", or \"\"")
      .def_property_readonly("cf_unit", [](const DeckField& f) { return cf_unit(f.unit); },
                             "the unit as netCDF files write it (CF conventions): \"cm\", \"cm-1\" or \"1\"")
      .def_property_readonly("meaning", [](const DeckField& f) { return f.meaning; }, "what the value is, one line")
      .def_readonly("range", &DeckField::range, "where a run with the value is meaningful")
      .def_property_readonly("outside", [](const DeckField& f) { return f.outside; },
                             "why a value outside the range gives no meaningful run (\"\" where the check has "
                             "a finding of its own)")
      .def("__repr__", [](const DeckField& f) {
        return std::string("<DeckField ") + f.name + " record " + std::to_string(f.record) + " " + kind_text(f.kind) +
               " " + range_text(f.range, f.name) + (*f.unit ? std::string(" ") + f.unit : std::string()) + ">";
      });

  py::class_<Method>(m, "Method", "One inner method, as METHOD selects it.")
      .def_readonly("number", &Method::number, "the deck's METHOD")
      .def_property_readonly("name", [](const Method& x) { return x.name; },
                             "the name the progress records and reports use, in capitals")
      .def_property_readonly("title", [](const Method& x) { return x.title; }, "the method's name in prose")
      .def_readonly("uses_omega", &Method::uses_omega, "True when the run relaxes with the deck's OMEGA")
      .def_readonly("reports_spectral_radius", &Method::spectral_radius,
                    "True when the run reports the Jacobi matrix's spectral radius and the optimal OMEGA")
      .def_property_readonly("progress_record_bytes", [](const Method& x) { return progress_record_bytes(x.number); },
                             "bytes of one inner progress record in core.out, CR LF included")
      .def("__repr__", [](const Method& x) {
        return "<Method " + std::to_string(x.number) + " " + x.name + (x.uses_omega ? " OMEGA" : "") + ">";
      });

  m.def("deck_fields", [] {
        py::list r;
        for (const DeckField& f : deck_fields()) r.append(py::cast(&f, kStatic));
        return r;
      }, "The values of records 2, 4, 6 and 8, in deck order.");
  m.def("node_fields", [] {
        py::list r;
        for (const DeckField& f : node_fields()) r.append(py::cast(&f, kStatic));
        return r;
      }, "The values of one individually given node record, in its order.");
  m.def("methods", [] {
        py::list r;
        for (const Method& x : methods()) r.append(py::cast(&x, kStatic));
        return r;
      }, "Every inner method, in the order of METHOD.");
  m.def("record_names", [](int record) { return std::string(record_names(record)); }, py::arg("record"),
        "The value names of one record, blank-separated (record 10 on: a node record).");
  m.def("record_title", [](int record) { return std::string(record_title(record)); }, py::arg("record"),
        "What one record holds (\"Geometry and method\", \"Core\", \"Reflector\", \"Individually given "
        "nodes\"), \"\" for a comment record.");

  py::class_<BoundRun> run_class(m, "Run", "What a completed run leaves: its figures, arrays, outputs and deck.");
  run_class.def(py::init<const BoundRun&>(), py::arg("result"),
                "Shares the figures, arrays and outputs of a result of _core2d.run.");
  // One attribute per scalar result of the library's table.  inner_sweeps is
  // the one kept per outer iteration: an array whose sum is the figure.
  const auto fields = result_fields();
  for (std::size_t k = 0; k < fields.size(); ++k) {
    const ResultField& f = fields[k];
    const std::string key(f.key);
    if (key == "inner_sweeps") {
      run_class.def_readonly("inner_sweeps", &BoundRun::inner_sweeps,
                             ("int64 array: the sweeps of the inner solve of each outer iteration; their sum is " +
                              result_doc(f) + " (a table row holds it)").c_str());
      continue;
    }
    run_class.def_property_readonly(
        key.c_str(), [k](const BoundRun& r) { return figure_object(result_fields()[k], r.figures.at(k)); },
        (result_doc(f) + (f.group == FigureGroup::jacobi ? "; None otherwise" : "")).c_str());
  }
  // The node maps and coordinates, documented from the library's table.
  const auto array_doc = [](std::string_view key, std::string_view shape) {
    for (const ArrayField& f : node_arrays())
      if (f.key == key) return std::string(shape) + ": " + std::string(f.meaning) + (f.unit.empty() ? "" : ", ") +
                               std::string(f.unit);
    throw std::logic_error("no such array of a run");
  };
  run_class.def_readonly("flux", &BoundRun::flux, array_doc("flux", "float64 array (nmesh, nmesh)").c_str())
      .def_readonly("material_class", &BoundRun::material_class,
                    array_doc("material_class", "float64 array (nmesh, nmesh)").c_str())
      .def_readonly("x", &BoundRun::x, array_doc("x", "float64 array (nmesh)").c_str())
      .def_readonly("y", &BoundRun::y, array_doc("y", "float64 array (nmesh)").c_str());
  run_class
      .def_readonly("outputs", &BoundRun::outputs,
                    "the bytes of \"console\", \"core.out\", \"core.pla\" and \"core.txt\", CR LF record ends")
      .def_readonly("_history", &BoundRun::history, "the outer iterations' history, one array per column")
      .def_readonly("_deck", &BoundRun::deck, "the values of the deck the run read")
      .def(py::pickle(&run_state, &run_from_state));

  py::class_<ResultField>(m, "ResultField",
                          "One scalar result of a run: its Run attribute, label, unit, meaning and kind.")
      .def_property_readonly("key", [](const ResultField& f) { return f.key; }, "the Run attribute: \"keff\"")
      .def_property_readonly("label", [](const ResultField& f) { return f.label; },
                             "its name in a display: \"Average flux\"")
      .def_property_readonly("unit", [](const ResultField& f) { return f.unit; }, "\"W\", \"cm2\", ... or \"\"")
      .def_property_readonly("cf_unit", [](const ResultField& f) { return cf_unit(f.unit); },
                             "the unit as netCDF files write it (CF conventions): \"W\", \"cm-2 s-1\", "
                             "... or \"1\" for a pure number")
      .def_property_readonly("meaning", [](const ResultField& f) { return f.meaning; }, "what the figure is")
      .def_property_readonly("kind", [](const ResultField& f) { return kind_name(f.kind); },
                             "\"real\", \"count\" (a whole number) or \"flag\" (true or false)")
      .def_property_readonly("group", [](const ResultField& f) { return group_name(f.group); },
                             "\"iteration\", \"final-block\", \"jacobi\" (only for a method that reports "
                             "it), \"core-map\" or \"balance\" (the neutron balance of the final flux)")
      .def_property_readonly("notation", [](const ResultField& f) {
        const char c = f.format().notation;
        return c ? std::string(1, c) : std::string();
      }, "how core.out prints it: \"F\" (fixed), \"E\" (scientific), \"I\" (whole), \"\" when it does not")
      .def_property_readonly("decimals", [](const ResultField& f) { return f.format().decimals; },
                             "digits core.out prints after the point")
      .def_property_readonly("column", [](const ResultField& f) { return f.format().column; },
                             "the first column (from 0) of its field on its line of core.out")
      .def_property_readonly("width", [](const ResultField& f) { return f.format().width; },
                             "the width of that field (0 when core.out does not print it)")
      .def("__repr__", [](const ResultField& f) { return "<ResultField " + std::string(f.key) + ">"; });
  py::class_<ArrayField>(m, "ArrayField", "One array of a run: a node map, a coordinate or a history column.")
      .def_property_readonly("key", [](const ArrayField& f) { return f.key; }, "the Run attribute or column: \"flux\"")
      .def_property_readonly("label", [](const ArrayField& f) { return f.label; },
                             "its short name, for an axis or a colour bar: \"Flux\"")
      .def_property_readonly("unit", [](const ArrayField& f) { return f.unit; }, "\"n/(cm2.s)\", \"cm\" or \"\"")
      .def_property_readonly("cf_unit", [](const ArrayField& f) { return cf_unit(f.unit); },
                             "the unit as netCDF files write it (CF conventions): \"cm-2 s-1\", \"cm\" or \"1\"")
      .def_property_readonly("meaning", [](const ArrayField& f) { return f.meaning; }, "what the array holds")
      .def("__repr__", [](const ArrayField& f) { return "<ArrayField " + std::string(f.key) + ">"; });
  m.def("node_distances", &node_distances, py::arg("side"), py::arg("nmesh"),
        "The distance (cm) of every node from the core's axis, as the run places the nodes: node (I, J) at "
        "[(J-1)*nmesh + (I-1)]; empty for nmesh below 1.");
  m.def("node_arrays", [] {
        py::list r;
        for (const ArrayField& f : node_arrays()) r.append(py::cast(&f, kStatic));
        return r;
      }, "The node maps and coordinates of a run: flux, material_class, x, y.");
  m.def("history_columns", [] {
        py::list r;
        for (const ArrayField& f : history_columns()) r.append(py::cast(&f, kStatic));
        return r;
      }, "The columns of a run's history, one row per outer iteration, in order.");
  m.def("result_fields", [] {
        py::list r;
        for (const ResultField& f : result_fields()) r.append(py::cast(&f, kStatic));
        return r;
      }, "The scalar results of a run (Run attributes), in the order a table shows them.");

  py::class_<Finding> finding(m, "Finding", "One finding of the deck check, as core2d --check prints it.");
  py::enum_<Finding::Kind>(finding, "Kind", "A problem (the run gives no meaningful result, or not in time) "
                                            "or a note (for information).")
      .value("problem", Finding::Kind::Problem)
      .value("note", Finding::Kind::Note);
  finding.def_readonly("kind", &Finding::kind, "Finding.Kind.problem or Finding.Kind.note")
      .def_property_readonly("is_problem", &is_problem, "True for a problem")
      .def_readonly("line", &Finding::line, "the deck line the finding stands on (0: none)")
      .def_property_readonly("code", [](const Finding& f) { return lenient_str(f.code); },
                             "short and stable: \"method\", \"omega\", \"extra\"...")
      .def_property_readonly("message", [](const Finding& f) { return lenient_str(f.message); },
                             "what was found, in a sentence")
      .def("__repr__", &finding_repr);

  py::class_<DeckCheck>(m, "DeckCheck",
                        "The findings of the deck check on one deck; str() is the text core2d --check prints.")
      .def_readonly("findings", &DeckCheck::findings, "every finding, in deck order, the notes last")
      .def_property_readonly("problems", [](const DeckCheck& c) {
            py::list r;
            for (const Finding& f : c.findings)
              if (is_problem(f)) r.append(f);
            return r;
          }, "the findings that are problems")
      .def_property_readonly("deck_name", [](const DeckCheck& c) { return lenient_str(c.deck_name); },
                             "the name the printed lines give the deck")
      .def_property_readonly("status", [](const DeckCheck& c) { return check_status(c.findings); },
                             "the exit status of core2d --check: 1 when a finding is a problem, else 0")
      .def("__len__", [](const DeckCheck& c) { return c.findings.size(); })
      .def("__getitem__", [](const DeckCheck& c, py::ssize_t k) {
            const auto n = static_cast<py::ssize_t>(c.findings.size());
            if (k < 0) k += n;
            if (k < 0 || k >= n) throw py::index_error("finding index out of range");
            return c.findings[static_cast<std::size_t>(k)];
          })
      .def("__str__", [](const DeckCheck& c) { return lenient_str(format_findings(c.findings, c.deck_name)); })
      .def("__bytes__", [](const DeckCheck& c) { return as_bytes(format_findings(c.findings, c.deck_name)); })
      .def("__repr__", [](const DeckCheck& c) {
        const auto count = [](std::size_t n, const char* what) {
          return std::to_string(n) + " " + what + (n == 1 ? "" : "s");
        };
        const auto problems = std::count_if(c.findings.begin(), c.findings.end(), &is_problem);
        return "<DeckCheck " + c.deck_name + ": " + count(c.findings.size(), "finding") + ", " +
               count(static_cast<std::size_t>(problems), "problem") + ">";
      });

  m.def("check_deck", &check_deck_py, py::arg("text"), py::arg("name") = "core.dat",
        "The deck check on a deck text (nothing is run, no file touched), its lines naming the deck `name`; "
        "raises DeckError where the reader stops.");
  m.def("read_deck", &read_deck_py, py::arg("text"), py::arg("name") = "core.dat",
        "Reads a whole deck with the program's reader, its reports naming the file `name`; returns its values "
        "keyed as deck_fields() keys them, with \"comments\" and \"nodes\".");
  m.def("run", &run_deck, py::arg("deck"), py::arg("name"), py::arg("answer"), py::arg("inner_cap"),
        py::arg("outer_cap"), py::arg("max_output_bytes"), py::arg("cancel"), py::arg("progress"),
        "Runs a deck text in memory with the console answer; raises the package's exception when the run stops.");
}
