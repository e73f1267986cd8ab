#!/bin/bash
# Regenerates the cursor files under resources/cursors/ from the generator.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bash "$root/scripts/build.sh" >/dev/null
cmake --build "${QUORVEX_BUILD_DIR:-$root/build}" --target quorvex-make-cursors >/dev/null
mkdir -p "$root/resources/cursors"
"${QUORVEX_BUILD_DIR:-$root/build}/quorvex-make-cursors" "$root/resources/cursors"
