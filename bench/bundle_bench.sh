#!/bin/bash
# Bundles, in one run on one disk: 10 000 small files (about 10 MB) against
# `tar` of the same files, where the cost per file rules; three large files
# (about 100 MB: a third text, a third pictures, a third random) against `dd`
# writing as many bytes as the unit holds, where the cost per byte rules; and
# fpc's compile time and peak memory for both bundles, with and without
# --compress.
#
#   bench/bundle_bench.sh [path/to/quorvex-cli]
#
# quorvex-cli and the reference take turns three times each, the medians
# count. Targets: at most 2 times tar on the small files and 2 times dd on
# the large ones. Exit status 1 when one is missed.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
cli="$(realpath -m "${1:-$root/build/quorvex-cli}")"
[ -x "$cli" ] || { echo "quorvex-cli not found at $cli; build first (scripts/build.sh)" >&2; exit 2; }
source "$root/scripts/packages.sh"
bash "$root/scripts/deps.sh" "${BENCH_PACKAGES[@]}"

work="$(mktemp -d "${TMPDIR:-/tmp}/quorvex-bundle-XXXXXX")"
trap 'rm -rf "$work"' EXIT
cd "$work"

now() { date +%s.%N; }
since() { awk -v a="$1" -v b="$(now)" 'BEGIN { printf "%.4f", b - a }'; }
median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
# timed OUTPUTS command...: the wall time of one run, from a clean start.
timed() {
  local outputs="$1" start
  shift
  # shellcheck disable=SC2086
  rm -rf $outputs
  sync
  start=$(now)
  "$@" >/dev/null
  since "$start"
}
# compile UNIT: "seconds peak-KiB" of fpc building a program that finds one file.
compile() {
  cat >prog.pas <<PAS
program prog;
uses $1;
var Data: PByte; Size: NativeInt;
begin
  if not Find_$1('$2', Data, Size) then Halt(1);
  WriteLn(Size);
end.
PAS
  rm -f ./*.ppu ./*.o prog
  /usr/bin/time -f "%e %M" -o time.txt fpc -v0 prog.pas >compile.log 2>&1 || { cat compile.log >&2; return 1; }
  ./prog >/dev/null || { echo "prog does not find $2 in $1" >&2; exit 1; }
  tail -n 1 time.txt
}

status=0
# verdict CONDITION: sets `said` to ok or MISSED, and status to 1 when missed
# (called directly, not in $(...), whose subshell would lose the status).
verdict() {
  if awk "BEGIN { exit !($1) }"; then said=ok; else status=1; said=MISSED; fi
}

# 10 000 small files in 100 folders, 200 to 1 800 bytes each, written by one awk.
mkdir small
for ((d = 0; d < 100; d++)); do mkdir "small/d$d"; done
awk 'BEGIN {
  srand(7)
  for (i = 0; i < 10000; i++) {
    file = sprintf("small/d%d/f%d.bin", i % 100, i)
    n = 200 + int(rand() * 1600)
    line = ""
    while (length(line) < n) line = line sprintf("%08x", int(rand() * 4294967295))
    printf "%s", substr(line, 1, n) > file
    close(file)
  }
}'

# About 100 MB of large files: text, pictures (compressed already, so
# random-like), random.
mkdir large
awk 'BEGIN { for (i = 0; i < 650000; i++) printf "line %d: the quick brown fox jumps over the lazy dog\n", i }' >large/text.txt
head -c 33000000 /dev/urandom >large/pictures.bin
head -c 33000000 /dev/urandom >large/random.bin

small_q=() small_ref=() large_q=() large_ref=() large_sync=()
for ((round = 0; round < 3; round++)); do
  small_q+=("$(timed "Small.pas" "$cli" --quiet --force --unit Small small)")
  small_ref+=("$(timed small.tar tar -cf small.tar small)")
  large_q+=("$(timed "Large.pas" "$cli" --quiet --force --unit Large large)")
  large_ref+=("$(timed dd.out dd if=/dev/zero of=dd.out bs=64k count="$(stat -c %s Large.pas)" iflag=count_bytes status=none)")
  # quorvex-cli writes its unit through to the disk before it puts it in
  # place; dd doing the same shows what of the gap is the disk's.
  large_sync+=("$(timed dd.out dd if=/dev/zero of=dd.out bs=64k count="$(stat -c %s Large.pas)" iflag=count_bytes status=none conv=fsync)")
done
rm -f dd.out small.tar
r_small=$(ratio "$(median "${small_q[@]}")" "$(median "${small_ref[@]}")")
r_large=$(ratio "$(median "${large_q[@]}")" "$(median "${large_ref[@]}")")

echo "bundle                  quorvex-cli   reference      ratio"
printf '10 000 small files     %8.3f s   %8.3f s tar   %5.2f\n' "$(median "${small_q[@]}")" "$(median "${small_ref[@]}")" "$r_small"
printf '3 large files (100 MB) %8.3f s   %8.3f s dd    %5.2f\n' "$(median "${large_q[@]}")" "$(median "${large_ref[@]}")" "$r_large"
printf '  the same, dd conv=fsync          %8.3f s dd    %5.2f\n' "$(median "${large_sync[@]}")" \
  "$(ratio "$(median "${large_q[@]}")" "$(median "${large_sync[@]}")")"
echo
echo "bundle          form      compress   unit size   fpc time   fpc peak"
for set in small large; do
  unit=$([ $set = small ] && echo Small || echo Large)
  probe=$([ $set = small ] && echo d7/f7.bin || echo text.txt)
  for form in string resource; do
    for compress in "" --compress; do
      "$cli" --quiet --force --unit "$unit" --form "$form" $compress $set
      size=$(($(stat -c %s "$unit.pas") + $( [ -f "$unit.res" ] && stat -c %s "$unit.res" || echo 0)))
      read -r c m <<<"$(compile "$unit" "$probe")"
      printf '%-15s %-9s %-10s %8.1f MB %8.2f s %7.1f MB\n' "$set" "$form" "${compress:-no}" \
        "$(awk -v b="$size" 'BEGIN { print b / 1e6 }')" "$c" "$(awk -v k="$m" 'BEGIN { print k / 1024 }')"
      rm -f "$unit.pas" "$unit.res"
    done
  done
done
echo
verdict "$r_small <= 2"
printf '10 000 small files / tar          %6.2f   (target <= 2)   %s\n' "$r_small" "$said"
verdict "$r_large <= 2"
printf '3 large files / dd                %6.2f   (target <= 2)   %s\n' "$r_large" "$said"
exit $status
