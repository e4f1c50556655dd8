#!/usr/bin/env bash
# The reference update service: nginx answering the updater's query from a
# service folder that holds the published firmware file.
#
#   reference-service.sh init DIR [--port N] [--limit-rate RATE]
#   reference-service.sh publish DIR FILE [--key SECKEY | --unsigned]
#   reference-service.sh start DIR [--same-port]  (prints the base URL once it answers)
#   reference-service.sh stop DIR
#   reference-service.sh url DIR        (base URL, for TARNWELL_UPDATE_SERVICE)
#
# --port 0 (the default) picks a free loopback port at each start; start
# --same-port takes the last start's port again (an outage and its end).
# --limit-rate slows the firmware downloads (nginx limit_rate, e.g. 64k).
# publish signs the file with minisign, served at the file's URL + ".minisig":
# with the DEMO ONLY key in demo-key/ unless --key names another unencrypted
# secret key; --unsigned publishes no signature.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
readonly demo_secret_key=$here/demo-key/minisign.key
# shellcheck source=render.sh
source "$here/render.sh"

readonly start_timeout_s=10
readonly stop_timeout_s=10

die() {
  echo "reference-service: $*" >&2
  exit 1
}

usage() {
  sed -n '5,16p' "${BASH_SOURCE[0]}" | sed 's/^# \{0,1\}//' >&2
  exit 2
}

nginx_bin() {
  command -v nginx 2>/dev/null || { [ -x /usr/sbin/nginx ] && echo /usr/sbin/nginx; } ||
    die "nginx is not installed (tools/install-deps.sh installs it)"
}

abs_dir() {
  [ -d "$1" ] || die "no service folder at $1 (run init first)"
  (cd "$1" && pwd)
}

load_settings() {
  local dir=$1
  [ -f "$dir/service.env" ] || die "$dir is not a service folder (run init first)"
  PORT=0 LIMIT_RATE="" ACTIVE_PORT="" CURRENT_NAME="" CURRENT_MD5=""
  # shellcheck source=/dev/null
  source "$dir/service.env"
}

save_settings() {
  local dir=$1
  {
    printf 'PORT=%q\n' "$PORT"
    printf 'LIMIT_RATE=%q\n' "$LIMIT_RATE"
    printf 'ACTIVE_PORT=%q\n' "$ACTIVE_PORT"
    printf 'CURRENT_NAME=%q\n' "$CURRENT_NAME"
    printf 'CURRENT_MD5=%q\n' "$CURRENT_MD5"
  } >"$dir/service.env.new"
  mv "$dir/service.env.new" "$dir/service.env"
}

running_pid() {
  local dir=$1 pid
  [ -f "$dir/nginx.pid" ] || return 1
  pid=$(<"$dir/nginx.pid")
  [[ $pid =~ ^[0-9]+$ ]] || return 1
  # A stale pid file must not make us signal some unrelated process.
  [ "$(cat "/proc/$pid/comm" 2>/dev/null)" = nginx ] || return 1
  echo "$pid"
}

file_url() {
  printf 'http://127.0.0.1:%s/files/%s' "$1" "$(url_encode "$2")"
}

base_url() {
  printf 'http://127.0.0.1:%s/downloads/getfile.aspx?md5=' "$1"
}

query() {
  curl --noproxy '*' -sS --max-time 2 "$(base_url "$1")$2"
}

as_root() {
  if [ "$(id -u)" = 0 ]; then echo 1; else echo 0; fi
}

# nginx workers started by root run as nobody, so every folder above the
# service folder must let others through.
check_reachable_by_workers() {
  local dir=$1 d=$1 mode
  [ "$(as_root)" = 1 ] || return 0
  while [ "$d" != / ]; do
    mode=$(stat -c %A "$d")
    [ "${mode:9:1}" = x ] || [ "${mode:9:1}" = t ] ||
      die "$d is not searchable by others (chmod o+x): nginx workers, which run as nobody when root starts nginx, cannot reach $dir"
    d=$(dirname "$d")
  done
}

render_all() {
  local dir=$1 port=$2 url
  url=$(file_url "$port" "$CURRENT_NAME")
  render_nginx_conf "$dir" "$port" "$LIMIT_RATE" "$CURRENT_MD5" "$url" "$(as_root)" >"$dir/nginx.conf"
  render_downloads_page "$CURRENT_NAME" "$url" "$CURRENT_MD5" >"$dir/www/fw_downloads.html"
  chmod 0644 "$dir/www/fw_downloads.html"
}

