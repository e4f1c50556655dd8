#!/usr/bin/env bash
# Installs what is missing, builds the program twice (plain, and with
# AddressSanitizer + UndefinedBehaviorSanitizer) and runs every test in both.
set -uo pipefail
cd "$(dirname "$0")/.."

bash tools/install-deps.sh || exit 1

jobs=$(nproc)
status=0
for config in release sanitize; do
  flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo)
  [ "$config" = sanitize ] && flags=(-DCMAKE_BUILD_TYPE=Debug -DTARNWELL_SANITIZE=ON)
  cmake -S . -B "build/$config" -G Ninja "${flags[@]}" >/dev/null || exit 1
  cmake --build "build/$config" -j "$jobs" || exit 1
done

for config in release sanitize; do
  echo "== tests: $config build"
  ctest --test-dir "build/$config" --output-on-failure -j "$jobs" --timeout 600 || status=1
done
exit $status
