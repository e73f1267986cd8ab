#!/bin/bash
# Cross-builds quorvex-cli for 64-bit Windows into build-windows/
# ($QUORVEX_WINDOWS_BUILD_DIR) with mingw-w64:
#   quorvex-cli.exe                            static and stripped: it needs no DLL
#                                              beside it, only those of Windows itself
#   quorvex-cli-VERSION-windows-x86_64.zip     the .exe, README.md, COPYRIGHT.txt (the
#                                              licence) and OUTPUT-LICENCE.txt (the units
#                                              are yours: the last line of --help)
# and, for the suite, the file layer's probe (quorvex-file-layer-probe.exe).
# The window program needs Qt, which has no Windows build here: it is left out.
# Run as root it installs what it needs; otherwise it prints the apt-get line.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
source "$root/scripts/packages.sh"
bash "$root/scripts/deps.sh" "${WINDOWS_PACKAGES[@]}"

build="${QUORVEX_WINDOWS_BUILD_DIR:-$root/build-windows}"
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" -DQUORVEX_CLI_ONLY=ON "${launcher[@]}" >/dev/null
cmake --build "$build" --parallel "$(nproc)" >&2

# Nothing but Windows' own DLLs may be imported: a mingw runtime DLL (libstdc++,
# libgcc, winpthread, zlib) missing beside the .exe would stop it on another machine.
exe="$build/quorvex-cli.exe"
imports="$(x86_64-w64-mingw32-objdump -p "$exe" | sed -n 's/^[[:space:]]*DLL Name: //p' | tr 'A-Z' 'a-z' | sort -u)"
for dll in $imports; do
  case "$dll" in
    kernel32.dll | msvcrt.dll | shell32.dll | advapi32.dll | ntdll.dll | user32.dll | api-ms-win-*) ;;
    *) echo "$exe imports $dll, which Windows does not have: it must be linked in" >&2; exit 1 ;;
  esac
done
ls "$build"/quorvex-cli-*-windows-x86_64.zip
