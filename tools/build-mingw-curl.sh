#!/usr/bin/env bash
# Builds a static libcurl for 64-bit Windows (mingw-w64, Schannel, Winsock:
# HTTP for the update check, SMTP for the crash reporter's mail)
# from Debian's own curl source package, once per curl version: the result is
# kept in a cache folder and reused by every later build and test run.
#
# Usage: tools/build-mingw-curl.sh [cache folder]
# Prints the install prefix (holding include/ and lib/libcurl.a) on stdout.
set -euo pipefail
. "$(dirname "$0")/debian-source.sh"

cache=${1:-${TARNWELL_CACHE:-/var/cache/tarnwell}}
version=$(dpkg-query -W -f='${Version}' curl 2>/dev/null || apt-cache policy curl | awk '/Candidate:/ {print $2}')
# "-smtp": builds before the crash reporter's mail had no SMTP, and a cached
# one of those must not be taken for this.
prefix="$cache/mingw-curl-smtp-$version"
if [ -f "$prefix/lib/libcurl.a" ]; then
  echo "$prefix"
  exit 0
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

source_dir=$(unpack_debian_source "$work" curl "$version")

host=x86_64-w64-mingw32
cd "$source_dir"
[ -x configure ] || autoreconf -fi >&2
# HTTP and SMTP over Winsock with Schannel for TLS and nothing else: no
# compression (the client asks for none), no other protocols, no DLL.
./configure --host=$host --prefix="$prefix.partial" \
  CC=$host-gcc-posix AR=$host-ar RANLIB=$host-ranlib \
  CFLAGS="-O2" \
  --enable-static --disable-shared --with-schannel \
  --disable-ftp --disable-file --disable-ldap --disable-ldaps --disable-rtsp --disable-dict \
  --disable-telnet --disable-tftp --disable-pop3 --disable-imap --disable-smb \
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
