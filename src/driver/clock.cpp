#include "driver/clock.hpp"

#include <ctime>

namespace core2d {

ClockReading read_clock() {
  timespec ts{};
  ::clock_gettime(CLOCK_REALTIME, &ts);
  std::tm local{};
#if defined(_WIN32)
  ::localtime_s(&local, &ts.tv_sec);  // the Windows C runtime's reentrant form, arguments swapped
#else
  ::localtime_r(&ts.tv_sec, &local);
#endif
  const auto millis = static_cast<std::int32_t>(ts.tv_nsec / 1000000);
  return {local.tm_hour, local.tm_min, local.tm_sec, millis / 10};
}

}  // namespace core2d
