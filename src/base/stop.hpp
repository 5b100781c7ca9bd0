// What stops a run.  Every stop is thrown as a RunStop carrying the report and
// what a front end needs to show it without reading the deck again: its kind,
// the file, line and record being read, the value being read and the text at
// fault.  The front end that started the run catches it, flushes what was
// written so far and hands the stop on (the program writes the report to
// standard error and ends with status 2).
//
// A subscript outside an array's declared bounds is one of these stops: the
// only index checks of the system are where input decides an index.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace core2d {

class RunStop : public std::runtime_error {
 public:
  enum class Kind {
    Open,         // a file that cannot be opened
    EndOfFile,    // the deck (or the console) ends before a record is complete
    BadValue,     // a text that is not a number of the kind the record needs
    Write,        // a record that cannot be written
    Index,        // a node index beyond the arrays
    Cancelled,    // the front end asked the run to end (a cancel token)
    OutputLimit,  // the outputs of a run in memory reached their budget
    InputLimit,   // an input read past the bytes its channel may read (a deck that never ends)
  };
  RunStop(Kind kind, const std::string& report, long long line = 0, int record = 0)
      : std::runtime_error(report), kind(kind), line(line), record(record) {}

  Kind kind;
  long long line;     // the input line a read failure met (from 1), or 0
  int record;         // the record of the deck being read (comments counted), or 0
  std::string file;   // the file being read or written, as its channel names it
  std::string value;  // the name of the value being read ("OMEGA", "I"), or ""
  std::string text;   // the text at fault (the token that cannot be read, an index), or ""
  std::string line_text;  // the input line named by `line`, when the front end holds the input

  // The same stop with another report.
  RunStop reworded(const std::string& report) const {
    RunStop r(kind, report, line, record);
    r.file = file;
    r.value = value;
    r.text = text;
    r.line_text = line_text;
    return r;
  }
};

// The stable name of a kind, as every front end shows it: "open",
// "end-of-file", "bad-value", "write", "index", "cancelled", "output-limit", "input-limit".
const char* kind_name(RunStop::Kind kind);

// What a stop of the kind means, in plain words for a reader of the deck
// rather than of the program ("the text is not a number of the kind the
// value needs"): the front ends show it above the program's own report.
const char* kind_explanation(RunStop::Kind kind);

// The four facts of a subscript outside its array's bounds, as a report
// gives them: "array DIFF, subscript 1 has value 102, bound 101".
std::string index_detail(std::string_view array, int position, long long value, int bound);

// A subscript outside lower..upper of the named array.  `position` is 1 for
// the first subscript (I), 2 for the second (J).  `bound` is the violated one.
[[noreturn]] void stop_index(std::string_view array, int position, long long value, int bound);

}  // namespace core2d
