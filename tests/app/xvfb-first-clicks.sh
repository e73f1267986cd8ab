#!/bin/bash
# Counts lost first clicks on the real program under an X server with no window
# manager, the way a user meets them (not part of the suite: it needs a display
# of its own and takes minutes).
#   bash tests/app/xvfb-first-clicks.sh [BUILD_DIR] [STARTS] [DELAY]
# Per start, fresh settings each time so that the window opens centred:
#   rest   the pointer rests where the target button will appear; the program
#          starts; DELAY seconds after the window maps ("0" = at once), one click
#          without a move; counted as acting when the directory dialog opens.
#   typed  the source's path typed into the open dialog (its completion list
#          comes up), Enter, then one click on the target button.
# Set LOAD=1 to keep both cores busy meanwhile; DISPLAY_NUMBER picks the display.
set -euo pipefail
build="$(cd "${1:-build}" && pwd)"
starts="${2:-20}"
delay="${3:-1}"
display=":${DISPLAY_NUMBER:-22}"
work="$(mktemp -d "${TMPDIR:-/tmp}/first-clicks-XXXXXX")"
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

Xvfb "$display" -noreset -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
export DISPLAY="$display" XDG_RUNTIME_DIR="$work/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
if [ "${LOAD:-0}" = 1 ]; then
  for _ in 1 2; do (while :; do :; done) & pids+=($!); done
fi

# The window's size and place are the program's own: it opens centred.
start() {
  local home="$work/home.$RANDOM$RANDOM"
  mkdir -p "$home"
  HOME="$home" XDG_CONFIG_HOME="$home/.config" "$build/quorvex" >/dev/null 2>&1 &
  program=$!
}
stop() { kill "$program" 2>/dev/null || true; wait "$program" 2>/dev/null || true; }
mapped() { timeout 15 xdotool search --sync --onlyvisible --name '^Convert Binary' | head -1; }
dialog_opens() { timeout 5 xdotool search --sync --onlyvisible --name '^Select Directory' >/dev/null 2>&1; }

# Where the target button appears in the centred window.
start
window="$(mapped)"
eval "$(xdotool getwindowgeometry --shell "$window")"
stop
target_x=$((X + WIDTH - 29)) target_y=$((Y + 163))
source_x=$target_x source_y=$((Y + 104))

lost=0
for _ in $(seq "$starts"); do
  xdotool mousemove "$target_x" "$target_y"
  start
  mapped >/dev/null
  [ "$delay" != 0 ] && sleep "$delay"
  xdotool click 1
  dialog_opens || lost=$((lost + 1))
  stop
done
echo "rest:  $lost of $starts first clicks lost (click ${delay}s after the map, load=${LOAD:-0})"

echo typed > "$work/typedsource.bin"
lost=0
for _ in $(seq "$starts"); do
  xdotool mousemove 10 10
  start
  mapped >/dev/null
  xdotool mousemove "$source_x" "$source_y" click 1
  timeout 10 xdotool search --sync --onlyvisible --name '^Please select source file' >/dev/null
  sleep 0.5
  xdotool type --delay 30 "$work/typedsourc"
  sleep 0.6
  xdotool type --delay 30 e.bin
  xdotool key Return
  sleep 0.5
  xdotool mousemove "$target_x" "$target_y" click 1
  dialog_opens || lost=$((lost + 1))
  stop
done
echo "typed: $lost of $starts clicks after a typed path lost (load=${LOAD:-0})"
