#!/usr/bin/env bash
# Installs what is missing, builds the program for Windows (cross, with
# mingw-w64) and twice for Linux (plain, and with AddressSanitizer +
# UndefinedBehaviorSanitizer), and runs every test: the plain build's tests
# include the Windows build's, under wine. Then the fuzz targets run once over
# their corpus.
set -uo pipefail
cd "$(dirname "$0")/.."

bash tools/install-deps.sh || exit 1

jobs=$(nproc)
status=0

# libcurl and Capstone for Windows from Debian's sources, built once and then cached.
curl_prefix=$(bash tools/build-mingw-curl.sh) || exit 1
capstone_prefix=$(bash tools/build-mingw-capstone.sh) || exit 1
# The release files are signed with a throw-away certificate made here, so
# that the tests can verify the signing.
bash tools/make-test-certificate.sh build/test-signing || exit 1
cmake -S . -B build/win64 -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARNWELL_MINGW_CURL="$curl_prefix" \
  -DTARNWELL_MINGW_CAPSTONE="$capstone_prefix" \
  -DTARNWELL_SIGN_CERTIFICATE="$PWD/build/test-signing/test-signing.pem" \
  -DTARNWELL_SIGN_KEY="$PWD/build/test-signing/test-signing.key" >/dev/null || exit 1
cmake --build build/win64 -j "$jobs" || exit 1

for config in release sanitize; do
  flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARNWELL_WIN32_BUILD_DIR="$PWD/build/win64")
  [ "$config" = sanitize ] && flags=(-DCMAKE_BUILD_TYPE=Debug -DTARNWELL_SANITIZE=ON -DTARNWELL_WIN32_BUILD_DIR=)
  cmake -S . -B "build/$config" -G Ninja "${flags[@]}" >/dev/null || exit 1
  cmake --build "build/$config" -j "$jobs" || exit 1
done

for config in release sanitize; do
  echo "== tests: $config build"
  ctest --test-dir "build/$config" --output-on-failure -j "$jobs" --timeout 600 || status=1
done

# The fuzz targets, built so that they cannot rot, each run once over its
# corpus (seeds and kept findings); tools/fuzz.sh fuzzes for longer.
echo "== fuzz targets over their corpus"
cmake -S . -B build/fuzz -G Ninja -DTARNWELL_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER=clang++-14 >/dev/null || exit 1
cmake --build build/fuzz -j "$jobs" || exit 1
ctest --test-dir build/fuzz -L fuzz --output-on-failure -j "$jobs" --timeout 120 || status=1
exit $status
