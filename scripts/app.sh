#!/bin/bash
# Builds Quorvex and starts its window. Without a display it says so and
# shows the usage of quorvex-cli, which needs none; arguments go to quorvex-cli.
#   bash scripts/app.sh                    the window
#   bash scripts/app.sh --unit Logo x.bin  quorvex-cli --unit Logo x.bin
# Only what building and running the programs needs is installed (or named),
# not the test tools. Without GoogleTest the tests cannot be configured, so the
# programs are then built beside the suite's folder, in build-window/, with the
# tests left out: build/ stays the suite's, which builds them.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
source "$root/scripts/packages.sh"
bash "$root/scripts/deps.sh" "${BUILD_PACKAGES[@]}"

installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"; }
build="${QUORVEX_BUILD_DIR:-$root/build}"
build="${build%/}"
options=(-G Ninja -DCMAKE_BUILD_TYPE=Release)
if ! installed libgtest-dev || ! installed libgmock-dev; then
  build="$build-window"
  options+=(-DQUORVEX_BUILD_TESTS=OFF)
fi
# The two programs, and the manual pages `cmake --install` copies.
cmake -S "$root" -B "$build" "${options[@]}" >/dev/null
cmake --build "$build" --parallel "$(nproc)" --target quorvex quorvex-cli quorvex-docs >&2

if [ $# -gt 0 ]; then
  exec "$build/quorvex-cli" "$@"
fi
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  exec "$build/quorvex"
fi
echo "No display here (neither DISPLAY nor WAYLAND_DISPLAY is set), so the Quorvex window cannot start." >&2
echo "The command-line tool works without one:" >&2
echo >&2
exec "$build/quorvex-cli" --help
