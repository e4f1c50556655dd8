# Shared pieces of the end-to-end tests: a private Xvfb, a private reference
# update service, a private home with a recording xdg-open, the updater run
# in the background, and keystrokes through xdotool. Sourced by the cases.
#
# Every wait has a deadline, and the EXIT trap ends every process started
# here, so a hang fails the test instead of blocking the run.

set -euo pipefail

readonly E2E_SOURCE_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
readonly E2E_SERVICE_TOOL=$E2E_SOURCE_DIR/../../tools/reference-service/reference-service.sh
readonly E2E_SUPPORT_DIR=$E2E_SOURCE_DIR/../support
# Waits on the program are longer by this factor in a slower (sanitizer) build.
readonly E2E_TIME_SCALE=${E2E_TIME_SCALE:-1}
readonly E2E_WINDOW_TIMEOUT_S=$((${E2E_WINDOW_TIMEOUT_S:-30} * E2E_TIME_SCALE))
readonly E2E_PROGRAM_TIMEOUT_S=$((90 * E2E_TIME_SCALE))
# The screen Xvfb gives the case.
E2E_SCREEN=${E2E_SCREEN:-1280x1024x24}

E2E_NAME=""
E2E_WORK=""
E2E_ARTEFACTS=""
E2E_DISPLAY=""
E2E_XVFB_PID=""
E2E_XEV_PID=""
E2E_SERVICE_DIR=""
E2E_PUBLISH_ARGS=()
E2E_LOG_START=0
E2E_PROGRAM=""
E2E_PROGRAM_PID=""
E2E_PROGRAM_EXIT=""
E2E_STUB_PID=""
# Every stub service and helper process started, to end with the case.
E2E_HELPER_PIDS=()
E2E_SMTP_PID=""
# A session bus of the case's own, with the accessibility bus behind it; none
# unless the case starts it.
E2E_SESSION_BUS=""
E2E_PASSED=0
# Further VAR=value entries for the program's environment.
E2E_EXTRA_ENV=()
# The first wait before a failed request is tried again, in ms: short, so
# that a case about a failure does not wait 30 s for it; empty for the
# standard 2 s, in the cases about the waits themselves.
E2E_RETRY_WAIT_MS=100
# Commands the case's end runs first, whichever way it ends.
E2E_AT_EXIT=()

fail() {
  echo "FAIL [$E2E_NAME]: $*" >&2
  exit 1
}

note() {
  echo "[$E2E_NAME] $*"
}

require_tools() {
  local t
  for t in Xvfb xdotool xev xprop import nginx curl md5sum cmp stdbuf; do
    command -v "$t" >/dev/null 2>&1 || [ -x "/usr/sbin/$t" ] ||
      fail "$t is missing; tools/install-deps.sh installs it"
  done
}

# e2e_begin NAME PROGRAM ARTEFACTS_DIR
e2e_begin() {
  E2E_NAME=$1
  E2E_ARTEFACTS=$3
  [ -x "$2" ] || fail "no program at $2"
  require_tools
  mkdir -p "$E2E_ARTEFACTS"
  rm -rf "${E2E_ARTEFACTS:?}/$E2E_NAME-failure"
  E2E_WORK=$(mktemp -d "${TMPDIR:-/tmp}/tarnwell-e2e.XXXXXX")
  trap e2e_cleanup EXIT
  trap 'exit 143' TERM
  trap 'exit 130' INT
  # The service folder lies inside; nginx workers (nobody, under root) need to pass.
  chmod 0755 "$E2E_WORK"
  mkdir -p "$E2E_WORK/home" "$E2E_WORK/data" "$E2E_WORK/bin" "$E2E_WORK/fixtures"
  mkdir -m 0700 "$E2E_WORK/runtime"
  # A private copy of the program and its crash handler, so that each case
  # has a bug report file of its own beside the executable. Under the
  # installed name, whichever build it is: the crash box is titled by it.
  mkdir "$E2E_WORK/app"
  if [[ $2 == *.exe ]]; then
    # The Windows build reports its failures itself.
    cp "$2" "$E2E_WORK/app/"
    E2E_PROGRAM=$E2E_WORK/app/$(basename "$2")
  else
    [ -x "$(dirname "$2")/tarnwell-crashhandler" ] || fail "no crash handler beside $2"
    cp "$2" "$E2E_WORK/app/tarnwell-updater"
    cp "$(dirname "$2")/tarnwell-crashhandler" "$E2E_WORK/app/"
    E2E_PROGRAM=$E2E_WORK/app/tarnwell-updater
  fi
  BUG_REPORT=$E2E_WORK/app/bugreport.txt
  FIRMWARE_DIR="$E2E_WORK/data/Dolvin/Tarnwell Updater/Files"
  LAUNCH_RECORD=$E2E_WORK/launches.txt
  install_recording_xdg_open
  start_xvfb
}

