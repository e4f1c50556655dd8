#!/usr/bin/env bash
# End-to-end cases of the built updater under Xvfb, against the reference
# update service, driven by keystrokes.
#
#   updater_cases.sh CASE PROGRAM ARTEFACTS_DIR
source "$(dirname "${BASH_SOURCE[0]}")/harness.sh"

readonly NEW_NAME=dolvin-firmware-1.0.bin
readonly OLD_NAME=dolvin-firmware-0.9.bin
readonly NEW_SIZE=$((2 * 1024 * 1024))

# The service publishes a new file; the firmware folder holds an older one.
setup_newer_available() {
  make_file "$E2E_WORK/fixtures/$NEW_NAME" "$NEW_SIZE"
  make_file "$FIRMWARE_DIR/$OLD_NAME" 65536
  start_service "$E2E_WORK/fixtures/$NEW_NAME" "$@"
}

# The firmware folder already holds the published file.
setup_current() {
  make_file "$E2E_WORK/fixtures/$NEW_NAME" "$NEW_SIZE"
  mkdir -p "$FIRMWARE_DIR"
  cp "$E2E_WORK/fixtures/$NEW_NAME" "$FIRMWARE_DIR/"
  start_service "$E2E_WORK/fixtures/$NEW_NAME"
}

expect_only_new_file_launched() {
  local state
  state=$(folder_state)
  [ "$state" = "$NEW_NAME $NEW_SIZE $(md5_of "$E2E_WORK/fixtures/$NEW_NAME")" ] ||
    fail "the folder should hold just the new file, holds: $state"
  [ "$(launches)" = "$FIRMWARE_DIR/$NEW_NAME" ] ||
    fail "expected one launch of the new file, got: $(launches)"
}

# expect_query_for DIGESTS: the md5 values the program asked for, one a line.
expect_query_for() {
  [ "$(queries_sent)" = "$1" ] || fail "expected the queries [$1], got: [$(queries_sent)]"
}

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
  [ "$(folder_state)" = "$before" ] || fail "the folder changed: $(folder_state)"
  [ -z "$(launches)" ] || fail "nothing should be launched, got: $(launches)"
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

# A failure ends the run with the exception's class and message and a
# non-zero exit code, and touches nothing.
case_unreachable_service_fails() {
  setup_newer_available
  local before
  before=$(folder_state)
  bash "$E2E_SERVICE_TOOL" stop "$E2E_SERVICE_DIR"
  run_updater
  wait_updater
  [ "$E2E_PROGRAM_EXIT" != 0 ] || fail "a failed run ended with exit code 0"
  grep -q 'EIdSocketError' "$E2E_WORK/program.err" "$E2E_WORK/program.out" ||
    fail "the failure's class is not reported"
  [ "$(folder_state)" = "$before" ] || fail "the folder changed: $(folder_state)"
  [ -z "$(launches)" ] || fail "nothing should be launched, got: $(launches)"
}

# A vendor's build (this one trusts the demo key) opens a download only once
# its signature checks out.
case_signed_download() {
  setup_newer_available
  run_updater
  expect_exit 0
  expect_only_new_file_launched
}

case_unsigned_download_refused() {
  E2E_PUBLISH_ARGS=(--unsigned)
  setup_newer_available
  local before
  before=$(folder_state)
  run_updater
  wait_updater
  [ "$E2E_PROGRAM_EXIT" != 0 ] || fail "a refused download ended with exit code 0"
  grep -q 'The downloaded firmware file could not be verified' "$E2E_WORK/program.err" "$E2E_WORK/program.out" ||
    fail "the refusal is not reported"
  [ "$(folder_state)" = "$before" ] || fail "the folder changed: $(folder_state)"
  [ -z "$(launches)" ] || fail "nothing should be launched, got: $(launches)"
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
  [ "$(folder_state)" = "$before" ] || fail "the folder changed: $(folder_state)"
  [ -z "$(launches)" ] || fail "nothing should be launched, got: $(launches)"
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
  # The dialog repaints only at its once-a-second refresh.
  sleep 2.5
  screenshot "$window" download-dialog
  [ -n "$(partial_downloads)" ] || fail "no download in progress: $(folder_state)"
  press "$window" Escape
  expect_exit 0
  # Nothing else changes: no partial file stays, the older one is untouched.
  [ "$(folder_state)" = "$old_state" ] || fail "the folder changed: $(folder_state)"
  [ -z "$(launches)" ] || fail "nothing should be launched, got: $(launches)"
}

# A run killed mid-download loses nothing, and the next run clears what it
# left and completes.
case_killed_mid_download() {
  setup_newer_available --limit-rate 256k
  local old_state old_md5 deadline
  old_state=$(folder_state)
  old_md5=$(md5_of "$FIRMWARE_DIR/$OLD_NAME")
  run_updater
  find_window '^Tarnwell Updater$' >/dev/null
  deadline=$((SECONDS + 20))
  until [ -n "$(partial_downloads)" ]; do
    ((SECONDS < deadline)) || fail "no partial download appeared: $(folder_state)"
    sleep 0.1
  done
  kill -KILL "$E2E_PROGRAM_PID"
  expect_exit 137
  grep -qxF "$old_state" <(folder_state) || fail "the older file changed: $(folder_state)"
  [ -z "$(launches)" ] || fail "nothing should be launched, got: $(launches)"

  E2E_LOG_START=$(wc -l <"$E2E_SERVICE_DIR/logs/access.log")
  run_updater
  expect_exit 0
  # The leftover was not taken for firmware: the older file was fingerprinted.
  expect_query_for "$old_md5"
  expect_only_new_file_launched
}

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
  deadline=$((SECONDS + 10))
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

[ $# -eq 3 ] || { echo "usage: $0 CASE PROGRAM ARTEFACTS_DIR" >&2; exit 2; }
declare -F "case_$1" >/dev/null || { echo "no case $1" >&2; exit 2; }
e2e_begin "$1" "$2" "$3"
"case_$1"
e2e_pass
