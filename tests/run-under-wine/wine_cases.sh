#!/usr/bin/env bash
# End-to-end cases of TarnwellUpdater.exe under wine and Xvfb, against the
# reference update service, driven by keystrokes. The wine prefix
# (WINEPREFIX) is the run's own, made by wine_prefix.sh: there .bin files are
# opened by a program that records each launch.
#
#   wine_cases.sh CASE PROGRAM ARTEFACTS_DIR
# The first program of a run starts the prefix's wine server and desktop,
# which takes a while on a busy machine.
E2E_WINDOW_TIMEOUT_S=90
source "$(dirname "${BASH_SOURCE[0]}")/../e2e/harness.sh"

source "$(dirname "${BASH_SOURCE[0]}")/../e2e/firmware_fixtures.sh"
# The shell hands the opener the Windows path.
launched_path() { printf '%s%s' "$FIRMWARE_WIN" "$1"; }

# The prefix's per-user folder, from Linux and as the program sees it.
prefix_folders() {
  local user
  user=$(id -un)
  APP_DIR="$WINEPREFIX/drive_c/users/$user/AppData/Local/Dolvin"
  FIRMWARE_DIR="$APP_DIR/Tarnwell Updater/Files"
  FIRMWARE_WIN="C:\\users\\$user\\AppData\\Local\\Dolvin\\Tarnwell Updater\\Files\\"
  # Every case starts from an empty store; the prefix is shared by the run.
  rm -rf "$APP_DIR"
  LAUNCH_RECORD=$E2E_WORK/launches.txt
}

start_program() {
  local record_win="Z:${LAUNCH_RECORD//\//\\}"
  env DISPLAY="$E2E_DISPLAY" TARNWELL_UPDATE_SERVICE="$SERVICE_URL" TARNWELL_LAUNCH_RECORD="$record_win" \
    ${E2E_RETRY_WAIT_MS:+TARNWELL_RETRY_WAIT_MS=$E2E_RETRY_WAIT_MS} "${E2E_EXTRA_ENV[@]}" \
    wine "$E2E_PROGRAM" "$@" </dev/null >"$E2E_WORK/program.out" 2>"$E2E_WORK/program.err" &
  E2E_PROGRAM_PID=$!
}

# Now and then, on a busy machine, wine refuses the first window of a new
# session (the program then reports "Cannot create the dialog window" and
# ends at once). That is wine's, not the program's: start it once more.
run_updater() {
  local report=${PROGRAM_BUG_REPORT:-$(dirname "$E2E_PROGRAM")/bugreport.txt} deadline
  start_program "$@"
  deadline=$((SECONDS + 10))
  while running "$E2E_PROGRAM_PID" && ((SECONDS < deadline)); do
    DISPLAY=$E2E_DISPLAY xdotool search --onlyvisible --name . >/dev/null 2>&1 && return
    sleep 0.2
  done
  running "$E2E_PROGRAM_PID" && return
  grep -q 'Cannot create the dialog window' "$report" 2>/dev/null || return 0
  note "wine refused the program's first window: $(grep 'exception message' "$report"); starting it again"
  wait "$E2E_PROGRAM_PID" 2>/dev/null || true
  mv "$report" "$E2E_WORK/refused-window-report.txt"
  start_program "$@"
}

# launches: what the program launched. Under wine the shell hands a launch
# to a process of its own (record-launch.exe, or winebrowser for a link),
# which may write the record after the program has ended; it exists by then,
# as the shell's CreateProcess returns once the process has started. So the
# record is read once no such process is left.
launches() {
  local deadline=$((SECONDS + E2E_WINDOW_TIMEOUT_S))
  while pgrep -f 'record-launch\.exe|winebrowser|record-mailer\.sh' >/dev/null && ((SECONDS < deadline)); do
    sleep 0.1
  done
  tr -d '\r' <"$LAUNCH_RECORD" 2>/dev/null || true
}

case_download() {
  setup_newer_available --limit-rate 128k
  local old_md5 window
  old_md5=$(md5_of "$FIRMWARE_DIR/$OLD_NAME")
  run_updater
  window=$(find_window '^Tarnwell Updater$')
  sleep 2.5 # the dialog repaints at its once-a-second refresh
  screenshot "$window" download-dialog
  expect_exit 0
  expect_query_for "$old_md5"
  expect_only_new_file_launched
}

case_connection_lost_resumes() { connection_lost_resumes; }

# "Already downloaded": focus starts on the first command link, which Enter
# takes; the arrow keys go to the others.
case_exists_run_existing() {
  setup_current
  local before window
  before=$(folder_state)
  run_updater
  window=$(find_window '^Tarnwell Updater$')
  sleep 1
  screenshot "$window" exists-dialog
  press "$window" Return
  expect_exit 0
  [ "$(folder_state)" = "$before" ] || fail "the folder changed: $(folder_state)"
  [ "$(launches)" = "$FIRMWARE_WIN$NEW_NAME" ] || fail "expected a launch of the existing file, got: $(launches)"
}

case_exists_redownload() {
  setup_current
  local window
  run_updater
  window=$(find_window '^Tarnwell Updater$')
  press "$window" Down
  press "$window" Return
  expect_exit 0
  expect_query_for "$(md5_of "$E2E_WORK/fixtures/$NEW_NAME")"$'\n'0
  expect_only_new_file_launched
}

case_exists_cancel() {
  setup_current
  local before window
  before=$(folder_state)
  run_updater
  window=$(find_window '^Tarnwell Updater$')
  press "$window" Down
  press "$window" Down
  press "$window" Return
  expect_exit 0
  expect_nothing_changed "$before"
}

# The silent prompt is the system's task dialog (themes are on in the prefix).
case_silent_yes() {
  setup_newer_available
  local window
  run_updater /SilentCheck
  window=$(find_window '^Information$')
  sleep 1
  screenshot "$window" silent-prompt
  press "$window" Return # Yes is the default button
  expect_exit 0
  expect_only_new_file_launched
}

case_silent_no() {
  setup_newer_available
  local before window
  before=$(folder_state)
  run_updater /silentcheck
  window=$(find_window '^Information$')
  press "$window" alt+n
  expect_exit 0
  expect_nothing_changed "$before"
}

case_cancel_download() {
  setup_newer_available --limit-rate 64k
  local before window
  before=$(folder_state)
  run_updater
  window=$(find_window '^Tarnwell Updater$')
  wait_for_partial_download
  press "$window" Escape
  expect_exit 0
  expect_nothing_changed "$before"
}

