#!/usr/bin/env bash
# under_xvfb.sh COMMAND [ARGS...]: runs COMMAND with DISPLAY set to a
# private Xvfb of its own, for Windows tests that make real windows.
set -euo pipefail
displayfile=$(mktemp)
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$displayfile" >/dev/null 2>&1 &
xvfb=$!
trap 'kill "$xvfb" 2>/dev/null || true; rm -f "$displayfile"' EXIT
deadline=$((SECONDS + 15))
until grep -q '^[0-9][0-9]*$' "$displayfile"; do
  kill -0 "$xvfb" 2>/dev/null || { echo "Xvfb did not start" >&2; exit 1; }
  ((SECONDS < deadline)) || { echo "Xvfb did not come up within 15 s" >&2; exit 1; }
  sleep 0.1
done
DISPLAY=:$(head -n1 "$displayfile") "$@"
