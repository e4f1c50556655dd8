#!/usr/bin/env bash
# The Windows crash handler's costs under wine, in a private prefix and X
# display: how much later the program's first request goes out when it
# starts its handler (against a copy without one), and how long the handler
# takes from a fault to the report of all threads on disk (a thread faulted
# from outside by fault-thread.exe), and to its box on screen. Medians of
# several rounds.
#   bench/crash-win32/run.sh [rounds]
# WIN_BUILD names the Windows build folder (default build/win64), built with its tests.
set -euo pipefail
cd "$(dirname "$0")/../.."
rounds=${1:-7}
win=${WIN_BUILD:-build/win64}
program=$win/src/TarnwellUpdater/TarnwellUpdater.exe
handler=$win/src/TarnwellUpdater/tarnwell-crashhandler.exe
fault=$win/tests/built-for-windows/fault-thread.exe
for file in "$program" "$handler" "$fault"; do
  [ -f "$file" ] || { echo "no $file: build the Windows build with its tests first" >&2; exit 1; }
done

work=$(mktemp -d /tmp/tarnwell-bench-XXXXXX)
export WINEPREFIX=$work/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
xvfb_pid=""
stub_pid=""
cleanup() {
  [ -n "$stub_pid" ] && kill "$stub_pid" 2>/dev/null
  wineserver -k 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

display=$((4000 + $$ % 1000))
Xvfb ":$display" -screen 0 1024x768x24 -nolisten tcp -noreset >/dev/null 2>&1 &
xvfb_pid=$!
export DISPLAY=:$display
wineboot -i >/dev/null 2>&1
wineserver -w
mkdir -p "$work/with" "$work/without"
cp "$program" "$handler" "$work/with/"
cp "$program" "$work/without/"

now_ms() { echo $(($(date +%s%N) / 1000000)); }
median() { sort -n | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'; }

# start_stub: a service that never answers; its request lines go to $work/stub.log.
start_stub() {
  rm -f "$work/stub.port" "$work/stub.log"
  python3 tests/support/stub_service.py silent "$work/stub.port" "$work/stub.log" &
  stub_pid=$!
  until [ -s "$work/stub.port" ]; do sleep 0.02; done
}
stop_stub() {
  kill "$stub_pid" 2>/dev/null
  wait "$stub_pid" 2>/dev/null || true
  stub_pid=""
}

# Milliseconds from the start of the program in folder $1 to its first request.
first_request_ms() {
  local start pid
  start_stub
  start=$(now_ms)
  TARNWELL_UPDATE_SERVICE="http://127.0.0.1:$(cat "$work/stub.port")/x?md5=" wine "$1/TarnwellUpdater.exe" \
    >/dev/null 2>&1 &
  pid=$!
  until [ -s "$work/stub.log" ]; do sleep 0.002; done
  echo $(($(now_ms) - start))
  wineserver -k 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  stop_stub
  wine cmd /c exit >/dev/null 2>&1 # the next round starts in a running session
}

# Milliseconds from a thread's fault to the whole report in bugreport.txt,
# then to the handler's box on screen.
report_ms() {
  local pid fault_pid start
  start_stub
  rm -f "$work/with/bugreport.txt" "$work/fault.out"
  TARNWELL_UPDATE_SERVICE="http://127.0.0.1:$(cat "$work/stub.port")/x?md5=" wine "$work/with/TarnwellUpdater.exe" \
    >/dev/null 2>&1 &
  pid=$!
  until [ -s "$work/stub.log" ]; do sleep 0.01; done
  wine "$fault" TarnwellUpdater.exe >"$work/fault.out" 2>&1 &
  fault_pid=$!
  # fault-thread.exe lists the threads just before it starts the faulting one.
  until [ -s "$work/fault.out" ]; do sleep 0.002; done
  start=$(now_ms)
  until [ -s "$work/with/bugreport.txt" ]; do sleep 0.002; done
  local saved=$(($(now_ms) - start))
  until xdotool search --onlyvisible --name '^TarnwellUpdater$' >/dev/null 2>&1; do sleep 0.01; done
  echo "$saved $(($(now_ms) - start))"
  wineserver -k 2>/dev/null || true
  wait "$pid" "$fault_pid" 2>/dev/null || true
  stop_stub
  wine cmd /c exit >/dev/null 2>&1
}

wine cmd /c exit >/dev/null 2>&1
with=()
without=()
reports=()
boxes=()
for ((i = 0; i < rounds; i++)); do
  with+=("$(first_request_ms "$work/with")")
  without+=("$(first_request_ms "$work/without")")
  read -r report box <<<"$(report_ms)"
  reports+=("$report")
  boxes+=("$box")
done
w=$(printf '%s\n' "${with[@]}" | median)
wo=$(printf '%s\n' "${without[@]}" | median)
r=$(printf '%s\n' "${reports[@]}" | median)
b=$(printf '%s\n' "${boxes[@]}" | median)
echo "start to first request, with the handler:    ${w} ms (rounds: ${with[*]})"
echo "start to first request, without the handler: ${wo} ms (rounds: ${without[*]})"
echo "difference: $((w - wo)) ms (target: at most 60 ms)"
echo "fault to the report of all threads on disk:  ${r} ms (rounds: ${reports[*]}; target: at most 2000 ms)"
echo "fault to the handler's box on screen:         ${b} ms (rounds: ${boxes[*]})"
