#!/usr/bin/env bash
# End-to-end cases of the built updater under Xvfb, against the reference
# update service, driven by keystrokes.
#
#   updater_cases.sh CASE PROGRAM ARTEFACTS_DIR
# The crash box comes after the report, whose unwinding takes a while on a
# busy machine.
E2E_WINDOW_TIMEOUT_S=120
source "$(dirname "${BASH_SOURCE[0]}")/harness.sh"
source "$(dirname "${BASH_SOURCE[0]}")/firmware_fixtures.sh"
# The recording xdg-open receives the firmware folder's own path.
launched_path() { printf '%s/%s' "$FIRMWARE_DIR" "$1"; }

case_interactive_download() {
  setup_newer_available
  local old_md5
  old_md5=$(md5_of "$FIRMWARE_DIR/$OLD_NAME")
  run_updater
  expect_exit 0
  expect_query_for "$old_md5"
  expect_only_new_file_launched
}

case_current_shows_exists_dialog() {
  setup_current
  local before window
  before=$(folder_state)
  run_updater
  window=$(find_window '^Tarnwell Updater$')
  sleep 0.5 # let it paint before the picture
  screenshot "$window" exists-dialog
  press "$window" Escape
  expect_exit 0
  expect_query_for "$(md5_of "$E2E_WORK/fixtures/$NEW_NAME")"
  expect_nothing_changed "$before"
}

# ExistsDialog by keyboard: focus starts on its first command link.
case_exists_run_existing() {
  setup_current
  local before window
  before=$(folder_state)
  run_updater
  window=$(find_window '^Tarnwell Updater$')
  press "$window" space
  expect_exit 0
  [ "$(folder_state)" = "$before" ] || fail "the folder changed: $(folder_state)"
  [ "$(launches)" = "$FIRMWARE_DIR/$NEW_NAME" ] ||
    fail "expected a launch of the existing file, got: $(launches)"
}

# Redownload asks again as if nothing were there and replaces the file of the
# same name.
case_exists_redownload() {
  setup_current
  local window current_md5
  current_md5=$(md5_of "$E2E_WORK/fixtures/$NEW_NAME")
  run_updater
  window=$(find_window '^Tarnwell Updater$')
  press "$window" Tab
  press "$window" space
  expect_exit 0
  expect_query_for "$current_md5"$'\n'0
  expect_only_new_file_launched
  grep -q '"GET /files/' "$E2E_SERVICE_DIR/logs/access.log" || fail "nothing was downloaded"
}

# A failure ends in the crash reporter's box, with the report already in the
# file; the run ends non-zero, and touches nothing.
case_unreachable_service_fails() {
  setup_newer_available
  local before box
  before=$(folder_state)
  bash "$E2E_SERVICE_TOOL" stop "$E2E_SERVICE_DIR"
  run_updater
  box=$(find_window "$BOX_TITLE")
  expect_report_item "exception class" EIdSocketError
  press_close "$box"
  wait_updater
  [ "$E2E_PROGRAM_EXIT" != 0 ] || fail "a failed run ended with exit code 0"
  expect_nothing_changed "$before"
}

# A vendor's build (this one trusts the demo key) opens a download only once
# its signature checks out.
case_signed_download() {
  setup_newer_available
  run_updater
  expect_exit 0
  expect_only_new_file_launched
  # What later downloads are measured against: the accepted file's trusted comment.
  grep -qP "^timestamp:\d+\tfile:$NEW_NAME\$" "$FIRMWARE_DIR/../accepted-signature" ||
    fail "no record of the accepted signature: $(cat "$FIRMWARE_DIR/../accepted-signature" 2>&1)"
}

# A file signed before the one accepted last is a rollback.
case_older_signature_refused() {
  setup_newer_available
  local record before box
  record="timestamp:$(($(date +%s) + 86400))"$'\t'"file:$NEW_NAME"
  printf '%s\n' "$record" >"$FIRMWARE_DIR/../accepted-signature"
  before=$(folder_state)
  run_updater
  box=$(find_window "$BOX_TITLE")
  expect_report_item "exception class" EFirmwareVerification
  expect_report_item "exception message" \
    "The downloaded firmware file could not be verified: the file was signed before the firmware file accepted last \(timestamp [0-9]+, accepted last [0-9]+\)"
  press_close "$box"
  wait_updater
  [ "$E2E_PROGRAM_EXIT" != 0 ] || fail "a refused download ended with exit code 0"
  expect_nothing_changed "$before"
  [ "$(cat "$FIRMWARE_DIR/../accepted-signature")" = "$record" ] || fail "the record of the accepted signature changed"
}