e2e_pass() {
  E2E_PASSED=1
  note "passed"
}

e2e_cleanup() {
  local status=$? command
  [ -z "$E2E_PROGRAM_PID" ] || stop_pid "$E2E_PROGRAM_PID"
  for command in "${E2E_AT_EXIT[@]}"; do "$command" || true; done
  stop_private_programs
  local helper
  for helper in "${E2E_HELPER_PIDS[@]}"; do stop_pid "$helper"; done
  [ -z "$E2E_SMTP_PID" ] || stop_pid "$E2E_SMTP_PID"
  [ -z "$E2E_XEV_PID" ] || stop_pid "$E2E_XEV_PID"
  [ -z "$E2E_SERVICE_DIR" ] || bash "$E2E_SERVICE_TOOL" stop "$E2E_SERVICE_DIR" || true
  [ -z "$E2E_XVFB_PID" ] || stop_pid "$E2E_XVFB_PID"
  if [ "$E2E_PASSED" != 1 ] && [ -n "$E2E_WORK" ]; then
    # Keep what explains the failure next to the screenshots.
    local keep=$E2E_ARTEFACTS/$E2E_NAME-failure
    mkdir -p "$keep"
    cp -r "$E2E_WORK"/program.* "$E2E_WORK/launches.txt" "$BUG_REPORT" "$E2E_WORK"/xvfb.log "$E2E_WORK"/xev*.log "$E2E_WORK"/xdotool.log \
      "$keep/" 2>/dev/null || true
    [ -z "$E2E_SERVICE_DIR" ] || cp -r "$E2E_SERVICE_DIR/logs" "$keep/service-logs" 2>/dev/null || true
    for f in "$E2E_WORK"/program.out "$E2E_WORK"/program.err; do
      [ -s "$f" ] && { echo "--- $(basename "$f")"; cat "$f"; } >&2
    done
    echo "--- logs kept in $keep" >&2
    [ "$status" != 0 ] || status=1
  fi
  [ -z "$E2E_WORK" ] || rm -rf "$E2E_WORK"
  exit "$status"
}

running() {
  local state
  { read -r _ _ state _ <"/proc/$1/stat"; } 2>/dev/null || return 1
  [ "$state" != Z ]
}

stop_pid() {
  local pid=$1 i
  running "$pid" || return 0
  kill -TERM "$pid" 2>/dev/null || return 0
  for ((i = 0; i < 50; i++)); do
    running "$pid" || return 0
    sleep 0.1
  done
  kill -KILL "$pid" 2>/dev/null || true
}

# Ends what still runs from the private program folder: a restarted program
# and crash handlers. Only this case's copies live there.
stop_private_programs() {
  local exe pid
  [ -n "$E2E_WORK" ] && [ -d "$E2E_WORK/app" ] || return 0
  for exe in /proc/[0-9]*/exe; do
    pid=${exe#/proc/}
    pid=${pid%/exe}
    case "$(readlink "$exe" 2>/dev/null)" in
      "$E2E_WORK/app/"*) stop_pid "$pid" ;;
    esac
  done
}

install_recording_xdg_open() {
  cp "$E2E_SUPPORT_DIR/recording-xdg-open.sh" "$E2E_WORK/bin/xdg-open"
}

