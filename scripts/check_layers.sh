#!/usr/bin/env bash
# Checks that includes in src/ only go down the layers: a file includes from its own folder, from a
# folder of lower rank, or from support/. Each offending include is printed as `path:line: #include
# ...` with the reason, and the run fails; a folder without a rank fails too, so new ones get ranked.
#
#   bash scripts/check_layers.sh [SOURCE_DIR]     (default: the repository's src/)
#
# Every include form the compiler accepts is read: any spacing around `#` and `include`, the `%:`
# digraph, `include_next` and `import`, quotes or angle brackets. A named header is looked up as
# the compiler does: a quoted one first beside the including file, then (like an angle-bracketed
# one) under the source folder, which is the project's include root; "../" and "./" are resolved.
# A header found in neither place is a system header and is not checked.
set -uo pipefail

SRC="$(cd "${1:-$(dirname "${BASH_SOURCE[0]}")/../src}" && pwd)" || exit 2

declare -A rank=([support]=0 [time]=0 [truth_values]=0 [formula]=1 [sequence]=2 [sets]=3
  [knowledge_graph]=4 [knowledge]=5 [monitoring]=6 [augmentation]=7 [binding]=8)
status=0
for dir in "$SRC"/*/; do
  dir=${dir%/} dir=${dir##*/}
  [ -n "${rank[$dir]:-}" ] || { echo "src/$dir: folder has no rank in $0" >&2; status=1; }
done

# Sets `resolved` to `path` with "." and ".." components resolved, and `folder` to the folder of
# src/ that holds it (empty outside the folders of src/). Pure shell, without subshells: the script
# reads hundreds of includes, and a program started per include takes seconds on a busy machine.
resolve() {
  local part parts=() kept=()
  IFS=/ read -ra parts <<<"$1"
  for part in "${parts[@]}"; do
    case "$part" in
      "" | .) ;;
      ..) [ "${#kept[@]}" -gt 0 ] && unset 'kept[-1]' ;;
      *) kept+=("$part") ;;
    esac
  done
  local IFS=/
  resolved="/${kept[*]}"
  folder=${resolved#"$SRC"/}
  if [ "$folder" = "$resolved" ] || [ "$folder" = "${folder%%/*}" ]; then
    folder=""
  else
    folder=${folder%%/*}
  fi
}

directive='^[[:space:]]*(#|%:)[[:space:]]*(include|include_next|import)[[:space:]]*'
named="$directive"'("([^"]*)"|<([^>]*)>)'
while IFS=: read -r path line text; do
  [[ $text =~ $named ]] || continue # a macro names the header
  header=${BASH_REMATCH[4]}${BASH_REMATCH[5]}
  if [ -n "${BASH_REMATCH[4]}" ] && [ -f "${path%/*}/$header" ]; then
    resolve "${path%/*}/$header"
  elif [ -f "$SRC/$header" ]; then
    resolve "$SRC/$header"
  else
    continue # a system header
  fi
  to=$folder
  resolve "$path"
  from=$folder
  [ -n "$from" ] && [ -n "${rank[$from]:-}" ] || continue
  if [ -z "$to" ]; then
    echo "src/${path#"$SRC"/}:$line: $text" >&2
    echo "  includes a header outside the layer folders of src/" >&2
    status=1
    continue
  fi
  [ -n "${rank[$to]:-}" ] || continue # reported above as a folder without a rank
  [ "$from" = "$to" ] || [ "$to" = support ] || [ "${rank[$to]}" -lt "${rank[$from]}" ] && continue
  echo "src/${path#"$SRC"/}:$line: $text" >&2
  echo "  $from/ (rank ${rank[$from]}) may not include from $to/ (rank ${rank[$to]})" >&2
  status=1
done < <(grep -rnE --include='*.hpp' --include='*.cpp' --include='*.h' --include='*.cc' \
  --include='*.inc' "$directive"'["<]' "$SRC")
[ $status -eq 0 ] && echo "layers: every include in src/ goes down the layers"
exit $status
