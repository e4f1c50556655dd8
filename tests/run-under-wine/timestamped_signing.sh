#!/usr/bin/env bash
# timestamped_signing.sh FILE
#
# The build's signing step with a time-stamp URL: FILE (an executable of the
# Windows build) signed with a throw-away certificate is time-stamped by a
# time-stamp authority on loopback and verifies with it; with the authority
# gone, signing fails and leaves no file, so a release is never left without
# the time stamp it was meant to have.
set -euo pipefail
[ $# -eq 1 ] || { echo "usage: $0 FILE" >&2; exit 2; }
root=$(cd "$(dirname "$0")/../.." && pwd)
fail() { echo "FAIL: $*" >&2; exit 1; }
work=$(mktemp -d)
authority=""
cleanup() {
  [ -z "$authority" ] || kill "$authority" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

bash "$root/tools/make-test-certificate.sh" "$work/signing"
mkdir "$work/tsa"
python3 "$root/tests/support/timestamp_authority.py" "$work/tsa" &
authority=$!
for _ in $(seq 300); do
  [ -s "$work/tsa/port" ] && break
  kill -0 "$authority" 2>/dev/null || fail "the time-stamp authority did not start"
  sleep 0.1
done
[ -s "$work/tsa/port" ] || fail "the time-stamp authority did not start within 30 s"
url="http://127.0.0.1:$(cat "$work/tsa/port")/"
sign() {
  bash "$root/cmake/sign-authenticode.sh" "$1" "$work/$2" "$work/signing/test-signing.pem" \
    "$work/signing/test-signing.key" "" "$3"
}

sign "$1" stamped.exe "$url" || fail "signing with a time stamp failed"
osslsigncode verify -CAfile "$work/signing/test-root.pem" -TSA-CAfile "$work/tsa/tsa.pem" -in "$work/stamped.exe" \
  >"$work/verify.txt" 2>&1 || fail "the time-stamped file does not verify: $(cat "$work/verify.txt")"
grep -q 'Timestamp Server Signature verification: ok' "$work/verify.txt" ||
  fail "no verified time stamp: $(cat "$work/verify.txt")"

kill "$authority"
wait "$authority" 2>/dev/null || true
authority=""
if sign "$1" unstamped.exe "$url" 2>"$work/sign.err"; then fail "signing went on without its time stamp"; fi
[ ! -e "$work/unstamped.exe" ] && [ ! -e "$work/unstamped.exe.signing" ] ||
  fail "a failed signing left a file behind: $(ls "$work")"
echo "time-stamped by $url and verified; without the authority, signing failed and left nothing"