start_xvfb() {
  local deadline attempt display
  # A display number drawn from a wide range rather than the lowest free one:
  # an Xvfb of another test that is shutting down may remove the socket of a
  # display number it has just given up, and the next Xvfb would take that one.
  for attempt in 1 2 3 4 5 6 7 8; do
    display=$((100 + RANDOM % 30000))
    : >"$E2E_WORK/xvfb.display"
    # -displayfd tells us once the display is served.
    # -noreset: by default the server resets when its last client leaves,
    # and a client connecting during the reset is refused (a program that
    # could not connect to a display that was served a moment before).
    Xvfb ":$display" -displayfd 3 -screen 0 "$E2E_SCREEN" -nolisten tcp -noreset \
      3>"$E2E_WORK/xvfb.display" >"$E2E_WORK/xvfb.log" 2>&1 &
    E2E_XVFB_PID=$!
    deadline=$((SECONDS + 15))
    while ! grep -q '^[0-9][0-9]*$' "$E2E_WORK/xvfb.display" 2>/dev/null; do
      running "$E2E_XVFB_PID" || break
      ((SECONDS < deadline)) || fail "Xvfb did not come up within 15 s"
      sleep 0.1
    done
    if running "$E2E_XVFB_PID"; then
      E2E_DISPLAY=:$(head -n1 "$E2E_WORK/xvfb.display")
      note "Xvfb on $E2E_DISPLAY"
      return
    fi
    # That number was taken; draw another.
    wait "$E2E_XVFB_PID" 2>/dev/null || true
    E2E_XVFB_PID=""
  done
  fail "Xvfb did not start: $(cat "$E2E_WORK/xvfb.log")"
}

# start_accessibility_bus: a private session bus that activates nothing, and
# the accessibility bus launcher on it with accessibility switched on, as a
# desktop with a screen reader has; sets E2E_SESSION_BUS once the launcher
# answers there.
start_accessibility_bus() {
  local deadline=$((SECONDS + 15)) launcher=/usr/libexec/at-spi-bus-launcher pid address
  [ -x "$launcher" ] || fail "$launcher is missing; tools/install-deps.sh installs at-spi2-core"
  command -v dbus-daemon >/dev/null && command -v dbus-send >/dev/null ||
    fail "dbus-daemon or dbus-send is missing; tools/install-deps.sh installs them"
  cat >"$E2E_WORK/session-bus.conf" <<EOF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:path=$E2E_WORK/session-bus</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
EOF
  : >"$E2E_WORK/session-bus.address"
  dbus-daemon --config-file="$E2E_WORK/session-bus.conf" --nofork --print-address=3 \
    3>"$E2E_WORK/session-bus.address" 2>"$E2E_WORK/session-bus.log" &
  pid=$!
  E2E_HELPER_PIDS+=("$pid")
  until [ -s "$E2E_WORK/session-bus.address" ]; do
    running "$pid" || fail "the session bus ended at start: $(cat "$E2E_WORK/session-bus.log")"
    ((SECONDS < deadline)) || fail "the session bus did not start within 15 s"
    sleep 0.1
  done
  address=$(head -n1 "$E2E_WORK/session-bus.address")
  # Its bus's socket goes into the case's own runtime folder.
  DISPLAY=$E2E_DISPLAY DBUS_SESSION_BUS_ADDRESS=$address HOME=$E2E_WORK/home XDG_RUNTIME_DIR=$E2E_WORK/runtime \
    "$launcher" --launch-immediately --a11y=1 \
    >"$E2E_WORK/a11y-bus.log" 2>&1 &
  pid=$!
  E2E_HELPER_PIDS+=("$pid")
  until DBUS_SESSION_BUS_ADDRESS=$address dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus \
    org.a11y.Bus.GetAddress >/dev/null 2>&1; do
    running "$pid" || fail "the accessibility bus launcher ended at start: $(cat "$E2E_WORK/a11y-bus.log")"
    ((SECONDS < deadline)) || fail "the accessibility bus did not answer within 15 s"
    sleep 0.1
  done
  E2E_SESSION_BUS=$address
  note "accessibility bus behind $E2E_SESSION_BUS"
}

