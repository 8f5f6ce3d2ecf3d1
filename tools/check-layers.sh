#!/usr/bin/env bash
# Fails when a file under src/ includes a folder above its own in the layer
# order (doc/layers.md), naming each such include. Folders on one line share
# a level and do not include each other. A folder of src/ missing from the table fails too, so a new folder
# takes its place here first. Subfolders belong to their top folder
# (platform/office is platform).
# Usage: check-layers.sh [SOURCE_DIR]   (default: the repository root)
set -u
root=${1:-$(cd "$(dirname "$0")/.." && pwd)}
cd "$root/src" || exit 2

# Lowest first; folders in one line share a level.
levels=(
  "platform"
  "log"
  "content"
  "windows"
  "exam"
  "typing practical marking"
  "commands"
  "app"
)
declare -A rank
for i in "${!levels[@]}"; do
  for folder in ${levels[$i]}; do rank[$folder]=$i; done
done

status=0
for dir in */; do
  dir=${dir%/}
  if [[ -z ${rank[$dir]+x} ]]; then
    echo "src/$dir: not in the layer table of tools/check-layers.sh"
    status=1
  fi
done

while IFS= read -r hit; do
  file=${hit%%:*}
  rest=${hit#*:}
  line=${rest%%:*}
  target=$(sed -E 's/.*#[[:space:]]*include[[:space:]]*"([^/"]+)\/.*/\1/' <<<"$rest")
  own=${file%%/*}
  [[ -z ${rank[$target]+x} || -z ${rank[$own]+x} ]] && continue
  if (( rank[$target] > rank[$own] )); then
    echo "src/$file:$line: $own may not include $target (above it): ${rest#*:}"
    status=1
  elif (( rank[$target] == rank[$own] )) && [[ $target != "$own" ]]; then
    echo "src/$file:$line: $own may not include $target (on its level): ${rest#*:}"
    status=1
  fi
done < <(grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"[^/"]+/' --include='*.h' --include='*.cpp' --include='*.inc' .  | sed 's#^\./##')

exit $status
