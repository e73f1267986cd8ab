#!/bin/bash
# Speed of the Windows build of quorvex-cli under wine against the Linux build,
# in one run.
#
#   bench/wine_bench.sh [path/to/quorvex-cli] [path/to/quorvex-cli.exe]
#
# On a 64 MiB random source the two builds take turns five times each at
# writing a new unit, replacing an existing one (--force) and comparing one
# that is up to date (--check); the medians count. Wine runs in a prefix of
# the bench's own with one wine server kept running, as a build that calls the
# tool often would have it (a start then costs tens of milliseconds, not half
# a second); the first start, which fills the prefix, is not counted.
# Target: the Windows build at most 2.5 times the Linux build's time in each
# case. Exit status 1 when one is missed.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
cli="$(realpath -m "${1:-$root/build/quorvex-cli}")"  # the work below runs in a scratch folder
exe="$(realpath -m "${2:-$root/build-windows/quorvex-cli.exe}")"
[ -x "$cli" ] || { echo "quorvex-cli not found at $cli; build first (scripts/build.sh)" >&2; exit 2; }
[ -f "$exe" ] || { echo "quorvex-cli.exe not found at $exe; build it first (scripts/windows.sh)" >&2; exit 2; }
source "$root/scripts/packages.sh"
bash "$root/scripts/deps.sh" "${BENCH_PACKAGES[@]}" "${WINDOWS_PACKAGES[@]}"

work="$(mktemp -d "${TMPDIR:-/tmp}/quorvex-wine-bench-XXXXXX")"
mkdir "$work/prefix" "$work/tmp" "$work/home" "$work/run"
export WINEPREFIX="$work/prefix" WINEDEBUG=-all TMPDIR="$work/tmp" HOME="$work/home"
export WINEDLLOVERRIDES='mscoree,mshtml,winemenubuilder.exe=d'
unset DISPLAY WAYLAND_DISPLAY
server=""
finish() {
  # Every program of the prefix, then the server; then the prefix.
  if [ -n "$server" ]; then
    timeout 30 wineserver --kill || kill -KILL "$server" 2>/dev/null || true
    wait "$server" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap finish EXIT
cd "$work/run"

wineserver --foreground --persistent </dev/null &
server=$!
wine wineboot --init </dev/null >/dev/null 2>&1
windows() { wine "$exe" "$@" </dev/null; }
linux() { "$cli" "$@" </dev/null; }

now() { date +%s.%N; }
since() { awk -v a="$1" -v b="$(now)" 'BEGIN { printf "%.4f", b - a }'; }
median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

status=0
# verdict CONDITION: sets `said` to ok or MISSED, and status to 1 when missed
# (in this shell: a $(...) would lose the status).
verdict() {
  if awk "BEGIN { exit !($1) }"; then said=ok; else status=1; said=MISSED; fi
}

head -c $((64 * 1024 * 1024)) /dev/urandom >src.bin
windows --quiet --form array --force --unit Bench src.bin  # a first start, not counted
unit_bytes=$(stat -c %s Bench.pas)

# timed BUILD CASE: the seconds one run of BUILD takes in CASE (new, replace, check).
timed() {
  local build=$1 what=$2 start code=0
  case "$what" in
    new) rm -f Bench.pas ;;
    *) [ -f Bench.pas ] || linux --quiet --form array --unit Bench src.bin ;;
  esac
  sync
  start=$(now)
  case "$what" in
    new) "$build" --quiet --form array --unit Bench src.bin || code=$? ;;
    replace) "$build" --quiet --form array --force --unit Bench src.bin || code=$? ;;
    check) "$build" --quiet --form array --check --unit Bench src.bin || code=$? ;;
  esac
  since "$start"
  [ "$code" -eq 0 ] || { echo "$build $what ended with $code" >&2; exit 1; }
}

declare -A median_of
for what in new replace check; do
  linux_times=() windows_times=()
  for ((round = 0; round < 5; round++)); do
    t=$(timed linux "$what") || exit 1
    linux_times+=("$t")
    t=$(timed windows "$what") || exit 1
    windows_times+=("$t")
  done
  median_of[linux-$what]=$(median "${linux_times[@]}")
  median_of[windows-$what]=$(median "${windows_times[@]}")
done

printf 'Source: 64 MiB of random bytes; unit: %d bytes (medians of 5 in turns)\n' "$unit_bytes"
printf '  %-10s %12s %14s %8s\n' "" "Linux" "Windows/wine" "ratio"
for what in new replace check; do
  r=$(ratio "${median_of[windows-$what]}" "${median_of[linux-$what]}")
  verdict "$r <= 2.5"
  printf '  %-10s %10.3f s %12.3f s %8.2f   (target <= 2.5) %s\n' "$what" "${median_of[linux-$what]}" \
    "${median_of[windows-$what]}" "$r" "$said"
done
exit $status
