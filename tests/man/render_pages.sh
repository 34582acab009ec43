#!/usr/bin/env bash
# Renders every man page with groff's warnings on, and through man(1) as a user would read
# it; any warning, or a page that renders to nothing, fails.
#   render_pages.sh MAN_DIR
set -uo pipefail
dir="$1"
status=0
errors="$(mktemp)"
trap 'rm -f "$errors"' EXIT
for page in "$dir"/*.[1-9]; do
  warnings="$(groff -man -ww -z "$page" 2>&1)"
  if [ -n "$warnings" ]; then
    echo "$(basename "$page"): groff: $warnings" >&2
    status=1
  fi
  if command -v man >/dev/null; then
    text="$(MANWIDTH=80 man --warnings=all -l "$page" 2>"$errors")"
    warnings="$(cat "$errors")"
    if [ -n "$warnings" ] || [ -z "$text" ]; then
      echo "$(basename "$page"): man: ${warnings:-renders to nothing}" >&2
      status=1
    fi
  fi
done
exit "$status"
