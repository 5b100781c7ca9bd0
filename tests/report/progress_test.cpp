// The records the run's report writes from what the solvers and the power
// iteration tell it: one inner progress record per sweep in the method's own
// words, the warning after a capped solve, and the outer progress record.
#include <gtest/gtest.h>

#include <string>

#include "report/layouts.hpp"
#include "support/capture_sink.hpp"

namespace core2d::testing {
namespace {

struct InnerCase {
  const char* word;
  const char* record;  // of sweep 12 with a largest change of 345.0
};

TEST(ProgressRecords, InnerRecordOfEachMethod) {
  const InnerCase cases[] = {
      {"Jacobi", " Jacobi Internal Iteration n.     12 Max. Error =  0.3450000E+03"},
      {"GS", " GS Internal Iteration n.     12 Max. Error =  0.3450000E+03"},
      {"SOR", " SOR Internal Iteration n.     12 Max. Error =  0.3450000E+03"},
      {"LOR", " LOR Internal Iteration n.     12 Max. Error =  0.3450000E+03"},
  };
  for (const InnerCase& c : cases) {
    for (bool video : {false, true}) {
      CapturedSink cap(video);
      cap.sink.inner_sweep(c.word, 3, 12, 345.0);
      const std::string line = std::string(c.record) + "\r\n";
      EXPECT_EQ(cap.text("core.out"), line) << c.word;
      EXPECT_EQ(cap.text("console"), video ? line : "") << c.word;
      EXPECT_EQ(layouts::inner_progress_bytes(c.word), static_cast<int>(line.size())) << c.word;
    }
  }
  EXPECT_EQ(layouts::inner_progress_bytes(""), 0);
}

TEST(ProgressRecords, RecordsOfTwoMethodsInTurn) {
  CapturedSink cap(false);
  std::string word = "GS";  // a word that changes where it stands
  cap.sink.inner_sweep(word, 1, 1, 2.0);
  word = "Jacobi";
  cap.sink.inner_sweep(word, 1, 2, 2.0);
  word = "GS";
  cap.sink.inner_sweep(word, 1, 3, 2.0);
  EXPECT_EQ(cap.text("core.out"),
            " GS Internal Iteration n.      1 Max. Error =  0.2000000E+01\r\n"
            " Jacobi Internal Iteration n.      2 Max. Error =  0.2000000E+01\r\n"
            " GS Internal Iteration n.      3 Max. Error =  0.2000000E+01\r\n");
}

TEST(ProgressRecords, IterationNumbersFromAMillionOverflowTheirField) {
  CapturedSink cap(false);
  cap.sink.inner_sweep("Jacobi", 1, 999999, 2.0);
  cap.sink.inner_sweep("Jacobi", 1, 1000000, 2.0);
  EXPECT_EQ(cap.text("core.out"),
            " Jacobi Internal Iteration n. 999999 Max. Error =  0.2000000E+01\r\n"
            " Jacobi Internal Iteration n. ****** Max. Error =  0.2000000E+01\r\n");
}

TEST(ProgressRecords, WarningOnlyAfterACappedSolveAndOnlyInCoreOut) {
  CapturedSink cap(true);
  cap.sink.inner_end("SOR", 1, 4, false, 0.5);
  EXPECT_EQ(cap.text("core.out"), "");
  cap.sink.inner_end("SOR", 1, 4, true, 2.0);
  EXPECT_EQ(cap.text("core.out"), "\r\n <<<<< Warning: Convergence Problems >>>>>\r\n");
  EXPECT_EQ(cap.text("console"), "");
}

TEST(ProgressRecords, OuterRecordToBothDestinations) {
  CapturedSink cap(true);
  cap.sink.outer_step(3, 0.988);
  const std::string pair = "\r\n  External Iteration n.     3 Keff =  0.988000000\r\n";
  EXPECT_EQ(cap.text("core.out"), pair);
  EXPECT_EQ(cap.text("console"), pair);
}

}  // namespace
}  // namespace core2d::testing
