#!/bin/bash
# From a source file to a compiled program that holds it, end to end: the
# array, resource and string forms, with `ld -r -b binary` (an object file
# linked in by the program) as the reference, on 1, 8, 32 and 128 MiB random
# sources (the array form up to 32 MiB: at 128 MiB it would need about 13 GB).
#
#   bench/embed_bench.sh [path/to/quorvex-cli] [SIZES_IN_MIB...]
#
# For each size and form: the time to write the files (quorvex-cli, or ld),
# the time fpc takes to compile a program that reads the last byte, and fpc's
# peak resident size (/usr/bin/time). `dd bs=64k` writing as many bytes as
# each form writes is the floor of generation. Each generation runs three
# times and the best counts; each compile once (the array form at 32 MiB
# takes half a minute and about 3 GB).
# Targets: generation of every form within 2.5 times dd; the resource form at
# 32 MiB within 2 s in all (generation and compile) with fpc's peak under
# 150 MB; the string form at 32 MiB compiled in at most a fifth of the array
# form's time in the same run, with fpc's peak under 300 MB. Exit status 1
# when one is missed.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
cli="$(realpath -m "${1:-$root/build/quorvex-cli}")"
[ -x "$cli" ] || { echo "quorvex-cli not found at $cli; build first (scripts/build.sh)" >&2; exit 2; }
shift || true
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(1 8 32 128)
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
  rm -f ./*.ppu arrayunit.o resunit.o textunit.o ArrayUnit.o ResUnit.o TextUnit.o "${1%.pas}" "${1%.pas}.o"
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
cat >string.pas <<'PAS'
program stringprog;
uses TextUnit;
begin
  WriteLn(Data_TextUnit^[Size_TextUnit]);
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
# verdict CONDITION: sets `said` to ok or MISSED, and status to 1 when missed
# (called directly, not in $(...), whose subshell would lose the status).
verdict() {
  if awk "BEGIN { exit !($1) }"; then said=ok; else status=1; said=MISSED; fi
}
mb() { awk -v k="$1" 'BEGIN { printf "%.1f", k / 1024 }'; }
rows=()
targets=()
# form  unit  files it writes  program
forms=("array ArrayUnit ArrayUnit.pas array.pas"
       "resource ResUnit ResUnit.pas,ResUnit.res resource.pas"
       "string TextUnit TextUnit.pas string.pas")
for mib in "${sizes[@]}"; do
  head -c $((mib * 1024 * 1024)) /dev/urandom >src.bin
  declare -A compiled=() peak=() generated=()
  for entry in "${forms[@]}"; do
    read -r form unit files program <<<"$entry"
    [ "$form" = array ] && [ "$mib" -gt 32 ] && continue
    t=$(best3 "${files//,/ }" "$cli" --quiet --force --form "$form" --unit "$unit" src.bin)
    bytes=0
    for f in ${files//,/ }; do bytes=$((bytes + $(stat -c %s "$f"))); done
    t_dd=$(dd_time "$bytes")
    read -r c m <<<"$(compile "$program")"
    check "$program"
    r=$(awk -v a="$t" -v b="$t_dd" 'BEGIN { printf "%.2f", a / b }')
    compiled[$form]=$c peak[$form]=$m generated[$form]=$t
    rows+=("$(printf '%4d MiB  %-8s  %7.3f s  %5.2f x dd  %7.2f s  %7.1f MB' "$mib" "$form" "$t" "$r" "$c" "$(mb "$m")")")
    verdict "$r <= 2.5"
    targets+=("$(printf '%4d MiB %-8s generation / dd      %6.2f   (target <= 2.5)   %s' "$mib" "$form" "$r" "$said")")
  done

  t_ld=$(best3 src.o ld -r -b binary -o src.o src.bin)
  read -r c_ld m_ld <<<"$(compile linked.pas)"
  check linked.pas
  rows+=("$(printf '%4d MiB  ld -r     %7.3f s  %10s  %7.2f s  %7.1f MB' "$mib" "$t_ld" "" "$c_ld" "$(mb "$m_ld")")")

  if [ "$mib" -eq 32 ]; then
    total=$(awk -v a="${generated[resource]}" -v b="${compiled[resource]}" 'BEGIN { printf "%.2f", a + b }')
    verdict "$total <= 2"
    targets+=("$(printf '  32 MiB resource total time          %6.2f s (target <= 2)     %s' "$total" "$said")")
    verdict "${peak[resource]} < 150 * 1024"
    targets+=("$(printf '  32 MiB resource compiler peak       %6s MB (target < 150)   %s' "$(mb "${peak[resource]}")" "$said")")
    share=$(awk -v s="${compiled[string]}" -v a="${compiled[array]}" 'BEGIN { printf "%.3f", s / a }')
    verdict "$share <= 0.2"
    targets+=("$(printf '  32 MiB string compile / array        %6.3f   (target <= 0.2)   %s' "$share" "$said")")
    verdict "${peak[string]} < 300 * 1024"
    targets+=("$(printf '  32 MiB string compiler peak         %6s MB (target < 300)   %s' "$(mb "${peak[string]}")" "$said")")
  fi
done

echo "source    form      generation  (vs dd)    compile   compiler peak"
printf '%s\n' "${rows[@]}"
echo
printf '%s\n' "${targets[@]}"
exit $status
