#!/usr/bin/env bash
# End-to-end cases of the program's wait for its crash handler: bounded while
# the handler has to show signs of life, never while the user decides.
#
#   handler_cases.sh CASE PROGRAM ARTEFACTS_DIR
E2E_WINDOW_TIMEOUT_S=120
source "$(dirname "${BASH_SOURCE[0]}")/harness.sh"

expect_report_item() {
  [ -f "$BUG_REPORT" ] || fail "no bug report at $BUG_REPORT"
  grep -qE "^$1 *: $2\$" "$BUG_REPORT" || fail "the report has no \"$1: $2\": $(head -n 12 "$BUG_REPORT")"
}

# A handler that acknowledges the request and then hangs (on a lock, say):
# the program ends it after the limit, saves its own minimal report and ends
# non-zero.
case_crash_handler_hangs_minimal_report() {
  start_stub_service 500
  local stand_in=$E2E_WORK/app/tarnwell-crashhandler
  cat >"$stand_in" <<STANDIN
#!/usr/bin/python3
import os, socket, struct, sys, time
link = socket.socket(fileno=int(sys.argv[1]))
open("$E2E_WORK/stand-in.pid", "w").write(str(os.getpid()))
link.recv(65536)
link.send(struct.pack("<IBBxx", 0x54524331, 1, 3))
time.sleep(600)
STANDIN
  chmod 0755 "$stand_in"
  E2E_EXTRA_ENV=(QT_QPA_PLATFORM=offscreen TARNWELL_HANDLER_TIMEOUT_MS=2000)
  run_updater
  expect_exit 1
  grep -qxF "EIdHTTPProtocolException: HTTP/1.1 500 Internal Server Error" "$E2E_WORK/program.err" ||
    fail "the failure is not on stderr"
  expect_report_item "exception class" EIdHTTPProtocolException
  local pid
  pid=$(cat "$E2E_WORK/stand-in.pid")
  ! running "$pid" || { kill -KILL "$pid"; fail "the hung handler was left running"; }
}

# With the real handler and short limits, the box is up in time, and then the
# program waits for the user past every limit.
case_crash_box_waits_for_the_user() {
  start_stub_service 500
  # Short, but long enough for the report on a busy machine (the handler's
  # own limit is two thirds of it).
  local limit_s=$((10 * E2E_TIME_SCALE)) box started left
  E2E_EXTRA_ENV=("TARNWELL_HANDLER_TIMEOUT_MS=$((limit_s * 1000))")
  started=$SECONDS
  run_updater
  box=$(find_window '^tarnwell-updater$')
  # Until every limit has passed, counted from the start.
  left=$((started + limit_s + 1 - SECONDS))
  ((left <= 0)) || sleep "$left"
  running "$E2E_PROGRAM_PID" || fail "the program ended while the box waited for the user"
  [ ! -f "$BUG_REPORT" ] || ! grep -q '^-- call stack of the failing thread, as the program saw it --$' "$BUG_REPORT" ||
    fail "the program wrote its own report while the box was up"
  expect_report_item "exception class" EIdHTTPProtocolException
  # Continue Application is focused; Tab Tab reaches Close Application.
  press "$box" Tab
  press "$box" Tab
  press "$box" space
  expect_exit 1
}

[ $# -eq 3 ] || { echo "usage: $0 CASE PROGRAM ARTEFACTS_DIR" >&2; exit 2; }
declare -F "case_$1" >/dev/null || { echo "no case $1" >&2; exit 2; }
e2e_begin "$1" "$2" "$3"
"case_$1"
e2e_pass
