#include "records/system_files.hpp"

#if defined(_WIN32)
#include <io.h>
#endif

namespace core2d {

void binary_standard_streams() noexcept {
#if defined(_WIN32)
  // Descriptors 0, 1 and 2: the console answer, the console records and the
  // stop reports.
  for (int fd = 0; fd <= 2; ++fd) ::_setmode(fd, O_BINARY);
#endif
}

}  // namespace core2d
