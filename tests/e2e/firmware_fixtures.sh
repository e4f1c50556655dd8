# The firmware files of the end-to-end cases and the checks on them, shared by
# the Linux and the Windows cases. Sourced after harness.sh; the sourcing
# script defines launched_path NAME: a firmware file's path as the opener
# receives it.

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
  [ "$(launches)" = "$(launched_path "$NEW_NAME")" ] ||
    fail "expected one launch of the new file, got: $(launches)"
}

# expect_nothing_changed STATE: the folder still holds STATE (a folder_state
# taken before the run), and nothing was launched.
expect_nothing_changed() {
  [ "$(folder_state)" = "$1" ] || fail "the folder changed: $(folder_state)"
  [ -z "$(launches)" ] || fail "nothing should be launched, got: $(launches)"
}

# expect_query_for DIGESTS: the md5 values the program asked for, one a line.
expect_query_for() {
  [ "$(queries_sent)" = "$1" ] || fail "expected the queries [$1], got: [$(queries_sent)]"
}

# file_transfers: "STATUS BYTES" of each request for the published file that
# the service logged since E2E_LOG_START.
file_transfers() {
  tail -n "+$((E2E_LOG_START + 1))" "$E2E_SERVICE_DIR/logs/access.log" |
    sed -n "s|.*\"GET /files/$NEW_NAME HTTP/1.1\" \([0-9]*\) \([0-9]*\) .*|\1 \2|p" || true
}

# expect_resumed_within_a_tenth: the file came in pieces, the last one a 206
# for the rest, and all of them held at most a tenth more than the file.
expect_resumed_within_a_tenth() {
  local transfers sent
  transfers=$(file_transfers)
  [ "$(tail -n1 <<<"$transfers" | cut -d' ' -f1)" = 206 ] || fail "the rest was not asked for with a range: $transfers"
  sent=$(awk '{sum += $2} END {print sum}' <<<"$transfers")
  ((sent <= NEW_SIZE * 11 / 10)) || fail "$sent bytes sent for a file of $NEW_SIZE: $transfers"
}

# The service goes away mid-download and comes back on the same port: the
# dialog waits, then the download goes on from where it was cut and completes.
# The case of both the Linux and the Windows build.
connection_lost_resumes() {
  E2E_RETRY_WAIT_MS="" # the standard waits, within which the service is back
  setup_newer_available --limit-rate 256k
  local window
  run_updater
  window=$(find_window '^Tarnwell Updater$')
  wait_for_partial_download
  bash "$E2E_SERVICE_TOOL" stop "$E2E_SERVICE_DIR"
  # For the picture: the dialog says that it waits, at its next repaint.
  sleep 1
  screenshot "$window" waiting-to-retry
  bash "$E2E_SERVICE_TOOL" start "$E2E_SERVICE_DIR" --same-port >/dev/null
  expect_exit 0
  expect_only_new_file_launched
  expect_resumed_within_a_tenth
}
