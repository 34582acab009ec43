#!/bin/bash
# Which source folder includes which, read from the sources: as ARCHITECTURE.md's block under
# "What uses what" lists it (a line "A/ B/ → X/ Y/" per group, "→ nothing" for none), every
# folder listed, and no circle among them.
#   layers_test.sh SOURCE_DIR
set -u
source=$1
map="$source/ARCHITECTURE.md"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A source folder: one the build adds (its own CMakeLists.txt) holding code, but for the tests,
# the bench and a build tree.
folders=()
for dir in "$source"/*/; do
  name=$(basename "$dir")
  case "$name" in tests | bench) continue ;; esac
  [ -f "$dir/CMakeLists.txt" ] && [ ! -f "$dir/CMakeCache.txt" ] || continue
  compgen -G "$dir*.cpp" >/dev/null || compgen -G "$dir*.h" >/dev/null || continue
  folders+=("$name")
done
is_folder() { local f; for f in "${folders[@]}"; do [ "$f" = "$1" ] && return 0; done; return 1; }

for from in "${folders[@]}"; do
  : >"$work/$from.found"
  while read -r to; do
    [ "$to" != "$from" ] && is_folder "$to" && echo "$to" >>"$work/$from.found"
  done < <(grep -rhoE --include='*.cpp' --include='*.h' --include='*.h.in' '^[[:space:]]*#[[:space:]]*include[[:space:]]*"[^"/]+/' \
             "$source/$from" | sed -E 's/.*"([^"/]+)\/$/\1/')
  sort -u -o "$work/$from.found" "$work/$from.found"
done

failures=0
: >"$work/listed"
block=$(awk '/^## What uses what/ {in_section = 1; next} /^## / {in_section = 0}
             in_section && /^```/ {fence++; next} in_section && fence == 1' "$map")
[ -n "$block" ] || { echo "$map: no block under \"What uses what\""; exit 1; }
while IFS= read -r line; do
  [[ $line == *→* ]] || continue
  left=${line%%→*} right=${line#*→}
  uses=$(tr ' ' '\n' <<<"$right" | grep -v '^nothing$' | sed -n 's/\/$//p' | sort -u)
  for from in $(tr ' ' '\n' <<<"$left" | sed -n 's/\/$//p'); do
    echo "$from" >>"$work/listed"
    if [ ! -f "$work/$from.found" ]; then
      echo "$from/ is listed but is no source folder"
      failures=1
      continue
    fi
    if ! diff <(printf '%s\n' $uses | sed '/^$/d') "$work/$from.found" >"$work/diff"; then
      echo "$from/ includes, besides what is listed (>) or instead (<):"
      grep '^[<>]' "$work/diff" | sed 's/^/  /'
      failures=1
    fi
  done
done <<<"$block"
for from in "${folders[@]}"; do
  grep -qx "$from" "$work/listed" || { echo "$from/ is not listed"; failures=1; }
done

# tsort names a loop on standard error and fails.
for from in "${folders[@]}"; do
  echo "$from $from"
  sed "s/^/$from /" "$work/$from.found"
done | tsort >/dev/null 2>"$work/loop" || { echo "a circle:"; cat "$work/loop"; failures=1; }
exit $failures
