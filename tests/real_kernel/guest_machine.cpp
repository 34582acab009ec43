/*
 * Prepares and runs a QEMU guest and turns its console output into one record per test case. The
 * find functions come first: they fill in the guest_machine and add whatever the host lacks to one
 * shared list of reasons. The boot then packs an initramfs with a shell script, runs QEMU until it
 * exits, and reads the console from a log file. Lines starting with "@@@" divide that text into
 * cases and their parts, which arrive as hex bytes and are decoded when a case ends.
 */
#include "tests/real_kernel/guest_machine.h"

#include <dirent.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <sstream>

#include "tests/support/host_programs.h"
#include "tests/support/tool_process.h"

namespace {

bool readable(const std::string &path) { return access(path.c_str(), R_OK) == 0; }

// A module counts when it is there plain or compressed as .xz; in any other form it is treated as
// absent.
bool has_module(const std::string &modules, const std::string &dir, const std::string &name) {
  std::string base = modules + "/kernel/drivers/" + dir + "/" + name + ".ko";
  return readable(base) || readable(base + ".xz");
}

// The newest installed kernel whose parport, parport_pc, ppdev and lp modules are there.
bool find_kernel(guest_machine &out) {
  // `out` is written only for a kernel that has every module, so it stays as it was when the
  // result is false.
  DIR *boot = opendir("/boot");
  if (boot == nullptr) return false;
  bool found = false;
  while (dirent *entry = readdir(boot)) {
    std::string name = entry->d_name;
    if (name.rfind("vmlinuz-", 0) != 0) continue;
    // 8 is the length of "vmlinuz-": "vmlinuz-6.1.0-amd64" gives the release "6.1.0-amd64", which
    // also names the module directory.
    std::string release = name.substr(8), modules = "/usr/lib/modules/" + release;
    if (!readable("/boot/" + name) || !has_module(modules, "parport", "parport") ||
        !has_module(modules, "parport", "parport_pc") || !has_module(modules, "char", "ppdev") ||
        !has_module(modules, "char", "lp"))
      continue;
    if (found && modules < out.modules) continue;
    out.kernel = "/boot/" + name;
    out.modules = modules;
    found = true;
  }
  closedir(boot);
  return found;
}

// Splits at any white space, so line breaks within the dump do not matter: "48 69\n" becomes "Hi".
std::string decode_hex_bytes(const std::string &text) {
  std::string bytes;
  std::istringstream words(text);
  std::string word;
  while (words >> word) bytes.push_back(static_cast<char>(strtoul(word.c_str(), nullptr, 16)));
  return bytes;
}

}  // namespace

void add_reason(std::string &missing, const std::string &what) { missing += (missing.empty() ? "" : ", ") + what; }

void find_guest_programs(guest_machine &machine, std::string &missing) {
  machine.qemu = find_program("qemu-system-x86_64");
  if (machine.qemu.empty()) add_reason(missing, "qemu-system-x86_64 (package qemu-system-x86)");
  if (find_program("busybox").empty()) add_reason(missing, "busybox (package busybox-static)");
  if (find_program("cpio").empty()) add_reason(missing, "cpio (package cpio)");
}

void find_debian_parport_kernel(guest_machine &machine, std::string &missing) {
  if (!find_kernel(machine))
    add_reason(missing,
               "a readable /boot/vmlinuz-* with its parport, parport_pc, ppdev and lp modules (package "
               "linux-image-amd64)");
}

// `part` points at the field of `r` that collects lines, or is null between sections, where kernel
// messages and other stray lines are dropped. A case is added only at its "@@@ end", so one cut
// off midway gives no record.
std::vector<guest_record> parse_console(const std::string &console) {
  std::vector<guest_record> records;
  std::istringstream lines(console);
  std::string line, *part = nullptr;
  guest_record r;
  while (std::getline(lines, line)) {
    char name[128];
    int status = -1;
    if (sscanf(line.c_str(), "@@@ case %127s status %d", name, &status) == 2) {
      // Clears the previous case's fields; without this a case with no seen or file section would
      // show those of the one before.
      r = guest_record{};
      r.name = name;
      r.status = status;
      part = nullptr;
    } else if (line == "@@@ out") {
      part = &r.out;
    } else if (line == "@@@ err") {
      part = &r.err;
    } else if (line == "@@@ seen") {
      r.has_seen = true;
      part = &r.seen;
    } else if (sscanf(line.c_str(), "@@@ file of %d", &r.file_owner) == 1) {
      r.has_file = true;
      part = &r.file;
    } else if (line == "@@@ end") {
      r.out = decode_hex_bytes(r.out);
      r.err = decode_hex_bytes(r.err);
      r.seen = decode_hex_bytes(r.seen);
      r.file = decode_hex_bytes(r.file);
      records.push_back(r);
      part = nullptr;
    } else if (part != nullptr) {
      *part += line + "\n";
    }
  }
  return records;
}

guest_boot boot_guest(const guest_machine &machine, const std::string &files_dir, const std::string &work_dir) {
  guest_boot boot;
  std::string initramfs = work_dir + "/initramfs.cpio", console = work_dir + "/console.log";
  std::vector<std::string> packing = {std::string(REAL_KERNEL_DIR) + "/make_initramfs.sh", initramfs, files_dir};
  if (!machine.modules.empty()) packing.push_back("--modules=" + machine.modules);
  for (const std::string &name : machine.module_names) packing.push_back("--module=" + name);
  packing.insert(packing.end(), machine.programs.begin(), machine.programs.end());
  tool_result made = run_tool("/bin/bash", packing);
  // If packing fails, QEMU is not started. The caller gets `completed` false, with the script's
  // error text as the console.
  if (made.status != 0) {
    boot.console = "make_initramfs.sh failed: " + made.err;
    return boot;
  }
  // TCG: nested KVM does not boot the kernel on every host, and the guest's speed is not
  // what is tested.
  std::vector<std::string> args = {"-machine", "pc,accel=tcg",
                                   "-m",       "256",
                                   "-smp",     "1",
                                   "-display", "none",
                                   "-kernel",  machine.kernel,
                                   "-initrd",  initramfs,
                                   "-append",  "console=ttyS0 quiet loglevel=3 panic=-1",
                                   "-serial",  "file:" + console};
  args.insert(args.end(), machine.devices.begin(), machine.devices.end());
  // With panic=-1 the kernel reboots at once after a panic, and -no-reboot turns that into QEMU's
  // exit, so a crashed guest does not sit until the timeout.
  args.insert(args.end(), {"-nodefaults", "-no-reboot"});
  tool_options options;
  options.env = machine.environment;
  options.timeout_seconds = 150;
  auto start = std::chrono::steady_clock::now();
  tool_result qemu = run_tool(machine.qemu, args, options);
  boot.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::string text = read_file(console);
  // A serial console ends lines with a carriage return and a newline. The parser compares whole
  // lines such as "@@@ out", which would not match with the carriage return left in.
  for (char c : text)
    if (c != '\r') boot.console.push_back(c);
  boot.completed = boot.console.find("@@@ all cases run\n") != std::string::npos;
  // Added after the check for the last line, so QEMU's own error text cannot make a boot look
  // completed.
  if (!boot.completed) boot.console += "\nQEMU status " + std::to_string(qemu.status) + ": " + qemu.err;
  boot.records = parse_console(boot.console);
  return boot;
}
