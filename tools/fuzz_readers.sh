#!/bin/bash
# Builds the fuzz targets of the readers that take untrusted bytes (cursor
# files, animated cursors, WAV clips) with clang (libFuzzer, AddressSanitizer,
# UndefinedBehaviorSanitizer) and runs each, seeded with the project's files.
#   tools/fuzz_readers.sh [SECONDS]      (default 180 for each target)
# Not part of the normal test run; installs clang and its runtime when missing.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
seconds="${1:-180}"
bash "$root/scripts/deps.sh" clang libclang-rt-14-dev
work="${QUORVEX_FUZZ_DIR:-$root/build-fuzz}"
flags=(-std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined -I"$root")

# fuzz NAME SOURCE... -- SEED...: builds NAME from the sources and runs it on a corpus of the seeds
fuzz() {
  local name="$1"; shift
  local sources=()
  while [ "$1" != "--" ]; do sources+=("$1"); shift; done
  shift
  mkdir -p "$work/$name-corpus"
  cp "$@" "$work/$name-corpus/"
  clang++ "${flags[@]}" "${sources[@]}" -o "$work/$name"
  (cd "$work" && "./$name" -max_total_time="$seconds" -max_len=131072 -print_final_stats=1 "$name-corpus")
}

fuzz cursor_reader_fuzz "$root/tests/fuzz/CursorReaderFuzz.cpp" "$root/platform/cursors/CursorFiles.cpp" -- "$root"/resources/cursors/*
fuzz wave_clip_fuzz "$root/tests/fuzz/WaveClipFuzz.cpp" "$root/platform/sound/WaveClip.cpp" -- \
  "$root"/resources/sounds/*.wav "$root"/tests/platform/data/*.wav
