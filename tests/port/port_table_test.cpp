// LPT1 to LPT3 from the kernel's parport0 to parport2, read from a fixture tree.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <string>

#include "port/port_registers.h"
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

TEST_F(PortTable, AbsentPortsReadAsZeroInLptOrder) {
  set_base_addr(0, "632\t1656\n");
  set_base_addr(2, "956\t1980\n");
  set_base_addr(3, "888\t1912\n");  // parport3 is no LPT
  uint16_t ports[3] = {1, 1, 1};
  port_table_read(ports);
  EXPECT_EQ(ports[0], 0x278);
  EXPECT_EQ(ports[1], 0);
  EXPECT_EQ(ports[2], 0x3BC);
}

TEST_F(PortTable, NoParportTreeAtAll) {
  std::string missing = root_ + "/missing";
  set_port_table_root(missing.c_str());
  uint16_t ports[3] = {1, 1, 1};
  port_table_read(ports);
  EXPECT_EQ(ports[0], 0);
  EXPECT_EQ(ports[1], 0);
  EXPECT_EQ(ports[2], 0);
}

// Only when the kernel has no port at all is the user told to load the driver; the
// directory alone (parport loaded for ppdev or lp) is no port.
TEST_F(PortTable, HintWhenNoPortIsRegistered) {
  auto hint = [](const std::string &root) {
    return "No parallel port is registered with the kernel (no parportN in " + root +
           "): load parport_pc, and ppdev for /dev/parportN (modprobe parport_pc ppdev)";
  };
  mkdir((root_ + "/default").c_str(), 0777);
  ASSERT_NE(port_table_hint(), nullptr);
  EXPECT_EQ(port_table_hint(), hint(root_));
  set_base_addr(5, "53264\t53248\n");  // a port beyond LPT3 is still a port
  EXPECT_EQ(port_table_hint(), nullptr);
  std::string missing = root_ + "/missing";
  set_port_table_root(missing.c_str());
  ASSERT_NE(port_table_hint(), nullptr);
  EXPECT_EQ(port_table_hint(), hint(missing));
}

TEST_F(PortTable, UnreadableEntryReadsAsZero) {
  // A directory where the file should be: open works, read fails.
  mkdir((root_ + "/parport0").c_str(), 0777);
  mkdir((root_ + "/parport0/base-addr").c_str(), 0777);
  EXPECT_EQ(parport_base(0), 0u);
}

}  // namespace
