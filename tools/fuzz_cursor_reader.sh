#!/bin/bash
# Builds the cursor-reader fuzz target with clang (libFuzzer, AddressSanitizer,
# UndefinedBehaviorSanitizer) and runs it, seeded with the project's cursors.
#   tools/fuzz_cursor_reader.sh [SECONDS]      (default 180)
# Not part of the normal test run; installs clang and its runtime when missing.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
seconds="${1:-180}"
bash "$root/scripts/deps.sh" clang libclang-rt-14-dev
work="${QUORVEX_FUZZ_DIR:-$root/build-fuzz}"
mkdir -p "$work/corpus"
cp "$root"/resources/cursors/* "$work/corpus/"
clang++ -std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  -I"$root" "$root/tests/fuzz/CursorReaderFuzz.cpp" "$root/platform/AniCursor.cpp" -o "$work/cursor_reader_fuzz"
cd "$work"
./cursor_reader_fuzz -max_total_time="$seconds" -max_len=131072 -print_final_stats=1 corpus
