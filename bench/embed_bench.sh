#!/bin/bash
# From a source file to a compiled program that holds it, end to end: the
# array form against the resource form, with `ld -r -b binary` (an object file
# linked in by the program) as the reference, on 1, 8 and 32 MiB random sources.
#
#   bench/embed_bench.sh [path/to/quorvex-cli] [SIZES_IN_MIB...]
#
# For each size and form: the time to write the files (quorvex-cli, or ld),
# the time fpc takes to compile a program that reads the last byte, and fpc's
# peak resident size (/usr/bin/time). `dd bs=64k` writing as many bytes as
# each form writes is the floor of generation. Each generation runs three
# times and the best counts; each compile once (the array form at 32 MiB
# takes half a minute and about 3 GB).
# Targets: the resource form at 32 MiB within 2 s in all (generation and
# compile) with fpc's peak under 150 MB; generation of either form within 2.5
# times dd. Exit status 1 when one is missed.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
cli="$(realpath -m "${1:-$root/build/quorvex-cli}")"
[ -x "$cli" ] || { echo "quorvex-cli not found at $cli; build first (scripts/build.sh)" >&2; exit 2; }
shift || true
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(1 8 32)
source "$root/scripts/packages.sh"
bash "$root/scripts/deps.sh" "${BENCH_PACKAGES[@]}"

work="$(mktemp -d "${TMPDIR:-/tmp}/quorvex-embed-XXXXXX")"
trap 'rm -rf "$work"' EXIT
cd "$work"

now() { date +%s.%N; }
elapsed() { awk -v a="$1" -v b="$(now)" 'BEGIN { printf "%.3f", b - a }'; }
# best3 "OUTPUTS" command...: the shortest of three wall times, in seconds.
# Every run starts from the same place: its OUTPUTS removed (nothing to
# replace or truncate) and nothing of the earlier runs left to write back.
best3() {
  local outputs="$1" best="" start t
  shift
  for ((i = 0; i < 3; i++)); do
    # shellcheck disable=SC2086
    rm -f $outputs
    sync
    start=$(now)
    "$@" >/dev/null
    t=$(elapsed "$start")
    if [ -z "$best" ] || awk -v t="$t" -v b="$best" 'BEGIN { exit !(t < b) }'; then best=$t; fi
  done
  echo "$best"
}
dd_time() { best3 dd.out dd if=/dev/zero of=dd.out bs=64k count="$1" iflag=count_bytes status=none; }
# compile PROGRAM: prints "seconds peak-KiB" of fpc building it.
compile() {
  rm -f ./*.ppu arrayunit.o resunit.o ArrayUnit.o ResUnit.o "${1%.pas}" "${1%.pas}.o"
  /usr/bin/time -f "%e %M" -o time.txt fpc -v0 "$1" >compile.log 2>&1 || { cat compile.log >&2; return 1; }
  tail -n 1 time.txt
}
# check PROGRAM: the program prints the source's last byte; it must match.
check() {
  local want got
  want=$(tail -c 1 src.bin | od -An -tu1 | tr -d ' ')
  got=$(./"${1%.pas}")
  [ "$want" = "$got" ] || { echo "$1 holds the wrong bytes ($got, not $want)" >&2; exit 1; }
}

cat >array.pas <<'PAS'
program arrayprog;
uses ArrayUnit;
begin
  WriteLn(Data_ArrayUnit[Size_ArrayUnit]);
end.
PAS
cat >resource.pas <<'PAS'
program resourceprog;
uses ResUnit;
begin
  WriteLn(Data_ResUnit^[Size_ResUnit]);
end.
PAS
cat >linked.pas <<'PAS'
program linkedprog;
{$L src.o}
var
  First: Byte; external name '_binary_src_bin_start';
  Last: Byte; external name '_binary_src_bin_end';
begin
  WriteLn(PByte(@Last)[-1]);
end.
PAS

status=0
verdict() { if awk "BEGIN { exit !($1) }"; then echo ok; else status=1; echo MISSED; fi; }
rows=()
targets=()
for mib in "${sizes[@]}"; do
  head -c $((mib * 1024 * 1024)) /dev/urandom >src.bin

  t_array=$(best3 ArrayUnit.pas "$cli" --quiet --force --form array --unit ArrayUnit src.bin)
  t_array_dd=$(dd_time "$(stat -c %s ArrayUnit.pas)")
  read -r c_array m_array <<<"$(compile array.pas)"
  check array.pas

  t_res=$(best3 "ResUnit.pas ResUnit.res" "$cli" --quiet --force --form resource --unit ResUnit src.bin)
  t_res_dd=$(dd_time $(($(stat -c %s ResUnit.res) + $(stat -c %s ResUnit.pas))))
  read -r c_res m_res <<<"$(compile resource.pas)"
  check resource.pas

  t_ld=$(best3 src.o ld -r -b binary -o src.o src.bin)
  read -r c_ld m_ld <<<"$(compile linked.pas)"
  check linked.pas

  rows+=("$(printf '%4d MiB  array     %7.3f s  %5.2f x dd  %7.2f s  %7.1f MB' "$mib" "$t_array" \
    "$(awk -v a="$t_array" -v b="$t_array_dd" 'BEGIN { print a / b }')" "$c_array" "$(awk -v k="$m_array" 'BEGIN { print k / 1024 }')")")
  rows+=("$(printf '%4d MiB  resource  %7.3f s  %5.2f x dd  %7.2f s  %7.1f MB' "$mib" "$t_res" \
    "$(awk -v a="$t_res" -v b="$t_res_dd" 'BEGIN { print a / b }')" "$c_res" "$(awk -v k="$m_res" 'BEGIN { print k / 1024 }')")")
  rows+=("$(printf '%4d MiB  ld -r     %7.3f s  %10s  %7.2f s  %7.1f MB' "$mib" "$t_ld" "" "$c_ld" \
    "$(awk -v k="$m_ld" 'BEGIN { print k / 1024 }')")")

  for form in array res; do
    t=t_$form d=t_${form}_dd
    r=$(awk -v a="${!t}" -v b="${!d}" 'BEGIN { printf "%.2f", a / b }')
    targets+=("$(printf '%4d MiB %-8s generation / dd      %6.2f   (target <= 2.5)   %s' "$mib" "$form" "$r" "$(verdict "$r <= 2.5")")")
  done
  if [ "$mib" -eq 32 ]; then
    total=$(awk -v a="$t_res" -v b="$c_res" 'BEGIN { printf "%.2f", a + b }')
    peak=$(awk -v k="$m_res" 'BEGIN { printf "%.1f", k / 1024 }')
    targets+=("$(printf '  32 MiB resource total time          %6.2f s (target <= 2)     %s' "$total" "$(verdict "$total <= 2")")")
    targets+=("$(printf '  32 MiB resource compiler peak       %6.1f MB (target < 150)   %s' "$peak" "$(verdict "$peak < 150")")")
  fi
done

echo "source    form      generation  (vs dd)    compile   compiler peak"
printf '%s\n' "${rows[@]}"
echo
printf '%s\n' "${targets[@]}"
exit $status
