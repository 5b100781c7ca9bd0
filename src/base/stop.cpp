/*
 * Maps each RunStop kind to the short name and the plain-words explanation that front ends show.
 * Also builds the report text for a subscript outside its array, then throws that stop.
 */
#include "base/stop.hpp"

namespace core2d {

const char* kind_name(RunStop::Kind kind) {
  switch (kind) {
    case RunStop::Kind::Open: return "open";
    case RunStop::Kind::EndOfFile: return "end-of-file";
    case RunStop::Kind::BadValue: return "bad-value";
    case RunStop::Kind::Write: return "write";
    case RunStop::Kind::Index: return "index";
    case RunStop::Kind::Cancelled: return "cancelled";
    case RunStop::Kind::OutputLimit: return "output-limit";
    case RunStop::Kind::InputLimit: return "input-limit";
  }
  // Reached only by a value outside the enumerators, such as one cast from an integer; the switch
  // names all eight kinds.
  return "stop";
}

const char* kind_explanation(RunStop::Kind kind) {
  switch (kind) {
    case RunStop::Kind::Open: return "the file cannot be opened";
    case RunStop::Kind::EndOfFile: return "the deck ends before this record has all its values";
    case RunStop::Kind::BadValue: return "this text is not a number of the kind the value needs";
    case RunStop::Kind::Write: return "an output record cannot be written";
    case RunStop::Kind::Index:
      return "an index lies outside the program's arrays (NMESH above 100, or a node's I or J outside the mesh)";
    case RunStop::Kind::Cancelled: return "the run was stopped before it ended";
    case RunStop::Kind::OutputLimit: return "the outputs reached their budget before the run ended";
    case RunStop::Kind::InputLimit: return "the deck is longer than a deck may be";
  }
  return "the run stopped";
}

std::string index_detail(std::string_view array, int position, long long value, int bound) {
  return "array " + std::string(array) + ", subscript " + std::to_string(position) + " has value " +
         std::to_string(value) + ", bound " + std::to_string(bound);
}

void stop_index(std::string_view array, int position, long long value, int bound) {
  // For array "SIGMA", position 2, value 0 and bound 1, the report reads "subscript out of bounds:
  // array SIGMA, subscript 2 has value 0, bound 1".
  RunStop stop(RunStop::Kind::Index, "subscript out of bounds: " + index_detail(array, position, value, bound));
  // The bare value goes in text, so a front end can show the index without parsing the report;
  // line and record stay 0.
  stop.text = std::to_string(value);
  throw stop;
}

}  // namespace core2d
