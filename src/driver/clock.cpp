#include "driver/clock.hpp"

#include <ctime>

namespace core2d {

ClockReading read_clock() {
  timespec ts{};
  ::clock_gettime(CLOCK_REALTIME, &ts);
  std::tm local{};
  ::localtime_r(&ts.tv_sec, &local);
  const auto millis = static_cast<std::int32_t>(ts.tv_nsec / 1000000);
  return {local.tm_hour, local.tm_min, local.tm_sec, millis / 10};
}

}  // namespace core2d
