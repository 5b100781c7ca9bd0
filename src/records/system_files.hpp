// What the channels ask of the operating system beyond the descriptors that
// POSIX and the Windows C runtime share (open, read, write, close).
//
// The records carry their own ends (CR LF on output; LF or CR LF read alike
// on input), so every byte must pass unchanged.  The Windows C runtime opens
// files and the three standard streams in text mode, where a written "\n"
// becomes "\r\n" (a CR LF record would end in CR CR LF) and a read stops at a
// Ctrl-Z; there every file is opened in binary mode, and the standard streams
// are switched to it before the first byte goes through them.  Windows has no
// close-on-exec flag; the program starts no other program.
#pragma once

#include <fcntl.h>

namespace core2d {

#if defined(_WIN32)
inline constexpr int kOpenBinary = O_BINARY;
inline constexpr int kOpenCloseOnExec = 0;
#else
inline constexpr int kOpenBinary = 0;
inline constexpr int kOpenCloseOnExec = O_CLOEXEC;
#endif

// Flags of open() for a channel: read only, or write (created when missing,
// never emptied by the open).
inline constexpr int kOpenForReading = O_RDONLY | kOpenBinary | kOpenCloseOnExec;
inline constexpr int kOpenForWriting = O_WRONLY | O_CREAT | kOpenBinary | kOpenCloseOnExec;

// Standard input, output and error pass bytes unchanged (binary mode on
// Windows; nothing to do elsewhere).  Called once, before any of them is used.
void binary_standard_streams() noexcept;

}  // namespace core2d
