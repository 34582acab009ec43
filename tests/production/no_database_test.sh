#!/bin/sh
# The programming tools (set-ID capable) link no database, in either build: no libsqlite3 or
# libpq among what they need, and none of their calls: every tool of the list that takes a port.
#   no_database_test.sh BUILD_DIR TOOL_LIST
build=$1
tools=$(awk '$1 == "tool" && $4 == "port" {print $2}' "$2")
[ -n "$tools" ] || { echo "$2 lists no tool that takes a port"; exit 1; }
failures=0
for tool in $tools; do
  for binary in "$build/$tool" "$build/sim/$tool"; do
    if [ ! -x "$binary" ]; then
      echo "$binary: not built"
      failures=1
      continue
    fi
    if readelf -d "$binary" | grep -Ei 'NEEDED.*(sqlite|libpq)'; then
      echo "$binary: needs a database library"
      failures=1
    fi
    if nm -C "$binary" 2>/dev/null | grep -Eq ' (sqlite3_|PQ[a-z]|store_open)'; then
      echo "$binary: holds database calls"
      failures=1
    fi
  done
done
exit $failures
