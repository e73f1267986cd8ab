#!/bin/bash
# Speed and memory of quorvex-cli against reference tools, in one run.
#
#   bench/convert_bench.sh [path/to/quorvex-cli]
#
# On a 64 MiB and a 512 MiB random source, quorvex-cli and `dd bs=64k`
# writing as many bytes as the unit has (the floor any converter writing that
# much text can reach) take turns five times each; the medians count. The
# peak resident size of quorvex-cli is read with /usr/bin/time on every run.
# On the 64 MiB source `xxd -i` (best of five) and `data2inc -B -A` (once: it
# is slow) run too, for comparison.
# Targets: quorvex-cli at most 1.3 times dd on both sources, peak resident
# size under 16 MiB, at least 15 times faster than data2inc. Exit status 1
# when one is missed.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
cli="$(realpath -m "${1:-$root/build/quorvex-cli}")"  # the work below runs in a scratch folder
[ -x "$cli" ] || { echo "quorvex-cli not found at $cli; build first (scripts/build.sh)" >&2; exit 2; }
source "$root/scripts/packages.sh"
bash "$root/scripts/deps.sh" "${BENCH_PACKAGES[@]}"

work="$(mktemp -d "${TMPDIR:-/tmp}/quorvex-bench-XXXXXX")"
trap 'rm -rf "$work"' EXIT
cd "$work"

now() { date +%s.%N; }
since() { awk -v a="$1" -v b="$(now)" 'BEGIN { printf "%.4f", b - a }'; }
median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
# best_of N command...: the shortest of N wall times, in seconds.
best_of() {
  local runs=$1 best="" start t
  shift
  for ((i = 0; i < runs; i++)); do
    rm -f out.*
    sync
    start=$(now)
    "$@"
    t=$(since "$start")
    if [ -z "$best" ] || awk -v t="$t" -v b="$best" 'BEGIN { exit !(t < b) }'; then best=$t; fi
  done
  echo "$best"
}

status=0
# verdict CONDITION: sets `said` to ok or MISSED, and status to 1 when missed
# (in this shell: a $(...) would lose the status).
verdict() {
  if awk "BEGIN { exit !($1) }"; then said=ok; else status=1; said=MISSED; fi
}
peak_kib=0

# turns MIB: quorvex-cli and dd take turns five times on a random source of
# MIB MiB; sets t_cli and t_dd (medians) and unit_bytes, and raises peak_kib.
turns() {
  local cli_times=() dd_times=() start rss
  head -c $(($1 * 1024 * 1024)) /dev/urandom >src.bin
  "$cli" --quiet --force --form array --unit Bench src.bin
  unit_bytes=$(stat -c %s Bench.pas)
  for ((round = 0; round < 5; round++)); do
    rm -f Bench.pas out.*
    sync
    start=$(now)
    /usr/bin/time -f "%M" -o rss.txt "$cli" --quiet --form array --unit Bench src.bin
    cli_times+=("$(since "$start")")
    rss=$(tail -n 1 rss.txt)
    [ "$rss" -gt "$peak_kib" ] && peak_kib=$rss
    rm -f Bench.pas
    sync
    start=$(now)
    dd if=/dev/zero of=out.dd bs=64k count="$unit_bytes" iflag=count_bytes status=none
    dd_times+=("$(since "$start")")
    rm -f out.dd
  done
  t_cli=$(median "${cli_times[@]}")
  t_dd=$(median "${dd_times[@]}")
}

turns 64
t_cli64=$t_cli t_dd64=$t_dd bytes64=$unit_bytes
"$cli" --quiet --force --form array --unit Bench src.bin
t_xxd=$(best_of 5 sh -c 'xxd -i src.bin > out.xxd')
t_d2i=$(best_of 1 sh -c 'data2inc -B -A src.bin out.inc Bench > /dev/null')
rm -f Bench.pas out.*
turns 512
t_cli512=$t_cli t_dd512=$t_dd bytes512=$unit_bytes
rm -f src.bin

r64=$(ratio "$t_cli64" "$t_dd64")
r512=$(ratio "$t_cli512" "$t_dd512")
r_d2i=$(ratio "$t_d2i" "$t_cli64")
r_xxd=$(ratio "$t_xxd" "$t_cli64")

printf 'Source: 64 MiB of random bytes; unit: %d bytes (medians of 5 in turns)\n' "$bytes64"
printf '  %-26s %8.3f s\n' "quorvex-cli" "$t_cli64" "dd bs=64k (same bytes)" "$t_dd64" "xxd -i (best of 5)" "$t_xxd" \
  "data2inc -B -A (once)" "$t_d2i"
printf 'Source: 512 MiB of random bytes; unit: %d bytes (medians of 5 in turns)\n' "$bytes512"
printf '  %-26s %8.3f s\n' "quorvex-cli" "$t_cli512" "dd bs=64k (same bytes)" "$t_dd512"
echo
verdict "$r64 <= 1.3"
printf 'quorvex-cli / dd, 64 MiB    %6.2f   (target <= 1.3)    %s\n' "$r64" "$said"
verdict "$r512 <= 1.3"
printf 'quorvex-cli / dd, 512 MiB   %6.2f   (target <= 1.3)    %s\n' "$r512" "$said"
verdict "$peak_kib < 16384"
printf 'peak resident size         %6d KiB (target < 16384) %s\n' "$peak_kib" "$said"
verdict "$r_d2i >= 15"
printf 'data2inc / quorvex-cli      %6.2f   (target >= 15)     %s\n' "$r_d2i" "$said"
printf 'xxd -i / quorvex-cli        %6.2f\n' "$r_xxd"
exit $status
