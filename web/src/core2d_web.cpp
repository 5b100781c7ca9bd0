// The browser's front end: the library's runs, checks and tables handed to
// JavaScript as plain objects with named fields (embind's val), for the
// page's Web Worker and for Node.  Every name JavaScript reads is set here,
// from the library's own types; the JavaScript keeps no list of them.
//
//   run(deckText, options)  -> the run (completed or stopped), see run_value;
//                              radiusSteps: {rcore, rrefl} where its core map changes;
//                              nodes: the individually given nodes it read
//   check(deckText[, name]) -> {deck, findings, stop, layout}: the deck read on
//                              its own; layout: where its records stand
//   methods(), deckFields(), nodeFields(), resultFields(), defaults()
//   version()               -> the library's version, as `core2d --version` gives it
//
// Outputs are Uint8Arrays holding the program's bytes; texts meant for people
// (reports, deck lines) are strings.
#include <emscripten/bind.h>
#include <emscripten/emscripten.h>
#include <emscripten/val.h>

#include <cstdint>
#include <iterator>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "driver/check.hpp"
#include "driver/deck.hpp"
#include "driver/deck_schema.hpp"
#include "driver/memory_run.hpp"  // the run, its observer, cancel token and stops
#include "driver/methods.hpp"
#include "driver/result_fields.hpp"
#include "driver/version.hpp"

namespace {

using namespace core2d;
using emscripten::val;

// A snake_case key in camelCase: "average_flux" -> "averageFlux".
std::string camel(std::string_view key) {
  std::string r;
  bool up = false;
  for (char c : key) {
    if (c == '_') {
      up = true;
      continue;
    }
    r += up && c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    up = false;
  }
  return r;
}

// A text as a JavaScript string, read as UTF-8 (a deck may hold any bytes).
val text(std::string_view s) { return val(std::string(s)); }

// Bytes as a Uint8Array of their own.
val bytes(const std::string& s) {
  return val::global("Uint8Array")
      .new_(emscripten::typed_memory_view(s.size(), reinterpret_cast<const unsigned char*>(s.data())));
}

val doubles(const std::vector<double>& v) {
  return val::global("Float64Array").new_(emscripten::typed_memory_view(v.size(), v.data()));
}

val stop_value(const RunStop& stop) {
  val o = val::object();
  o.set("kind", kind_name(stop.kind));
  o.set("explanation", kind_explanation(stop.kind));
  o.set("report", text(stop.what()));
  o.set("file", text(stop.file));
  o.set("line", static_cast<double>(stop.line));
  o.set("record", stop.record);
  o.set("value", text(stop.value));
  o.set("text", text(stop.text));
  o.set("lineText", text(stop.line_text));
  return o;
}

// The deck's values keyed as the schema keys them ("side", "nmesh", ...).
val deck_value(const DeckContents& d) {
  val o = val::object();
  for (const DeckField& f : deck_fields()) o.set(f.key, f.get(d));
  return o;
}

val findings_value(const std::vector<Finding>& findings) {
  val list = val::array();
  for (const Finding& f : findings) {
    val o = val::object();
    o.set("line", static_cast<double>(f.line));
    o.set("kind", f.kind == Finding::Kind::Problem ? "problem" : "note");
    o.set("code", text(f.code));
    o.set("message", text(f.message));
    list.call<void>("push", o);
  }
  return list;
}

// Milliseconds between two progress calls after an outer iteration (those
// inside an inner solve are paced by the library).
constexpr double kOuterProgressInterval = 100.0;

// Hands the run's progress to a JavaScript function, which answers true when
// the run is to end: the run's cancel token is then set.
struct WebObserver : RunObserver {
  val on_progress = val::undefined();
  CancelToken* cancel = nullptr;
  double keff = 0;
  std::int32_t sweeps = 0;
  double errmax = 0;
  double next_outer_post = 0;

