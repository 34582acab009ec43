// PIC17KERNEL: how the emulated parport, parport_pc and ppdev behave, in the syntax of
// PIC17SIM (comma-separated, numbers decimal or 0x hexadecimal).
#ifndef TESTS_EMULATED_PPDEV_KERNEL_SETTINGS_H
#define TESTS_EMULATED_PPDEV_KERNEL_SETTINGS_H

#include <string>

namespace emu {

struct kernel_settings {
  // node=missing|eacces|enxio: every open of /dev/parportN fails with ENOENT (ppdev not
  // loaded), EACCES (not in group lp) or ENXIO (no driver behind the node); 0 opens.
  int node_error = 0;
  bool no_table = false;      // notable: parport itself not loaded, no /proc/sys/dev/parport
  bool lp = false;            // lp: the printer driver is registered on every port
  bool irq = false;           // irq: the ports have an interrupt, a claim writes control 0x1C
  unsigned long eio_at = 0;   // eio=N: the N-th ioctl on a node (from 1) fails with EIO
  unsigned long kill_at = 0;  // kill=N: the process is killed (SIGKILL) at its N-th ioctl
  // state=DIR: the kernel's state shared by the processes that name it: port registrations
  // (DIR/parportN.lock), the data latch (DIR/latch) and what write() sent through a node
  // (DIR/parportN.transfers). Without it each process has a kernel of its own.
  std::string state_dir;
  std::string log_path;  // log=FILE: a line per refusal and failure, a summary per node closed
  // cases=FILE: the port of a QEMU guest, whose firmware and drivers use it before any tool
  // does. /dev/parport1 is then the guest's case port: a data write of N there ends the
  // programmer's run (a line in the log: its register accesses, their rate, how often the
  // supply went on) and starts it afresh from line N of FILE (PIC17SIM settings), the data
  // register as it stands; a number with no line leaves no programmer on the port.
  std::string cases_path;
};

// "" or the reason the text is refused.
std::string parse_kernel_settings(const std::string &text, kernel_settings &out);

}  // namespace emu

#endif
