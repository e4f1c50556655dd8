#!/usr/bin/env bash
# Builds a static Capstone (x86 only) for 64-bit Windows with mingw-w64 from
# Debian's own capstone source package, once per version: the result is kept
# in a cache folder and reused by every later build, as build-mingw-curl.sh
# does for libcurl. The Windows crash handler disassembles with it.
#
# Usage: tools/build-mingw-capstone.sh [cache folder]
# Prints the install prefix (holding include/ and lib/libcapstone.a) on stdout.
set -euo pipefail
. "$(dirname "$0")/debian-source.sh"

cache=${1:-${TARNWELL_CACHE:-/var/cache/tarnwell}}
version=$(dpkg-query -W -f='${Version}' libcapstone-dev 2>/dev/null ||
  apt-cache policy libcapstone-dev | awk '/Candidate:/ {print $2}')
prefix="$cache/mingw-capstone-$version"
if [ -f "$prefix/lib/libcapstone.a" ]; then
  echo "$prefix"
  exit 0
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

source_dir=$(unpack_debian_source "$work" capstone "$version")

host=x86_64-w64-mingw32
# x86 only, static, no tools or tests: what the handler's disassembly needs.
cmake -S "$source_dir" -B "$work/build" -G Ninja \
  -DCMAKE_SYSTEM_NAME=Windows -DCMAKE_C_COMPILER=$host-gcc-posix -DCMAKE_CXX_COMPILER=$host-g++-posix \
  -DCMAKE_RC_COMPILER=$host-windres \
  -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix.partial" \
  -DCAPSTONE_BUILD_STATIC=ON -DCAPSTONE_BUILD_SHARED=OFF -DCAPSTONE_BUILD_TESTS=OFF \
  -DCAPSTONE_BUILD_CSTOOL=OFF -DCAPSTONE_ARCHITECTURE_DEFAULT=OFF -DCAPSTONE_X86_SUPPORT=ON >&2
cmake --build "$work/build" -j "$(nproc)" >&2
cmake --install "$work/build" >&2
rm -rf "$prefix"
mv "$prefix.partial" "$prefix"
echo "$prefix"
