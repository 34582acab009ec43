#include "port/proc_port_table.h"

#include <fcntl.h>
#include <unistd.h>

#include <string>

#include "port/io_base.h"

namespace {

std::string table_root = "/proc/sys/dev/parport";

// The file holds the base in decimal, then a tab and the ECP base ("888\t1912\n").
unsigned first_number(const char *text) {
  const char *p = text;
  while (*p == ' ' || *p == '\t') p++;
  if (*p < '0' || *p > '9') return 0;
  unsigned long value = 0;
  while (*p >= '0' && *p <= '9') {
    value = value * 10 + static_cast<unsigned long>(*p++ - '0');
    if (value > 0xFFFF) return 0;
  }
  if (*p != '\0' && *p != '\t' && *p != ' ' && *p != '\n') return 0;
  return static_cast<unsigned>(value);
}

}  // namespace

void set_port_table_root(const char *root) { table_root = root; }

unsigned parport_base(int n) {
  std::string path = table_root + "/parport" + std::to_string(n) + "/base-addr";
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  char text[64];
  ssize_t got = read(fd, text, sizeof text - 1);
  close(fd);
  if (got <= 0) return 0;
  text[got] = '\0';
  return first_number(text);
}

const char *proc_port_table_hint(int, const struct port_map_line *) {
  // The kernel numbers at most 16 ports. The directory itself is there whenever parport is
  // loaded, even as a mere dependency of ppdev or lp.
  for (int n = 0; n < 16; n++)
    if (parport_base(n) != 0) return nullptr;
  static std::string hint;
  hint = "No parallel port is registered with the kernel (no parportN in " + table_root +
         "): load parport_pc, and ppdev for /dev/parportN (modprobe parport_pc ppdev)";
  return hint.c_str();
}

unsigned proc_port_find(int lpt_number, struct port_location *where) {
  unsigned base = parport_base(lpt_number - 1);
  return io_base_found(base, where) ? base : 0;
}
