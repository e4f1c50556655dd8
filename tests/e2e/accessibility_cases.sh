#!/usr/bin/env bash
# What a screen reader hears of each dialog, read through the accessibility
# bus (AT-SPI) under Xvfb: every dialog alone from the dialog gallery, and the
# updater's own download announcing its progress. And the crash box on a
# small screen.
#
#   accessibility_cases.sh CASE PROGRAM ARTEFACTS_DIR
# Each listing has a line per object: role | name | description | states |
# value (atspi_probe.py); one image line is the dialog's one icon.
source "$(dirname "${BASH_SOURCE[0]}")/harness.sh"
source "$(dirname "${BASH_SOURCE[0]}")/firmware_fixtures.sh"
launched_path() { printf '%s/%s' "$FIRMWARE_DIR" "$1"; }
readonly PROBE=$E2E_SOURCE_DIR/atspi_probe.py

probe() {
  DBUS_SESSION_BUS_ADDRESS=$E2E_SESSION_BUS /usr/bin/python3 "$PROBE" "$@"
}

# expect_heard TITLE [UNTIL]: the listing of the window titled TITLE (once a
# line matches UNTIL) is the case's expected one, on standard input.
expect_heard() {
  local expected heard
  expected=$(cat)
  heard=$(probe tree "$1" "$E2E_WINDOW_TIMEOUT_S" ${2:+"$2"}) || fail "could not read the window /$1/"
  [ "$heard" = "$expected" ] ||
    fail "a screen reader hears of /$1/ (expected < > heard):"$'\n'"$(diff <(echo "$expected") <(echo "$heard"))"
}

# show DIALOG TITLE: the gallery shows the dialog; sets WINDOW and keeps its
# picture with the artefacts.
show() {
  start_accessibility_bus
  run_updater "$1"
  WINDOW=$(find_window "^$2\$")
  screenshot "$WINDOW" "$E2E_NAME"
}

# heard_then_escape DIALOG TITLE: the gallery's dialog is heard as the
# listing on standard input says, and Esc answers it.
heard_then_escape() {
  show "$1" "$2"
  expect_heard "$2"
  press "$WINDOW" Escape
  expect_exit 0
}

# The expander tells whether it is expanded; expanded, the time remaining shows.
case_screen_reader_download() {
  show download 'Tarnwell Updater'
  expect_heard 'Tarnwell Updater' <<'EOF'
dialog | Tarnwell Updater | A new version of the firmware has been found and is being downloaded. Depending on the speed of your Internet connection this can take some time. Please wait while downloading. |  | 
image |  |  |  | 
label | Downloading Firmware |  |  | 
label | A new version of the firmware has been found and is being downloaded. Depending on the speed of your Internet connection this can take some time. Please wait while downloading. |  |  | 
progress bar | Downloading Firmware |  |  | 25 of 0..100
label | Time remaining: 7 seconds |  | hidden | 
push button | More information |  | expandable | 
push button |   Cancel Download   |  | focused default | 
link | Click here to visit our downloads page. |  |  | 
EOF
  press "$WINDOW" shift+Tab
  press "$WINDOW" space
  expect_heard 'Tarnwell Updater' 'expandable expanded' <<'EOF'
dialog | Tarnwell Updater | A new version of the firmware has been found and is being downloaded. Depending on the speed of your Internet connection this can take some time. Please wait while downloading. |  | 
image |  |  |  | 
label | Downloading Firmware |  |  | 
label | A new version of the firmware has been found and is being downloaded. Depending on the speed of your Internet connection this can take some time. Please wait while downloading. |  |  | 
progress bar | Downloading Firmware |  |  | 25 of 0..100
label | Time remaining: 7 seconds |  |  | 
push button | Less information |  | focused expandable expanded | 
push button |   Cancel Download   |  | default | 
link | Click here to visit our downloads page. |  |  | 
EOF
  press "$WINDOW" Escape
  expect_exit 0
}

case_screen_reader_exists() {
  heard_then_escape exists 'Tarnwell Updater' <<'EOF'
dialog | Tarnwell Updater | There is already a copy of the latest firmware file downloaded. What would you like to do? |  | 
image |  |  |  | 
label | Latest firmware already downloaded |  |  | 
label | There is already a copy of the latest firmware file downloaded. What would you like to do? |  |  | 
push button | Run existing firmware file | Run the firmware file that already exists on your computer from the last update you ran. | focused default | 
push button | Redownload firmware file | Redownload the latest firmware file, launching the file after download completes. |  | 
push button | Cancel | Don't run or redownload the firmware file. Close the Tarnwell Updater. |  | 
EOF
}

