// The wall-clock reading that times the power iteration: the local time of
// day in seconds, ((3600*IHR + 60*IMIN) + ISEC) + 0.01*I100, with I100 the
// milliseconds divided by 10.  Both readings are times of day, so a run that
// passes midnight reports a negative time.
#pragma once

#include <cstdint>

namespace core2d {

struct ClockReading {
  std::int32_t IHR, IMIN, ISEC, I100;
};

ClockReading read_clock();
inline double clock_seconds(const ClockReading& c) {
  return ((3600.0 * c.IHR + 60.0 * c.IMIN) + c.ISEC) + 0.01 * c.I100;
}

}  // namespace core2d
