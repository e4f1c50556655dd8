#!/usr/bin/env bash
# Checks of the Debian package made by CPack from the build folder.
#
#   package_test.sh build    BUILD_DIR   makes the packages in BUILD_DIR/package
#   package_test.sh lintian  BUILD_DIR   lintian reports no error
#   package_test.sh contents BUILD_DIR   the installed files, validated with
#                                        the desktop's own tools
set -euo pipefail

readonly CASE=$1
readonly BUILD_DIR=$(cd "$2" && pwd)
readonly PACKAGE_DIR=$BUILD_DIR/package
# The version the project was configured with, which the program reports.
readonly VERSION=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$BUILD_DIR/CMakeCache.txt")

fail() {
  echo "FAIL [package.$CASE]: $*" >&2
  exit 1
}

main_package() {
  local debs=("$PACKAGE_DIR"/tarnwell-updater_*.deb)
  [ -f "${debs[0]}" ] || fail "no package in $PACKAGE_DIR; package.build makes it"
  echo "${debs[0]}"
}

debug_package() {
  local ddebs=("$PACKAGE_DIR"/tarnwell-updater-dbgsym_*.ddeb)
  [ -f "${ddebs[0]}" ] || fail "no debug-symbols package in $PACKAGE_DIR"
  echo "${ddebs[0]}"
}

case_build() {
  rm -rf "$PACKAGE_DIR"
  (cd "$BUILD_DIR" && cpack -G DEB -B "$PACKAGE_DIR")
  main_package >/dev/null
  debug_package >/dev/null
}

case_lintian() {
  local deb
  deb=$(main_package)
  # Warnings and notes are shown; only errors fail.
  lintian --display-info --tag-display-limit 0 --fail-on error "$deb" 2>&1 | grep -v 'root privileges' || true
  lintian --tag-display-limit 0 --fail-on error "$deb" >/dev/null 2>&1 || fail "lintian reports errors"
}

expect_file() {
  [ -f "$ROOT/$1" ] || fail "the package lacks /$1"
}

case_contents() {
  local deb ddeb
  deb=$(main_package)
  ddeb=$(debug_package)
  ROOT=$(mktemp -d "${TMPDIR:-/tmp}/tarnwell-package.XXXXXX")
  trap 'rm -rf "$ROOT"' EXIT
  dpkg -x "$deb" "$ROOT"
  dpkg -x "$ddeb" "$ROOT"

  local program=usr/bin/tarnwell-updater
  for f in $program usr/share/applications/tarnwell-updater.desktop \
    usr/share/icons/hicolor/scalable/apps/tarnwell-updater.svg \
    usr/share/metainfo/example.dolvin.TarnwellUpdater.metainfo.xml \
    usr/share/man/man1/tarnwell-updater.1.gz \
    usr/lib/systemd/user/tarnwell-updater.service usr/lib/systemd/user/tarnwell-updater.timer \
    usr/share/doc/tarnwell-updater/copyright usr/share/doc/tarnwell-updater/changelog.gz; do
    expect_file "$f"
  done

  # Dependencies: computed from the binary, plus what it loads or runs by name.
  local depends
  depends=$(dpkg-deb -f "$deb" Depends)
  for p in xdg-utils qt6-qpa-plugins libqt6svg6 libproxy1v5 libcurl4 libqt6widgets6 libc6; do
    grep -Eq "(^|, )$p( |,|$)" <<<"$depends" || fail "Depends lacks $p: $depends"
  done

  # Every executable is stripped but for a table of its function names, its
  # debug information under its build id in the -dbgsym package.
  local elf executables=0
  while IFS= read -r -d '' elf; do
    head -c 4 "$elf" | grep -q $'^\x7fELF' || continue
    expect_split_debug_information "$elf"
    executables=$((executables + 1))
  done < <(find "$ROOT/usr/bin" "$ROOT/usr/libexec" "$ROOT/usr/lib" -path "$ROOT/usr/lib/debug" -prune \
    -o -type f -perm -u+x -print0 2>/dev/null)
  ((executables > 0)) || fail "no executable found in the package"

  desktop-file-validate "$ROOT/usr/share/applications/tarnwell-updater.desktop" ||
    fail "desktop-file-validate"
  appstreamcli validate --no-net --pedantic "$ROOT/usr/share/metainfo/example.dolvin.TarnwellUpdater.metainfo.xml" ||
    fail "appstreamcli validate"
  # The manual page renders without a complaint from groff.
  local man_warnings
  man_warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$ROOT/usr/share/man/man1/tarnwell-updater.1.gz" 2>&1 >/dev/null)
  [ -z "$man_warnings" ] || fail "the manual page: $man_warnings"

  verify_units

  # --version and --help need no display and start no check.
  local out
  out=$(env -i "$ROOT/$program" --version) || fail "--version exits $?"
  [ -n "$VERSION" ] && [ "$out" = "tarnwell-updater $VERSION" ] || fail "--version printed: $out"
  out=$(env -i "$ROOT/$program" --help) || fail "--help exits $?"
  grep -q '^Usage: tarnwell-updater \[/silentcheck\]' <<<"$out" || fail "--help printed: $out"
}

