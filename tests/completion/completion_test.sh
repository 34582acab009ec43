#!/usr/bin/env bash
# Sources the bash completion and completes command lines as bash would: the function that
# `complete -p` names for the command, called with COMP_WORDS and COMP_CWORD set.
#   completion_test.sh COMPLETION_FILE TOOL_LIST
set -uo pipefail
tool_list="$(cd "$(dirname "$2")" && pwd)/$(basename "$2")"
source "$1" || exit 1
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work" && touch a.hex B.HEX notes.txt parts.num line.toml && mkdir sub
failures=0

# Prints the completions of a line (a trailing space starts a new, empty word), sorted.
complete_line() {
  local -a words
  read -r -a words <<<"$1"
  [[ $1 == *" " ]] && words+=("")
  local registered
  registered="$(complete -p "${words[0]##*/}" 2>/dev/null)" || { echo "(no completion)"; return; }
  local function="${registered#*-F }"
  function="${function%% *}"
  COMP_WORDS=("${words[@]}")
  COMP_CWORD=$((${#words[@]} - 1))
  COMP_LINE="$1"
  COMP_POINT=${#1}
  COMPREPLY=()
  "$function" "${words[0]}" "${words[COMP_CWORD]}" "${words[COMP_CWORD - 1]}"
  printf '%s\n' "${COMPREPLY[@]}" | sort | paste -sd' '
}

check() {  # check LINE EXPECTED [PIC17SIM]
  local got
  got="$(PIC17SIM="${3-}" complete_line "$1")"
  if [ "$got" != "$2" ]; then
    echo "'$1'${3:+ with PIC17SIM=$3}: got '$got', expected '$2'"
    failures=1
  fi
}

# Every name a tool is installed under.
while read -r kind name sim _; do
  [ "$kind" = tool ] || continue
  for command in "$name" $([ "$sim" = sim ] && echo "$name-sim"); do
    complete -p "$command" >/dev/null 2>&1 || { echo "no completion for $command"; failures=1; }
  done
done <"$tool_list"

check "etchor-sim " "B.HEX a.hex sub"
check "siphor-sim s" "sub"
check "probor verify " "B.HEX a.hex sub"
check "etchor -" "--force --help --lot= --operator= --parent-fd= --part= --product= --progress-fd= --protect= --record-fd= --record= --serial-spend-failed --serial= --version"
check "siphor --r" "--record="
check "etchor a.hex --s" "--serial-spend-failed --serial="
check "probor -" "--help --version"
check "probor verify --" "--lot= --operator= --part= --product= --record="
check "probor id --p" "--product="
# An option's value, as one word and as bash splits it at "=".
check "etchor --serial=p" "--serial=parts.num"
check "etchor --serial = " "parts.num sub"
check "etchor --record = n" "notes.txt"
# Options and their values take no position.
check "etchor --record = runs.json a.hex 1 0 " "CONFIG"
check "etchor --serial-spend-failed a.hex 1 0 co" "CONFIG"
check "probor verify --record=x a.hex 1 0 " "CONFIG"
check "gangor-sim a.hex " "1 1,2 2" "ports=0x378,0x278,0"
check "gangor a.hex 1,2 0 " "CONFIG"
check "numeror " "sub"
check "numeror p.num 1 2 0 1 " "RAW"
check "numeror -" "--help --release= --version"
check "numeror --release=a" "--release=all"
check "numeror --release=all " "parts.num sub"
# storor: a command, then a store (sqlite:PATH, a path bash may split off at ":"), then its own.
check "storor " "export generate init load release status version"
check "storor -" "--help --version"
check "storor load " "sqlite:"
check "storor load sqlite:p" "sqlite:parts.num"
check "storor load sqlite : n" "notes.txt"
check "storor load sqlite : line.db " "parts.num sub"
check "storor load sqlite:line.db " "parts.num sub"
check "storor generate sqlite:x.db 1 2 0x3ff0 4 " "RAW"
check "storor release sqlite:x.db --s" "--spend --station="
check "siphor -" "--help --lot= --operator= --product= --record= --version"
# tallor: any number of record files, its options anywhere, their values the user's.
check "tallor " "B.HEX a.hex line.toml notes.txt parts.num sub"
check "tallor notes.txt a" "a.hex"
check "tallor --json notes.txt --lot=L7 p" "parts.num"
check "tallor -" "--help --json --lot= --product= --since= --store= --until= --version"
check "tallor notes.txt --s" "--since= --store="
check "tallor --until=2026" ""
# etchor's options anywhere before a "--", left out of the positions; a value is the user's.
check "etchor a.hex --f" "--force"
check "etchor-sim --force a.hex " "1"
check "etchor-sim --protect=0x0000 a.hex 1 0 " "CONFIG"
check "etchor --protect=0x" ""
check "etchor-sim -- --x.hex " "1"
# gangor passes them through to each etchor.
check "gangor a.hex --f" "--force"
check "gangor --l" "--log= --lot="
check "gangor --v" "--verbose --version"
check "gangor --log=n" "--log=notes.txt"
check "gangor-sim --protect=0x3fa2 a.hex " "1"
# A job gives every word; its file is a .toml one; a part is one of the family's types.
check "gangor --j" "--job="
check "gangor --job=" "--job=line.toml --job=sub"
check "gangor --job=line.toml " ""
check "gangor --job=line.toml --o" "--operator="
check "etchor --part=pic17c756" "--part=PIC17C756 --part=PIC17C756A"
check "gangor --part = P" "PIC17C752 PIC17C756 PIC17C756A PIC17C762 PIC17C766"
# A store: sqlite:PATH, as one word or as bash splits it at "=" and ":".
check "gangor --st" "--store="
check "gangor --store=s" "--store=sqlite:"
check "gangor --store=sqlite:n" "--store=sqlite:notes.txt"
check "gangor --store = " "sqlite:"
check "gangor --store = sqlite : n" "notes.txt"
check "tallor --store = sqlite : " "B.HEX a.hex line.toml notes.txt parts.num sub"
check "gangor --store = sqlite : notes.txt a" "a.hex"
check "metror-calibrate -" "--help --version --yes"
# The LPT numbers the virtual programmer's port table has, by name or by path.
check "etchor-sim a.hex " "1"
check "build/sim/siphor a.hex " "1"
check "etchor-sim a.hex " "1 2" "chip=x.hex,ports=0x378,0x278,0,strict"
check "metror-sim " "1 3" "ports=0x378,0x80,0xd010"
check "metror-calibrate-sim --yes " "2" "ports=0,888,0"
check "probor-sim verify a.hex " "1"
check "probor-sim lines " "1"
# Keywords in any case, once their position is reached; nothing after them or for a delay.
check "etchor a.hex 1 0 " "CONFIG"
check "etchor a.hex 1 0 con" "CONFIG"
check "siphor x.hex 1 0 a" "ALL"
check "metror 1 0 " "AUTO"
check "metror 1 " ""
check "etchor a.hex 1 0 CONFIG " ""
check "metror-calibrate --yes 1 " ""
check "probor " "blank id lines verify"
check "probor v" "verify"
check "probor-sim verify a.hex 1 0 c" "CONFIG"
check "probor-sim id 1 " ""
check "probor lines 1 " ""
check "probor erase " ""

# The hardware build's numbers come from the kernel's port table: some of 1, 2 and 3.
got="$(complete_line "etchor a.hex ")"
[[ $got =~ ^[123]( [123])*$ ]] || { echo "'etchor a.hex ': got '$got', expected LPT numbers"; failures=1; }
exit "$failures"
