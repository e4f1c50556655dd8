#!/usr/bin/env bash
# The reference update service answers as the updater expects: an empty body
# for the current digest, the file's URL for anything else, the file itself,
# its minisign signature, the downloads page; and it rejects bad input with a
# message.
set -euo pipefail

tool_dir=$(cd "$(dirname "$0")/../../tools/reference-service" && pwd)
tool=$tool_dir/reference-service.sh
demo_pub=$tool_dir/demo-key/minisign.pub
work=$(mktemp -d "${TMPDIR:-/tmp}/tarnwell-service.XXXXXX")
chmod 0755 "$work"
# A blank in the folder path must survive the generated configuration.
svc="$work/ref service"
cleanup() {
  bash "$tool" stop "$svc" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

failures=0
check() {
  local what=$1 got=$2 want=$3
  if [ "$got" != "$want" ]; then
    echo "FAIL: $what: got [$got], want [$want]" >&2
    failures=$((failures + 1))
  fi
}

get() {
  curl --noproxy '*' -sS --max-time 5 "$@"
}

# A name with a blank and a non-ASCII letter must come out percent-encoded.
fw="$work/Dolvin fw é-1.0.bin"
head -c 300000 /dev/urandom >"$fw"
md5=$(md5sum <"$fw" | cut -d' ' -f1)

bash "$tool" init "$svc" >/dev/null
bash "$tool" publish "$svc" "$fw" >/dev/null
base=$(bash "$tool" start "$svc")
host=${base%%/downloads/*}
file_url="$host/files/Dolvin%20fw%20%C3%A9-1.0.bin"

check "base URL" "$base" "$host/downloads/getfile.aspx?md5="
check "url command" "$(bash "$tool" url "$svc")" "$base"

# Query replies: body, status, length, type.
reply_of() {
  get -o "$work/body" -w '%{http_code} %header{content-length} %header{content-type}' "$1"
  printf ' [%s]' "$(cat "$work/body")"
}
check "current digest" "$(reply_of "$base$md5")" "200 0 text/plain []"
check "no file yet" "$(reply_of "${base}0")" "200 ${#file_url} text/plain [$file_url]"
check "another digest" "$(reply_of "${base}0123456789abcdef0123456789abcdef")" "200 ${#file_url} text/plain [$file_url]"
check "upper-case digest is another digest" "$(reply_of "$base${md5^^}")" "200 ${#file_url} text/plain [$file_url]"
check "no md5 at all" "$(reply_of "$host/downloads/getfile.aspx")" "200 ${#file_url} text/plain [$file_url]"

get -o "$work/fetched" "$file_url"
cmp -s "$work/fetched" "$fw" || { echo "FAIL: the served file differs" >&2; failures=$((failures + 1)); }
# Signed with the demo key by default, the signature beside the file.
verifies() {
  local what=$1 pub=$2 url=$3 want=$4 got=ok
  get -o "$work/checked" "$url" && get -o "$work/checked.minisig" "$url.minisig" &&
    minisign -V -q -p "$pub" -m "$work/checked" >/dev/null 2>&1 || got=refused
  check "$what" "$got" "$want"
}
verifies "signature beside the file" "$demo_pub" "$file_url" ok
# The updater requires both fields, as minisign writes them by default.
grep -q "^trusted comment: timestamp:[0-9][0-9]*"$'\t'"file:Dolvin fw é-1.0.bin\$" "$work/checked.minisig" ||
  { echo "FAIL: the trusted comment does not carry the timestamp and the published file's name" >&2; failures=$((failures + 1)); }
grep -qF "href=\"$file_url\"" <(get "$host/fw_downloads.aspx") ||
  { echo "FAIL: the downloads page does not link the file" >&2; failures=$((failures + 1)); }
check "unknown path" "$(get -o /dev/null -w '%{http_code}' "$host/nothing")" 404

# Publishing while running switches the reply over at once.
fw2=$work/dolvin-firmware-2.0.bin
head -c 1000 /dev/urandom >"$fw2"
bash "$tool" publish "$svc" "$fw2" >/dev/null
check "after republish, old digest" "$(get "$base$md5")" "$host/files/dolvin-firmware-2.0.bin"
check "after republish, new digest" "$(get "$base$(md5sum <"$fw2" | cut -d' ' -f1)")" ""
verifies "after republish, the new file's signature" "$demo_pub" "$host/files/dolvin-firmware-2.0.bin" ok

# Another key, and no signature at all, for the updater's refusal cases.
minisign -G -W -p "$work/other.pub" -s "$work/other.key" >/dev/null
bash "$tool" publish "$svc" "$fw2" --key "$work/other.key" >/dev/null
verifies "signed with another key" "$work/other.pub" "$host/files/dolvin-firmware-2.0.bin" ok
verifies "another key's signature, checked with the demo key" "$demo_pub" "$host/files/dolvin-firmware-2.0.bin" refused
bash "$tool" publish "$svc" "$fw2" --unsigned >/dev/null
check "unsigned: no signature" "$(get -o /dev/null -w '%{http_code}' "$host/files/dolvin-firmware-2.0.bin.minisig")" 404

bash "$tool" stop "$svc"
if get -o /dev/null "${base}0" 2>/dev/null; then
  echo "FAIL: the service still answers after stop" >&2
  failures=$((failures + 1))
fi
# The end of an outage: the same address answers again.
check "started again on the same port" "$(bash "$tool" start "$svc" --same-port)" "$base"
bash "$tool" stop "$svc"

# Bad input: a clear message and a non-zero exit, nothing started.
expect_error() {
  local what=$1 pattern=$2
  shift 2
  local out
  if out=$(bash "$tool" "$@" 2>&1); then
    echo "FAIL: $what: succeeded" >&2
    failures=$((failures + 1))
  elif ! grep -q -- "$pattern" <<<"$out"; then
    echo "FAIL: $what: message [$out] lacks [$pattern]" >&2
    failures=$((failures + 1))
  fi
}
expect_error "port out of range" "--port needs a number" init "$work/bad" --port 70000
expect_error "rate not a rate" "--limit-rate needs" init "$work/bad" --limit-rate '1;evil'
expect_error "folder path nginx would misread" "must not hold a quote" init "$work/bad\$dir"
expect_error "missing firmware file" "cannot read the firmware file" publish "$svc" "$work/absent.bin"
: >"$work/.hidden"
expect_error "hidden firmware file" "must not start with a dot" publish "$svc" "$work/.hidden"
expect_error "not a service folder" "not a service folder" publish "$work" "$fw"
expect_error "missing secret key" "cannot read the secret key" publish "$svc" "$fw" --key "$work/absent.key"
bash "$tool" init "$work/empty" >/dev/null
expect_error "start with nothing published" "nothing published" start "$work/empty"

((failures == 0)) || exit 1
echo "reference service: all checks passed"