case_unsigned_download_refused() {
  E2E_PUBLISH_ARGS=(--unsigned)
  setup_newer_available
  local before box
  before=$(folder_state)
  run_updater
  box=$(find_window "$BOX_TITLE")
  expect_report_item "exception class" EFirmwareVerification
  expect_report_item "exception message" \
    "The downloaded firmware file could not be verified: its signature could not be fetched \(EIdHTTPProtocolException: HTTP/1.1 404 Not Found\)"
  press_close "$box"
  wait_updater
  [ "$E2E_PROGRAM_EXIT" != 0 ] || fail "a refused download ended with exit code 0"
  expect_nothing_changed "$before"
}

case_silent_nothing_newer() {
  setup_current
  local before
  before=$(folder_state)
  watch_windows
  run_updater /silentcheck
  expect_exit 0
  [ "$(mapped_window_count)" = 0 ] || fail "a silent run with nothing newer showed a window"
  expect_query_for "$(md5_of "$E2E_WORK/fixtures/$NEW_NAME")"
  expect_nothing_changed "$before"
}

case_silent_newer_yes() {
  setup_newer_available
  local window
  run_updater /SilentCheck
  window=$(find_window '^Information$')
  sleep 0.5
  screenshot "$window" silent-prompt
  # Yes is the default button.
  press "$window" Return
  expect_exit 0
  expect_only_new_file_launched
}

case_silent_newer_no() {
  setup_newer_available
  local before window
  before=$(folder_state)
  run_updater /silentcheck
  window=$(find_window '^Information$')
  press "$window" Escape
  expect_exit 0
  [ "$(folder_state)" = "$before" ] || fail "a declined prompt changed the folder: $(folder_state)"
  [ -z "$(launches)" ] || fail "nothing should be launched, got: $(launches)"
}

case_cancel_slow_download() {
  # 2 MiB at 64 KiB/s takes half a minute: ample time to cancel mid-way.
  setup_newer_available --limit-rate 64k
  local old_state window
  old_state=$(folder_state)
  run_updater
  window=$(find_window '^Tarnwell Updater$')
  wait_for_partial_download
  # The dialog repaints only at its once-a-second refresh; for the picture.
  sleep 1.5
  screenshot "$window" download-dialog
  press "$window" Escape
  expect_exit 0
  # Nothing else changes: no partial file stays, the older one is untouched.
  expect_nothing_changed "$old_state"
}

# A run killed mid-download loses nothing, and the next run offered the same
# file goes on from where the killed one stopped.
case_killed_mid_download() {
  setup_newer_available --limit-rate 256k
  local old_state old_md5 hidden
  old_state=$(folder_state)
  old_md5=$(md5_of "$FIRMWARE_DIR/$OLD_NAME")
  run_updater
  find_window '^Tarnwell Updater$' >/dev/null
  wait_for_partial_download
  kill -KILL "$E2E_PROGRAM_PID"
  expect_exit 137
  grep -qxF "$old_state" <(folder_state) || fail "the older file changed: $(folder_state)"
  [ -z "$(launches)" ] || fail "nothing should be launched, got: $(launches)"
  # The part, and beside it the record that says what it is a part of.
  hidden=$(cd "$FIRMWARE_DIR" && ls -A | grep '^\.tarnwell-download-' || true)
  [ "$(wc -l <<<"$hidden")" = 2 ] && grep -q '\.resume$' <<<"$hidden" || fail "no part with its record: $hidden"

  local queries_from=$(wc -l <"$E2E_SERVICE_DIR/logs/access.log")
  run_updater
  expect_exit 0
  # The leftover was not taken for firmware: the older file was fingerprinted.
  E2E_LOG_START=$queries_from expect_query_for "$old_md5"
  expect_only_new_file_launched
  E2E_LOG_START=0 expect_resumed_within_a_tenth
}

