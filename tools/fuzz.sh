#!/usr/bin/env bash
# Fuzzes every parser of outside input for a while:
#   tools/fuzz.sh [seconds per target, default 60]
# Builds the targets in build/fuzz (clang, libFuzzer, ASan, UBSan), runs each
# for that long, as many at once as there are processors, and prints a table.
# New corpus entries and findings go to build/fuzz/campaign/<target>/, never
# into the repository: fuzz/corpus/ holds reviewed seeds and kept findings.
# Exits non-zero when a target found something.
set -uo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-60}
if ! [[ $seconds =~ ^[1-9][0-9]*$ ]]; then
  echo "usage: tools/fuzz.sh [seconds per target]" >&2
  exit 2
fi

build=build/fuzz
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
cmake -S . -B "$build" -G Ninja -DTARNWELL_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER=clang++-14 "${launcher[@]}" >/dev/null || exit 1
nice cmake --build "$build" -j "$(nproc)" >/dev/null || { cmake --build "$build" -j 1; exit 1; }

campaign="$PWD/$build/campaign"
targets=()
for source in fuzz/*.cpp; do
  targets+=("$(basename "$source" .cpp)")
done

# One target: its work corpus first, so that libFuzzer adds there, then the
# seeds. It stops at its first finding.
run_one() {
  local name=$1 work="$campaign/$1"
  mkdir -p "$work/corpus" "$work/findings"
  local dict=()
  [ -f "fuzz/dict/$name.dict" ] && dict=(-dict="fuzz/dict/$name.dict")
  ls "$work/corpus" | wc -l >"$work/before"
  ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    nice "$build/fuzz/fuzz-$name" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$work/findings/" "${dict[@]}" \
    "$work/corpus" "fuzz/corpus/$name" >"$work/log" 2>&1
  echo $? >"$work/status"
}

echo "fuzzing ${#targets[@]} targets for ${seconds} s each, $(nproc) at a time"
for name in "${targets[@]}"; do
  rm -f "$campaign/$name/findings/"* 2>/dev/null
  while (($(jobs -rp | wc -l) >= $(nproc))); do wait -n; done
  run_one "$name" &
done
wait

found=0
printf '%-20s %12s %9s %12s %9s\n' target executions coverage "new entries" findings
for name in "${targets[@]}"; do
  work="$campaign/$name"
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/log" | tail -1)
  # The last status line: "#N <event> cov: C ft: F corp: ..."
  coverage=$(grep -o 'cov: [0-9]*' "$work/log" | tail -1 | cut -d' ' -f2)
  added=$(($(ls "$work/corpus" | wc -l) - $(cat "$work/before")))
  findings=$(ls "$work/findings" | wc -l)
  if [ "$(cat "$work/status")" != 0 ] && [ "$findings" = 0 ]; then findings="failed"; fi
  printf '%-20s %12s %9s %12s %9s\n' "$name" "${runs:-?}" "${coverage:-?}" "$added" "$findings"
  [ "$findings" != 0 ] && found=1
done
if ((found)); then
  echo
  for name in "${targets[@]}"; do
    for f in "$campaign/$name/findings/"*; do
      [ -e "$f" ] && echo "finding: $f (log: $campaign/$name/log)"
    done
    if [ "$(cat "$campaign/$name/status")" != 0 ] && ! ls "$campaign/$name/findings/"* >/dev/null 2>&1; then
      echo "failed without a finding: $campaign/$name/log"
    fi
  done
fi
exit $found
