#!/usr/bin/env bash
# Keeps a minimal symbol table inside an executable that is about to be
# stripped: the names of its own functions (those the dynamic symbol table
# lacks), as an xz-compressed ELF in the section .gnu_debugdata, which
# elfutils reads. Crash reports then name our functions on machines without
# the debug package; source lines still need that package.
#
#   keep-minimal-symbols.sh EXECUTABLE
set -euo pipefail

readonly elf=$1
for tool in nm objcopy xz comm; do
  command -v "$tool" >/dev/null || { echo "keep-minimal-symbols: $tool is missing (binutils, xz-utils)" >&2; exit 1; }
done
readelf -S "$elf" | grep -q '\.gnu_debugdata' && exit 0 # already there (installed twice)
readelf -S "$elf" | grep -q ' \.symtab ' || { echo "keep-minimal-symbols: $elf has no symbol table" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/minisyms.XXXXXX")
trap 'rm -rf "$work"' EXIT

nm -D --format=posix --defined-only "$elf" | awk '{ print $1 }' | sort -u >"$work/dynamic"
nm --format=posix --defined-only "$elf" | awk '$2 == "T" || $2 == "t" { print $1 }' | sort -u >"$work/functions"
comm -13 "$work/dynamic" "$work/functions" >"$work/keep"
[ -s "$work/keep" ] || { echo "keep-minimal-symbols: $elf has no function symbols to keep" >&2; exit 1; }

objcopy --only-keep-debug "$elf" "$work/debug"
objcopy --strip-all --remove-section .gdb_index --remove-section .comment \
  --keep-symbols="$work/keep" "$work/debug" "$work/mini"
xz --threads=1 "$work/mini"
# Into a copy first, so that a failure leaves the installed file as it was.
cp -p "$elf" "$work/with-section"
objcopy --add-section .gnu_debugdata="$work/mini.xz" "$work/with-section"
mv -f "$work/with-section" "$elf"
