#!/bin/sh
# Programs a HEX file into a device with etchor, then checks with probor verify that the
# device holds it, over the words the file holds.
#
#   program-and-compare.sh FILE.hex LPT_NUMBER DELAY [CONFIG]
#
# CONFIG is handed to both: the configuration word is programmed and compared only then;
# without it probor shows both configuration words when they differ, as not compared.
# ETCHOR and PROBOR name the tools, etchor and probor on PATH by default; for the virtual
# programmer: ETCHOR=build/sim/etchor PROBOR=build/sim/probor PIC17SIM=chip=$HOME/dev.hex
# Exit status: 0 when the device holds the file, 1 when it holds something else, etchor's
# or probor's status when one of them failed, 64 for a bad command line.
set -u

if [ $# -lt 3 ] || [ $# -gt 4 ]; then
  echo "usage: $0 FILE.hex LPT_NUMBER DELAY [CONFIG]" >&2
  exit 64
fi
file=$1
lpt=$2
delay=$3
config=${4:-}
etchor=${ETCHOR:-etchor}
probor=${PROBOR:-probor}

case $config in
  "" | [Cc][Oo][Nn][Ff][Ii][Gg]) ;;
  *) echo "$0: the fourth argument must be CONFIG or absent" >&2; exit 64 ;;
esac

# shellcheck disable=SC2086
"$etchor" "$file" "$lpt" "$delay" $config || exit $?
# shellcheck disable=SC2086
"$probor" verify "$file" "$lpt" "$delay" $config
status=$?
[ "$status" -eq 1 ] && echo "The device does not hold $file" >&2
exit "$status"
