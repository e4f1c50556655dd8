#!/usr/bin/env bash
# release_signatures.sh WINDOWS_BUILD_DIR VERSION
#
# The Windows build's release files (package/: the program, its crash handler
# and the MSI) are what its configure promised: signed with its certificate
# when it has one, and then verified by osslsigncode, a copy changed by one
# byte failing; without a certificate, unsigned. A certificate that
# tools/make-test-certificate.sh made is checked against its own test root,
# any other against the system's roots.
set -euo pipefail
[ $# -eq 2 ] || { echo "usage: $0 WINDOWS_BUILD_DIR VERSION" >&2; exit 2; }
build=$1
files=("$build/package/TarnwellUpdater.exe" "$build/package/tarnwell-crashhandler.exe"
  "$build/package/TarnwellUpdater-$2-x64.msi")
fail() { echo "FAIL: $*" >&2; exit 1; }

certificate=$(sed -n 's/^TARNWELL_SIGN_CERTIFICATE:FILEPATH=//p' "$build/CMakeCache.txt")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for file in "${files[@]}"; do
  [ -s "$file" ] || fail "no release file $file"
  if [ -z "$certificate" ]; then
    if osslsigncode verify -in "$file" >"$work/verify.txt" 2>&1; then
      fail "$file of a build without a certificate is signed: $(cat "$work/verify.txt")"
    fi
    grep -qi 'no signature' "$work/verify.txt" || fail "$file: not an unsigned file: $(cat "$work/verify.txt")"
    echo "unsigned, as the build has no certificate: $file"
    continue
  fi
  roots=/etc/ssl/certs/ca-certificates.crt
  [ ! -f "$(dirname "$certificate")/test-root.pem" ] || roots=$(dirname "$certificate")/test-root.pem
  osslsigncode verify -CAfile "$roots" -in "$file" >"$work/verify.txt" 2>&1 ||
    fail "$file does not verify: $(cat "$work/verify.txt")"
  subject=$(openssl x509 -in "$certificate" -noout -subject -nameopt compat | sed 's/^subject=//')
  grep -qF "Subject: $subject" "$work/verify.txt" || fail "$file is not signed by $subject: $(cat "$work/verify.txt")"
  # One byte changed in the middle of the signed content.
  cp "$file" "$work/changed"
  offset=$(($(stat -c %s "$file") / 2))
  byte=$(od -An -tu1 -j "$offset" -N1 "$work/changed" | tr -d ' ')
  printf "$(printf '\\%03o' $(((byte + 1) % 256)))" | dd of="$work/changed" bs=1 seek="$offset" conv=notrunc status=none
  if osslsigncode verify -CAfile "$roots" -in "$work/changed" >"$work/verify.txt" 2>&1; then
    fail "a changed copy of $file still verifies: $(cat "$work/verify.txt")"
  fi
  echo "signed by $subject and verified: $file"
done
