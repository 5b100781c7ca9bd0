/*
 * Builds and writes the progress records of a run. The inner progress record is built once per
 * method word: inner_head puts one blank and the word in front of the layout's own leading text.
 * Sink keeps that text in head_ and the record's shape in form_. A sink rebuilds it only when a
 * different word arrives. Each report first checks the cancel token and tells the observer where
 * there is one, then writes the console copy (when video is on) before the core.out copy. The
 * convergence warning goes to core.out only.
 */
#include <cstring>
#include <string_view>

#include "report/layouts.hpp"
#include "report/sink.hpp"

namespace core2d {

namespace {

constexpr FixedRecord kInnerTail = fixed_record(layouts::INNER_PROGRESS);
static_assert(kInnerTail.valid, "the inner progress record has the fixed form");

// The text before the iteration number: one blank, the method's word, then
// the layout's own text.  Empty when there is no word, or when it would not
// fit in `size` characters.
std::size_t inner_head(std::string_view word, char* head, std::size_t size) {
  const std::size_t n = 1 + word.size() + kInnerTail.head.size();
  if (word.empty() || n > size) return 0;
  head[0] = ' ';
  std::memcpy(head + 1, word.data(), word.size());
  std::memcpy(head + 1 + word.size(), kInnerTail.head.data(), kInnerTail.head.size());
  return n;
}

}  // namespace

namespace layouts {

int inner_progress_bytes(std::string_view word) {
  char head[64];
  const std::size_t n = inner_head(word, head, sizeof head);
  if (n == 0) return 0;
  // The record's length is the head, the text between the two fields, the two field widths, and
  // two more bytes.
  return static_cast<int>(n + kInnerTail.middle.size()) + kInnerTail.iw + kInnerTail.ew + 2;
}

}  // namespace layouts

void Sink::take_form(std::string_view word) {
  form_ = kInnerTail;
  const std::size_t n = inner_head(word, head_, sizeof head_);
  form_.head = std::string_view(head_, n);
  // If the whole record does not fit in one channel record, inner_sweep writes nothing for this
  // word.
  form_.valid = n > 0 && n + form_.middle.size() + static_cast<std::size_t>(form_.iw + form_.ew) + 2 <=
                             OutputChannel::kCapacity;
  form_word_size_ = n > 0 ? word.size() : 0;
}

void Sink::inner_sweep(std::string_view word, std::int32_t IEXT, std::int32_t ITIN, double ERRMAX) {
  if (cancel && cancel->cancelled()) stop_cancelled(IEXT, ITIN);
  if (observer) {
    observer->inner_sweep(IEXT, ITIN, ERRMAX);
    if (pace.due()) observer->inner_progress(IEXT, ITIN, ERRMAX);
  }
  // head_ + 1 skips the leading blank, so only the cached word is compared. A form_word_size_ of 0
  // forces a rebuild on every call.
  if (form_word_size_ == 0 || word != std::string_view(head_ + 1, form_word_size_)) take_form(word);
  if (!form_.valid) return;
  if (video) write_fixed_record(console, form_, ITIN, ERRMAX);
  write_fixed_record(out, form_, ITIN, ERRMAX);
}

void Sink::inner_end(std::string_view, std::int32_t IEXT, std::int32_t sweeps, bool capped, double ERRMAX) {
  if (capped) write_record<layouts::CONVERGENCE_WARNING>(out);
  if (observer) observer->inner_done(IEXT, sweeps, capped, ERRMAX);
}

void Sink::outer_step(std::int32_t IEXT, double KEFF) {
  progress<layouts::OUTER_PROGRESS>(IEXT, KEFF);
  if (observer) observer->outer_done(IEXT, KEFF);
  // The token is checked after this iteration's record and the observer call. An ITIN of 0 leaves
  // the sweep number out of the stop message.
  if (cancel && cancel->cancelled()) stop_cancelled(IEXT, 0);
}

}  // namespace core2d