# The folder's path goes into nginx.conf, quoted; nginx would still read a
# '$' in it as a variable, so refuse what the quotes cannot carry.
check_conf_safe_path() {
  [[ $1 != *[\"\$\\[:cntrl:]]* ]] ||
    die "the service folder's path must not hold a quote, '\$', a backslash or control characters: $1"
}

cmd_init() {
  [ $# -ge 1 ] || usage
  local dir=$1
  shift
  PORT=0 LIMIT_RATE="" ACTIVE_PORT="" CURRENT_NAME="" CURRENT_MD5=""
  while [ $# -gt 0 ]; do
    case $1 in
      --port) PORT=${2:-}; shift 2 || usage ;;
      --limit-rate) LIMIT_RATE=${2:-}; shift 2 || usage ;;
      *) usage ;;
    esac
  done
  [[ $PORT =~ ^[0-9]+$ ]] && [ "$PORT" -le 65535 ] || die "--port needs a number from 0 to 65535, not '$PORT'"
  [ -z "$LIMIT_RATE" ] || [[ $LIMIT_RATE =~ ^[1-9][0-9]*[kKmM]?$ ]] ||
    die "--limit-rate needs bytes per second like 65536, 64k or 1m, not '$LIMIT_RATE'"
  check_conf_safe_path "$dir"
  mkdir -p "$dir"
  dir=$(abs_dir "$dir")
  check_conf_safe_path "$dir"
  [ -z "$(running_pid "$dir" || true)" ] || die "the service in $dir is running; stop it first"
  mkdir -p "$dir/files" "$dir/logs" "$dir/tmp" "$dir/www"
  chmod 0755 "$dir" "$dir/files" "$dir/www"
  save_settings "$dir"
}

cmd_publish() {
  [ $# -ge 2 ] || usage
  local dir file name pid old_workers key=$demo_secret_key
  dir=$(abs_dir "$1")
  file=$2
  shift 2
  while [ $# -gt 0 ]; do
    case $1 in
      --key) [ -n "${2:-}" ] || usage; key=$2; shift 2 ;;
      --unsigned) key=""; shift ;;
      *) usage ;;
    esac
  done
  load_settings "$dir"
  [ -f "$file" ] && [ -r "$file" ] || die "cannot read the firmware file $file"
  if [ -n "$key" ]; then
    [ -f "$key" ] && [ -r "$key" ] || die "cannot read the secret key $key"
    command -v minisign >/dev/null || die "minisign is not installed (tools/install-deps.sh installs it)"
  fi
  name=$(basename -- "$file")
  [[ $name != .* ]] || die "the firmware file's name must not start with a dot: $name"
  [[ $name != *[[:cntrl:]]* ]] || die "the firmware file's name holds control characters"
  cp -- "$file" "$dir/files/$name.part"
  chmod 0644 "$dir/files/$name.part"
  if [ -n "$key" ]; then
    # The trusted comment names the published file, not the .part it is signed as.
    minisign -S -s "$key" -m "$dir/files/$name.part" -x "$dir/files/$name.minisig.part" \
      -t "timestamp:$(date +%s)"$'\t'"file:$name" </dev/null >/dev/null ||
      die "minisign could not sign $file with $key (it must be an unencrypted key: minisign -G -W)"
    chmod 0644 "$dir/files/$name.minisig.part"
    mv -- "$dir/files/$name.minisig.part" "$dir/files/$name.minisig"
  else
    rm -f -- "$dir/files/$name.minisig"
  fi
  mv -- "$dir/files/$name.part" "$dir/files/$name"
  CURRENT_NAME=$name
  CURRENT_MD5=$(md5sum <"$dir/files/$name" | cut -d' ' -f1)
  save_settings "$dir"
  if pid=$(running_pid "$dir"); then
    render_all "$dir" "$ACTIVE_PORT"
    old_workers=$(workers_of "$pid")
    kill -HUP "$pid"
    # shellcheck disable=SC2086
    wait_until_gone $old_workers || die "nginx's old workers did not stop; see $dir/logs/error.log"
    wait_for_reply "$dir" "$ACTIVE_PORT" "$pid" || die "nginx did not take up the new file; see $dir/logs/error.log"
  fi
  if [ -n "$key" ]; then
    echo "published $name (md5 $CURRENT_MD5), signed with $key"
  else
    echo "published $name (md5 $CURRENT_MD5), unsigned"
  fi
}

# Waits until the service answers the current digest with an empty body.
wait_for_reply() {
  local dir=$1 port=$2 pid=$3 deadline reply
  deadline=$((SECONDS + start_timeout_s))
  while ((SECONDS < deadline)); do
    alive "$pid" || return 1
    if reply=$(query "$port" "$CURRENT_MD5" 2>/dev/null) && [ -z "$reply" ]; then
      return 0
    fi
    sleep 0.1
  done
  return 1
}

# The worker processes of an nginx master.
workers_of() {
  cat "/proc/$1/task/"*/children 2>/dev/null || true
}

# After a reload, workers of the old configuration go on accepting connections
# for a moment; the switch is complete only once they have exited.
wait_until_gone() {
  local deadline=$((SECONDS + stop_timeout_s)) worker
  for worker in "$@"; do
    while alive "$worker"; do
      ((SECONDS < deadline)) || return 1
      sleep 0.05
    done
  done
}

# True while the process runs; a child that died but was not reaped yet
# counts as gone.
alive() {
  local state
  { read -r _ _ state _ <"/proc/$1/stat"; } 2>/dev/null || return 1
  [ "$state" != Z ]
}

port_taken() {
  (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null
}

pick_port() {
  local p
  while :; do
    p=$((20000 + RANDOM % 40000))
    port_taken "$p" || { echo "$p"; return; }
  done
}

cmd_start() {
  [ $# -eq 1 ] || { [ $# -eq 2 ] && [ "$2" = --same-port ]; } || usage
  local dir nginx attempt port pid wanted
  dir=$(abs_dir "$1")
  load_settings "$dir"
  wanted=$PORT
  if [ "${2:-}" = --same-port ]; then
    [ -n "$ACTIVE_PORT" ] || die "the service in $dir has not been started before"
    wanted=$ACTIVE_PORT
  fi
  [ -n "$CURRENT_NAME" ] || die "nothing published in $dir yet"
  [ -z "$(running_pid "$dir" || true)" ] || die "the service in $dir is already running"
  check_conf_safe_path "$dir"
  check_reachable_by_workers "$dir"
  nginx=$(nginx_bin)
  for attempt in 1 2 3 4 5 6 7 8; do
    port=$wanted
    [ "$port" != 0 ] || port=$(pick_port)
    render_all "$dir" "$port"
    : >"$dir/logs/error.log"
    "$nginx" -p "$dir" -c "$dir/nginx.conf" -e "$dir/logs/error.log" -g 'daemon off;' \
      </dev/null >>"$dir/logs/nginx.out" 2>&1 &
    pid=$!
    if wait_for_reply "$dir" "$port" "$pid"; then
      ACTIVE_PORT=$port
      save_settings "$dir"
      base_url "$port"
      echo
      return 0
    fi
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    # Another process won the race for the port: try another one.
    if [ "$wanted" = 0 ] && grep -q 'Address already in use' "$dir/logs/error.log"; then
      continue
    fi
    break
  done
  cat "$dir/logs/error.log" >&2 || true
  die "nginx did not start (attempt $attempt); logs in $dir/logs"
}

cmd_stop() {
  [ $# -eq 1 ] || usage
  local dir pid deadline
  dir=$(abs_dir "$1")
  pid=$(running_pid "$dir") || return 0
  kill -TERM "$pid" 2>/dev/null || return 0
  deadline=$((SECONDS + stop_timeout_s))
  while kill -0 "$pid" 2>/dev/null; do
    if ((SECONDS >= deadline)); then
      kill -KILL "$pid" 2>/dev/null || true
      break
    fi
    sleep 0.1
  done
}

cmd_url() {
  [ $# -eq 1 ] || usage
  local dir
  dir=$(abs_dir "$1")
  load_settings "$dir"
  [ -n "$ACTIVE_PORT" ] || die "the service in $dir has not been started"
  base_url "$ACTIVE_PORT"
  echo
}

[ $# -ge 1 ] || usage
command=$1
shift
case $command in
  init) cmd_init "$@" ;;
  publish) cmd_publish "$@" ;;
  start) cmd_start "$@" ;;
  stop) cmd_stop "$@" ;;
  url) cmd_url "$@" ;;
  *) usage ;;
esac
