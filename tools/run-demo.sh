#!/usr/bin/env bash
# Runs the updater against a sample update service on this machine.
#
#   bash tools/run-demo.sh [--reset]
#
# Installs what is missing, builds the program with the reference service's
# demo signing key (build/demo/build), publishes a signed sample firmware file
# on a private nginx at a free loopback port, runs the updater against it, and
# stops nginx again. Without a display the dialogs appear in this terminal. The
# first run downloads the sample, paced to about 400 KiB/s so that the progress
# shows for a few seconds, and opens it; the next run finds it current and
# shows "Latest firmware already downloaded". --reset empties the demo's
# firmware folder first, so the download path shows again.
#
# The demo keeps its firmware folder in build/demo/data, not in your own
# ~/.local/share, because the updater deletes older files in that folder.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

reset=0
case ${1:-} in
  "") ;;
  --reset) reset=1 ;;
  *) sed -n '4,17p' "$0" | sed 's/^# \{0,1\}//' >&2; exit 2 ;;
esac

# With a display the updater shows windows; without one, its dialogs in this
# terminal. With neither there is nobody to answer its questions.
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && ! [ -t 0 ] && ! [ -t 1 ]; then
  cat >&2 <<'EOF2'
run-demo: no desktop session and no terminal.

The demo shows the updater's dialogs and waits for your answers: run it in a
terminal (over ssh too) or inside a desktop session.
EOF2
  exit 1
fi

bash tools/install-deps.sh
# The reference service signs with its DEMO ONLY key, so the demo's program
# carries that public key. A build folder of its own: a release built from
# build/release must never trust a key whose secret half is public.
demo_key=$(tail -n 1 tools/reference-service/demo-key/minisign.pub)
cmake -S . -B build/demo/build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARNWELL_BUILD_TESTS=OFF \
  -DTARNWELL_UPDATE_KEY="$demo_key" >/dev/null
cmake --build build/demo/build --target tarnwell-updater
program=$root/build/demo/build/bin/tarnwell-updater
[ -x "$program" ] || { echo "run-demo: the build did not produce $program" >&2; exit 1; }

demo=$root/build/demo
data_home=$demo/data
firmware_dir="$data_home/Dolvin/Tarnwell Updater/Files"
sample=$demo/dolvin-firmware-1.0.bin
# The data folder must exist, or the updater falls back to the next per-user folder.
mkdir -p "$demo" "$data_home"
if [ ! -f "$sample" ]; then
  # Kept between runs, so the second run finds the same file current.
  head -c $((2 * 1024 * 1024)) /dev/urandom >"$sample.part"
  mv "$sample.part" "$sample"
fi
if [ "$reset" = 1 ]; then
  rm -rf "$firmware_dir"
fi

tool=$root/tools/reference-service/reference-service.sh
# Outside the build tree: nginx workers started by root run as nobody and
# need a path they may walk.
service=$(mktemp -d "${TMPDIR:-/tmp}/tarnwell-demo.XXXXXX")
chmod 0755 "$service"
cleanup() {
  bash "$tool" stop "$service/svc" 2>/dev/null || true
  rm -rf "$service"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# Paced: on loopback the 2 MiB would arrive before the first progress refresh.
bash "$tool" init "$service/svc" --limit-rate 400k >/dev/null
bash "$tool" publish "$service/svc" "$sample" >/dev/null
url=$(bash "$tool" start "$service/svc")

echo
echo "Update service:  ${url%%/downloads/*} (nginx, serving $(basename "$sample"), signed with the demo key)"
echo "Firmware folder: $firmware_dir"
if compgen -G "$firmware_dir/*" >/dev/null; then
  echo "It holds:        $(cd "$firmware_dir" && ls -m)"
else
  echo "It is empty, so the updater will download the sample."
fi
echo "Starting the updater..."
echo

# Without a display, xdg-open has no program to open the file with and only
# lists what it tried; the demo says instead which file the updater opened.
opener_path=$PATH
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  mkdir -p "$service/bin"
  cat >"$service/bin/xdg-open" <<'EOF2'
#!/bin/sh
printf '(No desktop to open it with: the updater asked xdg-open to open %s)\n' "$*"
EOF2
  chmod +x "$service/bin/xdg-open"
  opener_path=$service/bin:$PATH
fi

status=0
# The service is on this machine: a proxy from the environment could not reach it.
env -u http_proxy -u HTTP_PROXY \
  PATH="$opener_path" XDG_DATA_HOME="$data_home" TARNWELL_UPDATE_SERVICE="$url" \
  "$program" || status=$?

echo
echo "The updater ended with exit code $status."
if compgen -G "$firmware_dir/*" >/dev/null; then
  echo "The firmware folder now holds: $(cd "$firmware_dir" && ls -m)"
fi
echo "Run tools/run-demo.sh again to see the other path (--reset to download again)."
exit "$status"
