#!/bin/sh
# The guest's first process: runs the cases of /cases.sh one after another and powers off.
# Each case's status, standard output, standard error and out.hex go to the console in hex
# (with its owner) between "@@@" lines for the host to compare.
export PATH=/bin:/tools
/bin/busybox --install -s /bin
mount -t proc proc /proc
mount -t sysfs sysfs /sys
mount -t devtmpfs devtmpfs /dev
chmod 1777 /run
cd /run

# A byte on the case port (LPT2, 0x278) tells the host which case starts; 0 ends one, so
# that what a case's set-up does to the port reaches no case's programmer.
case_port() {
  printf "$(printf '\\%03o' "$1")" | dd of=/dev/port bs=1 seek=632 count=1 conv=notrunc 2>/dev/null
}

# parport_pc on the programmer's port only: the case port stays the host's.
load() {
  for module in "$@"; do
    case $module in
      parport_pc) insmod /modules/parport_pc.ko io=0x378 irq=none ;;
      *) insmod "/modules/$module.ko" ;;
    esac
  done
}

# run_case NAME NUMBER COMMAND...
run_case() {
  name=$1 number=$2
  shift 2
  rm -f out.hex stdout stderr
  case_port "$number"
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
  rm -f out.hex stdout stderr tool.pid
  case_port "$number"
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
  case_port 0
  echo "@@@ case $name status $status"
  echo "@@@ out"
  od -An -v -tx1 stdout
  echo "@@@ err"
  od -An -v -tx1 stderr
  if [ -f out.hex ]; then
    echo "@@@ file of $(stat -c %u out.hex)"
    od -An -v -tx1 out.hex
  fi
  echo "@@@ end"
}

case_port 0
. /cases.sh
echo "@@@ all cases run"
poweroff -f
