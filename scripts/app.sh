#!/bin/bash
# Builds Quorvex and starts it. Arguments go to the program.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
source "$root/scripts/packages.sh"
bash "$root/scripts/deps.sh" "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}"
bash "$root/scripts/build.sh" >&2
build="${QUORVEX_BUILD_DIR:-$root/build}"
if [ $# -eq 0 ]; then
  exec "$build/quorvex-cli" --help
fi
exec "$build/quorvex-cli" "$@"
