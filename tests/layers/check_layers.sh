#!/bin/bash
# Each folder of the program may include only itself and the folders below it,
# so that no layer reaches up into one that builds on it. Prints every include
# that breaks the order and fails when there is one.
#
# The platform layer, at the bottom beside conversion/, is split by theme, and
# its folders point one way too: platform/system (files, folders, settings,
# the machine) uses no other; sound, cursors and the windows' widgets use only
# the system, and none of them another; platform/application (the application
# object, which plays sounds and delivers system-menu commands) may use them
# all. No platform folder includes anything above the platform.
set -euo pipefail
root="${1:-$(cd "$(dirname "$0")/../.." && pwd)}"

platform="platform/system platform/sound platform/cursors platform/widgets platform/application"
declare -A allowed=(
  [conversion]="conversion"
  [platform/system]="platform/system"
  [platform/sound]="platform/sound platform/system"
  [platform/cursors]="platform/cursors platform/system"
  [platform/widgets]="platform/widgets platform/system"
  [platform/application]="$platform"
  [state]="state $platform conversion"
  [common]="common state $platform conversion"
  [presentation]="presentation common state $platform conversion"
  [dirdialog]="dirdialog presentation common state $platform conversion"
  [app]="app dirdialog presentation common state $platform conversion"
  [cli]="cli conversion"
)

bad=0
# Every source of the platform lies in one of its folders above, where it is checked.
while IFS= read -r file; do
  folder=$(dirname "${file#"$root"/}")
  if [[ " $platform " != *" $folder "* ]]; then
    echo "${file#"$root"/}: not in a platform folder this check knows ($platform)"
    bad=1
  fi
done < <(find "$root/platform" -type f \( -name '*.h' -o -name '*.cpp' \) 2>/dev/null || true)

for folder in "${!allowed[@]}"; do
  [ -d "$root/$folder" ] || continue
  while IFS=: read -r file line text; do
    # The folder an include names: its first part, and for the platform its first two.
    target=$(sed -E 's/.*#[[:space:]]*include[[:space:]]+"(platform\/[a-z_]+|[a-z_]+)\/.*/\1/' <<<"$text")
    if [[ " ${allowed[$folder]} " != *" $target "* ]]; then
      echo "${file#"$root"/}:$line: $folder/ may not include $target/: $text"
      bad=1
    fi
  done < <(grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]+"[a-z_]+/' "$root/$folder" || true)
done
exit $bad
