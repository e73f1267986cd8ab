#!/bin/bash
# How long the start-up's integrity check spends hashing a 5 MB executable.
#
#   bench/integrity_bench.sh [path/to/quorvex-seal]
#
# `quorvex-seal --check` runs the program's own check. It runs on a sealed
# 5 MB file and on a sealed empty one; the difference is the hashing, without
# the process start. `openssl dgst -sha256` (which uses the processor's SHA
# instructions where it has them) and `sha256sum` are measured the same way
# as references. Each command runs twenty times and the best time counts.
# The check uses Qt's SHA-256, portable code like sha256sum's. Target: at
# most 2.5 times sha256sum's time. Exit status 1 when it is missed.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
seal="${1:-$root/build/quorvex-seal}"
[ -x "$seal" ] || { echo "quorvex-seal not found at $seal; build first (scripts/build.sh)" >&2; exit 2; }
source "$root/scripts/packages.sh"
bash "$root/scripts/deps.sh" "${BENCH_PACKAGES[@]}"

work="$(mktemp -d "${TMPDIR:-/tmp}/quorvex-bench-XXXXXX")"
trap 'rm -rf "$work"' EXIT
head -c 5000000 /dev/urandom >"$work/large"
: >"$work/empty"
"$seal" "$work/large"
"$seal" "$work/empty"

# best_us command...: the shortest of twenty wall times, in microseconds.
best_us() {
  local best="" start end t
  for ((i = 0; i < 20; i++)); do
    start=$(date +%s%N)
    "$@" >/dev/null
    end=$(date +%s%N)
    t=$(((end - start) / 1000))
    if [ -z "$best" ] || [ "$t" -lt "$best" ]; then best=$t; fi
  done
  echo "$best"
}
# hashing_ms command...: the command's time on the 5 MB file less its time on the empty one.
hashing_ms() {
  local large empty
  large=$(best_us "$@" "$work/large")
  empty=$(best_us "$@" "$work/empty")
  awk -v a="$large" -v b="$empty" 'BEGIN { printf "%.1f", (a - b) / 1000 }'
}

ours=$(hashing_ms "$seal" --check)
openssl=$(hashing_ms openssl dgst -sha256)
coreutils=$(hashing_ms sha256sum)
printf 'hashing 5 MB: quorvex check %6s ms, openssl %6s ms, sha256sum %6s ms\n' "$ours" "$openssl" "$coreutils"
awk -v a="$ours" -v b="$openssl" 'BEGIN { printf "quorvex check / openssl     %6.2f\n", a / b }'
awk -v a="$ours" -v b="$coreutils" 'BEGIN { printf "quorvex check / sha256sum   %6.2f\n", a / b }'
if awk -v a="$ours" -v b="$coreutils" 'BEGIN { exit !(a <= 2.5 * b) }'; then
  echo "target (<= 2.5 x sha256sum) ok"
else
  echo "target (<= 2.5 x sha256sum) missed"
  exit 1
fi