case_screen_reader_silent_prompt() {
  heard_then_escape silent Information <<'EOF'
dialog | Information | A new firmware update is available for your Dolvin product. Would you like to download it now? |  | 
image |  |  |  | 
label | A new firmware update is available for your Dolvin product. Would you like to download it now? |  |  | 
push button | Yes |  | focused default | 
push button | No |  |  | 
EOF
}

case_screen_reader_already_running() {
  heard_then_escape running 'Tarnwell Updater' <<'EOF'
dialog | Tarnwell Updater | An update check is already running. |  | 
image |  |  |  | 
label | An update check is already running. |  |  | 
push button | OK |  | focused default | 
EOF
}

# The box's message is its description: said as it opens.
readonly FULL_BOX_HEARD='dialog | tarnwell-updater | HTTP/1.1 500 Internal Server Error |  | 
image |  |  |  | 
label | HTTP/1.1 500 Internal Server Error |  |  | 
push button | Mail Bug Report |  |  | 
push button | Save Bug Report |  |  | 
push button | Show Bug Report |  |  | 
push button | Continue Application |  | focused default | 
push button | Restart Application |  |  | 
push button | Close Application |  |  | 
text | Bug Report |  | hidden | '
case_screen_reader_full_box() {
  heard_then_escape full-box tarnwell-updater <<<"$FULL_BOX_HEARD"
}

case_screen_reader_simple_box() {
  heard_then_escape simple-box tarnwell-updater <<'EOF'
alert | tarnwell-updater |  |  | 
image |  |  |  | 
label | Field is read-only |  |  | 
push button | OK |  | focused default | 
EOF
}

case_screen_reader_wait_box() {
  show wait-box Information
  expect_heard Information <<'EOF'
dialog | Information | Please wait a moment... |  | 
label | Please wait a moment... |  |  | 
EOF
}

case_screen_reader_send_progress() {
  show send-progress 'Sending bug report...'
  expect_heard 'Sending bug report...' <<'EOF'
dialog | Sending bug report... | Connecting to server... |  | 
label | Connecting to server... |  |  | 
EOF
}

# The edits are named by their labels.
case_screen_reader_contact_form() {
  heard_then_escape contact-form 'Send Assistant' <<'EOF'
dialog | Send Assistant |  |  | 
label | Contact Information |  |  | 
push button | Continue |  | default disabled | 
push button | Skip |  | disabled | 
push button | Cancel |  |  | 
text | Your Name: |  | focused | 
text | Your Email Address: |  |  | 
check box | Remember |  |  | 
label | Your Name: |  |  | 
label | Your Email Address: |  |  | 
EOF
}

case_screen_reader_details_form() {
  heard_then_escape details-form 'Send Assistant' <<'EOF'
dialog | Send Assistant |  |  | 
label | Error Details |  |  | 
push button | Continue |  | default disabled | 
push button | Skip |  |  | 
push button | Cancel |  |  | 
text | Situation during which the error occurred: |  | focused | 
label | Situation during which the error occurred: |  |  | 
EOF
}

# The proxy's question: its text as the dialog's description, each field by
# its label, the password's as a password, with no value to read out.
case_screen_reader_proxy_sign_in() {
  heard_then_escape proxy-sign-in 'Tarnwell Updater' <<'EOF'
dialog | Tarnwell Updater | The proxy server gateway.corp.example:3128 asks for a user name and password. |  | 
label | Proxy server sign-in |  |  | 
label | The proxy server gateway.corp.example:3128 asks for a user name and password. |  |  | 
text | User name: |  | focused | 
password text | Password: |  |  | 
check box | Remember |  |  | 
label | User name: |  |  | 
label | Password: |  |  | 
push button | OK |  | default disabled | 
push button | Cancel |  |  | 
EOF
}

