#!/bin/bash
# Redraws the application icon into resources/icons/quorvex-<size>.png.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${QUORVEX_BUILD_DIR:-$root/build}"
bash "$root/scripts/build.sh" >/dev/null
cmake --build "$build" --target quorvex-make-icon >/dev/null
mkdir -p "$root/resources/icons"
QT_QPA_PLATFORM=offscreen "$build/quorvex-make-icon" "$root/resources/icons"
