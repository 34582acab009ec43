#!/usr/bin/env bash
# Fuzzes the HEX reader (hex/) through the text-mode file layer for a bounded time.
# Builds tests/fuzz's libFuzzer target with clang (every library it links instrumented),
# runs it on a copy of the seed corpus so the committed corpus stays as it is, and fails on
# any crash, broken check, sanitizer report or leak.
#   FUZZ_BUILD_DIR  build directory (default: build-fuzz in the repository)
#   FUZZ_SECONDS    run time (default: 120)
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
build="${FUZZ_BUILD_DIR:-$root/build-fuzz}"
seconds="${FUZZ_SECONDS:-120}"

flags="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer"
cmake -S "$root" -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DFUZZ=ON -DCMAKE_CXX_FLAGS="$flags" >/dev/null
cmake --build "$build" --target hex_reader_fuzz -j"$(nproc)"
target="$build/tests/fuzz/hex_reader_fuzz"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cp -r "$here/corpus" "$work/corpus"
# Crashing inputs are kept where they outlive the run.
artifacts="$build/fuzz-artifacts"
mkdir -p "$artifacts"

status=0
UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  "$target" "$work/corpus" -dict="$here/hex.dict" -max_len=2048 -max_total_time="$seconds" -timeout=10 \
  -print_final_stats=1 -artifact_prefix="$artifacts/" >"$work/log" 2>&1 || status=$?
cat "$work/log"

if [ "$status" -ne 0 ] || grep -qE "runtime error|ERROR: (Address|Leak|UndefinedBehavior)Sanitizer|hex reader fault" "$work/log"; then
  echo "run_fuzz: FAILED (status $status); crashing inputs in $artifacts:" >&2
  ls -l "$artifacts" >&2 || true
  exit 1
fi
echo "run_fuzz: no crash in ${seconds} s: $(grep -E '^stat::number_of_executed_units' "$work/log" | awk '{print $2}') executions, $(grep -oE 'cov: [0-9]+ ft: [0-9]+' "$work/log" | tail -1)"
