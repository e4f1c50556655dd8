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
