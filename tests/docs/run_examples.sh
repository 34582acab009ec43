#!/usr/bin/env bash
# Runs every example of the man pages' EXAMPLES sections and of README's step-by-step on the
# virtual-programmer build, so that a changed tool cannot leave its documentation behind.
#   run_examples.sh BUILD_DIR SOURCE_DIR TOOL_LIST
# Each page's (and README's) examples run in order in one shell, in a fresh directory that has
# build/, examples/ and the example HEX files, with the tools' names (etchor, etchor-sim, ...)
# running build/sim/NAME, vcd-to-png running tools/vcd-to-png, and /tmp and $HOME moved into
# that directory. Before a page's examples
# the chip in the socket (PIC17SIM=chip=...) is a PIC17C766 holding blink.hex, as they assume.
# strict stays: the tools keep every wait by the clock under it, whatever the constant, so its
# checks hold on any machine. A command ends with status 0 unless ./outcomes says
# otherwise, and a quoted text in its comment (# "Device programmed correctly") must be in its
# output, "..." standing for anything.
# README's line of stations (README-line) runs beside the server postgres_session started
# (PIC17_DOCS_PGHOST, its socket directory, stands for the README's dbhost), its SQL through
# psql as the server's administrator, with no password file or service file but its own
# (libpq finds ~ in the password database, not in HOME: PGPASSFILE and PGSERVICEFILE name
# HOME's).
set -uo pipefail
build="$(cd "$1" && pwd)"
source="$(cd "$2" && pwd)"
tool_list="$3"
here="$(cd "$(dirname "$0")" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

examples="$work/examples.tsv"
for page in "$source"/man/*.[1-9]; do
  awk -v source="$(basename "$page")" -f "$here/extract_examples.awk" "$page"
done >"$examples"
awk -v source=README -f "$here/extract_examples.awk" "$source/README.md" >>"$examples"
[ -s "$examples" ] || { echo "run_examples: no example found" >&2; exit 1; }

mapfile -t outcomes < <(grep -v '^#' "$here/outcomes" | grep .)
used=()
outcome_of() {  # sets outcome for a command line, "status 0" when none is listed
  local i
  outcome="status 0"
  for i in "${!outcomes[@]}"; do
    if [[ "$1" == *"${outcomes[$i]%% | *}"* ]]; then
      used[$i]=1
      outcome="${outcomes[$i]#* | }"
      return
    fi
  done
}

# The quoted text of a comment as an extended regular expression, "..." as ".*".
expected_pattern() {
  local quoted
  quoted="$(sed -n 's/^[^"]*"\([^"]*\)".*/\1/p' <<<"$1")"
  [ -n "$quoted" ] || return 0
  sed -e 's/[][\.*^$+?(){}|/]/\\&/g' -e 's/\\\.\\\.\\\./.*/g' <<<"$quoted"
}

# The tools under their installed names, run from the virtual-programmer build; one built
# only once, under its one name.
mkdir -p "$work/bin"
runs() {  # runs NAME EXECUTABLE
  printf '#!/bin/sh\nexec "%s" "$@"\n' "$2" >"$work/bin/$1"
  chmod +x "$work/bin/$1"
}
while read -r kind tool sim _; do
  [ "$kind" = tool ] || continue
  if [ "$sim" = sim ]; then
    runs "$tool" "$build/sim/$tool"
    runs "$tool-sim" "$build/sim/$tool"
  else
    runs "$tool" "$build/$tool"
  fi
done <"$tool_list"

# vcd-to-png as installed, from the source tree.
[ -x /usr/bin/python3 ] && ln -s "$source/tools/vcd-to-png" "$work/bin/vcd-to-png"
have_matplotlib=0
/usr/bin/python3 -c 'import matplotlib' 2>/dev/null && have_matplotlib=1