expect_split_debug_information() {
  local elf=$1 build_id debug_file
  build_id=$(readelf -n "$elf" | sed -n 's/^ *Build ID: *//p')
  [ -n "$build_id" ] || fail "$elf has no build id"
  readelf -S "$elf" | grep -q '\.debug_info' && fail "$elf is not stripped"
  readelf -S "$elf" | grep -q '\.symtab' && fail "$elf still has its symbol table"
  # Its function names stay, compressed, for crash reports without the debug package.
  readelf -S "$elf" | grep -q '\.gnu_debugdata' || fail "$elf keeps no table of its function names (.gnu_debugdata)"
  debug_file=$ROOT/usr/lib/debug/.build-id/${build_id:0:2}/${build_id:2}.debug
  [ -f "$debug_file" ] || fail "no debug file for $elf (build id $build_id)"
  readelf -S "$debug_file" | grep -q '\.debug_info' || fail "$debug_file holds no debug information"
  [ "$(readelf -n "$debug_file" 2>/dev/null | sed -n 's/^ *Build ID: *//p')" = "$build_id" ] ||
    fail "the debug file of $elf belongs to another build"
}

# systemd-analyze verifies user units against a user manager of its own, but
# cannot resolve an ExecStart command inside a scratch root, and resolves a
# bare command name only in the system's /usr/bin. The copies it checks name
# the scratch root's program instead; everything else is as shipped.
verify_units() {
  local units=$ROOT/usr/lib/systemd/user check=$ROOT/unit-check
  grep -qx 'ExecStart=tarnwell-updater /silentcheck' "$units/tarnwell-updater.service" ||
    fail "the service does not run the silent check: $(grep ExecStart "$units/tarnwell-updater.service")"
  grep -qx 'OnCalendar=daily' "$units/tarnwell-updater.timer" || fail "the timer is not daily"
  grep -qx 'Persistent=true' "$units/tarnwell-updater.timer" || fail "the timer is not persistent"
  grep -q '^RandomizedDelaySec=' "$units/tarnwell-updater.timer" || fail "the timer has no randomized delay"
  mkdir -p "$check/runtime" "$check/units"
  chmod 0700 "$check/runtime"
  cp "$units/tarnwell-updater.timer" "$check/units/"
  sed "s|^ExecStart=tarnwell-updater |ExecStart=$ROOT/usr/bin/tarnwell-updater |" \
    "$units/tarnwell-updater.service" >"$check/units/tarnwell-updater.service"
  # MANPATH lets the check find the manual page the units name as their documentation.
  # A setting it ignores is only a message, so any message fails too.
  local complaints
  complaints=$(cd "$check/units" && XDG_RUNTIME_DIR=$check/runtime MANPATH=$ROOT/usr/share/man \
    systemd-analyze --user verify tarnwell-updater.timer tarnwell-updater.service 2>&1) ||
    fail "systemd-analyze verify: $complaints"
  [ -z "$complaints" ] || fail "systemd-analyze verify: $complaints"
}

declare -F "case_$CASE" >/dev/null || { echo "no case $CASE" >&2; exit 2; }
"case_$CASE"
echo "package.$CASE passed"
