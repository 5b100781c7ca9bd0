#include "base/stop.hpp"

namespace core2d {

void stop_index(std::string_view array, int position, long long value, int bound) {
  throw RunStop(RunStop::Kind::Index, "subscript out of bounds: array " + std::string(array) + ", subscript " +
                std::to_string(position) + " has value " + std::to_string(value) + ", bound " +
                std::to_string(bound));
}

}  // namespace core2d
