#!/usr/bin/env bash
# Serves a 1 GiB file (and a 64 MiB one, to show that memory does not grow
# with size) from nginx on loopback and downloads each with CurlHttpClient and
# with curl, in one run. Prints times, their ratio and peak memory.
#   bench/download/run.sh [rounds]
# The downloads go to OUT_DIR (default: a folder in the build folder, on disk
# like the firmware folder); each round's writeback is flushed before the next.
set -euo pipefail
cd "$(dirname "$0")/../.."
rounds=${1:-5}
build=${BUILD_DIR:-build/bench}

# The optimisation of the shipped build; warnings elsewhere must not stop a measurement.
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARNWELL_BUILD_TESTS=OFF \
  -DTARNWELL_WERROR=OFF >/dev/null
cmake --build "$build" --target bench_download | grep -E "error|FAILED" || true
[ -x "$build/bench/download/bench_download" ] || { echo "bench_download did not build" >&2; exit 1; }

work=$(mktemp -d /tmp/tarnwell-bench-XXXXXX)
out=""
nginx_pid=""
cleanup() {
  [ -n "$nginx_pid" ] && kill "$nginx_pid" 2>/dev/null && wait "$nginx_pid" 2>/dev/null
  rm -rf "$work" "$out"
}
trap cleanup EXIT

out_parent=${OUT_DIR:-$build}
out=$(mktemp -d "$out_parent/tarnwell-bench-out-XXXXXX")
mkdir -p "$work/root" "$work/tmp"
head -c $((64 << 20)) /dev/urandom >"$work/root/64m.bin"
head -c $((1 << 30)) /dev/urandom >"$work/root/1g.bin"

port=18080
while (echo >"/dev/tcp/127.0.0.1/$port") 2>/dev/null; do port=$((port + 1)); done
user_line=""
[ "$(id -u)" -eq 0 ] && user_line="user root;"
cat >"$work/nginx.conf" <<CONF
$user_line
worker_processes 1;
error_log $work/error.log;
events { worker_connections 64; }
http {
  access_log $work/access.log;
  client_body_temp_path $work/tmp/body;
  proxy_temp_path $work/tmp/proxy;
  fastcgi_temp_path $work/tmp/fastcgi;
  uwsgi_temp_path $work/tmp/uwsgi;
  scgi_temp_path $work/tmp/scgi;
  default_type application/octet-stream;
  sendfile on;
  server { listen 127.0.0.1:$port; root $work/root; }
}
CONF
nginx -p "$work" -e "$work/error.log" -c "$work/nginx.conf" -g "daemon off; pid $work/nginx.pid;" &
nginx_pid=$!
for _ in $(seq 100); do
  (echo >"/dev/tcp/127.0.0.1/$port") 2>/dev/null && break
  sleep 0.1
done

for file in 64m.bin 1g.bin; do
  echo "== $file"
  "$build/bench/download/bench_download" "http://127.0.0.1:$port/$file" "$out" "$rounds"
done
