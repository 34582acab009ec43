// A QEMU guest (TCG) booted from a kernel of the host's with a small initramfs: busybox, the
// programs under test with their libraries, the guest's /init (guest_init.sh) and its cases;
// what it needs from the host, its boot, and what its /init prints on the console.
#ifndef TESTS_REAL_KERNEL_GUEST_MACHINE_H
#define TESTS_REAL_KERNEL_GUEST_MACHINE_H

#include <string>
#include <vector>

struct guest_machine {
  std::string qemu;                       // qemu-system-x86_64
  std::string kernel;                     // the image QEMU boots
  std::string modules;                    // its /usr/lib/modules/RELEASE, "" when nothing is loaded
  std::vector<std::string> module_names;  // packed into the guest's /modules
  std::vector<std::string> programs;      // packed into the guest's /tools, with the libraries they load
  std::vector<std::string> devices;       // QEMU's arguments for the guest's devices beyond its console
  std::vector<std::string> environment;   // the QEMU process's (LD_PRELOAD and its settings)
};

// What is missing for a guest is listed in `missing`, each thing with the package it comes in.
void add_reason(std::string &missing, const std::string &what);

// qemu-system-x86_64 (found in `machine`), busybox and cpio.
void find_guest_programs(guest_machine &machine, std::string &missing);

// Debian's newest installed kernel whose parport, parport_pc, ppdev and lp modules are there,
// in `machine`.
void find_debian_parport_kernel(guest_machine &machine, std::string &missing);

// One case as the guest's /init printed it.
struct guest_record {
  std::string name;
  int status = -1;
  std::string out, err;
  bool has_seen = false;  // the case noted what it saw
  std::string seen;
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

// Builds the initramfs from `machine` and files_dir (which holds the guest's init,
// machine.sh and cases.sh), then boots it. Work files go in work_dir.
guest_boot boot_guest(const guest_machine &machine, const std::string &files_dir, const std::string &work_dir);

// The records between the console's "@@@" lines.
std::vector<guest_record> parse_console(const std::string &console);

#endif
