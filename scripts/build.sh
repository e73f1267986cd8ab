#!/bin/bash
# Configures and builds the project into build/ (or $QUORVEX_BUILD_DIR); its
# arguments go to the configure step (e.g. -DQUORVEX_WINDOWS_BUILD_DIR=...).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${QUORVEX_BUILD_DIR:-$root/build}"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release "$@" >/dev/null
cmake --build "$build" --parallel "$(nproc)"
