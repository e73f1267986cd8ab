#!/bin/bash
# Builds the Debian package into build/ and checks it: the executables exactly
# as built (nothing stripped or patched), the desktop entry, the metainfo, the
# icons, the manual pages, the copyright file and the changelog in place, the
# desktop's and the software centres' validators content, quorvex-cli running
# from an unpacked copy, and lintian without an error (its warnings are shown).
# Prints the package's path.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
source "$root/scripts/packages.sh"
# build/ is the suite's folder too, whose configuration needs GoogleTest.
bash "$root/scripts/deps.sh" "${BUILD_PACKAGES[@]}" "${PACKAGE_PACKAGES[@]}" libgtest-dev libgmock-dev
bash "$root/scripts/build.sh" >&2
build="${QUORVEX_BUILD_DIR:-$root/build}"
(cd "$build" && cpack -G DEB >&2)
version="$(sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' "$build/CPackConfig.cmake")"
deb="$(ls "$build"/quorvex_"$version"_*.deb)"

scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
dpkg-deb -x "$deb" "$scratch"
for program in quorvex-cli quorvex; do
  cmp "$build/$program" "$scratch/usr/bin/$program" >&2
done
"$build/quorvex-seal" --check "$scratch/usr/bin/quorvex" >&2
[ "$("$scratch/usr/bin/quorvex-cli" --version)" = "quorvex-cli $version" ]
for size in 16 32 48 64 128 256; do
  [ -f "$scratch/usr/share/icons/hicolor/${size}x${size}/apps/quorvex.png" ]
done
for file in applications/quorvex.desktop doc/quorvex/copyright doc/quorvex/changelog.gz \
            man/man1/quorvex.1.gz man/man1/quorvex-cli.1.gz; do
  [ -f "$scratch/usr/share/$file" ] || { echo "missing from the package: /usr/share/$file" >&2; exit 1; }
done
ls "$scratch"/usr/share/metainfo/*.metainfo.xml >/dev/null
desktop-file-validate "$scratch/usr/share/applications/quorvex.desktop" >&2
appstreamcli validate-tree --pedantic --no-net "$scratch" >&2
dpkg-deb --field "$deb" Package Version Depends >&2

# Debian's own checker: an error fails the package, warnings are shown.
if command -v lintian >/dev/null; then
  status=0
  report="$(lintian --fail-on error "$deb" 2>&1)" || status=$?
  report="$(grep -v '^running with root privileges is not recommended!$' <<<"$report" || true)"
  echo "lintian: ${report:-no errors or warnings}" >&2
  [ "$status" -eq 0 ] || { echo "lintian found errors in $deb" >&2; exit 1; }
else
  echo "lintian is not installed: the package was not checked by it" >&2
fi
echo "$deb"