# The footer's link by keys during a download: Tab reaches it and Enter opens
# the downloads page in the browser; the download goes on until Esc.
case_download_footer_link_by_keys() {
  setup_newer_available --limit-rate 64k
  local before window page deadline
  before=$(folder_state)
  run_updater
  window=$(find_window '^Tarnwell Updater$')
  wait_for_partial_download
  press "$window" Tab
  press "$window" Return
  page=${SERVICE_URL%%/downloads/*}/fw_downloads.aspx
  deadline=$((SECONDS + E2E_WINDOW_TIMEOUT_S))
  until tr -d '\r' <"$LAUNCH_RECORD" 2>/dev/null | grep -qxF "$page"; do
    ((SECONDS < deadline)) || fail "no launch of $page; got: $(launches)"
    sleep 0.2
  done
  running "$E2E_PROGRAM_PID" || fail "the download stopped when the link was opened"
  press "$window" Escape
  expect_exit 0
  [ "$(folder_state)" = "$before" ] || fail "the folder changed: $(folder_state)"
}

# A failure that ends the check: a message box with its class and message,
# a report appended to bugreport.txt beside the program, exit code 1. The
# service sends an empty firmware file, which the check refuses by a throw
# of its own, so the report carries that throw's stack.
case_failure_reported() {
  : >"$E2E_WORK/fixtures/$NEW_NAME"
  start_service "$E2E_WORK/fixtures/$NEW_NAME"
  cp "$E2E_PROGRAM" "$E2E_WORK/bin/TarnwellUpdater.exe"
  E2E_PROGRAM=$E2E_WORK/bin/TarnwellUpdater.exe
  local window report=$E2E_WORK/bin/bugreport.txt
  run_updater
  window=$(find_window '^Tarnwell Updater$')
  sleep 1
  screenshot "$window" failure-box
  press "$window" Return
  expect_exit 1
  grep -q '^exception class    : EEmptyFirmwareFile' "$report" || fail "no report of the class: $(cat "$report")"
  grep -q '^exception message  : The update service sent an empty firmware file.' "$report" ||
    fail "no report of the message: $(cat "$report")"
  grep -q '^  TarnwellUpdater.exe+0x' "$report" || fail "no stack in the report: $(cat "$report")"
  [ -z "$(partial_downloads)" ] || fail "a partial download stayed: $(folder_state)"
  [ -z "$(launches)" ] || fail "nothing should be launched, got: $(launches)"
}

# The native dialogs' own tests, which need the case's display: the task
# dialog's, and every dialog alone by keys and as a screen reader hears it,
# with their pictures kept in the artefacts.
run_dialog_tests() {
  DISPLAY=$E2E_DISPLAY TARNWELL_ARTEFACT_DIR=$(winepath -w "$E2E_ARTEFACTS") \
    TARNWELL_LAUNCH_RECORD="Z:${LAUNCH_RECORD//\//\\}" wine "$E2E_PROGRAM" "$@" \
    </dev/null >"$E2E_WORK/program.out" 2>&1 || fail "the dialog tests failed: $(cat "$E2E_WORK/program.out")"
  grep -q '^\[  PASSED  \] [1-9]' "$E2E_WORK/program.out" || fail "no dialog test ran: $(cat "$E2E_WORK/program.out")"
}

case_task_dialog_tests() { run_dialog_tests --gtest_filter='Win32TaskDialog.*'; }
case_every_dialog() { run_dialog_tests; }
case_every_dialog_small_screen() { run_dialog_tests --gtest_filter='EveryDialog.TheFullBoxFitsItsScreen'; }

# The signature cases run the build that trusts the reference service's demo
# key, as a private copy with its handler, whose box shows a refusal.
case_signed_download() {
  setup_newer_available
  private_copy_with handler
  run_updater
  expect_exit 0
  expect_only_new_file_launched
  # What later downloads are measured against: the accepted file's trusted comment.
  tr -d '\r' <"$FIRMWARE_DIR/../accepted-signature" | grep -qP "^timestamp:\d+\tfile:$NEW_NAME\$" ||
    fail "no record of the accepted signature: $(cat "$FIRMWARE_DIR/../accepted-signature" 2>&1)"
}

# refused_download SHOT MESSAGE: the download is refused with MESSAGE in the
# handler's box (screenshot SHOT) and report, and nothing in the folder changes.
refused_download() {
  local before box
  before=$(folder_state)
  run_updater
  box=$(find_window "$HANDLER_BOX_TITLE")
  screenshot "$box" "$1"
  report_item "exception class" EFirmwareVerification
  report_item "exception message" "The downloaded firmware file could not be verified: $2"
  press "$box" Return
  expect_exit 1
  expect_nothing_changed "$before"
}

case_unsigned_download_refused() {
  E2E_PUBLISH_ARGS=(--unsigned)
  setup_newer_available
  private_copy_with handler
  refused_download unsigned-refused-box "its signature could not be fetched \(EIdHTTPProtocolException: HTTP/1.1 404 Not Found\)"
}

# A file signed before the one accepted last is a rollback.
case_older_signature_refused() {
  setup_newer_available
  private_copy_with handler
  local record
  record="timestamp:$(($(date +%s) + 86400))"$'\t'"file:$NEW_NAME"
  mkdir -p "$FIRMWARE_DIR"
  printf '%s\n' "$record" >"$FIRMWARE_DIR/../accepted-signature"
  refused_download older-refused-box \
    "the file was signed before the firmware file accepted last \(timestamp [0-9]+, accepted last [0-9]+\)"
  [ "$(cat "$FIRMWARE_DIR/../accepted-signature")" = "$record" ] || fail "the record of the accepted signature changed"
}

# The download dialog and the "already downloaded" dialog at 100 %, 150 % and
# 200 % (the prefix's LogPixels), drawn by the program's own window code with
# its manifest (TARNWELL_DIALOG_LAYOUT_EXE): every control's text fits its
# rectangle, measured in the control's own font, and each screenshot is about
# 1.5 and 2 times the size of the one at 100 %. Then at 100 % a window told
# that its screen changed to 200 % lays out as at 200 %.
case_dialogs_at_dpi() {
  local dpi design
  declare -gA DIALOG_SIZE=()
  # Wine treats every program as per-monitor aware, so the program's manifest is read here.
  grep -aq '<dpiAwareness xmlns="http://schemas.microsoft.com/SMI/2016/WindowsSettings">PerMonitorV2' "$BUILT_PROGRAM" ||
    fail "the program's manifest does not ask for per-monitor DPI awareness (PerMonitorV2)"
  trap 'dpi_cleanup' EXIT
  for dpi in 96 144 192; do
    set_log_pixels "$dpi"
    for design in download exists; do show_dialog "$design" "$dpi"; done
  done
  set_log_pixels 96
  show_dialog download 96-moved-to-192 192
  for design in download exists; do
    expect_scaled "$design" 144 1.5
    expect_scaled "$design" 192 2
  done
  expect_scaled download 96-moved-to-192 2
}

# The prefix goes back to 100 % for the cases after this one, whatever happened.
dpi_cleanup() {
  local status=$?
  set_log_pixels 96 2>/dev/null || true
  (exit "$status")
  e2e_cleanup
}

# set_log_pixels DPI: the prefix's screen DPI, which a new wine session reads.
set_log_pixels() {
  wineserver -k 2>/dev/null || true
  wineserver -w 2>/dev/null || true
  DISPLAY=$E2E_DISPLAY wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$1" /f >/dev/null ||
    fail "could not set the prefix's DPI to $1"
}

# show_dialog DESIGN LABEL [DPI]: the dialog shown (told of a change to DPI),
# its report checked, its screenshot taken and its size kept, then closed by Esc.
show_dialog() {
  local report=$E2E_WORK/layout-$1-$2.txt pid window deadline=$((SECONDS + E2E_WINDOW_TIMEOUT_S))
  DISPLAY=$E2E_DISPLAY wine "$TARNWELL_DIALOG_LAYOUT_EXE" "$1" ${3:+"$3"} >"$report.raw" 2>"$E2E_WORK/layout.err" &
  pid=$!
  until tr -d '\r' <"$report.raw" >"$report" && grep -qx ready "$report"; do
    running "$pid" || fail "$1 at $2: the dialog ended early: $(cat "$report" "$E2E_WORK/layout.err")"
    ((SECONDS < deadline)) || fail "$1 at $2: no report within $E2E_WINDOW_TIMEOUT_S s"
    sleep 0.1
  done
  window=$(find_window '^Tarnwell Updater$')
  screenshot "$window" "dialog-$1-$2"
  cp "$report" "$E2E_ARTEFACTS/dialog-$1-$2.txt"
  grep -qx 'awareness per-monitor' "$report" || fail "$1 at $2: not per-monitor DPI aware: $(head -n1 "$report")"
  [ -n "${3:-}" ] || grep -qx "dpi $2" "$report" || fail "$1 at $2: the window is at $(grep '^dpi' "$report")"
  [ "$(grep -c '^control ' "$report")" -ge 6 ] || fail "$1 at $2: too few controls measured: $(cat "$report")"
  ! grep -q ' CLIPPED ' "$report" || fail "$1 at $2: clipped: $(grep ' CLIPPED ' "$report")"
  DIALOG_SIZE[$1-$2]=$(identify -format '%w %h' "$E2E_ARTEFACTS/dialog-$1-$2.png")
  press "$window" Escape
  wait "$pid" || fail "$1 at $2: the dialog failed: $(cat "$E2E_WORK/layout.err")"
}

# expect_scaled DESIGN LABEL FACTOR: its screenshot is about FACTOR times the
# one at 96 DPI: the width within 8 %, the height within 15 %, as text lines
# round to whole pixels and wine's command links keep a padding of fixed pixels.
expect_scaled() {
  awk -v base="${DIALOG_SIZE[$1-96]}" -v size="${DIALOG_SIZE[$1-$2]}" -v factor="$3" 'BEGIN {
    split(base, b, " "); split(size, s, " ")
    if (s[1] / b[1] < factor * 0.92 || s[1] / b[1] > factor * 1.08) exit 1
    if (s[2] / b[2] < factor * 0.85 || s[2] / b[2] > factor * 1.15) exit 1
  }' || fail "$1 at $2 is ${DIALOG_SIZE[$1-$2]}, at 96 DPI ${DIALOG_SIZE[$1-96]}: not $3 times"
  note "$1 at $2: ${DIALOG_SIZE[$1-$2]} against ${DIALOG_SIZE[$1-96]} at 96 DPI"
}

# The installer: msiexec installs for this user alone, under
# %LOCALAPPDATA%\Programs, with a Start menu entry, the uninstall entry and
# the daily silent check; the installed program then runs an update end to
# end; msiexec /x takes all of it away again but the firmware folder.
# TARNWELL_MSI names the package, TARNWELL_QUERY_TASK_EXE the tool that looks
# up the user's task, TARNWELL_EXPECT_VERSION the project's version.
case_msi_install_run_uninstall() {
  local user msi log product installed menu_entry task entry key
  # The installer's wine session is the one the installed program joins later: it needs the display.
  export DISPLAY=$E2E_DISPLAY
  user=$(id -un)
  msi=$(winepath -w "$TARNWELL_MSI")
  log=$(winepath -w "$E2E_WORK/msiexec.log")
  installed="$WINEPREFIX/drive_c/users/$user/AppData/Local/Programs/Tarnwell Updater"
  menu_entry="$WINEPREFIX/drive_c/users/$user/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/Tarnwell Updater.lnk"
  task="Tarnwell Updater daily check "
  product=$(msiinfo export "$TARNWELL_MSI" Property | tr -d '\r' | awk -F'\t' '$1 == "ProductCode" {print $2}')
  [ -n "$product" ] || fail "no product code in the package"
  # Wine keeps a per-user product's entry in the machine's part; Windows in the user's.
  uninstall_entry() {
    for key in HKCU HKLM; do
      wine reg query "$key\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\$product" 2>/dev/null | tr -d '\r' &&
        return 0
    done
    return 1
  }
  # task_state: present (its definition in task.txt) or absent.
  task_state() {
    local status=0
    wine "$TARNWELL_QUERY_TASK_EXE" "$task" >"$E2E_WORK/task.txt" 2>&1 || status=$?
    case $status in
      0) echo present ;;
      3) echo absent ;;
      *) fail "the Task Scheduler could not be asked: $(cat "$E2E_WORK/task.txt")" ;;
    esac
  }
  [ "$(task_state)" = absent ] || fail "the prefix already has the daily check"

  wine msiexec /i "$msi" /qn /l*v "$log" || fail "the installation failed: $(tail -n 20 "$E2E_WORK/msiexec.log" | tr -d '\0')"
  [ -f "$installed/TarnwellUpdater.exe" ] && [ -f "$installed/tarnwell-crashhandler.exe" ] ||
    fail "the program and its crash handler are not installed side by side: $(ls -la "$installed" 2>&1)"
  # A shell link names its target by the path's parts, and its working folder whole.
  strings -e l "$menu_entry" 2>/dev/null | tr '\n' '|' |
    grep -qF '|Programs|Tarnwell Updater|TarnwellUpdater.exe|' ||
    fail "no Start menu entry for the program: $(strings -e l "$menu_entry" 2>&1 | tr '\n' '|')"
  entry=$(uninstall_entry) || fail "no uninstall entry for $product"
  grep -qE "DisplayVersion +REG_SZ +$TARNWELL_EXPECT_VERSION\$" <<<"$entry" || fail "the uninstall entry has no version: $entry"
  grep -qE 'Publisher +REG_SZ +Dolvin$' <<<"$entry" || fail "the uninstall entry has no publisher: $entry"
  [ "$(task_state)" = present ] || fail "no daily check: $(cat "$E2E_WORK/task.txt")"
  # Wine's scheduler keeps a task's settings but not its trigger and action.
  grep -q '<StartWhenAvailable>true</StartWhenAvailable>' "$E2E_WORK/task.txt" ||
    fail "the daily check does not catch up a missed start: $(cat "$E2E_WORK/task.txt")"

  setup_newer_available
  E2E_PROGRAM=$installed/TarnwellUpdater.exe
  PROGRAM_BUG_REPORT=$installed/bugreport.txt
  run_updater
  find_window '^Tarnwell Updater$' >/dev/null
  expect_exit 0
  expect_only_new_file_launched

  wine msiexec /x "$msi" /qn /l*v "$log" || fail "the uninstallation failed: $(tail -n 20 "$E2E_WORK/msiexec.log" | tr -d '\0')"
  [ ! -e "$installed/TarnwellUpdater.exe" ] && [ ! -e "$installed/tarnwell-crashhandler.exe" ] ||
    fail "the program is still there: $(ls -la "$installed")"
  [ ! -e "$menu_entry" ] || fail "the Start menu entry is still there"
  ! uninstall_entry >/dev/null || fail "the uninstall entry is still there"
  [ "$(task_state)" = absent ] || fail "the daily check is still there: $(cat "$E2E_WORK/task.txt")"
  [ "$(folder_state)" = "$NEW_NAME $NEW_SIZE $(md5_of "$E2E_WORK/fixtures/$NEW_NAME")" ] ||
    fail "the uninstallation touched the firmware folder: $(folder_state)"
}

# The crash handler's cases run a private copy of the program with its
# handler beside it, or with a stand-in for the handler (what: handler or
# the path of the stand-in).
private_copy_with() {
  cp "$BUILT_PROGRAM" "$E2E_WORK/bin/TarnwellUpdater.exe"
  if [ "$1" = handler ]; then
    cp "$(dirname "$BUILT_PROGRAM")/tarnwell-crashhandler.exe" "$E2E_WORK/bin/"
  else
    cp "$1" "$E2E_WORK/bin/tarnwell-crashhandler.exe"
  fi
  E2E_PROGRAM=$E2E_WORK/bin/TarnwellUpdater.exe
  REPORT=$E2E_WORK/bin/bugreport.txt
  # Kept with the logs of a failed case.
  BUG_REPORT=$REPORT
}

# The handler's box is titled with the program's file name.
HANDLER_BOX_TITLE='^TarnwellUpdater$'

report_item() {
  grep -qE "^$1 *: $2\$" "$REPORT" || fail "the report has no \"$1: $2\": $(head -n 12 "$REPORT" 2>/dev/null)"
}

# The failing thread's frames: the first thread's lines in the call stacks.
failing_frames() {
  awk '/^-- call stack/ {on = 1; next} on && /^  0x/ {print; seen = 1; next} on && seen {exit}' "$REPORT"
}

expect_failing_stack_from_fetch() {
  failing_frames | head -n1 |
    grep -qE '  TarnwellUpdater\.exe\+0x[0-9a-f]+  CurlHttpClient\.cpp:[0-9]+  tarnwell::CurlHttpClient::Fetch$' ||
    fail "the stack does not start where the exception was thrown: $(failing_frames | head -n3)"
}

# A download answered with 500: the handler's box once the download dialog
# is gone, and a report with every section whose stack starts in the
# program's function that threw, named from its debug information; the
# same failure in a second run raises that report's count.
case_crash_service_error_reported() {
  start_stub_service download500
  private_copy_with handler
  local box section
  run_updater
  box=$(find_window "$HANDLER_BOX_TITLE")
  sleep 0.5
  screenshot "$box" crash-box
  ! DISPLAY=$E2E_DISPLAY xdotool search --onlyvisible --name '^Tarnwell Updater$' >/dev/null ||
    fail "a workflow dialog is still on screen with the box"
  report_item "exception class" EIdHTTPProtocolException
  report_item "exception message" "HTTP/1.1 500 Internal Server Error"
  report_item count 1
  report_item date/time "[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} [+-][0-9]{4}"
  report_item "callstack crc" "0x[0-9a-f]{8}, 0x[0-9a-f]{8}, 0x[0-9a-f]{8}"
  expect_failing_stack_from_fetch
  for section in "call stacks: all threads, the failing one first" "processor registers: " "stack dump: " \
    "disassembly" "modules: list of loaded modules" "processes: list of running processes" \
    "hardware: list of installed hardware"; do
    grep -qF -- "-- $section" "$REPORT" || fail "the report has no section \"$section\""
  done
  grep -qE '^0x[0-9a-f]{16}  0x[0-9a-f]{8}  1\.0\.8\.9  .*\\TarnwellUpdater\.exe$' "$REPORT" ||
    fail "the modules section does not list the program with its version"
  grep -qE '^[0-9]+  .*\\tarnwell-crashhandler\.exe$' "$REPORT" || fail "the processes section misses the user's own"
  grep -qE '^processors: [0-9]+ x ' "$REPORT" || fail "the hardware section has no processor"
  if [ "${TARNWELL_EXPECT_DISASSEMBLY:-0}" = 1 ]; then
    grep -A1 -E '^-- disassembly: at 0x[0-9a-f]{16} --$' "$REPORT" | tail -n1 | grep -qE '^0x[0-9a-f]{16}  call ' ||
      fail "no disassembly of the call that threw: $(grep -A2 -- '-- disassembly' "$REPORT")"
  else
    grep -qx 'not available: this build has no disassembler' "$REPORT" || fail "the disassembly section says nothing"
  fi
  # Real Windows' DbgHelp names nothing: support staff name the frames from the unstripped build.
  sed -E 's/^(  0x[0-9a-f]+  [^ ]+\+0x[0-9a-f]+).*/\1/' "$REPORT" >"$E2E_WORK/unnamed-report.txt"
  "$TARNWELL_SYMBOLIZE_REPORT" "$E2E_WORK/unnamed-report.txt" "$BUILT_PROGRAM" >"$E2E_WORK/named-report.txt" ||
    fail "symbolize-report failed"
  REPORT=$E2E_WORK/named-report.txt failing_frames | head -n1 |
    grep -qE '  TarnwellUpdater\.exe\+0x[0-9a-f]+  CurlHttpClient\.cpp:[0-9]+  tarnwell::CurlHttpClient::Fetch\(' ||
    fail "symbolize-report did not name the first frame: $(REPORT=$E2E_WORK/named-report.txt failing_frames | head -n2)"
  expect_full_box "HTTP/1.1 500 Internal Server Error"
  expect_report_shown_by_show_button "$box"
  screenshot "$box" crash-box-report
  # Esc is Continue, which after an exception ends the run as Close does.
  press "$box" Escape
  expect_exit 1
  # The same failure in the next run is merged into the first report; the
  # program ending meanwhile takes the box and its handler with it.
  run_updater
  box=$(find_window "$HANDLER_BOX_TITLE")
  report_item count 2
  [ "$(grep -c '^date/time' "$REPORT")" = 1 ] || fail "the repeated failure was not merged: $(grep -E '^(date/time|count)' "$REPORT")"
  expect_box_gone_with_the_program
}

# inspect_box TITLE: the box's controls as inspect-window.exe reads them
# from outside: a window line, then a line per control in Tab order.
inspect_box() {
  DISPLAY=$E2E_DISPLAY wine "$TARNWELL_INSPECT_WINDOW_EXE" "$1" 2>>"$E2E_WORK/inspect.err" | tr -d '\r' | tee "$E2E_WORK/box-controls.txt"
}

control_field() { # control_field CONTROLS CLASS FIELD: that field of each control of the class
  awk -F'\t' -v class="$2" -v field="$3" '$1 == class {print $field}' <<<"$1"
}

# The buttons of a box lie in one row, left to right without overlap, inside the window.
expect_buttons_in_a_row() {
  awk -F'\t' '$1 == "window" {split($3, size, " "); width = size[1]; next}
    $1 == "Button" {split($3, at, " "); if (at[1] < right || at[1] + at[3] > width) bad = 1; right = at[1] + at[3]}
    END {exit bad}' <<<"$1" || fail "the buttons overlap or leave the window: $1"
}

readonly FULL_BOX_BUTTONS="Mail Bug Report|Save Bug Report|Show Bug Report|Continue Application|Restart Application|Close Application"

# expect_full_box MESSAGE: the handler's box on screen is the full box: the
# message, the six buttons in their order, "Continue Application" the
# default button with the focus, and the report there but hidden.
expect_full_box() {
  local controls
  controls=$(inspect_box TarnwellUpdater) || fail "the box could not be read: $(cat "$E2E_WORK/inspect.err")"
  [ "$(control_field "$controls" Button 2 | paste -sd'|')" = "$FULL_BOX_BUTTONS" ] ||
    fail "not the full box's buttons: $controls"
  [ "$(control_field "$controls" Static 2)" = "$1" ] || fail "the box does not say \"$1\": $controls"
  [ "$(awk -F'\t' '$1 == "Button" && $4 ~ /default/ && $4 ~ /focus/ {print $2}' <<<"$controls")" = "Continue Application" ] ||
    fail "Continue Application is not the focused default button: $controls"
  [ "$(control_field "$controls" Edit 4)" = hidden ] || fail "the report is not hidden at first: $controls"
  expect_buttons_in_a_row "$controls"
}

# Shift+Tab from Continue reaches "Show Bug Report"; it opens the report,
# the one the bug report file keeps, below the buttons in a taller box.
expect_report_shown_by_show_button() {
  local before after height_before
  before=$(inspect_box TarnwellUpdater)
  press "$1" shift+Tab
  press "$1" space
  after=$(inspect_box TarnwellUpdater)
  [ "$(control_field "$after" Edit 4)" = visible ] || fail "Show Bug Report did not show the report: $after"
  [ "$(control_field "$after" Edit 2)" = "$(head -n1 "$REPORT" | tr -d '\r')" ] ||
    fail "the box shows another report: $(control_field "$after" Edit 2)"
  height_before=$(awk -F'\t' '$1 == "window" {split($3, s, " "); print s[2]}' <<<"$before")
  (($(awk -F'\t' '$1 == "window" {split($3, s, " "); print s[2]}' <<<"$after") > height_before + 200)) ||
    fail "the box did not grow to show the report: $before / $after"
  expect_buttons_in_a_row "$after"
}

# The program killed while its handler's box waits: the box goes, and the handler ends.
expect_box_gone_with_the_program() {
  local handler deadline=$((SECONDS + E2E_WINDOW_TIMEOUT_S))
  handler=$(pgrep -f 'tarnwell-crashhandler\.exe' | head -n1)
  [ -n "$handler" ] || fail "no handler runs beside the program"
  kill -KILL "$E2E_PROGRAM_PID"
  wait_updater
  while DISPLAY=$E2E_DISPLAY xdotool search --onlyvisible --name "$HANDLER_BOX_TITLE" >/dev/null 2>&1 || running "$handler"; do
    ((SECONDS < deadline)) || fail "the box stayed after the program ended"
    sleep 0.2
  done
}

# A refused connection: the transfer hands its failure back as an
# exception_ptr and the client rethrows it; the stack is the place where the
# transfer's result became the failure, then the client that rethrew it.
case_crash_rethrown_failure_reported() {
  SERVICE_URL="http://127.0.0.1:1/downloads/getfile.aspx?md5="
  private_copy_with handler
  local box
  run_updater
  box=$(find_window "$HANDLER_BOX_TITLE")
  report_item "exception class" EIdSocketError
  failing_frames | head -n2 | tr '\n' '|' |
    grep -qE '^ +0x[0-9a-f]+  TarnwellUpdater\.exe\+0x[0-9a-f]+  TransferFailure\.cpp:[0-9]+  tarnwell::TransferFailure\| +0x[0-9a-f]+  TarnwellUpdater\.exe\+0x[0-9a-f]+  CurlHttpClient\.cpp:[0-9]+  tarnwell::CurlHttpClient::Fetch\|$' ||
    fail "the stack does not start where the failure was found: $(failing_frames | head -n3)"
  press "$box" Return
  expect_exit 1
}

# Faults from outside, as a signal would come: a thread started in the
# running program that faults at once (fault-thread.exe), or that calls the
# program's std::terminate. Every thread that was there has its stack in the
# report, the failing one first, and the process ends with the exception's
# code (wine passes on its low byte), or abort's after std::terminate. A
# stack overflow is reported from a thread that has stack left.
case_crash_faults_report_every_thread() {
  local fault class message code box tid tids out fault_pid terminate
  # The program's std::terminate, as an offset into its executable.
  terminate=$(x86_64-w64-mingw32-nm "$BUILT_PROGRAM" | awk '$3 == "_ZSt9terminatev" {print $1}')
  [ -n "$terminate" ] || fail "no std::terminate in the program's symbols"
  terminate=$(printf '%x' $((0x$terminate - 0x$(x86_64-w64-mingw32-objdump -p "$BUILT_PROGRAM" | awk '$1 == "ImageBase" {print $2}'))))
  while read -r fault class code message; do
    [ "$fault" = terminate ] && fault=at:$terminate
    note "fault: $fault"
    start_stub_service silent
    private_copy_with handler
    out=$E2E_WORK/fault-thread-${fault%%:*}.out
    run_updater
    wait_for_stub_requests 1
    DISPLAY=$E2E_DISPLAY wine "$TARNWELL_FAULT_THREAD_EXE" TarnwellUpdater.exe "$fault" >"$out" 2>&1 &
    fault_pid=$!
    box=$(find_window "$HANDLER_BOX_TITLE")
    screenshot "$box" "fault-${fault%%:*}-box"
    until grep -q '^started ' "$out"; do running "$fault_pid" || fail "$fault: $(cat "$out")"; sleep 0.1; done
    report_item "exception class" "$class"
    report_item "exception message" "$message"
    grep -A1 -F -- '-- call stacks' "$REPORT" | tail -n1 | grep -qE "^thread $(tr -d '\r' <"$out" | awk '$1 == "started" {print $2}') " ||
      fail "$fault: the failing thread does not come first: $(grep -A1 -F -- '-- call stacks' "$REPORT")"
    tids=$(tr -d '\r' <"$out" | awk '$1 == "thread" {print $2}')
    [ -n "$tids" ] || fail "$fault: the program's threads were not listed: $(cat "$out")"
    for tid in $tids; do
      grep -A1 -E "^(main )?thread $tid " "$REPORT" | tail -n1 | grep -q '^  0x' ||
        fail "$fault: no stack for thread $tid of [$tids] in the report"
    done
    grep -qE '^main thread [0-9]+ ' "$REPORT" || fail "$fault: no main thread in the report"
    grep -q 'tarnwell::TApplicationData::RequestUpdate' "$REPORT" || fail "$fault: the main thread's query is not in its stack"
    press "$box" Return
    expect_exit $((code & 0xff))
    wait "$fault_pid"
    grep -q "^exit $(printf '0x%08x' "$code")" <(tr -d '\r' <"$out") ||
      fail "$fault: the process did not end with the exception's code: $(cat "$out")"
    stop_pid "$E2E_STUB_PID"
    mv "$REPORT" "$E2E_WORK/report-${fault%%:*}.txt"
    : >"$E2E_WORK/stub.log"
    rm -f "$E2E_WORK/stub.port"
  done <<'FAULTS'
null     EXCEPTION_ACCESS_VIOLATION    0xc0000005 Access violation at address 0x0, executing address 0x0
illegal  EXCEPTION_ILLEGAL_INSTRUCTION 0xc000001d Illegal instruction at address 0x[0-9a-f]+
divide   EXCEPTION_INT_DIVIDE_BY_ZERO  0xc0000094 Integer division by zero at address 0x[0-9a-f]+
overflow EXCEPTION_STACK_OVERFLOW      0xc00000fd Stack overflow at address 0x[0-9a-f]+
terminate std::terminate               3          std::terminate was called
FAULTS
}

# report_count: the count of the (one) report in the bug report file.
report_count() {
  sed -nE 's/^count *: ([0-9]+)\r?$/\1/p' "$REPORT" 2>/dev/null | tail -n1
}

# wait_for_report_count N: until the report's count is N, with the program still running.
wait_for_report_count() {
  local deadline=$((SECONDS + E2E_WINDOW_TIMEOUT_S))
  until [ "$(report_count)" = "$1" ]; do
    running "$E2E_PROGRAM_PID" || fail "the program ended before the report's count was $1 (it is $(report_count))"
    ((SECONDS < deadline)) || fail "the report's count did not reach $1: $(report_count)"
    sleep 0.2
  done
}

# A query that is never answered is a freeze (the time-out shortened). Each
# way of continuing leaves the program running, and the freeze comes again,
# merged into the one report with its count raised; then Close ends it.
case_crash_freeze_continue_then_close() {
  start_stub_service silent
  private_copy_with handler
  E2E_EXTRA_ENV=(TARNWELL_FREEZE_TIMEOUT_MS=1000)
  local box count=1 key
  run_updater
  box=$(find_window "$HANDLER_BOX_TITLE")
  screenshot "$box" freeze-box
  report_item freeze "The application seems to be frozen."
  failing_frames | grep -q 'tarnwell::TApplicationData::RequestUpdate' ||
    fail "the frozen stack does not show the query: $(failing_frames)"
  grep -qE '^thread [0-9]+ "freeze watch":$' "$REPORT" || fail "the freeze watch is not in the report"
  expect_full_box "The application seems to be frozen."
  # Return presses the focused Continue Application; Esc and Alt+F4 (the
  # close box) count as Continue too.
  for key in Return Escape alt+F4; do
    note "continue by $key"
    wait_for_report_count "$count"
    box=$(find_window "$HANDLER_BOX_TITLE")
    press "$box" "$key"
    count=$((count + 1))
  done
  wait_for_report_count "$count"
  [ "$(grep -c '^date/time' "$REPORT")" = 1 ] || fail "the repeated freezes were not merged: $(grep -E '^(date/time|count)' "$REPORT")"
  # Continue Application is focused; Tab Tab reaches Close Application.
  box=$(find_window "$HANDLER_BOX_TITLE")
  press "$box" Tab
  press "$box" Tab
  press "$box" space
  expect_exit 1
}

# Restart after an exception: the failed run ends non-zero and the program
# starts anew with the same command line, quoted argument included (wine
# shows a program's arguments as its Linux process's).
case_crash_restart_same_command_line() {
  start_stub_service 500
  private_copy_with handler
  local box restarted=""
  run_updater /SilentCheck "two  words"
  box=$(find_window "$HANDLER_BOX_TITLE")
  report_item "exception class" EIdHTTPProtocolException
  press "$box" Tab
  press "$box" space
  expect_exit 1
  # The first run tried the 500 more than once: the new run is one request more.
  wait_for_stub_requests $(($(stub_requests) + 1))
  # The program's own process, not its handler's, whose command line names it too.
  restarted=$(pgrep -f "^[^ ]*$(basename "$E2E_WORK").bin.TarnwellUpdater\.exe" | head -n1)
  [ -n "$restarted" ] || fail "no new run of the program"
  # Wine pads the process's arguments with zero bytes.
  [ "$(tr '\0' '\n' <"/proc/$restarted/cmdline" | tail -n +2 | grep -v '^$' | paste -sd'|')" = "/SilentCheck|two  words" ] ||
    fail "the new run has another command line: $(tr '\0' '|' <"/proc/$restarted/cmdline")"
  # The new run fails the same way; its box closes it.
  E2E_PROGRAM_PID=$restarted
  box=$(find_window "$HANDLER_BOX_TITLE")
  press "$box" Tab
  press "$box" Tab
  press "$box" space
  wait_updater
}

# The full box's "Save Bug Report" (Shift+Tab twice from Continue) runs the
# Save assistant and the system's save dialog over the box: the chosen file
# and the bug report file hold the report with the assistant's output, and
# the box is back as it opened, Continue focused.
case_crash_box_save_with_assistant() {
  start_stub_service 500
  private_copy_with handler
  local box dialog controls chosen=$E2E_WORK/home/saved-report.txt deadline
  run_updater
  box=$(find_window "$HANDLER_BOX_TITLE")
  report_item count 1
  press "$box" shift+Tab
  press "$box" shift+Tab
  press "$box" space
  fill_assistant "Save Assistant"
  dialog=$(find_window '^Save Bug Report$')
  press "$dialog" ctrl+a
  type_into "$dialog" "$(windows_path "$chosen")"
  press "$dialog" Return
  deadline=$((SECONDS + E2E_WINDOW_TIMEOUT_S))
  until [ -s "$chosen" ] && ! DISPLAY=$E2E_DISPLAY xdotool search --onlyvisible --name '^Save Bug Report$' >/dev/null 2>&1; do
    ((SECONDS < deadline)) || fail "the report was not saved to $chosen"
    sleep 0.2
  done
  expect_report_with_assistant_output "$chosen"
  expect_report_with_assistant_output "$REPORT"
  [ "$(grep -c '^date/time' "$REPORT")" = 1 ] || fail "the bug report file holds a second copy"
  controls=$(inspect_box TarnwellUpdater)
  [ "$(awk -F'\t' '$1 == "Button" && $4 ~ /focus/ {print $2}' <<<"$controls")" = "Continue Application" ] ||
    fail "the box is not back with Continue focused: $controls"
  screenshot "$box" crash-box-after-save
  press "$box" Escape
  expect_exit 1
}

# (The stand-in program.) An EDBEditError gets the simple box of filter
# group 1: the message, titled with the executable's name, its one button
# "&OK" focused; no report is built or saved.
case_crash_edit_error_simple_box() {
  cp "$TARNWELL_CRASH_FIXTURE_EXE" "$E2E_WORK/bin/crash-fixture.exe"
  cp "$(dirname "$BUILT_PROGRAM")/tarnwell-crashhandler.exe" "$E2E_WORK/bin/"
  E2E_PROGRAM=$E2E_WORK/bin/crash-fixture.exe
  REPORT=$E2E_WORK/bin/bugreport.txt
  SERVICE_URL=""
  local box controls
  run_updater edit-error
  box=$(find_window '^crash-fixture$')
  screenshot "$box" simple-box
  controls=$(inspect_box crash-fixture)
  [ "$(control_field "$controls" Button 2)" = "&OK" ] || fail "not the simple box's one button: $controls"
  [ "$(control_field "$controls" Button 4)" = "visible,default,focus" ] || fail "&OK is not focused: $controls"
  [ "$(control_field "$controls" Static 2)" = "Field is read-only" ] || fail "the box does not say the message: $controls"
  [ -z "$(control_field "$controls" Edit 2)" ] || fail "the simple box shows a report: $controls"
  [ ! -e "$REPORT" ] || fail "a report was saved for filter group 1: $(head -n 12 "$REPORT")"
  press "$box" Return
  expect_exit 1
  [ ! -e "$REPORT" ] || fail "a report was saved for filter group 1 after the box"
}

# (The stand-in program.) A request that fails the handler's check (a kind
# byte no kind has, one frame more than a request holds) is refused: no box
# of the handler's, and the program reports by itself with its own minimal
# report and box. The same request unchanged gets the handler's box, so the
# handler was there to refuse them.
case_crash_malformed_request_refused() {
  cp "$TARNWELL_CRASH_FIXTURE_EXE" "$E2E_WORK/bin/crash-fixture.exe"
  cp "$(dirname "$BUILT_PROGRAM")/tarnwell-crashhandler.exe" "$E2E_WORK/bin/"
  E2E_PROGRAM=$E2E_WORK/bin/crash-fixture.exe
  REPORT=$E2E_WORK/bin/bugreport.txt
  BUG_REPORT=$REPORT
  SERVICE_URL=""
  local change box
  run_updater request sound
  box=$(find_window '^crash-fixture$')
  press "$box" Return
  expect_exit 1
  grep -q '^answered 3' "$E2E_WORK/program.out" || fail "no answer to the sound request: $(cat "$E2E_WORK/program.out")"
  for change in bad-kind too-many-frames; do
    note "request: $change"
    run_updater request "$change"
    box=$(find_window '^Tarnwell Updater$')
    screenshot "$box" "refused-request-$change"
    press "$box" Return
    expect_exit 1
    ! grep -q '^answered' "$E2E_WORK/program.out" || fail "the handler answered the $change request"
    report_item "exception class" EDBEditError
    grep -qF -- '-- throw stack --' "$REPORT" || fail "not the program's own report: $(cat "$REPORT")"
    ! grep -qF -- '-- call stacks' "$REPORT" || fail "a full report from a refused request"
    rm -f "$REPORT"
  done
}

# "Please wait a moment..." comes only when building the report takes long:
# the handler's wait box driven alone by wait-box-driver.exe, whose build
# ends when the test says so, or at once.
case_crash_wait_box_only_when_slow() {
  local box controls driver
  DISPLAY=$E2E_DISPLAY wine "$TARNWELL_WAIT_BOX_DRIVER_EXE" slow 'Z:'"${E2E_WORK//\//\\}"'\built' >"$E2E_WORK/driver.out" 2>&1 &
  driver=$!
  E2E_HELPER_PIDS+=("$driver")
  box=$(find_window '^Information$')
  screenshot "$box" wait-box
  controls=$(inspect_box Information)
  [ "$(control_field "$controls" Static 2)" = "Please wait a moment..." ] || fail "not the wait box: $controls"
  [ -z "$(control_field "$controls" Button 2)" ] || fail "the wait box has buttons: $controls"
  : >"$E2E_WORK/built"
  wait "$driver" || fail "the driver failed: $(cat "$E2E_WORK/driver.out")"
  grep -q '^built' "$E2E_WORK/driver.out" || fail "the build did not come back: $(cat "$E2E_WORK/driver.out")"
  ! DISPLAY=$E2E_DISPLAY xdotool search --onlyvisible --name '^Information$' >/dev/null || fail "the wait box stayed"
  watch_windows
  DISPLAY=$E2E_DISPLAY wine "$TARNWELL_WAIT_BOX_DRIVER_EXE" instant >"$E2E_WORK/driver.out" 2>&1 || fail "the driver failed: $(cat "$E2E_WORK/driver.out")"
  grep -q '^built' "$E2E_WORK/driver.out" || fail "the build did not come back: $(cat "$E2E_WORK/driver.out")"
  [ "$(mapped_window_count)" = 0 ] || fail "a window was shown for a build that took no time: $(grep -A2 MapNotify "$E2E_WORK/xev.log")"
}

# A handler that cannot be asked: one that ends at once (fault-thread.exe
# refuses its arguments), one that never answers, one that takes the
# request and then hangs (the program gives up after its bound, with the
# limits shortened, and ends the handler), and one that hangs with every
# thread of the program suspended (the program cannot end it then; the
# handler's own limit resumes them and ends it). The program reports by
# itself, with its own minimal report and box.
case_crash_handler_unusable_minimal_report() {
  local stand_in window
  export TARNWELL_HANDLER_TIMEOUT_MS=3000
  for stand_in in "$TARNWELL_FAULT_THREAD_EXE" "$TARNWELL_SILENT_HANDLER_EXE" "$TARNWELL_HANGING_HANDLER_EXE" \
    "$TARNWELL_SUSPENDING_HANDLER_EXE"; do
    note "handler: $(basename "$stand_in")"
    start_stub_service 500
    private_copy_with "$stand_in"
    run_updater
    window=$(find_window '^Tarnwell Updater$')
    screenshot "$window" "minimal-box-$(basename "$stand_in" .exe)"
    press "$window" Return
    expect_exit 1
    report_item "exception class" EIdHTTPProtocolException
    grep -qF -- '-- throw stack --' "$REPORT" || fail "not the program's own report: $(cat "$REPORT")"
    ! grep -qF -- '-- call stacks' "$REPORT" || fail "a full report from a handler that could not be asked"
    # A stand-in left running would end with the program, leaving its mark.
    wineserver -w 2>/dev/null || true
    [ ! -e "$E2E_WORK/bin/outlived-the-program" ] || fail "the hung handler was left running"
    stop_pid "$E2E_STUB_PID"
    rm -f "$REPORT" "$E2E_WORK/stub.port"
  done
}

# Save and Mail of the crash box through the handler's own windows,
# run by run-report-flow.exe (TARNWELL_REPORT_FLOW_EXE) over a window of its
# own that stands in for the failing program's, with a bug report file of
# the handler's kind beside it.
report_flow_setup() {
  REPORT=$E2E_WORK/bin/bugreport.txt
  printf '%s\n' \
    'date/time          : 2026-01-01 00:00:00 +0000' \
    'exception class    : EIdHTTPProtocolException' \
    'exception message  : HTTP/1.1 500 Internal Server Error' \
    'count              : 1' \
    'callstack crc      : 0x12345678, 0x23456789, 0x3456789a' \
    '-- call stacks: all threads, the failing one first --' \
    'main thread 32 "main", where the exception was thrown:' \
    '  0x0000000140001000  TarnwellUpdater.exe+0x1000' '' >"$REPORT"
  # The administrator's crash mail configuration, as the handler looks for it.
  MAIL_CONF_DIR="$WINEPREFIX/drive_c/ProgramData/Tarnwell Updater"
  rm -rf "$MAIL_CONF_DIR"
  mkdir -p "$MAIL_CONF_DIR"
}

# The stand-in window's size, which the screenshot must have.
readonly STAND_IN_GEOMETRY=360x240

windows_path() { printf 'Z:%s' "${1//\//\\}"; }

# start_report_flow save|mail [VAR=value...]
start_report_flow() {
  local action=$1
  shift
  env DISPLAY="$E2E_DISPLAY" PATH="$E2E_WORK/bin:$PATH" "$@" \
    wine "$TARNWELL_REPORT_FLOW_EXE" "$action" "$(windows_path "$REPORT")" TarnwellUpdater \
    </dev/null >"$E2E_WORK/program.out" 2>"$E2E_WORK/program.err" &
  E2E_PROGRAM_PID=$!
}

expect_report_with_assistant_output() {
  grep -qE '^exception class *: EIdHTTPProtocolException$' "$1" || fail "no report in $1: $(head "$1")"
  grep -qE '^contact name *: Ada Lovelace$' "$1" || fail "no contact name in $1: $(head -n 12 "$1")"
  grep -qE '^contact email *: ada@example.org$' "$1" || fail "no contact email in $1"
  grep -A1 -x -- '-- error details --' "$1" | tr -d '\r' | grep -qxF "  $DETAILS_TEXT" ||
    fail "no error details section in $1: $(head -n 20 "$1")"
}

# Save: the Save assistant, then the system's save dialog, which proposes
# the program's name in the user's Documents folder; the chosen file holds
# the report with the assistant's output, and the bug report file that same
# report once, updated in place.
case_report_save_with_assistant() {
  report_flow_setup
  local dialog chosen=$E2E_WORK/home/saved-report.txt
  start_report_flow save
  fill_assistant "Save Assistant" win-save
  dialog=$(find_window '^Save Bug Report$')
  sleep 1 # the dialog fills its folder view after it shows
  screenshot "$dialog" win-save-file-dialog
  press "$dialog" ctrl+a
  type_into "$dialog" "$(windows_path "$chosen")"
  press "$dialog" Return
  expect_exit 0
  expect_report_with_assistant_output "$chosen"
  [ "$(grep -c '^date/time' "$REPORT")" = 1 ] || fail "the bug report file holds a second copy"
  expect_report_with_assistant_output "$REPORT"
  report_item count 1
}

# Mail: the Send assistant, the screenshot form (Continue focused), then
# SMTP with STARTTLS before authentication, to the server that the test's
# configuration names (wine cannot make a file the administrators' alone,
# so run-report-flow.exe takes it on top of the handler's): the mail carries the report as
# body, the bug report file and the screenshot of the program's window, 8
# bits per pixel with a palette; the password shows nowhere.
case_report_mail_reaches_smtp() {
  report_flow_setup
  start_smtp_test_server
  smtp_test_config "$(windows_path "$E2E_WORK/smtp/cert.pem")" >"$E2E_WORK/crash-mail.conf"
  start_report_flow mail TARNWELL_TEST_MAIL_CONFIG="$(windows_path "$E2E_WORK/crash-mail.conf")"
  fill_assistant "Send Assistant" win-send
  FORM=$(find_next_window '^Send Assistant$' "$FORM")
  screenshot "$FORM" win-screenshot-form
  press "$FORM" Return
  wait_for_mail
  expect_exit 0
  [ "$(cat "$E2E_WORK/smtp/out/auth.log")" = "ok SmtpUser" ] || fail "no authentication after STARTTLS"
  [ "$(cat "$E2E_WORK/parts/subject")" = "Bug Report: TarnwellUpdater" ] || fail "subject: $(cat "$E2E_WORK/parts/subject")"
  [ "$(cat "$E2E_WORK/smtp/out/mail-1.from")" = "ada@example.org" ] || fail "the sender is not the contact's address"
  grep -qx -- '-- error details --' "$E2E_WORK/parts/body" || fail "the body is not the report with its details"
  cmp -s "$E2E_WORK/parts/attachments/bugreport.txt" "$REPORT" || fail "bugreport.txt is not the bug report file"
  expect_report_with_assistant_output "$E2E_WORK/parts/attachments/bugreport.txt"
  cp "$E2E_WORK/parts/attachments/screenshot.png" "$E2E_ARTEFACTS/win-mailed-screenshot.png"
  expect_8bit_png "$E2E_WORK/parts/attachments/screenshot.png" "$STAND_IN_GEOMETRY"
  ! grep -rqF "$SMTP_PASSWORD" "$E2E_WORK/program.out" "$E2E_WORK/program.err" "$REPORT" ||
    fail "the password appears in the output or the report"
}

# The mail program's routes hand a "mailto:" link to wine in the end (wine's
# MAPI makes one itself and leaves the attachments out); the prefix's
# recording mailer stands in for the desktop's mail program.
record_desktop_links() {
  : >"$LAUNCH_RECORD"
}

desktop_links() {
  local deadline=$((SECONDS + 20))
  # winebrowser hands the link on after the route has returned.
  until [ -s "$LAUNCH_RECORD" ] || ((SECONDS >= deadline)); do sleep 0.2; done
  cat "$LAUNCH_RECORD"
}

# A configuration that the user could have written (here: made by the
# user, so the user may change it) is ignored: the build's server stands,
# that route fails before any word to the configured server, and the mail
# goes on to the user's mail program (Simple MAPI).
case_report_mail_untrusted_config_ignored() {
  report_flow_setup
  start_smtp_test_server
  smtp_test_config "$(windows_path "$E2E_WORK/smtp/cert.pem")" >"$MAIL_CONF_DIR/crash-mail.conf"
  record_desktop_links
  start_report_flow mail TARNWELL_LAUNCH_RECORD="$LAUNCH_RECORD"
  fill_assistant "Send Assistant" win-send-untrusted
  FORM=$(find_next_window '^Send Assistant$' "$FORM")
  press "$FORM" Return
  expect_exit 0
  grep -qx 'recipient support@dolvin.example, server mail.dolvin.example' <(tr -d '\r' <"$E2E_WORK/program.out") ||
    fail "the configuration was taken: $(cat "$E2E_WORK/program.out")"
  [ ! -e "$E2E_WORK/smtp/out/auth.log" ] && [ ! -e "$E2E_WORK/smtp/out/mail-1.eml" ] ||
    fail "the untrusted configuration's server was used"
  # Wine's MAPI writes its link with cc and bcc; the mailto route does not.
  desktop_links | grep -q '^mailto:support@dolvin.example?subject=Bug%20Report:%20TarnwellUpdater&cc=&bcc=&body=' ||
    fail "the mail did not go to the mail program: $(desktop_links)"
}

# Each route after SMTP alone: what reaches the desktop. The mailto route's
# link has the subject and the report's header lines only; wine's MAPI
# builds its own link from the whole body.
case_report_routes_to_the_mail_program() {
  local route expected
  while read -r route expected; do
    note "route: $route"
    record_desktop_links
    env DISPLAY="$E2E_DISPLAY" PATH="$E2E_WORK/bin:$PATH" TARNWELL_LAUNCH_RECORD="$LAUNCH_RECORD" \
      wine "$TARNWELL_REPORT_FLOW_EXE" route "$route" >"$E2E_WORK/program.out" 2>"$E2E_WORK/program.err" ||
      fail "$route: not handed on: $(cat "$E2E_WORK/program.err")"
    desktop_links | grep -qxE "$expected" || fail "$route: the desktop was handed: $(desktop_links)"
    ! desktop_links | grep -qF 'frame' || [ "$route" = mapi ] || fail "$route: the link carries the report's sections"
  done <<'ROUTES'
mailto mailto:support%40dolvin\.example\?subject=Bug%20Report%3A%20TarnwellUpdater&body=exception%20class%20%20%20%20%3A%20EIdHTTPProtocolException%0Acount%20%20%20%20%20%20%20%20%20%20%20%20%20%20%3A%201%0A
mapi   mailto:support@dolvin\.example\?subject=Bug%20Report:%20TarnwellUpdater&cc=&bcc=&body=exception.*frame.*
ROUTES
}

# The prefix's Internet settings, which every case after this one reads too:
# a fixed proxy, or an automatic configuration script's address (the binary
# DefaultConnectionSettings that the system's settings page writes: version,
# counter, flags 5 = direct and script, then each text as a length and its bytes).
readonly INTERNET_SETTINGS='HKCU\Software\Microsoft\Windows\CurrentVersion\Internet Settings'
# With the case's display: the program joins the session this starts, and a
# session started without one cannot create its windows.
prefix_reg() { DISPLAY=$E2E_DISPLAY wine reg "$@" >/dev/null 2>&1; }
set_prefix_proxy() {
  prefix_reg add "$INTERNET_SETTINGS" /v ProxyEnable /t REG_DWORD /d 1 /f &&
    prefix_reg add "$INTERNET_SETTINGS" /v ProxyServer /t REG_SZ /d "$1" /f ||
    fail "could not set the prefix's proxy"
}
set_prefix_script() {
  local url=$1 hex
  hex=$(printf '46000000''00000000''05000000''00000000''00000000''%08x' "${#url}" |
    sed -E 's/(..)(..)(..)(..)$/\4\3\2\1/')$(printf '%s' "$url" | od -An -tx1 | tr -d ' \n')'00000000'
  prefix_reg add "$INTERNET_SETTINGS\\Connections" /v DefaultConnectionSettings /t REG_BINARY /d "$hex" /f ||
    fail "could not set the prefix's configuration script"
}
restore_prefix_settings() {
  prefix_reg add "$INTERNET_SETTINGS" /v ProxyEnable /t REG_DWORD /d 0 /f || true
  prefix_reg delete "$INTERNET_SETTINGS\\Connections" /v DefaultConnectionSettings /f || true
}

# A proxy that asks who the user is: the system's credential prompt (the
# older one under wine, which lacks the newer), typed into with Remember; the
# download through the proxy. The Credential Manager keeps the answer, and
# the next, silent run asks nothing.
case_proxy_sign_in_remembered() {
  setup_newer_available
  start_proxy asking
  E2E_AT_EXIT+=(restore_prefix_settings)
  set_prefix_proxy "127.0.0.1:$PROXY_PORT"
  local old_md5 prompt
  old_md5=$(md5_of "$FIRMWARE_DIR/$OLD_NAME")
  run_updater
  prompt=$(find_window '^Tarnwell Updater$')
  sleep 1
  screenshot "$prompt" proxy-credential-prompt
  answer_sign_in "$prompt"
  expect_exit 0
  expect_only_new_file_launched
  expect_proxied "/files/$NEW_NAME"
  expect_silent_run_asks_nothing "$old_md5"$'\n'"$(md5_of "$E2E_WORK/fixtures/$NEW_NAME")"
}

# An automatic configuration script served on loopback, named by the prefix's
# settings, sends the program through the proxy it names; the manual setting
# is off.
case_script_names_the_proxy() {
  setup_newer_available
  start_proxy
  E2E_AT_EXIT+=(restore_prefix_settings)
  mkdir "$E2E_WORK/script"
  printf 'function FindProxyForURL(url, host) { return "PROXY 127.0.0.1:%s; PROXY 127.0.0.1:1; DIRECT"; }\n' \
    "$PROXY_PORT" >"$E2E_WORK/script/proxy.pac"
  /usr/bin/python3 -c '
import functools, http.server, sys
handler = functools.partial(http.server.SimpleHTTPRequestHandler, directory=sys.argv[1])
server = http.server.HTTPServer(("127.0.0.1", 0), handler)
with open(sys.argv[2], "w") as f:
    f.write(str(server.server_port))
server.serve_forever()' "$E2E_WORK/script" "$E2E_WORK/script.port" >"$E2E_WORK/script.log" 2>&1 &
  E2E_HELPER_PIDS+=($!)
  local deadline=$((SECONDS + 10))
  until [ -s "$E2E_WORK/script.port" ]; do
    ((SECONDS < deadline)) || fail "the script's server did not listen"
    sleep 0.1
  done
  restore_prefix_settings
  set_prefix_script "http://127.0.0.1:$(cat "$E2E_WORK/script.port")/proxy.pac"
  run_updater
  expect_exit 0
  expect_only_new_file_launched
  grep -q '"GET /proxy.pac' "$E2E_WORK/script.log" || fail "the script was never fetched: $(cat "$E2E_WORK/script.log")"
  expect_proxied "/downloads/getfile.aspx"
  expect_proxied "/files/$NEW_NAME"
}

[ $# -eq 3 ] || { echo "usage: $0 CASE PROGRAM ARTEFACTS_DIR" >&2; exit 2; }
declare -F "case_$1" >/dev/null || { echo "no case $1" >&2; exit 2; }
[ -n "${WINEPREFIX:-}" ] && [ -d "$WINEPREFIX" ] || { echo "WINEPREFIX names no prefix" >&2; exit 1; }
[[ $1 != *small_screen ]] || E2E_SCREEN=640x480x24
e2e_begin "win32-$1" "$2" "$3"
BUILT_PROGRAM=$2
prefix_folders
# A wine session outlives its last program by a few seconds, and a program
# that joins one started by an earlier test (without a display, or with a
# display that is gone) cannot create its windows: start a session of our own.
wineserver -k 2>/dev/null || true
wineserver -w 2>/dev/null || true
"case_$1"
e2e_pass
