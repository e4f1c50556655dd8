#!/usr/bin/env bash
# The packaged program, unpacked into a scratch root, does one download end to
# end under Xvfb against the reference update service, its window carrying
# the product icon.
#
#   installed_run.sh BUILD_DIR ARTEFACTS_DIR
source "$(dirname "${BASH_SOURCE[0]}")/../e2e/harness.sh"
source "$(dirname "${BASH_SOURCE[0]}")/../e2e/firmware_fixtures.sh"
launched_path() { printf '%s/%s' "$FIRMWARE_DIR" "$1"; }

readonly PACKAGE_DIR=$1/package

debs=("$PACKAGE_DIR"/tarnwell-updater_*.deb)
[ -f "${debs[0]}" ] || { echo "no package in $PACKAGE_DIR; package.build makes it" >&2; exit 1; }
# The scratch root stays in the build folder, replaced by the next run.
root=$PACKAGE_DIR/installed-root
rm -rf "$root"
dpkg -x "${debs[0]}" "$root"

e2e_begin installed_run "$root/usr/bin/tarnwell-updater" "$2"

# Slow enough that the download window is still up when it is looked at.
setup_newer_available --limit-rate 256k

run_updater
window=$(find_window '^Tarnwell Updater$')
icon=$(DISPLAY=$E2E_DISPLAY xprop -id "$window" _NET_WM_ICON | head -c 200)
[[ "$icon" == "_NET_WM_ICON(CARDINAL) = "* ]] || fail "the window has no icon: $icon"
sleep 1.5 # the dialog paints at its once-a-second refresh
screenshot "$window" installed-download-dialog
expect_exit 0
expect_only_new_file_launched
e2e_pass
