// Deck text helpers shared by the tests: changing one value of an example
// deck, and masking the one field of a run that depends on the wall clock.
#pragma once

#include <regex>
#include <stdexcept>
#include <string>

namespace core2d::testing {

// The console question as the console shows it: a free-form text record, one
// blank before the question's own leading blank.
inline const std::string kQuestion = "  Video printing ? (1=yes; 0=no) \r\n";

// The processing time field of the final block, masked.
inline std::string mask_time(const std::string& text) {
  static const std::regex time(R"(Processing time = .{7} s )");
  return std::regex_replace(text, time, "Processing time = MASKED s ");
}

// Sets METHOD, the fifth value of record 2 (line 2 of the example decks).
inline std::string with_method(std::string deck, const std::string& method) {
  std::size_t line2 = deck.find('\n') + 1;
  std::size_t end = deck.find('\n', line2);
  std::size_t pos = line2;
  for (int value = 1; value < 5; ++value) {
    pos = deck.find_first_not_of(' ', pos);
    pos = deck.find(' ', pos);
  }
  pos = deck.find_first_not_of(' ', pos);
  std::size_t stop = deck.find(' ', pos);
  if (stop > end) throw std::runtime_error("record 2 has fewer than six values");
  return deck.substr(0, pos) + method + deck.substr(stop);
}

}  // namespace core2d::testing
