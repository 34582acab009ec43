#!/bin/sh
# The guest's first process: runs the cases of /cases.sh one after another and ends the
# machine. /machine.sh is what the guest's cases share: begin_case N and end_case around each
# case, and its own helpers. Each case's status, standard output, standard error, what it
# noted in `seen` and out.hex go to the console in hex (out.hex with its owner) between "@@@"
# lines for the host to compare.
export PATH=/bin:/tools
/bin/busybox --install -s /bin
mount -t proc proc /proc
mount -t sysfs sysfs /sys
mount -t devtmpfs devtmpfs /dev
chmod 1777 /run
cd /run
. /machine.sh

# run_case NAME NUMBER COMMAND...
run_case() {
  name=$1 number=$2
  shift 2
  rm -f out.hex stdout stderr seen
  begin_case "$number"
  printf '' | "$@" >stdout 2>stderr
  report $?
}

# run_signalled NAME NUMBER SIGNAL COMMAND...: the signal once the programming pass has
# begun, which lasts seconds at the delay the case gives. The tool runs in the foreground, as
# under a user's Ctrl-C: a background job of this non-interactive shell would start with
# SIGINT ignored, which the tools keep ignored.
run_signalled() {
  name=$1 number=$2 sig=$3
  shift 3
  rm -f out.hex stdout stderr seen tool.pid
  begin_case "$number"
  (
    while [ ! -s tool.pid ]; do usleep 1000; done
    pid=$(cat tool.pid)
    while kill -0 "$pid" 2>/dev/null && ! grep -q "^Programming user data area" stdout; do usleep 2000; done
    kill "-$sig" "$pid" 2>/dev/null
  ) &
  watcher=$!
  printf '' | sh -c 'echo $$ >tool.pid; exec "$@"' sh "$@" >stdout 2>stderr
  status=$?
  wait "$watcher"
  report $status
}

report() {
  status=$1
  end_case
  echo "@@@ case $name status $status"
  echo "@@@ out"
  od -An -v -tx1 stdout
  echo "@@@ err"
  od -An -v -tx1 stderr
  if [ -f seen ]; then
    echo "@@@ seen"
    od -An -v -tx1 seen
  fi
  if [ -f out.hex ]; then
    echo "@@@ file of $(stat -c %u out.hex)"
    od -An -v -tx1 out.hex
  fi
  echo "@@@ end"
}

. /cases.sh
echo "@@@ all cases run"
# QEMU runs with -no-reboot, so a restart ends it; powering off would need ACPI, which the
# small kernel of the GPIO guest does without.
reboot -f
