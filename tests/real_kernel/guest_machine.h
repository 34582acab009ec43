// A QEMU guest running Debian's own kernel with the hardware build in its initramfs: what it
// needs from the host, its boot, and what its /init prints on the console.
#ifndef TESTS_REAL_KERNEL_GUEST_MACHINE_H
#define TESTS_REAL_KERNEL_GUEST_MACHINE_H

#include <string>
#include <vector>

struct guest_host {
  std::string qemu;     // qemu-system-x86_64
  std::string kernel;   // /boot/vmlinuz-RELEASE
  std::string modules;  // /usr/lib/modules/RELEASE, with parport_pc and ppdev
};

// Finds what the guest needs; "" or the reason it cannot run, naming each missing package.
std::string find_guest_host(guest_host &out);

// One case as the guest's /init printed it.
struct guest_record {
  std::string name;
  int status = -1;
  std::string out, err;
  bool has_file = false;  // the case left out.hex
  int file_owner = -1;
  std::string file;
};

struct guest_boot {
  bool completed = false;  // /init printed its last line
  std::string console;     // the serial console, carriage returns removed
  std::vector<guest_record> records;
  double seconds = 0;  // from QEMU's start to its exit
};

// Builds the initramfs from the hardware build in build_dir and files_dir (which holds the
// guest's init and cases.sh), then boots it with `environment` (LD_PRELOAD and its settings)
// in the QEMU process, LPT1 at 0x378 and the case port LPT2 at 0x278 passed through to the
// host's /dev/parport0 and /dev/parport1. Work files go in work_dir.
guest_boot boot_guest(const guest_host &host, const std::string &build_dir, const std::string &files_dir,
                      const std::string &work_dir, const std::vector<std::string> &environment);

// The records between the console's "@@@" lines.
std::vector<guest_record> parse_console(const std::string &console);

#endif
