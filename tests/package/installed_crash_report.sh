#!/usr/bin/env bash
# The packaged program, unpacked into a scratch root without its debug
# package, reports a failure with its own functions named in the stack: the
# stripped binaries keep a table of their function names.
#
#   installed_crash_report.sh BUILD_DIR ARTEFACTS_DIR
source "$(dirname "${BASH_SOURCE[0]}")/../e2e/harness.sh"

readonly PACKAGE_DIR=$1/package

debs=("$PACKAGE_DIR"/tarnwell-updater_*.deb)
[ -f "${debs[0]}" ] || { echo "no package in $PACKAGE_DIR; package.build makes it" >&2; exit 1; }
root=$PACKAGE_DIR/crash-report-root
rm -rf "$root"
dpkg -x "${debs[0]}" "$root"

e2e_begin installed_crash_report "$root/usr/bin/tarnwell-updater" "$2"

# The debug files would name the functions by themselves; none may be found.
build_id=$(readelf -n "$E2E_PROGRAM" | sed -n 's/^ *Build ID: *//p')
[ -n "$build_id" ] || fail "the installed program has no build id"
[ ! -e "/usr/lib/debug/.build-id/${build_id:0:2}/${build_id:2}.debug" ] ||
  fail "the debug package of this build is installed on this machine; the check would prove nothing"
readelf -S "$E2E_PROGRAM" | grep -q ' \.symtab ' && fail "the installed program is not stripped"

start_stub_service 500
E2E_EXTRA_ENV=(QT_QPA_PLATFORM=offscreen)
run_updater
expect_exit 1
[ -f "$BUG_REPORT" ] || fail "no bug report at $BUG_REPORT: $(cat "$E2E_WORK/program.err")"
# The throw's stack, innermost first: its first frames are the program's own, by name.
stack=$(awk '/^-- call stack/ {on = 1; next} on && /^  0x/ {print; seen = 1; next} on && seen {exit}' "$BUG_REPORT")
head -n1 <<<"$stack" | grep -q ' tarnwell::' || fail "the first frame names no function of ours: $(head -n4 <<<"$stack")"
head -n4 <<<"$stack" | grep -q ' tarnwell::CurlHttpClient::' ||
  fail "the first frames do not name the HTTP client: $(head -n4 <<<"$stack")"
e2e_pass