case_connection_lost_resumes() { connection_lost_resumes; }

# The footer's "here" opens the service's downloads page, and the download
# goes on.
case_downloads_page_link() {
  setup_newer_available --limit-rate 64k
  local window page deadline WIDTH HEIGHT
  page=${SERVICE_URL%%/downloads/*}/fw_downloads.aspx
  run_updater
  window=$(find_window '^Tarnwell Updater$')
  eval "$(DISPLAY=$E2E_DISPLAY xdotool getwindowgeometry --shell "$window" | grep -E '^(WIDTH|HEIGHT)=')"
  # "here" sits just after "Click " at the start of the footer line, the
  # window's last line of text.
  DISPLAY=$E2E_DISPLAY xdotool mousemove --window "$window" 57 $((HEIGHT - 14)) click 1
  deadline=$((SECONDS + E2E_WINDOW_TIMEOUT_S))
  until [ "$(cat "$LAUNCH_RECORD" 2>/dev/null)" = "$page" ]; do
    ((SECONDS < deadline)) ||
      fail "no launch of $page after clicking at (57, $((HEIGHT - 14))) of a ${WIDTH}x$HEIGHT dialog; got: $(launches)"
    sleep 0.2
  done
  running "$E2E_PROGRAM_PID" || fail "the download stopped after the link was clicked"
  [ "$(get_status "$page")" = 200 ] || fail "the downloads page does not answer"
  press "$window" Escape
  expect_exit 0
}

# The crash reporter's box: titled with the executable's name.
readonly BOX_TITLE='^tarnwell-updater$'

# expect_report_item LABEL VALUE: the bug report's header holds the item.
expect_report_item() {
  [ -f "$BUG_REPORT" ] || fail "no bug report at $BUG_REPORT"
  grep -qE "^$1 *: $2\$" "$BUG_REPORT" || fail "the report has no \"$1: $2\": $(head -n 12 "$BUG_REPORT")"
}

# failing_stack: the first thread's stack lines in the (last) report.
failing_stack() {
  awk '/^-- call stack/ {on = 1; next} on && /^  0x/ {print; seen = 1; next} on && seen {exit}' "$BUG_REPORT"
}

# The box opens with "Continue Application" focused; Restart and Close follow it.
press_close() {
  press "$1" Tab
  press "$1" Tab
  press "$1" space
}

press_restart() {
  press "$1" Tab
  press "$1" space
}

# A download that the service answers with 500: the full box, after the
# download dialog is gone, and a report whose stack starts in the function
# that threw. A process without a name, running meanwhile, is listed.
case_service_error_full_box() {
  start_stub_service download500
  start_nameless_process
  local box
  run_updater
  box=$(find_window "$BOX_TITLE")
  sleep 0.5
  screenshot "$box" error-box
  ! DISPLAY=$E2E_DISPLAY xdotool search --onlyvisible --name '^(Tarnwell Updater|Information)$' >/dev/null ||
    fail "a workflow dialog is still on screen with the box"
  expect_report_item "exception class" EIdHTTPProtocolException
  expect_report_item "exception message" "HTTP/1.1 500 Internal Server Error"
  expect_report_item count 1
  failing_stack | head -n1 | grep -q 'CurlHttpClient::Fetch' ||
    fail "the stack does not start where the exception was thrown: $(failing_stack | head -n3)"
  for section in "modules: list of loaded modules" "processes: list of running processes" \
    "hardware: list of installed hardware"; do
    grep -qF -- "-- $section --" "$BUG_REPORT" || fail "the report has no section \"$section\""
  done
  grep -qE "^ *$NAMELESS_PID  [^ ]+ +[0-9]+ kB  python3" "$BUG_REPORT" ||
    fail "the nameless process $NAMELESS_PID is not listed: $(grep -A3 -- '-- processes' "$BUG_REPORT")"
  # Return presses the focused Continue Application; the run still failed.
  press "$box" Return
  expect_exit 1
}

# SIGSEGV from outside: every thread's stack is in the report, and the
# process ends as the signal would have ended it.
case_kill_segv_reports_every_thread() {
  start_stub_service silent
  local box tid tids
  run_updater
  wait_for_stub_requests 1
  tids=$(ls "/proc/$E2E_PROGRAM_PID/task")
  kill -SEGV "$E2E_PROGRAM_PID"
  box=$(find_window "$BOX_TITLE")
  expect_report_item "exception class" SIGSEGV
  for tid in $tids; do
    grep -A1 -E "^(main )?thread $tid " "$BUG_REPORT" | tail -n1 | grep -q '^  0x' ||
      fail "no stack for thread $tid of [$tids] in the report"
  done
  # The failing thread's registers, stack and code, in this order, each with
  # what was read, before the registered sections.
  local order
  order=$(grep -E '^-- ' "$BUG_REPORT" | sed -E 's/^-- ([^:]*).*/\1/' | paste -sd '|')
  [ "$order" = "call stacks|processor registers|stack dump|disassembly|modules|processes|hardware" ] ||
    fail "the report's sections are not in order: $order"
  grep -A1 -E '^-- processor registers: ' "$BUG_REPORT" | tail -n1 | grep -qE '^[a-z0-9]+ +0x[0-9a-f]{16}  ' ||
    fail "the register section holds no registers"
  grep -qE '^rip +0x[0-9a-f]{16} ' "$BUG_REPORT" || fail "the register section has no instruction pointer"
  grep -A1 -E '^-- stack dump: ' "$BUG_REPORT" | tail -n1 | grep -qE '^0x[0-9a-f]{16}  ([0-9a-f]{2} ){16} ' ||
    fail "the stack dump holds no bytes"
  grep -A1 -E '^-- disassembly: ' "$BUG_REPORT" | tail -n1 | grep -qE '^0x[0-9a-f]{16}  [a-z]' ||
    fail "the disassembly holds no instructions"
  press_close "$box"
  expect_exit $((128 + 11))
}

# (The stand-in program.) A stack overflow on a thread other than the main
# one is reported like any fatal signal, with the overflowing thread's stack.
case_thread_overflow_reported() {
  local box
  run_updater thread-overflow
  box=$(find_window "$BOX_TITLE")
  expect_report_item "exception class" SIGSEGV
  # Read to the end (the overflowed stack is deep): a closed pipe would fail the check.
  failing_stack | awk 'NR == 1' | grep -q 'OverflowTheStack' ||
    fail "the stack is not the overflowing thread's: $(failing_stack | awk 'NR <= 3')"
  grep -qE '^main thread [0-9]+ ' "$BUG_REPORT" || fail "the main thread is not listed: $(head -n 40 "$BUG_REPORT")"
  press_close "$box"
  expect_exit $((128 + 11))
}

# (The stand-in program.) An EDBEditError gets the simple box of filter
# group 1: titled with the executable's name, its one button ends it, and no
# report is built or saved.
case_edit_error_simple_box() {
  local box
  run_updater edit-error
  box=$(find_window "$BOX_TITLE")
  sleep 0.5
  screenshot "$box" simple-box
  [ ! -e "$BUG_REPORT" ] || fail "a report was saved for filter group 1: $(head -n 12 "$BUG_REPORT")"
  press "$box" Return
  expect_exit 1
  [ ! -e "$BUG_REPORT" ] || fail "a report was saved for filter group 1 after the box"
}

# A query that is never answered is a freeze. Continue leaves the program
# running and the freeze comes again, merged into the first report with its
# count raised; Close ends the process.
case_freeze_continue_then_close() {
  start_stub_service silent
  E2E_EXTRA_ENV=(TARNWELL_FREEZE_TIMEOUT_MS=1000)
  local box deadline
  run_updater
  box=$(find_window "$BOX_TITLE")
  expect_report_item freeze "The application seems to be frozen."
  failing_stack | grep -q 'TApplicationData::RequestUpdate' ||
    fail "the frozen stack does not show the query: $(failing_stack)"
  press "$box" Return
  deadline=$((SECONDS + E2E_WINDOW_TIMEOUT_S))
  until grep -qE '^count *: 2$' "$BUG_REPORT"; do
    running "$E2E_PROGRAM_PID" || fail "Continue ended the program"
    ((SECONDS < deadline)) || fail "the freeze was not reported again: $(grep -E '^count' "$BUG_REPORT")"
    sleep 0.2
  done
  [ "$(grep -c '^date/time' "$BUG_REPORT")" = 1 ] || fail "the repeated freeze was not merged"
  box=$(find_window "$BOX_TITLE")
  press_close "$box"
  expect_exit 1
}

# expect_restarted_as COMMAND_LINE: a new run of the private program is
# running with that command line (its arguments separated by spaces).
expect_restarted_as() {
  local exe pid found=""
  for exe in /proc/[0-9]*/exe; do
    [ "$(readlink "$exe" 2>/dev/null)" = "$E2E_PROGRAM" ] || continue
    pid=${exe#/proc/}
    pid=${pid%/exe}
    found=$(tr '\0' ' ' <"/proc/$pid/cmdline")
  done
  [ "$found" = "$1" ] || fail "the new run is not the same command: [$found]"
  RESTARTED_PID=$pid
}

# Restart ends the frozen program and starts it anew with the same arguments.
# No debug-info server named in the user's environment is asked while the
# report is built (the program stands still meanwhile, and the server would
# learn which builds the user runs); the new run keeps the setting.
case_freeze_restart() {
  start_stub_service silent debuginfod
  local debuginfod_urls="http://127.0.0.1:$(cat "$E2E_WORK/debuginfod.port")"
  start_stub_service silent
  E2E_EXTRA_ENV=(TARNWELL_FREEZE_TIMEOUT_MS=1000 DEBUGINFOD_URLS="$debuginfod_urls")
  local box
  run_updater /SilentCheck
  box=$(find_window "$BOX_TITLE")
  [ ! -s "$E2E_WORK/debuginfod.log" ] ||
    fail "the debug-info server was asked while the report was built: $(head -n 3 "$E2E_WORK/debuginfod.log")"
  press_restart "$box"
  wait_updater
  [ "$E2E_PROGRAM_EXIT" != 0 ] || fail "the frozen run ended with exit code 0"
  wait_for_stub_requests 2
  expect_restarted_as "$E2E_PROGRAM /SilentCheck "
  tr '\0' '\n' <"/proc/$RESTARTED_PID/environ" | grep -qxF "DEBUGINFOD_URLS=$debuginfod_urls" ||
    fail "the new run lost the user's DEBUGINFOD_URLS"
}

# Restart after an exception: the failed run ends non-zero and the program
# starts anew with the same arguments.
case_exception_restart() {
  start_stub_service 500
  local box
  run_updater /SilentCheck
  box=$(find_window "$BOX_TITLE")
  expect_report_item "exception class" EIdHTTPProtocolException
  press_restart "$box"
  wait_updater
  [ "$E2E_PROGRAM_EXIT" != 0 ] || fail "the failed run ended with exit code 0"
  # The failed run tried the 500 more than once: the new run is one request more.
  wait_for_stub_requests $(($(stub_requests) + 1))
  expect_restarted_as "$E2E_PROGRAM /SilentCheck "
}

# Without a display, the box's text and the report's place go to stderr.
case_headless_failure_to_stderr() {
  start_stub_service 500
  E2E_EXTRA_ENV=(QT_QPA_PLATFORM=offscreen)
  run_updater
  expect_exit 1
  grep -qxF "tarnwell-updater: HTTP/1.1 500 Internal Server Error" "$E2E_WORK/program.err" ||
    fail "the box's text is not on stderr"
  grep -qxF "Bug report: $BUG_REPORT" "$E2E_WORK/program.err" || fail "the report's path is not on stderr"
  expect_report_item "exception class" EIdHTTPProtocolException
}

# A proxy that asks who the user is: the desktop's question answered by
# keystrokes with Remember, and the download through the proxy. The answer is
# kept in the desktop's secret store (a private gnome-keyring, from
# with-private-keyring.sh), where the next, silent run finds it and asks nothing.
case_proxy_sign_in_remembered() {
  [ -n "${DBUS_SESSION_BUS_ADDRESS:-}" ] || fail "no session bus with a secret store: run under with-private-keyring.sh"
  E2E_EXTRA_ENV+=("DBUS_SESSION_BUS_ADDRESS=$DBUS_SESSION_BUS_ADDRESS")
  setup_newer_available
  start_proxy asking
  local old_md5 window
  old_md5=$(md5_of "$FIRMWARE_DIR/$OLD_NAME")
  run_updater
  window=$(find_window '^Tarnwell Updater$')
  sleep 0.5
  screenshot "$window" proxy-sign-in
  answer_sign_in "$window"
  expect_exit 0
  expect_only_new_file_launched
  expect_proxied "/files/$NEW_NAME"
  expect_silent_run_asks_nothing "$old_md5"$'\n'"$(md5_of "$E2E_WORK/fixtures/$NEW_NAME")"
}

# report_summaries: per report in the bug report file, a line of its class,
# the first line of its message, its count and the first frame of its
# failing thread, separated by tabs.
report_summaries() {
  awk -F ' *: ' '
    function flush() { if (n) printf "%s\t%s\t%s\t%s\n", class, message, count, top }
    /^date\/time / { flush(); n++; class = message = count = top = ""; stacks = 0 }
    /^exception class / { class = $2 }
    /^exception message / { message = $2 }
    /^count / { count = $2 }
    /^-- call stacks/ { stacks = 1; next }
    stacks && /^  0x/ { top = $0; stacks = 0 }
    END { flush() }' "$BUG_REPORT"
}

# Real network failures, each in two runs, into one bug report file: one
# report per failure with count 2, whose stack starts where the program
# found the failure (never in the crash reporter's own waiting). A
# 1-second stall limit stands in for the minute's.
case_network_failures_merge_across_runs() {
  E2E_EXTRA_ENV=(QT_QPA_PLATFORM=offscreen TARNWELL_HTTP_STALL_S=1)
  local closed_port
  closed_port=$(/usr/bin/python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
  local -A url=(
    [unreachable]="http://127.0.0.1:$closed_port/downloads/getfile.aspx?md5="
    [unknown_host]="http://tarnwell-e2e.invalid/downloads/getfile.aspx?md5="
  )
  start_stub_service silent timeout
  url[timeout]=$SERVICE_URL
  start_stub_service reset reset
  url[reset]=$SERVICE_URL
  start_stub_service 500 status500
  url[status500]=$SERVICE_URL
  # failure: class, first line of the message, the function its stack starts in
  local -A expected=(
    [unreachable]=$'EIdSocketError\tSocket Error # 10061\tTransferFailure'
    [unknown_host]=$'EIdSocketError\tSocket Error # 11001\tTransferFailure'
    [timeout]=$'EIdReadTimeout\tRead timed out.\tTransferFailure'
    [reset]=$'EIdConnClosedGracefully\tConnection Closed Gracefully.\tClosedByPeer'
    [status500]=$'EIdHTTPProtocolException\tHTTP/1.1 500 Internal Server Error\tCurlHttpClient::Fetch'
  )
  local failures=(unreachable unknown_host timeout reset status500) run failure
  for run in 1 2; do
    for failure in "${failures[@]}"; do
      SERVICE_URL=${url[$failure]}
      run_updater
      expect_exit 1
    done
  done
  local summaries class message top line
  summaries=$(report_summaries)
  [ "$(wc -l <<<"$summaries")" = "${#failures[@]}" ] || fail "expected ${#failures[@]} reports, got: $summaries"
  for failure in "${failures[@]}"; do
    IFS=$'\t' read -r class message top <<<"${expected[$failure]}"
    line=$(grep -F "$class"$'\t'"$message"$'\t' <<<"$summaries") || fail "no report of $failure ($class: $message) in: $summaries"
    [ "$(cut -f3 <<<"$line")" = 2 ] || fail "the $failure report does not count 2: $line"
    cut -f4 <<<"$line" | grep -q " tarnwell-updater .*$top" ||
      fail "the $failure report's stack does not start in $top: $(cut -f4 <<<"$line")"
  done
}

# A crash mail configuration with a value not valid for its key is refused
# as a whole, and says so on stderr and in the report's header.
case_crash_mail_config_refused() {
  start_stub_service 500
  (umask 077 && printf '%s\n' 'smtp_server = relay.example' 'smtp_security = ssl   # not a choice' \
    >"$E2E_WORK/crash-mail.conf")
  E2E_EXTRA_ENV=(QT_QPA_PLATFORM=offscreen "TARNWELL_CRASH_MAIL_CONFIG=$E2E_WORK/crash-mail.conf")
  run_updater
  expect_exit 1
  local reason="refused: $E2E_WORK/crash-mail.conf: line 2: smtp_security \"ssl\" is neither starttls nor tls"
  grep -qxF "mail configuration: $reason" "$E2E_WORK/program.err" || fail "the refusal is not on stderr"
  [ -f "$BUG_REPORT" ] || fail "no bug report at $BUG_REPORT"
  grep -qxF "mail configuration : $reason" "$BUG_REPORT" ||
    fail "the report's header does not tell the refusal: $(head -n 12 "$BUG_REPORT")"
}

# Another user who could write to the program's folder planted a link in
# place of the firmware folder: the run fails naming it, before it asks the
# service anything or touches what the link points to.
case_neighbours_link_refused() {
  [ "$(id -u)" = 0 ] || { note "skipped: acting as another user needs root"; e2e_pass; exit 0; }
  setup_newer_available
  local program secrets
  program=$(dirname "$FIRMWARE_DIR")
  secrets=$E2E_WORK/home/.ssh
  mkdir -p "$secrets"
  echo secret >"$secrets/id_ed25519"
  mv "$FIRMWARE_DIR" "$E2E_WORK/moved"
  chmod 0777 "$program"
  setpriv --reuid=65534 --regid=65534 --clear-groups ln -s "$secrets" "$FIRMWARE_DIR" ||
    fail "the neighbour could not plant the link"
  chmod 0755 "$program"
  E2E_EXTRA_ENV=(QT_QPA_PLATFORM=offscreen)
  run_updater
  expect_exit 1
  grep -qxF "tarnwell-updater: Cannot use folder \"$FIRMWARE_DIR\": it is a link" "$E2E_WORK/program.err" ||
    fail "the refusal is not on stderr: $(cat "$E2E_WORK/program.err")"
  expect_query_for ""
  [ "$(cat "$secrets/id_ed25519")" = secret ] && [ "$(ls "$secrets")" = id_ed25519 ] ||
    fail "the linked folder was touched"
}

# With its handler gone, the program saves a minimal report of its own.
case_no_handler_minimal_report() {
  start_stub_service 500
  rm "$E2E_WORK/app/tarnwell-crashhandler"
  run_updater
  expect_exit 1
  grep -qxF "EIdHTTPProtocolException: HTTP/1.1 500 Internal Server Error" "$E2E_WORK/program.err" ||
    fail "the failure is not on stderr"
  expect_report_item "exception class" EIdHTTPProtocolException
  failing_stack | grep -q 'tarnwell-updater' || fail "the minimal report has no stack: $(cat "$BUG_REPORT")"
}

# The box opens with "Continue Application" focused; Save and Mail lie before it.
press_save() {
  press "$1" shift+Tab
  press "$1" shift+Tab
  press "$1" space
}

press_mail() {
  press "$1" shift+Tab
  press "$1" shift+Tab
  press "$1" shift+Tab
  press "$1" space
}

# Save from the full box: the Save assistant, then the file dialog; the chosen
# file holds the report with the assistant's output, and the bug report file
# holds that same report once, updated in place.
case_crash_save_with_assistant() {
  start_stub_service download500
  local box dialog chosen=$E2E_WORK/home/saved-report.txt
  run_updater
  box=$(find_window "$BOX_TITLE")
  press_save "$box"
  fill_assistant "Save Assistant"
  dialog=$(find_window '^Save Bug Report$')
  screenshot "$dialog" save-file-dialog
  press "$dialog" ctrl+a
  type_into "$dialog" "$chosen"
  press "$dialog" Return
  local deadline=$((SECONDS + E2E_WINDOW_TIMEOUT_S))
  until [ -s "$chosen" ]; do
    ((SECONDS < deadline)) || fail "the report was not saved to $chosen"
    sleep 0.1
  done
  grep -qE '^exception class *: EIdHTTPProtocolException$' "$chosen" || fail "the saved file holds no report: $(head "$chosen")"
  grep -qE '^contact email *: ada@example.org$' "$chosen" || fail "no contact email in the saved report"
  grep -qE '^contact name *: Ada Lovelace$' "$chosen" || fail "no contact name in the saved report"
  grep -A1 -x -- '-- error details --' "$chosen" | grep -qxF "  $DETAILS_TEXT" ||
    fail "no error details section: $(head -n 20 "$chosen")"
  [ "$(grep -c '^date/time' "$BUG_REPORT")" = 1 ] || fail "the bug report file holds a second copy"
  grep -qx -- '-- error details --' "$BUG_REPORT" || fail "the bug report file was not updated"
  expect_report_item count 1
  press "$box" Return
  expect_exit 1
}

# start_smtp_server: aiosmtpd with STARTTLS on loopback (start_smtp_test_server)
# and a configuration file pointing the crash reporter at it.
start_smtp_server() {
  start_smtp_test_server
  (umask 077 && smtp_test_config "$E2E_WORK/smtp/cert.pem" >"$E2E_WORK/crash-mail.conf")
  E2E_EXTRA_ENV+=("TARNWELL_CRASH_MAIL_CONFIG=$E2E_WORK/crash-mail.conf")
}

# Mail from the full box of a crash during a download: the Send assistant,
# then SMTP with STARTTLS; the mail carries the report and a PNG of the
# program's own window (the download dialog, found by its process id) at 8
# bits per pixel.
case_crash_mail_reaches_smtp() {
  start_stub_service downloadstall
  start_smtp_server
  local box dialog geometry
  run_updater
  dialog=$(find_window '^Tarnwell Updater$')
  geometry=$(DISPLAY=$E2E_DISPLAY xdotool getwindowgeometry "$dialog" | sed -n 's/.*Geometry: //p')
  kill -SEGV "$E2E_PROGRAM_PID"
  box=$(find_window "$BOX_TITLE")
  press_mail "$box"
  fill_assistant "Send Assistant"
  FORM=$(find_next_window '^Send Assistant$' "$FORM")
  screenshot "$FORM" screenshot-form
  # The focus is on Continue.
  press "$FORM" Return
  wait_for_mail
  [ "$(cat "$E2E_WORK/smtp/out/auth.log")" = "ok SmtpUser" ] || fail "no authentication after STARTTLS"
  [ "$(cat "$E2E_WORK/parts/subject")" = "Bug Report: tarnwell-updater" ] || fail "subject: $(cat "$E2E_WORK/parts/subject")"
  [ "$(cat "$E2E_WORK/smtp/out/mail-1.from")" = "ada@example.org" ] || fail "the sender is not the contact's address"
  grep -qx -- '-- error details --' "$E2E_WORK/parts/body" || fail "the body is not the report with its details"
  grep -qE '^exception class *: SIGSEGV$' "$E2E_WORK/parts/attachments/bugreport.txt" ||
    fail "bugreport.txt does not hold the report"
  cmp -s "$E2E_WORK/parts/attachments/bugreport.txt" "$BUG_REPORT" || fail "bugreport.txt is not the bug report file"
  local png=$E2E_WORK/parts/attachments/screenshot.png
  # Kept before the checks, so that a failed one can be looked at.
  cp "$png" "$E2E_ARTEFACTS/mailed-screenshot.png"
  # The download dialog's size.
  expect_8bit_png "$png" "$geometry"
  ! grep -rqF "$SMTP_PASSWORD" "$E2E_WORK/program.out" "$E2E_WORK/program.err" "$BUG_REPORT" ||
    fail "the password appears in the program's output or report"
  press_close "$box"
  expect_exit $((128 + 11))
}

[ $# -eq 3 ] || { echo "usage: $0 CASE PROGRAM ARTEFACTS_DIR" >&2; exit 2; }
declare -F "case_$1" >/dev/null || { echo "no case $1" >&2; exit 2; }
e2e_begin "$1" "$2" "$3"
"case_$1"
e2e_pass
