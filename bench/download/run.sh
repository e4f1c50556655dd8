#!/usr/bin/env bash
# The verified, durable download of a build with a vendor key, against curl:
# a 64 MiB and a 1 GiB file from nginx on loopback (the reference service,
# signing with its demo key), so that memory shows flat in the file's size.
# Then a 256 MiB file cut at 30, 60 and 90 % and resumed: the bytes it cost.
#   bench/download/run.sh [rounds]
# The downloads go to OUT_DIR (default: a folder in the build folder, on disk
# like the firmware folder); each run's writeback is flushed before the next.
set -euo pipefail
cd "$(dirname "$0")/../.."
rounds=${1:-5}
build=${BUILD_DIR:-build/bench}
tool=tools/reference-service/reference-service.sh
demo_key=$(sed -n 2p tools/reference-service/demo-key/minisign.pub)

# The optimisation of the shipped build; warnings elsewhere must not stop a measurement.
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARNWELL_BUILD_TESTS=OFF \
  -DTARNWELL_WERROR=OFF >/dev/null
cmake --build "$build" -j 4 --target bench_download | grep -E "error|FAILED" || true
[ -x "$build/bench/download/bench_download" ] || { echo "bench_download did not build" >&2; exit 1; }

work=$(mktemp -d /tmp/tarnwell-bench-XXXXXX)
out=""
cleanup() {
  bash "$tool" stop "$work/service" 2>/dev/null || true
  rm -rf "$work" "$out"
}
trap cleanup EXIT

out_parent=${OUT_DIR:-$build}
out=$(realpath "$(mktemp -d "$out_parent/tarnwell-bench-out-XXXXXX")")
# nginx's workers (nobody, under root) read the service folder.
chmod 0755 "$work"
for size in 64 1024; do
  name=dolvin-firmware-$size.bin
  head -c $((size << 20)) /dev/urandom >"$work/$name"
  rm -rf "$work/service"
  bash "$tool" init "$work/service" >/dev/null
  bash "$tool" publish "$work/service" "$work/$name" >/dev/null
  service=$(bash "$tool" start "$work/service")
  echo "== $size MiB"
  "$build/bench/download/bench_download" verified "$service" "${service%%/downloads/*}/files/$name" "$demo_key" \
    "$out" "$rounds"
  bash "$tool" stop "$work/service"
  rm -f "$work/$name"
done

echo "== resumed, 256 MiB"
head -c $((256 << 20)) /dev/urandom >"$work/resume.bin"
minisign -S -s tools/reference-service/demo-key/minisign.key -m "$work/resume.bin" -x "$work/resume.bin.minisig" \
  -t "timestamp:$(date +%s)"$'\t'"file:resume.bin" </dev/null >/dev/null
"$build/bench/download/bench_download" resume "$work/resume.bin" "$work/resume.bin.minisig" "$demo_key" "$out"
