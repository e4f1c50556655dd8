#!/usr/bin/env bash
# sign-authenticode.sh IN OUT CERTIFICATE KEY [KEY_PASSWORD_FILE] [TIMESTAMP_URL]
#
# Writes OUT as IN with an Authenticode signature (SHA-256) made with
# osslsigncode; IN may be an executable or an MSI. OUT appears only once
# signed, so a failed signing leaves no file that looks finished.
set -euo pipefail
[ $# -ge 4 ] || { echo "usage: $0 IN OUT CERTIFICATE KEY [KEY_PASSWORD_FILE] [TIMESTAMP_URL]" >&2; exit 2; }
in=$1 out=$2 certificate=$3 key=$4 password_file=${5:-} timestamp_url=${6:-}

arguments=(sign -certs "$certificate" -key "$key" -h sha256 -n "Tarnwell Updater")
[ -z "$password_file" ] || arguments+=(-readpass "$password_file")
[ -z "$timestamp_url" ] || arguments+=(-ts "$timestamp_url")

rm -f "$out" "$out.signing"
trap 'rm -f "$out.signing"' EXIT
osslsigncode "${arguments[@]}" -in "$in" -out "$out.signing" >/dev/null
mv "$out.signing" "$out"
