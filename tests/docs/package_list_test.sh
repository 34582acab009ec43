#!/usr/bin/env bash
# README's install line and .ci/run must install the same packages, those of test-packages.txt.
# Both run with apt-get, dpkg-query and cmake replaced by stand-ins that record what apt-get is
# asked for, find nothing installed, and end .ci/run (cmake's parent) at its first build step.
#   package_list_test.sh SOURCE_DIR
set -uo pipefail
source="$(cd "$1" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() { echo "package_list: $*" >&2; exit 1; }

mkdir -p "$work/bin" "$work/tree/.ci"
printf '#!/bin/sh\n[ "$1" = install ] && shift && [ "$1" = -y ] && shift && printf "%%s\\n" "$@" >>"$APT_LOG"\nexit 0\n' \
  >"$work/bin/apt-get"
printf '#!/bin/sh\nexit 1\n' >"$work/bin/dpkg-query"
printf '#!/bin/sh\nkill -TERM "$PPID"\nexit 1\n' >"$work/bin/cmake"
chmod +x "$work/bin"/*
cp "$source/.ci/run" "$work/tree/.ci/run"
cp "$source/test-packages.txt" "$work/tree/"

sed 's/#.*//' "$source/test-packages.txt" | tr -s ' \t' '\n' | grep . | sort >"$work/listed"
[ -s "$work/listed" ] || fail "test-packages.txt names no package"

mapfile -t lines < <(grep -E '^apt-get install' "$source/README.md")
[ "${#lines[@]}" -eq 1 ] || fail "README has ${#lines[@]} apt-get install lines at the start of a line, not one"
(cd "$source" && APT_LOG="$work/readme" PATH="$work/bin:$PATH" bash -c "${lines[0]}") ||
  fail "README's install line failed: ${lines[0]}"

# In a subshell of its own, whose report of the ended job goes to the log too.
status=$( (APT_LOG="$work/ci" PATH="$work/bin:$PATH" bash "$work/tree/.ci/run"; echo $? >"$work/ci.status") >"$work/ci.out" 2>&1; cat "$work/ci.status")
[ "$status" -eq 143 ] || { cat "$work/ci.out" >&2; fail ".ci/run ended with status $status before its build"; }

failures=0
for who in readme ci; do
  sort -u "$work/$who" 2>/dev/null >"$work/$who.sorted"
  if ! diff -u "$work/listed" "$work/$who.sorted" >"$work/$who.diff"; then
    echo "package_list: $who installs other packages than test-packages.txt lists (- listed, + installed):" >&2
    cat "$work/$who.diff" >&2
    failures=1
  fi
done
[ "$failures" -eq 0 ] && echo "README and .ci/run install the $(wc -l <"$work/listed") packages of test-packages.txt"
exit "$failures"
