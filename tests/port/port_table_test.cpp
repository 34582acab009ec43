// LPT1 to LPT3 from the kernel's parport0 to parport2, read from a fixture tree.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "port/direct_io_port.h"
#include "port/port_registers.h"
#include "port/ppdev_port.h"
#include "port/proc_port_table.h"
#include "tests/support/tool_process.h"

namespace {

class PortTable : public testing::Test {
 protected:
  void SetUp() override {
    root_ = make_temp_dir();
    set_port_table_root(root_.c_str());
  }
  void TearDown() override {
    set_port_table_root("/proc/sys/dev/parport");
    std::string command = "rm -rf '" + root_ + "'";
    ASSERT_EQ(system(command.c_str()), 0);
  }
  void set_base_addr(int n, const std::string &text) {
    std::string dir = root_ + "/parport" + std::to_string(n);
    mkdir(dir.c_str(), 0777);
    write_file_bytes(dir + "/base-addr", text);
  }

  std::string root_;
};

TEST_F(PortTable, FirstDecimalNumberOfBaseAddr) {
  struct entry {
    const char *text;
    unsigned base;
  };
  const entry cases[] = {
      {"888\t1912\n", 0x378},   // as the kernel writes it: base, then the ECP base
      {"53264\t53248\n", 0xD010},  // a PCIe card
      {"956\n", 0x3BC},
      {"632", 0x278},
      {"65535\t0\n", 0xFFFF},
      {"65536\t0\n", 0},        // no I/O port; its low 16 bits would name another one
      {"4294968184\n", 0},      // 2^32 + 888 must not wrap round to 0x378
      {"0x378\n", 0},
      {"garbage\n", 0},
      {"888abc\n", 0},
      {"-888\n", 0},
      {"\n", 0},
      {"", 0},
  };
  for (const entry &c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.text)));
    set_base_addr(0, c.text);
    EXPECT_EQ(parport_base(0), c.base);
  }
}

// LPTn's base as ppdev and direct I/O find it, 0 when they do not; both must agree and say
// where it is.
unsigned found_base(int lpt) {
  struct port_location where {};
  unsigned base = proc_port_find(lpt, &where);
  char text[32] = "";
  if (base != 0) snprintf(text, sizeof text, "base address 0x%4.4x", base);
  EXPECT_EQ(std::string(where.text), text) << "LPT" << lpt;
  for (const port_interface *way : {&ppdev_port, &direct_io_port}) {
    struct port_location its {};
    EXPECT_EQ(way->find(lpt, nullptr, &its), base != 0) << way->name << " LPT" << lpt;
    EXPECT_EQ(std::string(its.text), text) << way->name << " LPT" << lpt;
  }
  return base;
}

TEST_F(PortTable, AbsentPortsAreNotFoundInLptOrder) {
  set_base_addr(0, "632\t1656\n");
  set_base_addr(2, "956\t1980\n");
  set_base_addr(3, "888\t1912\n");  // parport3 is no LPT
  EXPECT_EQ(found_base(1), 0x278u);
  EXPECT_EQ(found_base(2), 0u);
  EXPECT_EQ(found_base(3), 0x3BCu);
}

TEST_F(PortTable, NoParportTreeAtAll) {
  std::string missing = root_ + "/missing";
  set_port_table_root(missing.c_str());
  for (int lpt = 1; lpt <= 3; lpt++) EXPECT_EQ(found_base(lpt), 0u);
}

// What lies below 0x0100 is the machine's own, never a parallel port: a base the kernel gives
// there is read, but no port is found.
TEST_F(PortTable, BasesBelowTheParallelPortRangeAreNoPorts) {
  const struct {
    const char *text;
    unsigned found;
  } cases[] = {{"255\n", 0}, {"256\n", 0x0100}, {"1\n", 0}, {"65535\n", 0xFFFF}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.text);
    set_base_addr(0, c.text);
    EXPECT_NE(parport_base(0), 0u);
    EXPECT_EQ(found_base(1), c.found);
  }
}

// Only when the kernel has no port at all is the user told to load the driver; the
// directory alone (parport loaded for ppdev or lp) is no port.
TEST_F(PortTable, HintWhenNoPortIsRegistered) {
  auto hint = [](const std::string &root) {
    return "No parallel port is registered with the kernel (no parportN in " + root +
           "): load parport_pc, and ppdev for /dev/parportN (modprobe parport_pc ppdev)";
  };
  mkdir((root_ + "/default").c_str(), 0777);
  ASSERT_NE(port_absent_hint(), nullptr);
  EXPECT_EQ(port_absent_hint(), hint(root_));
  set_base_addr(5, "53264\t53248\n");  // a port beyond LPT3 is still a port
  EXPECT_EQ(port_absent_hint(), nullptr);
  std::string missing = root_ + "/missing";
  set_port_table_root(missing.c_str());
  ASSERT_NE(port_absent_hint(), nullptr);
  EXPECT_EQ(port_absent_hint(), hint(missing));
}

TEST_F(PortTable, UnreadableEntryReadsAsZero) {
  // A directory where the file should be: open works, read fails.
  mkdir((root_ + "/parport0").c_str(), 0777);
  mkdir((root_ + "/parport0/base-addr").c_str(), 0777);
  EXPECT_EQ(parport_base(0), 0u);
}

}  // namespace
