#!/usr/bin/env bash
# with-private-keyring.sh COMMAND [ARGS...]: runs COMMAND in a D-Bus session
# bus of its own, where gnome-keyring serves the Secret Service with a login
# keyring made and unlocked for the run, under a private home that goes
# afterwards. The keyring daemon ends with the bus.
set -euo pipefail
command -v dbus-run-session >/dev/null && command -v gnome-keyring-daemon >/dev/null ||
  { echo "dbus-run-session or gnome-keyring-daemon is missing; tools/install-deps.sh installs them" >&2; exit 1; }
home=$(mktemp -d "${TMPDIR:-/tmp}/tarnwell-keyring.XXXXXX")
trap 'rm -rf "$home"' EXIT
mkdir -m 0700 "$home/runtime"
export HOME=$home XDG_DATA_HOME=$home/data XDG_CONFIG_HOME=$home/config XDG_CACHE_HOME=$home/cache
export XDG_RUNTIME_DIR=$home/runtime
status=0
dbus-run-session -- bash -c '
  printf %s keyring-test-only | gnome-keyring-daemon --unlock --components=secrets >/dev/null
  exec "$@"' with-private-keyring "$@" || status=$?
exit "$status"
