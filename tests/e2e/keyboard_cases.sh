#!/usr/bin/env bash
# The updater's dialogs by keys alone, under Xvfb: one table, a case a row.
# The dialogs alone, key by key, are the offscreen EveryDialogTest's table;
# here each key's result is what the real program then does.
#
#   keyboard_cases.sh CASE PROGRAM ARTEFACTS_DIR
E2E_WINDOW_TIMEOUT_S=120
source "$(dirname "${BASH_SOURCE[0]}")/harness.sh"
source "$(dirname "${BASH_SOURCE[0]}")/firmware_fixtures.sh"
launched_path() { printf '%s/%s' "$FIRMWARE_DIR" "$1"; }

# case                           dialog      keys (xdotool's names)             result
readonly KEY_TABLE='
keys_exists_enter                exists      Return                             runs_existing
keys_exists_down_enter           exists      Down Return                        downloads_again
keys_exists_down_down_enter      exists      Down Down Return                   changes_nothing
keys_silent_alt_y                silent      alt+y                              downloads
keys_silent_alt_n                silent      alt+n                              changes_nothing
keys_download_enter              download    Return                             changes_nothing
keys_download_tab_enter          download    Tab Return                         opens_page
keys_running_enter               running     Return                             first_goes_on
keys_freeze_box_tab_tab_enter    freeze_box  Tab Tab Return                     closes_program
keys_save_form_escape            save_form   Escape                             saves_nothing
'

readonly BOX_TITLE='^tarnwell-updater$'

# Each dialog: brings the program to it and sets WINDOW.
dialog_exists() {
  setup_current
  BEFORE=$(folder_state)
  run_updater
  WINDOW=$(find_window '^Tarnwell Updater$')
}

dialog_silent() {
  setup_newer_available
  BEFORE=$(folder_state)
  run_updater /silentcheck
  WINDOW=$(find_window '^Information$')
}

# 2 MiB at 64 KiB/s: half a minute to press the keys in.
dialog_download() {
  setup_newer_available --limit-rate 64k
  BEFORE=$(folder_state)
  run_updater
  WINDOW=$(find_window '^Tarnwell Updater$')
  wait_for_partial_download
}

# A second copy while the first downloads.
dialog_running() {
  dialog_download
  FIRST_PID=$E2E_PROGRAM_PID
  FIRST_WINDOW=$WINDOW
  run_updater
  WINDOW=$(find_next_window '^Tarnwell Updater$' "$FIRST_WINDOW")
}

dialog_full_box() {
  start_stub_service download500
  run_updater
  WINDOW=$(find_window "$BOX_TITLE")
}

# A freeze, where Continue would let the program run on.
dialog_freeze_box() {
  start_stub_service silent
  E2E_EXTRA_ENV=(TARNWELL_FREEZE_TIMEOUT_MS=1000)
  run_updater
  WINDOW=$(find_window "$BOX_TITLE")
}

# Save Bug Report, pressed by keys: the focus starts on Continue Application.
dialog_save_form() {
  dialog_full_box
  BOX=$WINDOW
  BEFORE=$(cat "$BUG_REPORT")
  press "$BOX" shift+Tab
  press "$BOX" shift+Tab
  press "$BOX" Return
  WINDOW=$(find_window '^Save Assistant$')
}

# Each result: what the program did after the keys.
result_runs_existing() {
  expect_exit 0
  [ "$(folder_state)" = "$BEFORE" ] || fail "the folder changed: $(folder_state)"
  [ "$(launches)" = "$FIRMWARE_DIR/$NEW_NAME" ] || fail "expected a launch of the existing file, got: $(launches)"
}

result_downloads_again() {
  expect_exit 0
  expect_query_for "$(md5_of "$E2E_WORK/fixtures/$NEW_NAME")"$'\n'0
  expect_only_new_file_launched
}

result_changes_nothing() {
  expect_exit 0
  expect_nothing_changed "$BEFORE"
}

result_downloads() {
  expect_exit 0
  expect_only_new_file_launched
}

# The footer's link opens the downloads page; the download goes on, and Esc
# then cancels it.
result_opens_page() {
  local page=${SERVICE_URL%%/downloads/*}/fw_downloads.aspx deadline=$((SECONDS + E2E_WINDOW_TIMEOUT_S))
  until [ "$(cat "$LAUNCH_RECORD" 2>/dev/null)" = "$page" ]; do
    ((SECONDS < deadline)) || fail "no launch of $page; got: $(launches)"
    sleep 0.2
  done
  running "$E2E_PROGRAM_PID" || fail "the download stopped when the link was opened"
  press "$WINDOW" Escape
  expect_exit 0
  [ "$(folder_state)" = "$BEFORE" ] || fail "the folder changed: $(folder_state)"
}

# The second copy ends with 0; the first goes on downloading, until Esc.
result_first_goes_on() {
  expect_exit 0
  running "$FIRST_PID" || fail "the first copy ended with the second"
  E2E_PROGRAM_PID=$FIRST_PID
  press "$FIRST_WINDOW" Escape
  expect_exit 0
  expect_nothing_changed "$BEFORE"
}

# Close ends the frozen program, and starts no other.
result_closes_program() {
  expect_exit 1
  local exe
  for exe in /proc/[0-9]*/exe; do
    [ "$(readlink "$exe" 2>/dev/null)" != "$E2E_PROGRAM" ] || fail "the program runs again: Close restarted it"
  done
}

# Esc cancels the assistant: no file is asked for, the report stays as it
# was, and the box is back, where Enter continues.
result_saves_nothing() {
  find_window "$BOX_TITLE" >/dev/null
  ! DISPLAY=$E2E_DISPLAY xdotool search --onlyvisible --name '^(Save Assistant|Save Bug Report)$' >/dev/null ||
    fail "the assistant or the file dialog is still on screen"
  press "$BOX" Return
  expect_exit 1
  [ "$(cat "$BUG_REPORT")" = "$BEFORE" ] || fail "the bug report file changed"
}

[ $# -eq 3 ] || { echo "usage: $0 CASE PROGRAM ARTEFACTS_DIR" >&2; exit 2; }
row=$(grep -E "^$1 " <<<"$KEY_TABLE") || { echo "no case $1" >&2; exit 2; }
read -r _ dialog keys <<<"$row"
result=${keys##* }
keys=${keys% *}
e2e_begin "$1" "$2" "$3"
"dialog_$dialog"
for key in $keys; do press "$WINDOW" "$key"; done
"result_$result"
e2e_pass
