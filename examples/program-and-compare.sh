#!/bin/sh
# Programs a HEX file into a device, reads the device back with siphor and compares the two
# with srec_cmp (package srecord) over the words the file holds.
#
#   program-and-compare.sh FILE.hex LPT_NUMBER DELAY [CONFIG]
#
# CONFIG is handed to etchor: the configuration word is programmed and compared only then.
# ETCHOR and SIPHOR name the tools, etchor and siphor on PATH by default; for the virtual
# programmer: ETCHOR=build/sim/etchor SIPHOR=build/sim/siphor PIC17SIM=chip=/tmp/dev.hex
# Exit status: 0 when the device holds the file, 1 when it holds something else, etchor's
# or siphor's status when one of them failed, 64 for a bad command line.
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
siphor=${SIPHOR:-siphor}

# Program memory, and the configuration word when it is programmed (byte addresses).
compared="0 0x8000"
case $config in
  "") ;;
  [Cc][Oo][Nn][Ff][Ii][Gg]) compared="$compared 0x1FC00 0x1FC02" ;;
  *) echo "$0: the fourth argument must be CONFIG or absent" >&2; exit 64 ;;
esac
command -v srec_cmp >/dev/null || { echo "$0: srec_cmp not found (package srecord)" >&2; exit 64; }

back=$(mktemp "${TMPDIR:-/tmp}/read-back-XXXXXX.hex") || exit 64
trap 'rm -f "$back"' EXIT

"$etchor" "$file" "$lpt" "$delay" $config || exit $?
"$siphor" "$back" "$lpt" "$delay" || exit $?

# Only the words the file gives: a read-back holds every word of the device. srec_cmp
# lists the differences by byte address, twice the word address.
# shellcheck disable=SC2086
if differences=$(srec_cmp "$file" -intel -crop $compared \
  "$back" -intel -crop -within "$file" -intel -crop $compared -v 2>&1); then
  echo "The device holds $file"
  exit 0
fi
printf '%s\n' "$differences" >&2
echo "The device does not hold $file" >&2
exit 1
