#!/bin/sh
# Programs trays of parts, one part per programmer, with gangor: each part gets the next
# serial number of SERIALS and every run goes into RECORDS, one JSON line each. After each
# tray it names the failed parts' ports, to set those parts aside; between trays it waits for
# Enter (q and Enter, or the end of input, stops), and it stops when the serial numbers run
# out.
#
#   tray.sh FILE.hex LPT_NUMBERS SERIALS RECORDS [CONFIG]
#
# GANGOR names gangor (gangor on PATH by default; for the virtual programmer gangor-sim, or
# build/sim/gangor, with PIC17SIM and PIC17SIM_LPTn). Exit status: 0 when every part of every
# tray verified, 1 when some did not, gangor's status when it could not run its ports (4, 5,
# 23, or a signal's), 64 for a bad command line.
set -u

if [ $# -lt 4 ] || [ $# -gt 5 ]; then
  echo "usage: $0 FILE.hex LPT_NUMBERS SERIALS RECORDS [CONFIG]" >&2
  exit 64
fi
file=$1
ports=$2
serials=$3
records=$4
config=${5:-}
gangor=${GANGOR:-gangor}

case $config in
  "" | [Cc][Oo][Nn][Ff][Ii][Gg]) ;;
  *) echo "$0: the fifth argument must be CONFIG or absent" >&2; exit 64 ;;
esac

trays=0
failed=0
while :; do
  printf 'Tray %d: parts in the sockets of LPT %s, then Enter (q to stop): ' $((trays + 1)) "$ports"
  read -r answer || { echo; break; }
  [ "$answer" = q ] && break
  # shellcheck disable=SC2086
  report=$("$gangor" --serial="$serials" --record="$records" "$file" "$ports" 0 $config)
  status=$?
  printf '%s\n' "$report"
  trays=$((trays + 1))
  case $status in
    0) echo "Tray $trays: every part verified" ;;
    1 | 2 | 3)
      failed=1
      echo "Tray $trays: set aside the parts of$(printf '%s\n' "$report" | sed -n 's/^LPT\([123]\): .*FAILED.*/ LPT\1/p' | tr -d '\n')"
      ;;
    *) exit "$status" ;;
  esac
  case $report in
    *"no unused serial number left"*) echo "No serial numbers left in $serials"; break ;;
  esac
done
echo "$trays trays programmed; every run is in $records"
exit "$failed"
