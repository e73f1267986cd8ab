#!/bin/bash
# Builds Quorvex and starts its window. Without a display it says so and
# shows the usage of quorvex-cli, which needs none; arguments go to quorvex-cli.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
source "$root/scripts/packages.sh"
bash "$root/scripts/deps.sh" "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}"
bash "$root/scripts/build.sh" >&2
build="${QUORVEX_BUILD_DIR:-$root/build}"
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
