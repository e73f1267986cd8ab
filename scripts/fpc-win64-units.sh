#!/bin/bash
# Builds the Free Pascal units a 64-bit Windows program needs to use the units
# Quorvex writes, from the installed compiler and its sources: Debian packages
# no units for Windows. The run-time library's core (system, sysinit, objpas,
# fpintres, which links resources; uuchar, which the Unicode modes load) and paszlib (a compressed bundle inflates
# with it, through dos, strings and crc). The compiler links Windows programs
# itself, so no other linker is needed.
#   bash scripts/fpc-win64-units.sh DIR
# Builds once: while DIR/stamp names this compiler and this script, a later
# call finds the units there and returns at once. Calls at the same time wait
# for each other; DIR is replaced whole, never left half built.
# Compile with: ppcx64 -n -Twin64 -FuDIR (or fpc -Twin64 -FuDIR).
set -euo pipefail
[ $# -eq 1 ] || { echo "usage: $0 DIR" >&2; exit 2; }
dir="$1"
compiler="$(command -v ppcx64)" || { echo "$0: ppcx64 (Debian package fp-compiler) is missing" >&2; exit 1; }
version="$("$compiler" -iV)"
sources="/usr/share/fpcsrc/$version"
[ -d "$sources/rtl/win64" ] || { echo "$0: $sources is missing (Debian package fpc-source-$version)" >&2; exit 1; }
stamp="$("$compiler" -iW) $(stat -L -c '%s %Y' "$compiler") $(sha256sum < "${BASH_SOURCE[0]}" | cut -c1-16)"

mkdir -p "$(dirname "$dir")"
exec 9>>"$dir.lock"
flock 9
[ "$(cat "$dir/stamp" 2>/dev/null)" = "$stamp" ] && exit 0

work="$(mktemp -d "$dir.new.XXXXXX")"
trap 'rm -rf "$work"' EXIT
rtl="$sources/rtl"
# -n: none of the configuration for Linux programs; -Ur: the units count as
# released, so that a program's compilation never tries to rebuild them.
options=(-n -Twin64 -O2 -Ur -FU"$work" -Fu"$work"
         -Fi"$rtl/inc" -Fi"$rtl/x86_64" -Fi"$rtl/win" -Fi"$rtl/win/wininc" -Fi"$rtl/objpas"
         -Fu"$rtl/win" -Fu"$rtl/inc" -Fu"$rtl/objpas" -Fu"$sources/packages/hash/src" -Fu"$sources/packages/paszlib/src")
build() {
  if ! (cd "$rtl/win64" && "$compiler" "${options[@]}" "$@") > "$work/log" 2>&1; then
    echo "$0: building the Windows unit $* failed:" >&2
    grep -E 'Error|Fatal' "$work/log" >&2 || cat "$work/log" >&2
    exit 1
  fi
}
build -Us -Sg system.pp
build sysinit.pp
build "$rtl/objpas/objpas.pp"
build "$rtl/inc/fpintres.pp"
build "$rtl/inc/uuchar.pp"
build "$sources/packages/paszlib/src/paszlib.pas"
rm -f "$work/log" "$work"/*.rsj
echo "$stamp" > "$work/stamp"
chmod 755 "$work"
rm -rf "$dir"
mv "$work" "$dir"
trap - EXIT
