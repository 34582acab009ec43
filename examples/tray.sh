#!/bin/sh
# Programs trays of parts, one part per programmer, with gangor: each part gets the next
# serial number of SERIALS and every run goes into RECORDS, one JSON line each (gangor keeps
# the runs' output in RECORDS.log). After each tray it says what to do with each part from
# gangor's outcome for it: set aside the rejected parts; leave in their sockets, to be run
# again with the next tray, those a link fault or a stop left; a part refused untouched means
# the set-up is wrong (the file, a port, --protect's word, the record file, a part of another
# type than the job's), and the tray stops with the reason, as it does when the serial numbers
# run out. Between trays it waits for Enter (q and Enter, or the end of input, stops).
#
#   tray.sh --job=JOB [--lot=TEXT] [--operator=TEXT]
#   tray.sh [GANGOR_OPTION]... FILE.hex LPT_NUMBERS SERIALS RECORDS [CONFIG]
#
# With a job file (pic17-job(5)) nothing else is typed: the job is checked before the first
# tray (gangor --job=JOB --check) and says the file, the ports, the serial numbers and the
# records. Without one, GANGOR_OPTIONs, before the other words (-- ends them), go to gangor as
# they are: --protect=WORD for a product that code-protects its parts, --part=NAME,
# --serial-spend-failed, --log=FILE, and whatever gangor takes (not --serial or --record:
# SERIALS and RECORDS are those).
#
# GANGOR names gangor (gangor on PATH by default; for the virtual programmer gangor-sim, or
# build/sim/gangor, with PIC17SIM and PIC17SIM_LPTn). Exit status: 0 when every part of every
# tray was programmed; 1 when some were rejected or left to run again; gangor's status when it
# stopped the tray (7 a set-up error, 8 a job refused, 23 a record not written, 4 or 5 no run,
# or a signal's); 64 for a bad command line.
set -u

usage() {
  echo "usage: $0 --job=JOB [--lot=TEXT] [--operator=TEXT]" >&2
  echo "       $0 [GANGOR_OPTION]... FILE.hex LPT_NUMBERS SERIALS RECORDS [CONFIG]" >&2
  exit 64
}

# The options stay in "$@", the other words go into their variables.
count=$#
words=0
options_end=
job=
while [ "$count" -gt 0 ]; do
  word=$1
  shift
  count=$((count - 1))
  if [ -z "$options_end" ]; then
    case $word in
      --) options_end=1; continue ;;
      --job=*) job=${word#--job=}; set -- "$@" "$word"; continue ;;
      --?*) set -- "$@" "$word"; continue ;;
    esac
  fi
  options_end=1
  case $words in
    0) file=$word ;;
    1) ports=$word ;;
    2) serials=$word ;;
    3) records=$word ;;
    4) config=$word ;;
    *) usage ;;
  esac
  words=$((words + 1))
done
gangor=${GANGOR:-gangor}
config=${config:-}
if [ -n "$job" ]; then
  [ "$words" -eq 0 ] || usage
  # The job, the lot and the operator checked before any part goes in; the job says the rest.
  checked=$("$gangor" "$@" --check)
  status=$?
  if [ "$status" -ne 0 ]; then
    echo "$0: gangor refused the job $job (status $status): it said why above" >&2
    exit "$status"
  fi
  ports=$(printf '%s\n' "$checked" | sed -n 's/^Ports: LPT \([0-9,]*\), delay .*/\1/p')
  serials=$(printf '%s\n' "$checked" | sed -n 's/^Serial numbers: \(.*\), [0-9]* words at .*/\1/p')
  records=$(printf '%s\n' "$checked" | sed -n 's/^Records: \(.*\); session log .*/\1/p')
else
  [ "$words" -ge 4 ] || usage
fi

case $config in
  "" | [Cc][Oo][Nn][Ff][Ii][Gg]) ;;
  *) echo "$0: the fifth argument must be CONFIG or absent" >&2; exit 64 ;;
esac

# "N OUTCOME" for each port's line of gangor's report.
outcomes() {
  printf '%s\n' "$1" | sed -n 's/^LPT\([123]\): .*, serial [^:]*: \([a-z-]*\).*/\1 \2/p'
}

# The ports whose part had one of the outcomes given, as " LPT1 LPT3".
ports_with() {
  lines=$1
  shift
  for outcome; do
    outcomes "$lines" | sed -n "s/^\([123]\) $outcome\$/ LPT\1/p"
  done | tr -d '\n'
}

trays=0
failed=0
while :; do
  printf 'Tray %d: parts in the sockets of LPT %s, then Enter (q to stop): ' $((trays + 1)) "$ports"
  read -r answer || { echo; break; }
  [ "$answer" = q ] && break
  # shellcheck disable=SC2086
  if [ -n "$job" ]; then
    report=$("$gangor" "$@")
  else
    report=$("$gangor" "$@" --serial="$serials" --record="$records" "$file" "$ports" 0 $config)
  fi
  status=$?
  printf '%s\n' "$report"
  trays=$((trays + 1))
  case $status in
    0 | 1 | 2 | 3 | 6 | 7) ;;
    23) echo "Tray $trays: stopped: a record did not reach $records (gangor said why above)"; exit "$status" ;;
    *) echo "Tray $trays: stopped: gangor ended with status $status"; exit "$status" ;;
  esac
  rejected=$(ports_with "$report" rejected)
  again=$(ports_with "$report" link-fault interrupted unknown)
  untouched=$(ports_with "$report" untouched)
  [ -n "$rejected" ] && echo "Tray $trays: set aside the parts of$rejected"
  [ -n "$again" ] && echo "Tray $trays: leave the parts of$again in their sockets and run them again (a link fault: check the cable and the socket)"
  [ -n "$rejected$again" ] && failed=1
  if [ -n "$untouched" ]; then
    case $report in
      *"no unused serial number left"*)
        echo "No serial numbers left in $serials: the parts of$untouched are untouched"
        break ;;
    esac
    echo "Tray $trays: stopped: the parts of$untouched are untouched, the set-up is wrong:"
    printf '%s\n' "$report" | sed -n 's/^\(LPT[123]\): .*, serial [^:]*: untouched[^:]*: \(.*\)/  \1: \2/p'
    exit "$status"
  fi
  [ -z "$rejected$again" ] && echo "Tray $trays: every part programmed"
done
[ "$trays" -eq 1 ] && plural= || plural=s
echo "$trays tray$plural programmed; every run is in $records"
exit "$failed"