case_screen_reader_screenshot_form() {
  heard_then_escape screenshot-form 'Send Assistant' <<'EOF'
dialog | Send Assistant |  |  | 
label | Screenshot Configuration |  |  | 
push button | Continue |  | focused default | 
push button | Skip |  | disabled | 
push button | Cancel |  |  | 
check box | Attach a screenshot to the bug report |  | checked | 
push button | Screenshot | (click to edit image) |  | 
label | (click to edit image) |  |  | 
EOF
}

# On a screen 640 by 480 the box's six buttons wrap, and the box stays on
# the screen, also once it shows the report.
readonly SMALL_SCREEN=640x480x24
case_full_box_fits_a_small_screen() {
  show full-box tarnwell-updater
  expect_on_screen "$WINDOW" 640 480
  press "$WINDOW" shift+Tab
  press "$WINDOW" Return
  probe tree tarnwell-updater "$E2E_WINDOW_TIMEOUT_S" '^text \| Bug Report \|  \|  \| $' >/dev/null ||
    fail "the report did not show"
  expect_on_screen "$WINDOW" 640 480
  DISPLAY=$E2E_DISPLAY timeout 20 import -window root "$E2E_ARTEFACTS/small-screen-full-box-report.png" ||
    fail "no picture of the screen"
  press "$WINDOW" Escape
  expect_exit 0
}

# expect_on_screen WINDOW WIDTH HEIGHT: the whole window lies on a screen of
# that size.
expect_on_screen() {
  local X Y WIDTH HEIGHT
  eval "$(DISPLAY=$E2E_DISPLAY xdotool getwindowgeometry --shell "$1" | grep -E '^(X|Y|WIDTH|HEIGHT)=')"
  ((X >= 0 && Y >= 0 && X + WIDTH <= $2 && Y + HEIGHT <= $3)) ||
    fail "the window (${WIDTH}x$HEIGHT at $X,$Y) leaves the $2x$3 screen"
}

# (The updater.) Its crash handler's box, a process of its own, is heard too.
case_screen_reader_crash_handler_box() {
  start_stub_service 500
  start_accessibility_bus
  run_updater
  WINDOW=$(find_window '^tarnwell-updater$')
  expect_heard tarnwell-updater <<<"$FULL_BOX_HEARD"
  press "$WINDOW" Return
  expect_exit 1
}

# (The updater.) A download announces its progress at each refresh of the
# dialog and no more often: at most one announcement a second of the run
# (and one for the bar's reset as the dialog closes), and what a reader reads
# back is the progress.
case_progress_announced_once_a_second() {
  setup_newer_available --limit-rate 256k
  start_accessibility_bus
  local listener started elapsed announced
  DBUS_SESSION_BUS_ADDRESS=$E2E_SESSION_BUS /usr/bin/python3 "$PROBE" values "$E2E_WORK/values.txt" \
    "$E2E_WORK/values.ready" 2>"$E2E_WORK/listener.log" &
  listener=$!
  E2E_HELPER_PIDS+=("$listener")
  local deadline=$((SECONDS + 15))
  until [ -e "$E2E_WORK/values.ready" ]; do
    running "$listener" || fail "the listener ended: $(cat "$E2E_WORK/listener.log")"
    ((SECONDS < deadline)) || fail "the listener did not listen within 15 s"
    sleep 0.1
  done
  started=$(date +%s)
  run_updater
  expect_exit 0
  elapsed=$(($(date +%s) - started + 1))
  expect_only_new_file_launched
  stop_pid "$listener"
  announced=$(cat "$E2E_WORK/values.txt" 2>/dev/null || true)
  note "announced in $elapsed s: $(paste -sd ' ' <<<"$announced")"
  local count progress
  count=$(grep -c . <<<"$announced" || true)
  ((count <= elapsed + 1)) || fail "$count announcements in $elapsed s: more than one a refresh"
  progress=$(grep -xE '[1-9][0-9]?' <<<"$announced" | sort -u | wc -l)
  ((progress >= 2)) || fail "no progress was heard: $(paste -sd ' ' <<<"$announced")"
}

[ $# -eq 3 ] || { echo "usage: $0 CASE PROGRAM ARTEFACTS_DIR" >&2; exit 2; }
declare -F "case_$1" >/dev/null || { echo "no case $1" >&2; exit 2; }
[[ $1 != *small_screen ]] || E2E_SCREEN=$SMALL_SCREEN
e2e_begin "$1" "$2" "$3"
"case_$1"
e2e_pass
