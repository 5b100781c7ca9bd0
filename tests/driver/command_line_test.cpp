// The parsing of the command line: each form, and what is refused.
#include "driver/command_line.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace core2d::testing {
namespace {

using Action = CommandLine::Action;

// One command line and what parse_command_line must give for it: the action, whether a summary was
// asked for, and the deck for a check.
struct ParseCase {
  const char* name;
  std::vector<std::string_view> args;
  Action action;
  bool summary;
  // Compared only when the action is Check, so the other cases leave it empty; "--check" alone
  // expects "core.dat".
  const char* deck;  // for Check
};

// Lets gtest print a failing case by its name rather than by its bytes.
void PrintTo(const ParseCase& c, std::ostream* os) { *os << c.name; }

class ParseCommandLine : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseCommandLine, GivesTheAction) {
  const ParseCase& c = GetParam();
  const CommandLine cl = parse_command_line(c.args);
  EXPECT_EQ(cl.action, c.action);
  EXPECT_EQ(cl.summary, c.summary);
  // The deck is checked only for Check, so what parse_command_line leaves in deck for other
  // actions is not tested.
  if (c.action == Action::Check) {
    EXPECT_EQ(cl.deck, c.deck);
  }
  // An error text must be set exactly when the action is Usage: Run, Help, Version and Check must
  // leave it empty.
  EXPECT_EQ(cl.error.empty(), c.action != Action::Usage) << cl.error;
}

// The lambda names each test after its case, so every name must be unique and made only of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Forms, ParseCommandLine,
    ::testing::Values(ParseCase{"none", {}, Action::Run, false, ""},
                      ParseCase{"help", {"--help"}, Action::Help, false, ""},
                      ParseCase{"help_short", {"-h"}, Action::Help, false, ""},
                      ParseCase{"version", {"--version"}, Action::Version, false, ""},
                      ParseCase{"summary", {"--summary"}, Action::Run, true, ""},
                      ParseCase{"check_default", {"--check"}, Action::Check, false, "core.dat"},
                      ParseCase{"check_deck", {"--check", "cases/a.dat"}, Action::Check, false, "cases/a.dat"},
                      ParseCase{"check_deck_named_like_an_option", {"--check", "./-a.dat"}, Action::Check, false,
                                "./-a.dat"},
                      ParseCase{"unknown_option", {"--frobnicate"}, Action::Usage, false, ""},
                      ParseCase{"single_dash", {"-"}, Action::Usage, false, ""},
                      ParseCase{"a_deck_without_check", {"core.dat"}, Action::Usage, false, ""},
                      ParseCase{"empty_argument", {""}, Action::Usage, false, ""},
                      ParseCase{"check_two_decks", {"--check", "a", "b"}, Action::Usage, false, ""},
                      ParseCase{"check_then_option", {"--check", "--summary"}, Action::Usage, false, ""},
                      ParseCase{"check_empty_name", {"--check", ""}, Action::Usage, false, ""},
                      ParseCase{"help_with_more", {"--help", "x"}, Action::Usage, false, ""},
                      ParseCase{"version_with_more", {"--version", "--help"}, Action::Usage, false, ""},
                      ParseCase{"summary_twice", {"--summary", "--summary"}, Action::Usage, false, ""},
                      // Options are whole words: no abbreviations, no "=".
                      ParseCase{"abbreviated", {"--sum"}, Action::Usage, false, ""},
                      ParseCase{"check_with_equals", {"--check=a.dat"}, Action::Usage, false, ""}),
    [](const ::testing::TestParamInfo<ParseCase>& info) { return std::string(info.param.name); });

TEST(UsageText, NamesTheFaultTheFormsAndHelp) {
  const std::string t = usage_error_text("unknown option '--x'");
  // rfind with position 0 tests that the text starts with the program name, the given fault and a
  // line feed; the form and help lines only have to appear somewhere in it.
  EXPECT_EQ(t.rfind("core2d: unknown option '--x'\n", 0), 0u) << t;
  EXPECT_NE(t.find("core2d --check [DECK]"), std::string::npos);
  EXPECT_NE(t.find("core2d --help"), std::string::npos);
}

}  // namespace
}  // namespace core2d::testing