  void post(std::int32_t IEXT, bool inner) {
    if (on_progress.isUndefined() || on_progress.isNull()) return;
    val p = val::object();
    p.set("iext", IEXT);
    p.set("inner", inner);  // within the inner solve of outer iteration iext, or after it
    p.set("sweeps", sweeps);
    p.set("errmax", errmax);
    p.set("keff", keff);  // after the last outer iteration done (0 before the first)
    if (on_progress(p).isTrue()) cancel->cancel();
  }
  void inner_progress(std::int32_t IEXT, std::int32_t ITIN, double ERRMAX) override {
    sweeps = ITIN;
    errmax = ERRMAX;
    post(IEXT, true);
  }
  void inner_done(std::int32_t, std::int32_t n, bool, double ERRMAX) override {
    sweeps = n;
    errmax = ERRMAX;
  }
  void outer_done(std::int32_t IEXT, double KEFF) override {
    keff = KEFF;
    const double now = emscripten_get_now();
    if (now >= next_outer_post) {
      next_outer_post = now + kOuterProgressInterval;
      post(IEXT, false);
    }
  }
};

val history_value(const std::vector<OuterStep>& history) {
  val list = val::array();
  for (const OuterStep& h : history) {
    val o = val::object();
    o.set("iext", h.IEXT);
    o.set("keff", h.KEFF);
    o.set("dkeff", h.DKEFF);
    o.set("sweeps", h.sweeps);
    o.set("capped", h.capped);
    o.set("errmax", h.ERRMAX);
    list.call<void>("push", o);
  }
  return list;
}

// The individually given nodes in the order of their records, each keyed
// as node_fields() keys its values (a value left unset is null), with the
// line its record starts on.
val nodes_value(const DeckContents& d) {
  const auto opt = [](const std::optional<double>& v) { return v ? val(*v) : val::null(); };
  val nodes = val::array();
  for (const DeckNode& n : d.nodes) {
    const val values[] = {val(n.I), val(n.J), opt(n.DIFF), opt(n.SIGMA), opt(n.ANISIF)};
    val o = val::object();
    const auto fields = node_fields();
    for (std::size_t k = 0; k < fields.size() && k < std::size(values); ++k) o.set(fields[k].key, values[k]);
    o.set("line", static_cast<double>(n.line));
    nodes.call<void>("push", o);
  }
  return nodes;
}

// The run as the program would make it in a directory holding only the
// deck.  options: video (the console answer 1, default false),
// maxOutputBytes (default: defaults().maxOutputBytes; 0 for no limit),
// deckName, onProgress(progress) -> true to end the run.
val run_value(const std::string& deck, val options) {
  if (options.isUndefined() || options.isNull()) options = val::object();
  MemoryOptions m;
  if (!options["deckName"].isUndefined()) m.deck_name = options["deckName"].as<std::string>();
  if (!options["maxOutputBytes"].isUndefined()) {
    const double budget = options["maxOutputBytes"].as<double>();
    constexpr double most = static_cast<double>(std::numeric_limits<std::size_t>::max());
    m.max_output_bytes = budget >= most ? std::numeric_limits<std::size_t>::max()
                         : budget > 0   ? static_cast<std::size_t>(budget)
                                        : 0;
  }
  CancelToken cancel;
  WebObserver observer;
  observer.on_progress = options["onProgress"];
  observer.cancel = &cancel;
  m.run.observer = &observer;
  m.run.cancel = &cancel;
  const bool video = options["video"].isTrue();

  const MemoryRun r = run_in_memory(deck, video ? "1\n" : "0\n", m);
  const RunOutcome& o = r.outcome;

  val v = val::object();
  v.set("status", r.status);
  v.set("completed", o.completed);
  v.set("stop", o.stop ? stop_value(*o.stop) : val::null());
  val outputs = val::object();
  outputs.set("console", bytes(r.console));
  outputs.set("core.out", bytes(r.out));
  outputs.set("core.pla", bytes(r.pla));
  outputs.set("core.txt", bytes(r.txt));
  v.set("outputs", outputs);

  v.set("deck", deck_value(o.deck));
  v.set("nodes", nodes_value(o.deck));
  v.set("history", history_value(o.history));
  // The scalar results, keyed in camelCase (average_flux: averageFlux); a
  // figure the run has not (the Jacobi figures of another method) is left out.
  // A stopped run has its counts so far and zero figures.
  for (const ResultField& f : result_fields()) {
    const std::optional<double> x = f.value(r);
    if (!x) continue;
    if (f.kind == FigureKind::flag)
      v.set(camel(f.key), *x != 0.0);
    else
      v.set(camel(f.key), *x);
  }
  v.set("nmesh", r.NMESH);
  v.set("delta", r.DELTA);
  v.set("x", doubles(r.x));
  v.set("flux", doubles(r.flux));
  v.set("materialClass", doubles(r.material_class));
  v.set("coreNodes", static_cast<double>(r.core_nodes));
  // The radii where this run's core map would change, keyed by the deck
  // value that moves (RCORE, RREFL): the run's KEFF holds from the step at
  // or below the value to the next one (see radius_steps).
  const RadiusSteps steps = radius_steps(r);
  val radius = val::object();
  radius.set(find_deck_field("RCORE")->key, doubles(steps.core));
  radius.set(find_deck_field("RREFL")->key, doubles(steps.reflector));
  v.set("radiusSteps", radius);
  return v;
}

// Where the deck's records stand, for an editor that rewrites values in
// place: the line each value record 2, 4, 6, 8 starts on (valueLines), the
// comment records 1, 3, 5, 7, 9 as read (comments), and the individually
// given nodes with their lines (a value left unset is null).
val layout_value(const DeckContents& d) {
  val o = val::object();
  val lines = val::array();
  for (long long l : d.value_lines) lines.call<void>("push", static_cast<double>(l));
  o.set("valueLines", lines);
  val comments = val::array();
  for (const std::string& c : d.comments) comments.call<void>("push", text(c));
  o.set("comments", comments);
  o.set("nodes", nodes_value(d));
  return o;
}

// The deck read without running it: its values (null when the read stops),
// the deck check's findings, what stopped the read (null when none) and
// where its records stand (null when the read stops).
val check_value(const std::string& deck, val name) {
  const DeckReading reading =
      read_deck_text(deck, name.isUndefined() ? MemoryOptions{}.deck_name : name.as<std::string>());
  val v = val::object();
  v.set("deck", reading.deck ? deck_value(*reading.deck) : val::null());
  v.set("findings", reading.deck ? findings_value(check_deck(*reading.deck)) : val::array());
  v.set("stop", reading.stop ? stop_value(*reading.stop) : val::null());
  v.set("layout", reading.deck ? layout_value(*reading.deck) : val::null());
  return v;
}

// The table of results: each figure's key as the run object names it, its
// key in the Python package, label, unit, meaning, kind, group, and how
// core.out prints it (notation "F", "E", "I" or "" and its decimals).
val result_fields_value() {
  val list = val::array();
  for (const ResultField& f : result_fields()) {
    val o = val::object();
    o.set("key", camel(f.key));
    o.set("name", std::string(f.key));
    o.set("label", std::string(f.label));
    o.set("unit", std::string(f.unit));
    o.set("meaning", std::string(f.meaning));
    o.set("kind", std::string(kind_name(f.kind)));
    o.set("group", std::string(group_name(f.group)));
    const FigureFormat format = f.format();
    o.set("notation", format.notation ? std::string(1, format.notation) : std::string());
    o.set("decimals", format.decimals);
    list.call<void>("push", o);
  }
  return list;
}

val methods_value() {
  val list = val::array();
  for (const Method& m : methods()) {
    val o = val::object();
    o.set("number", m.number);
    o.set("name", m.name);
    o.set("title", m.title);
    o.set("usesOmega", m.uses_omega);
    o.set("reportsSpectralRadius", m.spectral_radius);
    list.call<void>("push", o);
  }
  return list;
}

val fields_value(std::span<const DeckField> fields) {
  val list = val::array();
  for (const DeckField& f : fields) {
    val o = val::object();
    o.set("name", f.name);
    o.set("key", f.key);
    o.set("record", f.record);
    o.set("group", text(record_title(f.record)));
    o.set("kind", f.kind == DeckField::Kind::Real ? "real" : "integer");
    o.set("unit", f.unit);
    o.set("meaning", text(f.meaning));
    val range = val::object();
    range.set("lower", f.range.lower);
    range.set("lowerOpen", f.range.lower_open);
    range.set("upper", f.range.upper);
    range.set("upperOpen", f.range.upper_open);
    range.set("text", range_text(f.range));
    o.set("range", range);
    o.set("outside", text(f.outside));
    list.call<void>("push", o);
  }
  return list;
}

val deck_fields_value() { return fields_value(deck_fields()); }
val node_fields_value() { return fields_value(node_fields()); }

val defaults_value() {
  const MemoryOptions m;
  val o = val::object();
  o.set("maxOutputBytes", static_cast<double>(m.max_output_bytes));
  o.set("deckName", text(m.deck_name));
  // The outer stop test's absolute tolerance on KEFF: a KEFF within it of 1
  // is critical as far as the run can tell.
  o.set("keffTolerance", kKeffTolerance);
  // The most bytes of a deck the reader takes: a longer text stops the run
  // (kind input-limit); the page holds a deck it opens, or one an address
  // carries, to the same limit.
  o.set("deckSizeLimit", static_cast<double>(kDeckSizeLimit));
  return o;
}

std::string version_value() { return std::string(version()); }

}  // namespace

EMSCRIPTEN_BINDINGS(core2d) {
  emscripten::function("run", &run_value);
  emscripten::function("resultFields", &result_fields_value);
  emscripten::function("check", &check_value);
  emscripten::function("methods", &methods_value);
  emscripten::function("deckFields", &deck_fields_value);
  emscripten::function("nodeFields", &node_fields_value);
  emscripten::function("defaults", &defaults_value);
  emscripten::function("version", &version_value);
}
