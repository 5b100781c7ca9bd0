// The version of this build: project(VERSION) of CMakeLists.txt, and for a
// build from a git checkout "+g" and the commit's short hash, with ".dirty"
// when tracked files differed from that commit ("1.0.0+g1a2b3c4").  The form
// is a PEP 440 version, the same text everywhere: `core2d --version`, the
// Python package's __version__ and its distribution, the page, and the
// tables and datasets that record which build made them.  It is defined in
// a source generated at build time (cmake/version.cmake), the only file a
// new commit recompiles.
#pragma once

#include <string_view>

namespace core2d {

std::string_view version();

}  // namespace core2d
