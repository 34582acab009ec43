# The parport guest's part of /init: the case port, and the modules a case's set-up loads.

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

begin_case() { case_port "$1"; }
end_case() { case_port 0; }

case_port 0
