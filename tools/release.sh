#!/usr/bin/env bash
# Builds a release of core2d into dist/ (or the folder given with --out):
#   core2d_<version>_amd64.deb              Debian package: the program, the manual page,
#                                          the guide, the examples, the Python package,
#                                          core2d-study and core2d-plot
#   core2d-<version>-windows-x86_64.zip     the program for 64-bit Windows (MinGW-w64)
#   core2d-<version>-linux-aarch64.tar.gz   the program for 64-bit ARM Linux (static)
#   core2d-site-<version>.tar.gz            the browser page as a static site
#   core2d-<version>.tar.gz                 the source
#   SHA256SUMS                              their SHA-256 sums (sha256sum -c SHA256SUMS)
# Before anything is written to the output folder, the Windows and AArch64
# programs as packaged are run on the examples, the golden decks and decks
# that stop (under Wine and qemu-aarch64) beside the Linux program of the
# Debian package, and must give the same bytes (tools/cross-check.sh).
#
# usage: tools/release.sh VERSION [--out DIR]
# VERSION must be the version of project() in CMakeLists.txt, the one home of
# the version.  Builds in build-release/.  Installs what it needs through
# apt-get (and the page's libraries through npm).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

usage() { sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//'; }
version="" out="$root/dist"
while [ $# -gt 0 ]; do
  case $1 in
    -h | --help) usage; exit 0 ;;
    --out) out=$(realpath -m "${2:?--out needs a folder}"); shift 2 ;;
    -*) echo "release: unknown option $1" >&2; usage >&2; exit 2 ;;
    *) [ -z "$version" ] || { usage >&2; exit 2; }; version=$1; shift ;;
  esac
done
[ -n "$version" ] || { usage >&2; exit 2; }

project_version=$(sed -n 's/^project(core2d VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")
if [ "$version" != "$project_version" ]; then
  echo "release: CMakeLists.txt says version $project_version, not $version;" \
       "set project(core2d VERSION $version ...) there and commit it first" >&2
  exit 2
fi

bash "$root/tools/setup.sh" cmake g++ make git pybind11-dev python3-dev python3-numpy dpkg-dev file \
  g++-mingw-w64-x86-64 wine64 g++-aarch64-linux-gnu qemu-user
work="$root/build-release"
mkdir -p "$work"

# One build per platform, each packaged by CPack (cmake/package.cmake); the
# package lands in $work/packages.
package() {  # NAME CMAKE_ARGS...
  local name=$1 build="$work/$1"
  shift
  echo "release: building $name"
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DCORE2D_TESTS=OFF "$@" >"$work/$name.log"
  cmake --build "$build" -j2 >>"$work/$name.log" 2>&1 || { tail -40 "$work/$name.log"; exit 1; }
  (cd "$build" && cpack -B "$work/packages" >>"$work/$name.log" 2>&1) || { tail -40 "$work/$name.log"; exit 1; }
}
rm -rf "$work/packages"
package linux -DCMAKE_INSTALL_PREFIX=/usr
package windows -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchains/windows-x86_64.cmake" -DCORE2D_PYTHON=OFF
package aarch64 -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchains/linux-aarch64.cmake" -DCORE2D_PYTHON=OFF

deb="core2d_${version}_$(dpkg --print-architecture).deb"
zip="core2d-$version-windows-x86_64.zip"
tgz="core2d-$version-linux-aarch64.tar.gz"
for f in "$deb" "$zip" "$tgz"; do
  [ -f "$work/packages/$f" ] || { echo "release: CPack made no $f" >&2; exit 1; }
done

# The programs as they ship, out of their packages.
unpacked="$work/unpacked"
rm -rf "$unpacked"
mkdir -p "$unpacked/linux" "$unpacked/windows" "$unpacked/aarch64"
dpkg-deb -x "$work/packages/$deb" "$unpacked/linux"
cmake -E chdir "$unpacked/windows" cmake -E tar xf "$work/packages/$zip"
tar -xzf "$work/packages/$tgz" -C "$unpacked/aarch64"
file "$unpacked/aarch64/core2d-$version-linux-aarch64/bin/core2d" | grep -q 'ARM aarch64, .*statically linked' ||
  { echo "release: the AArch64 program is not a static AArch64 executable" >&2; exit 1; }
bash "$root/tools/cross-check.sh" "$unpacked/linux/usr/bin/core2d" \
  windows-x86_64="$unpacked/windows/core2d-$version-windows-x86_64/bin/core2d.exe" \
  linux-aarch64="$unpacked/aarch64/core2d-$version-linux-aarch64/bin/core2d"

# The page, as a static site in a folder named for the version.  Files in
# name order, owned by root, dated at the last commit: the same tree gives
# the same archive.
echo "release: building the site"
epoch=$(git -C "$root" log -1 --format=%ct 2>/dev/null || date +%s)
site="core2d-site-$version"
rm -rf "$work/site"
bash "$root/tools/web.sh" build "$work/site/$site" >"$work/site.log" 2>&1 || { tail -40 "$work/site.log"; exit 1; }
[ -f "$work/site/$site/index.html" ] || { echo "release: the site has no index.html" >&2; exit 1; }
tar --sort=name --owner=0 --group=0 --numeric-owner --mtime="@$epoch" -C "$work/site" -cf - "$site" |
  gzip -n >"$work/packages/$site.tar.gz"

# The source as git has it: the last commit, with the changes to tracked
# files not yet committed (git stash create makes a commit of them without
# touching the tree or the stash); files git does not track are left out.
echo "release: archiving the source"
rev=$(git -C "$root" -c user.name=core2d-release -c user.email=core2d-release@localhost stash create)
if [ -n "$rev" ]; then
  echo "release: the tree has changes not committed; the source archive holds them" >&2
else
  rev=HEAD
fi
git -C "$root" archive --format=tar --prefix="core2d-$version/" "$rev" | gzip -n >"$work/packages/core2d-$version.tar.gz"

mkdir -p "$out"
for f in "$deb" "$zip" "$tgz" "$site.tar.gz" "core2d-$version.tar.gz"; do
  cp "$work/packages/$f" "$out/$f"
done
(cd "$out" && sha256sum "$deb" "$zip" "$tgz" "$site.tar.gz" "core2d-$version.tar.gz" >SHA256SUMS)
echo "release: $out"
(cd "$out" && ls -l "$deb" "$zip" "$tgz" "$site.tar.gz" "core2d-$version.tar.gz" SHA256SUMS)
