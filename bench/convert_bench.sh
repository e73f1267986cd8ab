#!/bin/bash
# Speed and memory of quorvex-cli against reference tools, in one run.
#
#   bench/convert_bench.sh [path/to/quorvex-cli]
#
# Speed: a 64 MiB random file is converted by quorvex-cli and by `xxd -i` and
# `data2inc -B -A`; `dd bs=64k` writes as many bytes as the unit has, which is
# the floor any converter writing that much text can reach. Each tool but
# data2inc runs five times and the best time counts (data2inc once: it is slow).
# Memory: a 512 MiB source is converted under /usr/bin/time and the peak
# resident size is read.
# Targets: at most 2.5 times dd's time, at least 15 times faster than
# data2inc, peak resident size under 16 MiB. Exit status 1 when one is missed.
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
# best_of N command...: runs the command N times, removing out.* first, and
# prints the shortest wall time in seconds.
best_of() {
  local runs=$1 best="" start end t
  shift
  for ((i = 0; i < runs; i++)); do
    rm -f out.* Bench.pas
    sync
    start=$(now)
    "$@"
    end=$(now)
    t=$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.4f", b - a }')
    if [ -z "$best" ] || awk -v t="$t" -v b="$best" 'BEGIN { exit !(t < b) }'; then best=$t; fi
  done
  echo "$best"
}

head -c $((64 * 1024 * 1024)) /dev/urandom > src.bin

t_cli=$(best_of 5 "$cli" --quiet --force --unit Bench src.bin)
"$cli" --quiet --force --unit Bench src.bin
unit_bytes=$(stat -c %s Bench.pas)
t_dd=$(best_of 5 dd if=/dev/zero of=out.dd bs=64k count="$unit_bytes" iflag=count_bytes status=none)
t_xxd=$(best_of 5 sh -c 'xxd -i src.bin > out.xxd')
t_d2i=$(best_of 1 sh -c 'data2inc -B -A src.bin out.inc Bench > /dev/null')

truncate -s $((512 * 1024 * 1024)) big.bin
# Writing 2 GiB of text is at the mercy of the page cache's write-back, so
# the two tools take turns, three times, and each keeps its best time.
t_big="" t_big_dd="" rss_kib=0
for ((round = 0; round < 3; round++)); do
  rm -f Big.pas out.*
  sync
  start=$(now)
  /usr/bin/time -f "%M" -o rss.txt "$cli" --quiet --unit Big big.bin
  t=$(awk -v a="$start" -v b="$(now)" 'BEGIN { printf "%.3f", b - a }')
  [ -z "$t_big" ] || awk -v t="$t" -v b="$t_big" 'BEGIN { exit !(t >= b) }' || t_big=$t
  [ -n "$t_big" ] || t_big=$t
  rss=$(tail -n 1 rss.txt)
  [ "$rss" -gt "$rss_kib" ] && rss_kib=$rss
  big_bytes=$(stat -c %s Big.pas)
  rm -f Big.pas
  sync
  start=$(now)
  dd if=/dev/zero of=out.big bs=64k count="$big_bytes" iflag=count_bytes status=none
  t=$(awk -v a="$start" -v b="$(now)" 'BEGIN { printf "%.3f", b - a }')
  [ -z "$t_big_dd" ] || awk -v t="$t" -v b="$t_big_dd" 'BEGIN { exit !(t >= b) }' || t_big_dd=$t
  [ -n "$t_big_dd" ] || t_big_dd=$t
  rm -f out.big
done
rm -f big.bin

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
r_dd=$(ratio "$t_cli" "$t_dd")
r_xxd=$(ratio "$t_xxd" "$t_cli")
r_d2i=$(ratio "$t_d2i" "$t_cli")
r_big=$(ratio "$t_big" "$t_big_dd")

status=0
check() {
  if awk "BEGIN { exit !($1) }"; then
    verdict=ok
  else
    verdict=MISSED
    status=1
  fi
}

printf 'Source: 64 MiB of random bytes; unit: %d bytes\n' "$unit_bytes"
printf '  %-26s %8.3f s\n' "quorvex-cli" "$t_cli" "dd bs=64k (same bytes)" "$t_dd" \
  "xxd -i" "$t_xxd" "data2inc -B -A" "$t_d2i"
check "$r_dd <= 2.5"
printf 'quorvex-cli / dd          %6.2f   (target <= 2.5)   %s\n' "$r_dd" "$verdict"
check "$r_d2i >= 15"
printf 'data2inc / quorvex-cli    %6.2f   (target >= 15)    %s\n' "$r_d2i" "$verdict"
printf 'xxd -i / quorvex-cli      %6.2f\n' "$r_xxd"
printf 'Source: 512 MiB (sparse); unit: %d bytes\n' "$big_bytes"
printf '  quorvex-cli %s s, dd bs=64k (same bytes) %s s: ratio %s\n' "$t_big" "$t_big_dd" "$r_big"
check "$rss_kib < 16384"
printf '  peak resident size (largest of 3) %d KiB (target < 16384)   %s\n' "$rss_kib" "$verdict"
exit $status
