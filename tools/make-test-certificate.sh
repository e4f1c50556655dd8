#!/usr/bin/env bash
# make-test-certificate.sh DIR
#
# Makes a throw-away code-signing certificate for tests of the Windows build's
# Authenticode signing: a test root (DIR/test-root.pem) and a certificate it
# issued with its key (DIR/test-signing.pem, DIR/test-signing.key). Nothing
# trusts them but a check told to (osslsigncode verify -CAfile DIR/test-root.pem).
# Kept files are made anew only when missing or about to expire.
set -euo pipefail
[ $# -eq 1 ] || { echo "usage: $0 DIR" >&2; exit 2; }
dir=$1
mkdir -p "$dir"
cd "$dir"
if [ -s test-signing.pem ] && [ -s test-signing.key ] && [ -s test-root.pem ] &&
  openssl x509 -in test-signing.pem -noout -checkend 86400 >/dev/null; then
  exit 0
fi
umask 077
rm -f test-root.pem test-root.key test-signing.pem test-signing.key test-signing.csr
openssl req -x509 -newkey rsa:3072 -nodes -days 30 -subj "/O=Dolvin (test)/CN=Tarnwell Updater test root" \
  -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign" \
  -keyout test-root.key -out test-root.pem 2>/dev/null
openssl req -newkey rsa:3072 -nodes -subj "/O=Dolvin (test)/CN=Tarnwell Updater test signing" \
  -keyout test-signing.key -out test-signing.csr 2>/dev/null
openssl x509 -req -in test-signing.csr -CA test-root.pem -CAkey test-root.key -CAcreateserial -days 30 \
  -extfile <(printf 'basicConstraints=critical,CA:FALSE\nkeyUsage=critical,digitalSignature\nextendedKeyUsage=codeSigning\n') \
  -out test-signing.pem 2>/dev/null
rm -f test-signing.csr test-root.srl
