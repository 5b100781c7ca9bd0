#include "driver/deck.hpp"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/stop.hpp"
#include "driver/deck_schema.hpp"
#include "model/setup.hpp"
#include "records/free_form.hpp"

namespace core2d {

namespace {

// A comment record's text, without the blanks that fill it to 80 characters.
// `record` is its number in the deck, which a failure names.
std::string comment(InputChannel& deck, int record) {
  char text[InputChannel::kTextLength];
  deck.set_record(record, {});
  deck.read_text(text);
  deck.set_record(0, {});
  std::size_t n = InputChannel::kTextLength;
  while (n > 0 && text[n - 1] == ' ') --n;
  return std::string(text, n);
}

// Passes over the blanks, tabs and empty lines before a value record's first
// value, which the free-form read would pass over all the same, so that the
// line told for the record is the one its values start on.
void skip_to_values(InputChannel& deck) {
  for (;;) {
    const int c = deck.peek();
    if (c != ' ' && c != '\t' && c != InputChannel::kEndOfRecord) return;
    deck.get();
  }
}

// Keeps the text the channel hands out in `text` while it lives.
struct Tap {
  Tap(InputChannel& channel, std::string& text) : channel(channel) { channel.tap(&text); }
  ~Tap() { channel.tap(nullptr); }
  Tap(const Tap&) = delete;
  Tap& operator=(const Tap&) = delete;
  InputChannel& channel;
};

// A read failure met on a later line than the one its record began on: the
// record may have run short of values there, and its next line was read for
// the rest.  The report says where the record began.
RunStop ran_short(const RunStop& stop, int record, long long first_line) {
  if (stop.line <= first_line || (stop.kind != RunStop::Kind::BadValue && stop.kind != RunStop::Kind::EndOfFile))
    return stop;
  const std::string sought = stop.value.empty() ? std::string("a value") : stop.value;
  const std::string where = stop.kind == RunStop::Kind::EndOfFile ? "past the end of the file"
                                                                  : "on line " + std::to_string(stop.line);
  return stop.reworded(std::string(stop.what()) + "; record " + std::to_string(record) + " began on line " +
                       std::to_string(first_line) + " and " + sought + " was sought " + where +
                       ": if a value is missing before it, the reader took the next line for it");
}

// Value record `record` of the deck (2, 4, 6 or 8), into the fields the
// deck's schema gives it, the channel told which record it is so that a
// failure names it.
void value_record(InputChannel& deck, int record, DeckContents& d) {
  std::vector<Destination> dest;
  for (const DeckField& f : deck_fields()) {
    if (f.record != record) continue;
    dest.push_back(f.real ? Destination(d.*f.real) : Destination(d.*f.integer));
  }
  const std::size_t k = static_cast<std::size_t>(record / 2 - 1);
  deck.set_record(record, record_names(record));
  skip_to_values(deck);
  d.value_lines[k] = deck.line();
  const Tap tap(deck, d.value_texts[k]);
  try {
    read_free_form(deck, dest, &d.value_rests[k]);
  } catch (const RunStop& stop) {
    throw ran_short(stop, record, d.value_lines[k]);
  }
  deck.set_record(0, {});
}

}  // namespace

void read_deck_head(InputChannel& deck, DeckContents& d) {
  deck.set_limit(kDeckSizeLimit);
  d.comments[0] = comment(deck, 1);
  value_record(deck, 2, d);
  d.comments[1] = comment(deck, 3);
  value_record(deck, 4, d);
  d.comments[2] = comment(deck, 5);
  value_record(deck, 6, d);
}

void apply_deck_head(const DeckContents& d, Storage& s) {
  set_up_head({d.SIDE, d.RCORE, d.RREFL, d.NMESH, d.METHOD, d.OMEGA, d.DIFCOR, d.SIGCOR, d.ANICOR, d.DIFREF, d.SIGREF},
              s);  // NSPEC when the node part is read
}

void set_up_model(const DeckContents& d, Storage& s) {
  apply_deck_head(d, s);
  s.NSPEC = d.NSPEC;
  build_model(s, [&d](Storage& m) {
    for (const DeckNode& n : d.nodes) apply_node(n, m);
  });
}

std::vector<double> node_distances(double SIDE, std::int32_t NMESH) {
  std::vector<double> r;
  if (NMESH < 1) return r;
  auto s = std::make_unique<Storage>();  // only the head's scalars are used
  ModelHead h;
  h.SIDE = SIDE;
  h.NMESH = NMESH;
  set_up_head(h, *s);
  r.reserve(static_cast<std::size_t>(NMESH) * static_cast<std::size_t>(NMESH));
  for (int J = 1; J <= NMESH; ++J)
    for (int I = 1; I <= NMESH; ++I) r.push_back(node_distance(*s, I, J));
  return r;
}

void read_individual_nodes(InputChannel& deck, DeckContents& d, Storage* apply) {
  d.comments[3] = comment(deck, 7);
  value_record(deck, 8, d);
  if (apply) apply->NSPEC = d.NSPEC;
  if (d.NSPEC < 1) return;
  d.comments[4] = comment(deck, 9);
  // I and J keep their values from record to record, as a null value leaves
  // its destination unchanged.
  std::int32_t I = 0, J = 0;
  for (std::int32_t k = 1; k <= d.NSPEC; ++k) {
    deck.set_record(9 + k, record_names(9 + k));
    DeckNode node;
    skip_to_values(deck);
    node.line = deck.line();
    const Tap tap(deck, node.text);
    FreeFormRead read(deck);
    try {
      read.next(I);
      read.next(J);
      // The node must lie within the arrays' extent (not merely the mesh):
      // J is checked before I, each lower bound before the upper.  The report
      // names the deck line and the index in the user's terms, then the
      // array, subscript, value and bound.
      const bool j = J < 1 || J > kUpper;
      if (j || I < 1 || I > kUpper) {
        const std::int32_t value = j ? J : I;
        const std::string file(deck.name().file);
        RunStop located(RunStop::Kind::Index,
                        file + ":" + std::to_string(node.line) + ": the node record's " + (j ? "J" : "I") + " = " +
                            std::to_string(value) + " is outside 1 to " + std::to_string(kUpper) + " (" +
                            index_detail("DIFF", j ? 2 : 1, value, value < 1 ? 1 : kUpper) + ")",
                        node.line, 9 + k);
        located.file = file;
        located.value = j ? "J" : "I";
        located.text = std::to_string(value);
        throw located;
      }
      node.I = I;
      node.J = J;
      double value = 0.0;
      if (read.next(value)) node.DIFF = value;
      if (read.next(value)) node.SIGMA = value;
      if (read.next(value)) node.ANISIF = value;
      read.finish(&node.rest);
    } catch (const RunStop& stop) {
      // A read failure may come from a record that ran short (an index stop
      // passes unchanged).
      throw ran_short(stop, 9 + k, node.line);
    }
    deck.set_record(0, {});
    if (apply) apply_node(node, *apply);
    d.nodes.push_back(node);
  }
}

void apply_node(const DeckNode& node, Storage& s) {
  if (node.DIFF) s.DIFF[node.J][node.I] = *node.DIFF;
  if (node.SIGMA) s.SIGMA[node.J][node.I] = *node.SIGMA;
  if (node.ANISIF) s.ANISIF[node.J][node.I] = *node.ANISIF;
  s.CLASS[node.J][node.I] = 3.0;
}

DeckContents read_deck(InputChannel& deck) {
  DeckContents d;
  read_deck_head(deck, d);
  read_individual_nodes(deck, d, nullptr);
  return d;
}

std::string text_line(std::string_view text, long long line) {
  std::size_t begin = 0;
  for (long long k = 1; k < line; ++k) {
    const std::size_t end = text.find('\n', begin);
    if (end == std::string_view::npos) return {};
    begin = end + 1;
  }
  if (line < 1 || begin > text.size()) return {};
  std::size_t end = text.find('\n', begin);
  if (end == std::string_view::npos) end = text.size();
  if (end > begin && text[end - 1] == '\r') --end;
  return std::string(text.substr(begin, end - begin));
}

DeckReading read_deck_text(std::string_view text, const std::string& name) {
  DeckReading r;
  try {
    InputChannel channel(5, name, text);
    r.deck = read_deck(channel);
  } catch (const RunStop& stop) {
    r.stop = stop;
    if (stop.line > 0) r.stop->line_text = text_line(text, stop.line);
  }
  return r;
}

}  // namespace core2d