failures=0
ran=0
while IFS= read -r source_name; do
  dir="$work/$source_name"
  mkdir -p "$dir/tmp" "$dir/home"
  ln -s "$build" "$dir/build"
  ln -s "$source/examples" "$dir/examples"
  ln -s "$source"/examples/*.hex "$dir/"
  if ! PIC17SIM="chip=$dir/socket.hex" "$build/sim/etchor" "$source/examples/blink.hex" 1 0 CONFIG </dev/null \
      >"$dir/socket.out" 2>&1; then
    cat "$dir/socket.out" >&2
    exit 1
  fi

  script="$dir/examples.sh"
  {
    echo "cd '$dir' || exit 1"
    echo "export HOME='$dir/home' PATH='$work/bin':\"\$PATH\" PIC17SIM='chip=$dir/socket.hex'"
    echo "unset PGHOST PGUSER PGDATABASE"
    echo "export PGPASSFILE='$dir/home/.pgpass' PGSERVICEFILE='$dir/home/.pg_service.conf'"
    echo "failures=0"
  } >"$script"
  while IFS=$'\t' read -r from command; do
    [ "$from" = "$source_name" ] || continue
    outcome_of "$command"
    printf -v shown '%q' "$command"
    skipped=""
    case "$outcome" in
      terminal:*) skipped="needs a person at a terminal, ${outcome#terminal: }" ;;
      skip:*) skipped="${outcome#skip: }" ;;
    esac
    if [[ "$command" == *srec_cmp* || "$command" == *program-and-compare* ]] && ! command -v srec_cmp >/dev/null; then
      skipped="srec_cmp (package srecord) not found"
    fi
    if [[ "$command" == *vcd-to-png* ]] && [ "$have_matplotlib" -eq 0 ]; then
      skipped="python3 with matplotlib (package python3-matplotlib) not found"
    fi
    if [[ "$from" == *-line && -z "${PIC17_DOCS_PGHOST:-}" ]]; then
      skipped="no PostgreSQL server to run it beside (package postgresql)"
    fi
    if [ -n "$skipped" ]; then
      echo "echo \"$from: skipped ($skipped): \"$shown" >>"$script"
      continue
    fi
    comment=""
    if [[ "$command" =~ [[:space:]]#(.*)$ ]]; then comment="${BASH_REMATCH[1]}"; fi
    line="$(sed -e 's/[[:space:]]#.*$//' -e "s|/tmp/|$dir/tmp/|g" <<<"$command")"
    if [[ "$from" == *-line ]]; then
      line="${line//dbhost/$PIC17_DOCS_PGHOST}"
      if [[ "$line" == "SQL: "* ]]; then
        printf -v line 'psql -X -q -v ON_ERROR_STOP=1 -d %q -c %q' "$PIC17_DOCS_PGADMIN" "${line#SQL: }"
      fi
    fi
    pattern="$(expected_pattern "$comment")"
    ran=$((ran + 1))
    printf -v quoted_pattern '%q' "$pattern"
    cat >>"$script" <<STEP
{ $line
} >"$dir/out" 2>&1
status=\$?
if [ "\$status" != "${outcome#status }" ] || { [ -n $quoted_pattern ] && ! grep -Eq -- $quoted_pattern "$dir/out"; }; then
  echo "$from: FAILED (status \$status, expected ${outcome#status }${pattern:+, output with \"$pattern\"}): "$shown
  sed 's/^/    /' "$dir/out"
  failures=1
else
  echo "$from: ok: "$shown
fi
STEP
  done <"$examples"
  echo 'exit "$failures"' >>"$script"
  bash "$script" </dev/null || failures=1
done < <(cut -f1 "$examples" | uniq)

for i in "${!outcomes[@]}"; do
  if [ -z "${used[$i]:-}" ]; then
    echo "run_examples: outcomes names an example that is in no page: ${outcomes[$i]}" >&2
    failures=1
  fi
done
echo "$ran examples run"
exit "$failures"
