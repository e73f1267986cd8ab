#!/bin/bash
# Each folder of the program may include only itself and the folders below it,
# so that no layer reaches up into one that builds on it. Prints every include
# that breaks the order and fails when there is one.
set -euo pipefail
root="${1:-$(cd "$(dirname "$0")/../.." && pwd)}"

declare -A allowed=(
  [conversion]="conversion"
  [platform]="platform"
  [state]="state platform conversion"
  [common]="common state platform conversion"
  [presentation]="presentation common state platform conversion"
  [dirdialog]="dirdialog presentation common state platform conversion"
  [app]="app dirdialog presentation common state platform conversion"
  [cli]="cli conversion"
)

bad=0
for folder in "${!allowed[@]}"; do
  [ -d "$root/$folder" ] || continue
  while IFS=: read -r file line text; do
    target=$(sed -E 's/.*#include "([a-z_]+)\/.*/\1/' <<<"$text")
    if [[ " ${allowed[$folder]} " != *" $target "* ]]; then
      echo "${file#"$root"/}:$line: $folder/ may not include $target/: $text"
      bad=1
    fi
  done < <(grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]+"[a-z_]+/' "$root/$folder" || true)
done
exit $bad
