#!/bin/bash
# Builds the Debian package into build/ and checks it: the executables exactly
# as built (nothing stripped or patched), the desktop entry and the icons in
# place, and quorvex-cli running from an unpacked copy. Prints the package's path.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
source "$root/scripts/packages.sh"
bash "$root/scripts/deps.sh" "${BUILD_PACKAGES[@]}" "${PACKAGE_PACKAGES[@]}"
bash "$root/scripts/build.sh" >&2
build="${QUORVEX_BUILD_DIR:-$root/build}"
(cd "$build" && cpack -G DEB >&2)
deb="$(ls -t "$build"/quorvex_*.deb | head -n 1)"

scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
dpkg-deb -x "$deb" "$scratch"
for program in quorvex-cli quorvex; do
  cmp "$build/$program" "$scratch/usr/bin/$program" >&2
done
"$build/quorvex-seal" --check "$scratch/usr/bin/quorvex" >&2
"$scratch/usr/bin/quorvex-cli" --version >/dev/null
for size in 16 32 48 64 128 256; do
  [ -f "$scratch/usr/share/icons/hicolor/${size}x${size}/apps/quorvex.png" ]
done
[ -f "$scratch/usr/share/applications/quorvex.desktop" ]
dpkg-deb --field "$deb" Package Version Depends >&2
echo "$deb"
