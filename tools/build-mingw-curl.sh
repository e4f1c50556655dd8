#!/usr/bin/env bash
# Builds a static libcurl for 64-bit Windows (mingw-w64, Schannel, Winsock)
# from Debian's own curl source package, once per curl version: the result is
# kept in a cache folder and reused by every later build and test run.
#
# Usage: tools/build-mingw-curl.sh [cache folder]
# Prints the install prefix (holding include/ and lib/libcurl.a) on stdout.
set -euo pipefail

cache=${1:-${TARNWELL_CACHE:-/var/cache/tarnwell}}
version=$(dpkg-query -W -f='${Version}' curl 2>/dev/null || apt-cache policy curl | awk '/Candidate:/ {print $2}')
prefix="$cache/mingw-curl-$version"
if [ -f "$prefix/lib/libcurl.a" ]; then
  echo "$prefix"
  exit 0
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A private apt configuration that lists the system's own archives as source
# archives; the system's lists and settings stay as they are.
mkdir -p "$work/apt/sources" "$work/apt/lists/partial" "$work/apt/cache/archives/partial"
for file in /etc/apt/sources.list.d/*.sources; do
  [ -f "$file" ] || continue
  sed 's/^Types:.*/Types: deb-src/' "$file" >"$work/apt/sources/$(basename "$file")"
done
apt_options=(
  -o "Dir::Etc::SourceList=/dev/null"
  -o "Dir::Etc::SourceParts=$work/apt/sources"
  -o "Dir::State::Lists=$work/apt/lists"
  -o "Dir::Cache=$work/apt/cache"
  -o "APT::Sandbox::User=root"
)
apt-get "${apt_options[@]}" update -qq >&2
(cd "$work" && apt-get "${apt_options[@]}" source -qq "curl=$version" >&2)
source_dir=$(find "$work" -maxdepth 1 -type d -name 'curl-*' | head -n 1)
[ -n "$source_dir" ] || { echo "no curl source unpacked" >&2; exit 1; }

host=x86_64-w64-mingw32
cd "$source_dir"
[ -x configure ] || autoreconf -fi >&2
# HTTP over Winsock with Schannel for TLS and nothing else: no compression
# (the client asks for none), no other protocols, no DLL.
./configure --host=$host --prefix="$prefix.partial" \
  CC=$host-gcc-posix AR=$host-ar RANLIB=$host-ranlib \
  CFLAGS="-O2" \
  --enable-static --disable-shared --with-schannel \
  --disable-ftp --disable-file --disable-ldap --disable-ldaps --disable-rtsp --disable-dict \
  --disable-telnet --disable-tftp --disable-pop3 --disable-imap --disable-smb --disable-smtp \
  --disable-gopher --disable-mqtt --disable-manual --disable-docs --disable-ntlm-wb \
  --without-zlib --without-brotli --without-zstd --without-libpsl --without-libidn2 \
  --without-nghttp2 --without-ngtcp2 --without-nghttp3 --without-libssh2 --without-librtmp \
  --without-libgsasl >&2
make -C lib -j "$(nproc)" >&2
make -C lib install >&2
make -C include install >&2
rm -rf "$prefix"
mv "$prefix.partial" "$prefix"
echo "$prefix"