# start_service FILE [--limit-rate RATE]: publishes FILE, signed with the demo
# key unless E2E_PUBLISH_ARGS says otherwise, and sets SERVICE_URL.
start_service() {
  local file=$1
  shift
  E2E_SERVICE_DIR=$E2E_WORK/service
  bash "$E2E_SERVICE_TOOL" init "$E2E_SERVICE_DIR" "$@" >/dev/null
  bash "$E2E_SERVICE_TOOL" publish "$E2E_SERVICE_DIR" "$file" "${E2E_PUBLISH_ARGS[@]}" >/dev/null
  SERVICE_URL=$(bash "$E2E_SERVICE_TOOL" start "$E2E_SERVICE_DIR")
  # The start's own readiness probes are not the program's requests.
  E2E_LOG_START=$(wc -l <"$E2E_SERVICE_DIR/logs/access.log")
  note "service at $SERVICE_URL"
}

# start_stub_service MODE [NAME]: a misbehaving service of our own
# (stub_service.py); sets SERVICE_URL. Its request lines go to
# $E2E_WORK/NAME.log (NAME is "stub" unless given).
start_stub_service() {
  local deadline=$((SECONDS + 10)) name=${2:-stub}
  /usr/bin/python3 "$E2E_SUPPORT_DIR/stub_service.py" "$1" "$E2E_WORK/$name.port" "$E2E_WORK/$name.log" &
  E2E_STUB_PID=$!
  E2E_HELPER_PIDS+=("$E2E_STUB_PID")
  until [ -s "$E2E_WORK/$name.port" ]; do
    running "$E2E_STUB_PID" || fail "the stub service ended at start"
    ((SECONDS < deadline)) || fail "the stub service did not listen within 10 s"
    sleep 0.1
  done
  SERVICE_URL="http://127.0.0.1:$(cat "$E2E_WORK/$name.port")/downloads/getfile.aspx?md5="
  note "stub service ($1) at $SERVICE_URL"
}

# start_nameless_process: a process of the user's that has set its kernel
# name to nothing, as any process may; sets NAMELESS_PID once it has.
start_nameless_process() {
  local deadline=$((SECONDS + 10))
  /usr/bin/python3 -c '
import ctypes, sys, time
PR_SET_NAME = 15
ctypes.CDLL(None).prctl(PR_SET_NAME, b"", 0, 0, 0)
open(sys.argv[1], "w").close()
time.sleep(600)' "$E2E_WORK/nameless.ready" &
  NAMELESS_PID=$!
  E2E_HELPER_PIDS+=("$NAMELESS_PID")
  until [ -e "$E2E_WORK/nameless.ready" ]; do
    running "$NAMELESS_PID" || fail "the nameless process ended at start"
    ((SECONDS < deadline)) || fail "the nameless process did not start within 10 s"
    sleep 0.1
  done
  [ -z "$(cat "/proc/$NAMELESS_PID/comm")" ] || fail "the process kept its name: $(cat "/proc/$NAMELESS_PID/comm")"
}

