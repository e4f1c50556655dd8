#!/usr/bin/env bash
# The packaged program, unpacked into a scratch root, does one download end to
# end under Xvfb against the reference update service, its window carrying
# the product icon.
#
#   installed_run.sh BUILD_DIR ARTEFACTS_DIR
source "$(dirname "${BASH_SOURCE[0]}")/../e2e/harness.sh"

readonly PACKAGE_DIR=$1/package
readonly NEW_NAME=dolvin-firmware-1.0.bin
readonly OLD_NAME=dolvin-firmware-0.9.bin
readonly NEW_SIZE=$((2 * 1024 * 1024))

debs=("$PACKAGE_DIR"/tarnwell-updater_*.deb)
[ -f "${debs[0]}" ] || { echo "no package in $PACKAGE_DIR; package.build makes it" >&2; exit 1; }
# The scratch root stays in the build folder, replaced by the next run.
root=$PACKAGE_DIR/installed-root
rm -rf "$root"
dpkg -x "${debs[0]}" "$root"

e2e_begin installed_run "$root/usr/bin/tarnwell-updater" "$2"

make_file "$E2E_WORK/fixtures/$NEW_NAME" "$NEW_SIZE"
make_file "$FIRMWARE_DIR/$OLD_NAME" 65536
# Slow enough that the download window is still up when it is looked at.
start_service "$E2E_WORK/fixtures/$NEW_NAME" --limit-rate 256k

run_updater
window=$(find_window '^Tarnwell Updater$')
icon=$(DISPLAY=$E2E_DISPLAY xprop -id "$window" _NET_WM_ICON | head -c 200)
[[ "$icon" == "_NET_WM_ICON(CARDINAL) = "* ]] || fail "the window has no icon: $icon"
sleep 1.5 # the dialog paints at its once-a-second refresh
screenshot "$window" installed-download-dialog
expect_exit 0

[ "$(folder_state)" = "$NEW_NAME $NEW_SIZE $(md5_of "$E2E_WORK/fixtures/$NEW_NAME")" ] ||
  fail "the folder should hold just the new file, holds: $(folder_state)"
[ "$(launches)" = "$FIRMWARE_DIR/$NEW_NAME" ] || fail "expected one launch of the new file, got: $(launches)"
e2e_pass
