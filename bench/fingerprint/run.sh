#!/usr/bin/env bash
# Times the firmware fingerprint against md5sum on the same cached file and
# compares peak memory, once for a 1 GiB file and once for a 64 MiB one (the
# fingerprint's memory must not grow with the file).
#
#   bench/fingerprint/run.sh [build folder]     (default: build/bench-fingerprint)
set -euo pipefail
cd "$(dirname "$0")/../.."

build=${1:-build/bench-fingerprint}
rounds=${ROUNDS:-5}
# The optimisation the program ships with (the release build of tools/run-tests.sh).
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARNWELL_BUILD_TESTS=OFF >/dev/null
fi
cmake --build "$build" --target bench_fingerprint | tail -n 1
bench="$build/bench/fingerprint/bench_fingerprint"

work=$(mktemp -d "${TMPDIR:-/tmp}/bench-fingerprint-XXXXXX")
trap 'rm -rf "$work"' EXIT

# One run of a command: wall seconds, CPU seconds (user + system), peak KiB.
timed() {
  /usr/bin/time -o "$work/time" -f '%e %U %S %M' "$@" >"$work/out"
  awk '{ printf "%s %.2f %s\n", $1, $2 + $3, $4 }' "$work/time"
}

min() { awk -v a="$1" -v b="$2" 'BEGIN { print (b < a ? b : a) }'; }

# Best of several rounds, taken alternately so both see the same machine.
# Wall time suffers when other work shares the cores; CPU time much less so.
report() {
  local label=$1 file=$2
  cat "$file" >/dev/null  # into the page cache
  local ours theirs
  ours=$("$bench" "$file" | cut -d' ' -f1)
  theirs=$(md5sum "$file" | cut -d' ' -f1)
  if [ "$ours" != "$theirs" ]; then
    echo "fingerprint $ours differs from md5sum $theirs" >&2
    exit 1
  fi
  local ow=99999 oc=99999 om=0 routine=99999 tw=99999 tc=99999 tm=0 w c m
  for _ in $(seq "$rounds"); do
    read -r w c m < <(timed "$bench" "$file")
    ow=$(min "$ow" "$w"); oc=$(min "$oc" "$c"); om=$m
    routine=$(min "$routine" "$(cut -d' ' -f2 "$work/out")")
    read -r w c m < <(timed md5sum "$file")
    tw=$(min "$tw" "$w"); tc=$(min "$tc" "$c"); tm=$m
  done
  awk -v l="$label" -v ow="$ow" -v oc="$oc" -v om="$om" -v r="$routine" -v tw="$tw" -v tc="$tc" -v tm="$tm" 'BEGIN {
    printf "%-7s wall: fingerprint %5.2f s (routine alone %5.3f s), md5sum %5.2f s, ratio %.3f\n", l, ow, r, tw, ow / tw
    printf "%-7s cpu:  fingerprint %5.2f s, md5sum %5.2f s, ratio %.3f\n", "", oc, tc, oc / tc
    printf "%-7s peak memory: fingerprint %d KiB, md5sum %d KiB\n", "", om, tm }'
}

head -c 64M /dev/urandom >"$work/small.bin"
head -c 1G /dev/urandom >"$work/large.bin"
echo "best of $rounds rounds per tool, measured per process with /usr/bin/time, file in the page cache; load: $(cut -d' ' -f1-3 /proc/loadavg)"
report "64 MiB" "$work/small.bin"
report "1 GiB" "$work/large.bin"