# start_proxy [asking]: tinyproxy on loopback, on PROXY_PORT, as the Linux
# program's http_proxy; asking: it asks every request for the test account
# (TARNWELL_TEST_PROXY_USER and _PASSWORD, Basic). Its log is
# $E2E_WORK/tinyproxy.log.
start_proxy() {
  local attempt port pid deadline account=""
  [ "${1:-}" != asking ] || account="BasicAuth $TARNWELL_TEST_PROXY_USER $TARNWELL_TEST_PROXY_PASSWORD"
  for attempt in 1 2 3 4 5; do
    port=$(/usr/bin/python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
    printf '%s\n' "Port $port" "Listen 127.0.0.1" "Allow 127.0.0.1" "Timeout 30" "LogLevel Info" \
      "LogFile \"$E2E_WORK/tinyproxy.log\"" "$account" >"$E2E_WORK/tinyproxy.conf"
    tinyproxy -d -c "$E2E_WORK/tinyproxy.conf" >"$E2E_WORK/tinyproxy.out" 2>&1 &
    pid=$!
    E2E_HELPER_PIDS+=("$pid")
    deadline=$((SECONDS + 10))
    while running "$pid" && ((SECONDS < deadline)); do
      if (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
        PROXY_PORT=$port
        E2E_EXTRA_ENV+=("http_proxy=http://127.0.0.1:$port/")
        note "proxy${1:+ ($1)} on 127.0.0.1:$port"
        return
      fi
      sleep 0.1
    done
    stop_pid "$pid"
  done
  fail "tinyproxy did not start: $(cat "$E2E_WORK/tinyproxy.out")"
}

# expect_proxied PATH_REGEX: the proxy passed on a request for that path.
expect_proxied() {
  grep -qE "GET http://127\.0\.0\.1:[0-9]+$1" "$E2E_WORK/tinyproxy.log" ||
    fail "no request for $1 went through the proxy"
}

# type_text WINDOW TEXT: types TEXT into the focused field of WINDOW.
type_text() {
  DISPLAY=$E2E_DISPLAY timeout 10 xdotool windowfocus --sync "$1" || fail "could not focus window $1"
  DISPLAY=$E2E_DISPLAY timeout 20 xdotool type --delay 30 "$2" || fail "could not type into window $1"
}

# answer_sign_in WINDOW: the proxy's question answered with the test account,
# field by field as a user would (name, Tab, password, Tab, Remember), then Return.
answer_sign_in() {
  type_text "$1" "$TARNWELL_TEST_PROXY_USER"
  press "$1" Tab
  type_text "$1" "$TARNWELL_TEST_PROXY_PASSWORD"
  press "$1" Tab
  press "$1" space
  press "$1" Return
}

# expect_silent_run_asks_nothing DIGESTS: a silent run, with nothing newer,
# shows no window and ends with 0, the queries so far being DIGESTS; no
# password shows anywhere.
expect_silent_run_asks_nothing() {
  watch_windows
  run_updater /silentcheck
  expect_exit 0
  [ "$(mapped_window_count)" = 0 ] || fail "the silent run showed a window"
  expect_query_for "$1"
  expect_no_password_shown
}

# expect_no_password_shown: neither test password in the program's output or
# its bug report.
expect_no_password_shown() {
  local password
  for password in "$TARNWELL_TEST_PROXY_PASSWORD" "$TARNWELL_TEST_PROXY_WRONG_PASSWORD"; do
    ! grep -qF -- "$password" "$E2E_WORK/program.out" "$E2E_WORK/program.err" "$BUG_REPORT" 2>/dev/null ||
      fail "a password was shown or reported"
  done
}

# stub_requests: how many requests the stub service has seen.
stub_requests() {
  wc -l <"$E2E_WORK/stub.log" 2>/dev/null || echo 0
}

# wait_for_stub_requests N: until the stub service has seen N requests.
wait_for_stub_requests() {
  local deadline=$((SECONDS + E2E_WINDOW_TIMEOUT_S))
  until (($(stub_requests) >= $1)); do
    ((SECONDS < deadline)) || fail "the service saw $(stub_requests) requests, expected $1"
    sleep 0.1
  done
}

# make_file PATH BYTES: pseudo-random content, so a prefix check means something.
make_file() {
  mkdir -p "$(dirname "$1")"
  head -c "$2" /dev/urandom >"$1"
}

md5_of() {
  md5sum <"$1" | cut -d' ' -f1
}

# run_updater [ARGS...]: starts the program in the background with a clean,
# private environment.
run_updater() {
  local -a env=(
    "PATH=$E2E_WORK/bin:/usr/local/bin:/usr/bin:/bin"
    "HOME=$E2E_WORK/home"
    "XDG_DATA_HOME=$E2E_WORK/data"
    "XDG_CONFIG_HOME=$E2E_WORK/home/.config"
    "XDG_RUNTIME_DIR=$E2E_WORK/runtime"
    "DISPLAY=$E2E_DISPLAY"
    "QT_QPA_PLATFORM=xcb"
    "LANG=C.UTF-8"
    "TARNWELL_UPDATE_SERVICE=${SERVICE_URL:-}"
    "TARNWELL_LAUNCH_RECORD=$LAUNCH_RECORD"
    # No session bus unless the case started its own, and none autolaunched:
    # libdbus would fork in a threaded process, where the sanitizer's
    # allocator can deadlock the child.
    "DBUS_SESSION_BUS_ADDRESS=${E2E_SESSION_BUS:-unix:path=$E2E_WORK/no-session-bus}"
  )
  local v
  for v in ASAN_OPTIONS UBSAN_OPTIONS LSAN_OPTIONS CI; do
    [ -z "${!v:-}" ] || env+=("$v=${!v}")
  done
  [ -z "$E2E_RETRY_WAIT_MS" ] || env+=("TARNWELL_RETRY_WAIT_MS=$E2E_RETRY_WAIT_MS")
  env+=("${E2E_EXTRA_ENV[@]}")
  env -i "${env[@]}" "$E2E_PROGRAM" "$@" \
    </dev/null >"$E2E_WORK/program.out" 2>"$E2E_WORK/program.err" &
  E2E_PROGRAM_PID=$!
}

# wait_updater: waits for the program to end and sets E2E_PROGRAM_EXIT.
wait_updater() {
  local deadline=$((SECONDS + E2E_PROGRAM_TIMEOUT_S))
  while running "$E2E_PROGRAM_PID"; do
    ((SECONDS < deadline)) || fail "the program did not end within $E2E_PROGRAM_TIMEOUT_S s"
    sleep 0.1
  done
  E2E_PROGRAM_EXIT=0
  wait "$E2E_PROGRAM_PID" || E2E_PROGRAM_EXIT=$?
  E2E_PROGRAM_PID=""
}

expect_exit() {
  wait_updater
  [ "$E2E_PROGRAM_EXIT" = "$1" ] ||
    fail "exit code $E2E_PROGRAM_EXIT, expected $1"
}

# find_window TITLE_REGEX: the id of the first visible window whose title
# matches, once it is on screen.
find_window() {
  local ids start=$SECONDS deadline=$((SECONDS + E2E_WINDOW_TIMEOUT_S))
  # Not one "search --sync": a window that goes away while xdotool walks the
  # tree (as a crashing program's do) makes that search fail at once.
  until ids=$(DISPLAY=$E2E_DISPLAY timeout 10 xdotool search --onlyvisible --name "$1" 2>>"$E2E_WORK/xdotool.log") &&
    [ -n "$ids" ]; do
    ((SECONDS < deadline)) || fail "no window titled /$1/ within $E2E_WINDOW_TIMEOUT_S s"
    sleep 0.1
  done
  # How long a slow build on a busy machine takes, for the log.
  note "window /$1/ after $((SECONDS - start)) s" >&2
  head -n1 <<<"$ids"
}

# press WINDOW KEY: focuses the window (there is no window manager) and types
# the key through XTEST, as a user's keyboard would.
press() {
  DISPLAY=$E2E_DISPLAY timeout 10 xdotool windowfocus --sync "$1" ||
    fail "could not focus window $1"
  DISPLAY=$E2E_DISPLAY timeout 10 xdotool key --clearmodifiers "$2" ||
    fail "could not press $2"
}

# screenshot WINDOW NAME: a picture of that window into the artefacts folder.
screenshot() {
  DISPLAY=$E2E_DISPLAY timeout 20 import -window "$1" "$E2E_ARTEFACTS/$2.png" ||
    fail "screenshot $2 failed"
  note "screenshot $E2E_ARTEFACTS/$2.png"
}

# Watches the screen for any window being mapped, from now on; returns once
# the watcher provably receives events.
watch_windows() {
  local attempt
  for attempt in 1 2 3; do
    # Line-buffered: xev's stdio would otherwise hold events back.
    DISPLAY=$E2E_DISPLAY stdbuf -oL xev -root -event substructure -event property \
      >"$E2E_WORK/xev.log" 2>&1 &
    E2E_XEV_PID=$!
    watcher_reports _E2E_READY && return
    # Now and then, on a busy machine, xev cannot open a display that is
    # served (and that xdotool and xprop reach); another xev can.
    running "$E2E_XVFB_PID" || fail "Xvfb ended: $(cat "$E2E_WORK/xvfb.log")"
    note "the window watcher ended ($(cat "$E2E_WORK/xev.log")); starting it again"
    cp "$E2E_WORK/xev.log" "$E2E_WORK/xev-attempt-$attempt.log"
    E2E_XEV_PID=""
    sleep 0.5
  done
  fail "the window watcher could not watch $E2E_DISPLAY: $(cat "$E2E_WORK/xev.log")"
}

# watcher_reports ATOM: changes a root property and waits until the watcher
# has printed it; X delivers events in order, so every earlier one is logged
# too. Fails when the watcher has ended.
watcher_reports() {
  local deadline=$((SECONDS + 10))
  while ! grep -q "($1)" "$E2E_WORK/xev.log" 2>/dev/null; do
    running "$E2E_XEV_PID" || return 1
    ((SECONDS < deadline)) || fail "the window watcher did not report $1 within 10 s"
    DISPLAY=$E2E_DISPLAY xprop -root -f "$1" 8s -set "$1" 1
    sleep 0.1
  done
}

sync_watcher() {
  watcher_reports "$1" || fail "the window watcher ended: $(cat "$E2E_WORK/xev.log")"
}

mapped_window_count() {
  sync_watcher _E2E_DONE
  grep -c '^MapNotify' "$E2E_WORK/xev.log" || true
}

# Launches recorded by the recording xdg-open, once the program's last
# process has ended.
launches() {
  /usr/bin/python3 "$E2E_SUPPORT_DIR/launch_record.py" "$LAUNCH_RECORD"
}

# folder_state: name, size and digest of every file in the firmware folder,
# hidden ones included, so that a leftover download shows.
folder_state() {
  /usr/bin/python3 "$E2E_SUPPORT_DIR/firmware_folder.py" "$FIRMWARE_DIR"
}

# partial_downloads: the hidden files a download in progress writes.
partial_downloads() {
  (cd "$FIRMWARE_DIR" 2>/dev/null && shopt -s nullglob && for f in .tarnwell-download-*; do
    [ -s "$f" ] && printf '%s\n' "$f"
  done) || true
}

# wait_for_partial_download: until a download in progress has written to its
# hidden file.
wait_for_partial_download() {
  local deadline=$((SECONDS + E2E_WINDOW_TIMEOUT_S))
  until [ -n "$(partial_downloads)" ]; do
    ((SECONDS < deadline)) || fail "no download in progress: $(folder_state)"
    sleep 0.1
  done
}

get_status() {
  curl --noproxy '*' -s -o /dev/null --max-time 5 -w '%{http_code}' "$1" || true
}

queries_sent() {
  tail -n "+$((E2E_LOG_START + 1))" "$E2E_SERVICE_DIR/logs/access.log" |
    grep -o '"GET /downloads/getfile.aspx?md5=[^ ]*' | sed 's/.*md5=//' || true
}

# find_next_window TITLE_REGEX OLD_ID: like find_window, but not OLD_ID
# (an assistant's forms share their title; the next one replaces the last;
# a second copy's window has the first one's title).
find_next_window() {
  local deadline=$((SECONDS + E2E_WINDOW_TIMEOUT_S)) id
  while :; do
    id=$(DISPLAY=$E2E_DISPLAY xdotool search --onlyvisible --name "$1" 2>/dev/null | grep -vx "$2" | head -n1 || true)
    [ -z "$id" ] || { echo "$id"; return 0; }
    ((SECONDS < deadline)) || fail "no new window titled /$1/ within $E2E_WINDOW_TIMEOUT_S s"
    sleep 0.1
  done
}

# type_into WINDOW TEXT: types text into the window's focused field.
type_into() {
  DISPLAY=$E2E_DISPLAY timeout 10 xdotool windowfocus --sync "$1" || fail "could not focus window $1"
  DISPLAY=$E2E_DISPLAY timeout 20 xdotool type --delay 5 -- "$2" || fail "could not type into $1"
}

# fill_assistant TITLE [SHOTS]: the contact form (name, address, Continue) and the
# details form (text, Continue), each kept as a screenshot SHOTS-... when
# given; leaves the last form's id in FORM.
readonly DETAILS_TEXT="Started the updater from the menu"
fill_assistant() {
  FORM=$(find_window "^$1\$")
  [ -z "${2:-}" ] || screenshot "$FORM" "$2-contact-form"
  type_into "$FORM" "Ada Lovelace"
  press "$FORM" Tab
  type_into "$FORM" "ada@example.org"
  press "$FORM" Return
  FORM=$(find_next_window "^$1\$" "$FORM")
  type_into "$FORM" "$DETAILS_TEXT"
  [ -z "${2:-}" ] || screenshot "$FORM" "$2-details-form"
  # Tab leaves the memo for Continue.
  press "$FORM" Tab
  press "$FORM" space
}

# start_smtp_test_server: aiosmtpd with STARTTLS on a free loopback port,
# with a certificate for 127.0.0.1 made for it alone (the address also as a
# DNS name, which is all that Schannel matches); sets SMTP_PORT. Mails
# land in $E2E_WORK/smtp/out (smtp_server.py).
readonly SMTP_PASSWORD=e2e-only-secret
start_smtp_test_server() {
  local deadline=$((SECONDS + 15))
  mkdir -p "$E2E_WORK/smtp/out"
  openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=127.0.0.1 \
    -addext subjectAltName=IP:127.0.0.1,DNS:127.0.0.1 -keyout "$E2E_WORK/smtp/key.pem" -out "$E2E_WORK/smtp/cert.pem" \
    >/dev/null 2>&1 || fail "openssl could not make the test certificate"
  # The port is free when chosen, and another test may take it before the
  # server binds it: then the server ends, and another port is tried.
  local attempt
  for attempt in 1 2 3 4 5; do
    SMTP_PORT=$(/usr/bin/python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
    SMTP_TEST_ACCOUNT=SmtpUser SMTP_TEST_PASSWORD=$SMTP_PASSWORD /usr/bin/python3 "$E2E_SUPPORT_DIR/smtp_server.py" starttls \
      "$SMTP_PORT" "$E2E_WORK/smtp/out" "$E2E_WORK/smtp/cert.pem" "$E2E_WORK/smtp/key.pem" >"$E2E_WORK/smtp/log" 2>&1 &
    E2E_SMTP_PID=$!
    until [ -e "$E2E_WORK/smtp/out/ready" ] || ! running "$E2E_SMTP_PID"; do
      ((SECONDS < deadline)) || fail "the SMTP server did not start within 15 s"
      sleep 0.1
    done
    [ -e "$E2E_WORK/smtp/out/ready" ] && return
    wait "$E2E_SMTP_PID" 2>/dev/null || true
  done
  fail "the SMTP server ended at start: $(cat "$E2E_WORK/smtp/log")"
}

# smtp_test_config CA_FILE: a crash mail configuration for that server.
smtp_test_config() {
  cat <<EOF
# crash mail configuration of this test
recipient = support@dolvin.example
smtp_server = 127.0.0.1
smtp_port = $SMTP_PORT
smtp_account = SmtpUser
smtp_password = $SMTP_PASSWORD
smtp_ca_file = $1
EOF
}

# wait_for_mail: until the first mail has reached the SMTP server; splits it
# into $E2E_WORK/parts (mail_parts.py).
wait_for_mail() {
  local deadline=$((SECONDS + E2E_WINDOW_TIMEOUT_S))
  until [ -e "$E2E_WORK/smtp/out/mail-1.eml" ]; do
    ((SECONDS < deadline)) || fail "no mail reached the SMTP server"
    sleep 0.1
  done
  /usr/bin/python3 "$E2E_SUPPORT_DIR/mail_parts.py" "$E2E_WORK/smtp/out/mail-1.eml" "$E2E_WORK/parts"
}

# expect_8bit_png FILE WIDTHxHEIGHT: a PNG of that size with 8 bits per pixel
# and a palette (bit depth 8, colour type 3).
expect_8bit_png() {
  [ "$(identify -format '%m %wx%h' "$1")" = "PNG $2" ] || fail "the screenshot is not a PNG of $2: $(identify "$1")"
  [ "$(od -An -tu1 -j24 -N2 "$1" | tr -s ' ')" = " 8 3" ] ||
    fail "the screenshot is not 8 bits per pixel with a palette: bit depth and colour type$(od -An -tu1 -j24 -N2 "$1")"
}
