#!/bin/bash
# Builds Quorvex and runs every test, then makes sure that no process the tests
# started is left running.
#   bash scripts/test.sh              the plain build in build/ ($QUORVEX_BUILD_DIR)
#   bash scripts/test.sh --sanitize   every suite built with AddressSanitizer and
#                                     UndefinedBehaviorSanitizer into build-sanitize/
#                                     ($QUORVEX_SANITIZE_BUILD_DIR), and run
# Either way quorvex-cli is also cross-built for Windows (scripts/windows.sh,
# into build-windows/ or $QUORVEX_WINDOWS_BUILD_DIR), and the suite runs that
# build under wine too.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
source "$root/scripts/packages.sh"
sanitize=0
case "${1:-}" in
  "") ;;
  --sanitize) sanitize=1 ;;
  *) echo "usage: $0 [--sanitize]" >&2; exit 2 ;;
esac
bash "$root/scripts/deps.sh" "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}" "${WINDOWS_PACKAGES[@]}"

windows="${QUORVEX_WINDOWS_BUILD_DIR:-$root/build-windows}"
windows="$(mkdir -p "$windows" && cd "$windows" && pwd)"
QUORVEX_WINDOWS_BUILD_DIR="$windows" bash "$root/scripts/windows.sh" >/dev/null

if [ "$sanitize" -eq 1 ]; then
  build="${QUORVEX_SANITIZE_BUILD_DIR:-$root/build-sanitize}"
  # Reports name the line; a leak is reported once the process ends; undefined
  # behaviour ends the process. What Qt and the libraries under it keep until
  # the end of the process on purpose is listed, narrowly, in lsan.supp.
  export ASAN_OPTIONS="detect_leaks=1:strict_init_order=1:detect_stack_use_after_return=1"
  export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
  export LSAN_OPTIONS="suppressions=$root/scripts/sanitize/lsan.supp:print_suppressions=0"
  launcher=()
  command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORVEX_SANITIZE=ON \
    -DQUORVEX_WINDOWS_BUILD_DIR="$windows" "${launcher[@]}" >/dev/null
  cmake --build "$build" --parallel "$(nproc)"
else
  build="${QUORVEX_BUILD_DIR:-$root/build}"
  QUORVEX_BUILD_DIR="$build" bash "$root/scripts/build.sh" -DQUORVEX_WINDOWS_BUILD_DIR="$windows"
fi

# Every process the tests start inherits this mark, so that whatever outlives
# the run can be found (and ended) afterwards, wherever it was moved to.
mark="QUORVEX_TEST_RUN=$$.$(date +%s%N)"
status=0
# The tests' temporary folder is a fresh one, so that whatever they leave in it
# shows (and goes) afterwards. It is open like /tmp itself: tests run as root
# hand parts of their work to an unprivileged user, who must reach their files.
scratch="$(mktemp -d "${TMPDIR:-/tmp}/quorvex-tests-XXXXXX")"
chmod 1777 "$scratch"
(cd "$build" && env TMPDIR="$scratch" QT_QPA_PLATFORM=offscreen "$mark" ctest --output-on-failure --parallel "$(nproc)") ||
  status=$?

left_behind() {
  grep -lzxF "$mark" /proc/[0-9]*/environ 2>/dev/null | sed 's|^/proc/\([0-9]*\)/environ$|\1|' || true
}
# A child that a test's end has just signalled may take a moment to go.
for _ in $(seq 20); do
  left="$(left_behind)"
  [ -z "$left" ] && break
  sleep 0.25
done
if [ -n "$left" ]; then
  echo "The tests left these processes running (now ended):" >&2
  # shellcheck disable=SC2086
  ps -o pid,ppid,etime,args -p "$(echo $left | tr ' ' ',')" >&2 || true
  # shellcheck disable=SC2086
  kill -KILL $left 2>/dev/null || true
  status=1
fi
if [ -n "$(ls -A "$scratch")" ]; then
  echo "The tests left these files in their temporary folder (now removed):" >&2
  (cd "$scratch" && find . -maxdepth 2 | sort | head -n 40) >&2
fi
rm -rf "$scratch"
exit "$status"
