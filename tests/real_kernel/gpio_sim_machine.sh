# The GPIO guest's part of /init: one simulated chip of eight named lines, as a board's GPIO
# header has them (gpio-sim, made through configfs), and what the cases do with its lines.
# $chip is its character device; every wait here gives up after 30 s, saying so.
mount -t configfs configfs /sys/kernel/config
device=/sys/kernel/config/gpio-sim/board
mkdir "$device" "$device/bank0"
echo 8 >"$device/bank0/num_lines"
for offset in 0 1 2 3 4 5 6 7; do
  mkdir "$device/bank0/line$offset"
  echo "GPIO$offset" >"$device/bank0/line$offset/name"
done
echo 1 >"$device/live"
chip=/dev/$(cat "$device/bank0/chip_name")
# A line's `value` is what its consumer drives, or else its pull; `pull` is what it reads as
# an input.
lines=/sys/devices/platform/$(cat "$device/dev_name")/$(cat "$device/bank0/chip_name")
[ -c "$chip" ] && [ -f "$lines/sim_gpio7/value" ] || echo "@@@ set-up failed: the simulated chip"

# until_true WHAT COMMAND...: polls COMMAND until it succeeds.
until_true() {
  what=$1 tries=0
  shift
  until "$@"; do
    tries=$((tries + 1))
    [ $tries -lt 3000 ] || { echo "gave up waiting for $what" >&2; return 1; }
    usleep 10000
  done
}

line_used() { gpioinfo "$chip" | grep -qE "^[[:space:]]+line +$1:.*\[used\]$"; }
none_used() { ! gpioinfo "$chip" | grep -q '\[used\]$'; }

# requested OFFSET...: returns once each line is held by a consumer.
requested() {
  for offset; do until_true "line $offset to be requested" line_used "$offset" || return 1; done
}

# pulls OFFSET=up|down...
pulls() {
  for setting; do echo "pull-${setting#*=}" >"$lines/sim_gpio${setting%=*}/pull" || return 1; done
}

# values OFFSET...: the lines' values on one line.
values() {
  levels=
  for offset; do levels="$levels${levels:+ }$(cat "$lines/sim_gpio$offset/value")"; done
  echo "$levels"
}

# hold OFFSET=LEVEL...: gpioset drives the lines until the case ends.
hold() {
  gpioset --mode=signal "$chip" "$@" </dev/null >/dev/null 2>&1 &
  echo $! >>/run/holders
  for setting; do requested "${setting%=*}" || return 1; done
}

# A program the case talks to: start_program COMMAND... runs it with its standard output and
# error the case's and its input a pipe that `keys` writes to; wait_for TEXT returns once its
# output holds TEXT; end_program closes its input and returns its status.
# The status file tells that it ended: a process ended but not yet waited for is still there.
start_program() {
  rm -f keys program.status
  mkfifo keys
  { "$@" <keys; echo $? >program.status; } &
  program=$!
  exec 3>keys
}
keys() { printf "$1" >&3; }
output_holds() { grep -qF "$1" stdout || [ -f program.status ]; }
wait_for() {
  until_true "'$1'" output_holds "$1" && grep -qF "$1" stdout || { echo "never printed: $1" >&2; return 1; }
}
end_program() {
  exec 3>&-
  wait "$program"
  return "$(cat program.status)"
}

# Every line as gpio-sim starts it, pulled down, for each case; none held after it.
begin_case() { pulls 0=down 1=down 2=down 3=down 4=down 5=down 6=down 7=down || echo "@@@ set-up failed: $name"; }
end_case() {
  [ -f /run/holders ] && kill $(cat /run/holders) 2>/dev/null
  rm -f /run/holders
  until_true "every line to be released after $name" none_used || echo "@@@ set-up failed: $name"
}
