// The PIC17SIM settings: what is taken, what is refused and why.
#include <gtest/gtest.h>

#include <chrono>
#include <iterator>
#include <string>

#include "sim/settings.h"
#include "sim/virtual_programmer.h"
#include "tests/support/family_types.h"
#include "tests/support/tool_process.h"

// configure returns an empty string when it takes the settings. The calls follow one another
// without a reset, so a type= from an earlier call does not count as a repeat. Within one string
// fail=, hard=, key= and weak= may be repeated, even with the same value or address.
TEST(SimSettings, Accepted) {
  const char *const accepted[] = {
      "",
      ",",
      "type=752",
      "type=756A",
      "type=756a,rev=31",
      "rev=0x1f",
      "rev=00",
      "ports=0x278,0x3BC,0",
      "ports=0,0,0",
      "ports=65535,0xffff,888",
      "data=0x0B",
      "data=255",
      "absent",
      "strict",
      "fail=1,fail=0x10,fail=1",
      "hard=0:1,hard=0x3FFF:26,hard=0:4",
      "key=1,key=2",
      "kill=3:15",
      "kill=0x10:64",
      "weak=0,weak=0x3fff",
      "access=0",
      "access=0x5DC",
      "access=1000000",
      "type=762,rev=5,absent,strict,ports=0x3bc,0x378,0x278,key=4",
  };
  for (const char *s : accepted) EXPECT_EQ(vp::configure(s), "") << s;
}

// "752, 756, 756a, 762 or 766".
std::string family_type_names() {
  std::string names;
  // The loop variable has to be a reference: the separator is chosen by comparing its address with
  // that of the last array element, and a copy would never match. The last name gets " or " before
  // it, the ones between get a comma.
  for (const family_type &type : FAMILY_TYPES)
    names += (names.empty() ? "" : &type == std::end(FAMILY_TYPES) - 1 ? " or " : ", ") + sim_type_name(type);
  return names;
}

// The whole message is compared, including the setting quoted as it was written. Several cases lie
// one step past a limit that Accepted takes, such as rev=32, weak=0x4000 and access=1000001.
// Setting names are case-sensitive, though type=756A and type=756a both pass. type=0x2F0 is
// refused although it equals 752, because a type is matched as a name and not as a number. A
// setting that may be given once is refused on repetition even when both values agree.
TEST(SimSettings, Refused) {
  const struct {
    std::string settings;
    std::string reason;
  } cases[] = {
      {"bogus", "unknown setting 'bogus'"},
      {"strict,Type=752", "unknown setting 'Type=752'"},
      {"chip", "bad value in 'chip': missing value after chip="},
      {"chip=", "bad value in 'chip=': missing value after chip="},
      {"log=", "bad value in 'log=': missing value after log="},
      {"type=760", "bad value in 'type=760': expected " + family_type_names()},
      {"type=0x2F0", "bad value in 'type=0x2F0': expected " + family_type_names()},
      {"rev=32", "bad value in 'rev=32': expected a number from 0 to 31"},
      {"rev=-1", "bad value in 'rev=-1': expected a number from 0 to 31"},
      {"rev=1x", "bad value in 'rev=1x': expected a number from 0 to 31"},
      {"rev=0x", "bad value in 'rev=0x': expected a number from 0 to 31"},
      {"rev= 1", "bad value in 'rev= 1': expected a number from 0 to 31"},
      {"ports=1,2", "bad value in 'ports=1': expected ports=A,B,C"},
      {"ports=1,2,x", "bad value in 'ports=1,2,x': expected three addresses from 0 to 0xffff"},
      {"ports=0x10000,0,0", "bad value in 'ports=0x10000,0,0': expected three addresses from 0 to 0xffff"},
      {"ports=1,,3", "bad value in 'ports=1,,3': expected three addresses from 0 to 0xffff"},
      {"data=256", "bad value in 'data=256': expected a number from 0 to 0xff"},
      {"data=on", "bad value in 'data=on': expected a number from 0 to 0xff"},
      {"data=0,data=0", "'data' given more than once"},
      {"absent=1", "bad value in 'absent=1': takes no value"},
      {"strict=", "bad value in 'strict=': takes no value"},
      {"fail=0", "bad value in 'fail=0': expected a number from 1 up"},
      {"fail=x", "bad value in 'fail=x': expected a number from 1 up"},
      {"fail=99999999999999999999", "bad value in 'fail=99999999999999999999': expected a number from 1 up"},
      {"key=0", "bad value in 'key=0': expected a number from 1 up"},
      {"kill=3:0", "bad value in 'kill=3:0': expected kill=N:SIG, SIG a signal number from 1 to 64"},
      {"kill=3:65", "bad value in 'kill=3:65': expected kill=N:SIG, SIG a signal number from 1 to 64"},
      {"kill=3:", "bad value in 'kill=3:': expected kill=N:SIG, SIG a signal number from 1 to 64"},
      {"kill=:15", "bad value in 'kill=:15': expected a number from 1 up"},
      {"weak=0x4000", "bad value in 'weak=0x4000': expected weak=ADDR, a user word address up to 0x3fff"},
      {"hard=5", "bad value in 'hard=5': expected hard=ADDR:N, a user word address up to 0x3fff and N from 1 up"},
      {"hard=5:0", "bad value in 'hard=5:0': expected hard=ADDR:N, a user word address up to 0x3fff and N from 1 up"},
      {"hard=:3", "bad value in 'hard=:3': expected hard=ADDR:N, a user word address up to 0x3fff and N from 1 up"},
      {"hard=0x4000:1",
       "bad value in 'hard=0x4000:1': expected hard=ADDR:N, a user word address up to 0x3fff and N from 1 up"},
      {"access", "bad value in 'access': missing value after access="},
      {"access=1000001", "bad value in 'access=1000001': expected nanoseconds from 0 to 1000000"},
      {"access=1.5", "bad value in 'access=1.5': expected nanoseconds from 0 to 1000000"},
      {"access=1,access=2", "'access' given more than once"},
      {"type=752,type=756", "'type' given more than once"},
      {"rev=1,rev=1", "'rev' given more than once"},
      {"chip=a,chip=b", "'chip' given more than once"},
      {"strict,strict", "'strict' given more than once"},
      {"absent,absent", "'absent' given more than once"},
      {"ports=0,0,0,ports=0,0,0", "'ports' given more than once"},
      {"log=a,log=b", "'log' given more than once"},
  };
  for (const auto &c : cases) EXPECT_EQ(vp::configure(c.settings), c.reason) << c.settings;
}

TEST(SimSettings, RefusalLeavesNoProgrammer) {
  // A good configuration comes first, so that the later is_configured() == false can only come
  // from the refusal and not from a programmer that was never set up.
  ASSERT_EQ(vp::configure("rev=3"), "");
  EXPECT_TRUE(vp::is_configured());
  EXPECT_NE(vp::configure("rev=32"), "");
  EXPECT_FALSE(vp::is_configured());
  // The death test runs the access in a child process, so the test program itself survives it.
  EXPECT_DEATH(vp::read_register(1), "PIC17SIM: virtual programmer used before it was configured");
}

TEST(SimSettings, TheyShapeTheDevice) {
  ASSERT_EQ(vp::configure("type=756,rev=0x1F"), "");
  // The shift binds before the OR: 0x01 << 5 is 0x20, and with revision 31 the word is 0x3F.
  EXPECT_EQ(vp::id_word(), 0x01 << 5 | 31);
  ASSERT_EQ(vp::configure("ports=0x3bc,0,888"), "");
  uint16_t ports[3];
  vp::port_table(ports);
  EXPECT_EQ(ports[0], 0x3BC);
  EXPECT_EQ(ports[1], 0);
  // Setting values may be decimal or hexadecimal: 888 is 0x378.
  EXPECT_EQ(ports[2], 0x378);
}

// access= is a floor, so the check cannot be beaten by a slow machine: a tenth of a
// millisecond per access makes 40 accesses last at least 4 ms, reads and writes alike.
TEST(SimSettings, AccessMakesEveryRegisterAccessTakeThatLong) {
  ASSERT_EQ(vp::configure("access=100000"), "");
  // The clock starts after configure, so the time spent taking the settings cannot help to reach
  // the 4 ms.
  auto started = std::chrono::steady_clock::now();
  for (int i = 0; i < 20; i++) {
    vp::write_register(2, 0x0D);
    vp::read_register(1);
  }
  auto took = std::chrono::steady_clock::now() - started;
  EXPECT_GE(took, std::chrono::microseconds(4000));
  // Exactly 40 accesses must have been counted, 20 writes and 20 reads, which also shows that the
  // counts start from zero at configure. Without this the time above could come from more accesses
  // than the loop makes.
  EXPECT_EQ(vp::get_counts().reads + vp::get_counts().writes, 40ul);
}

// The directory "missing" is never created in the new temporary directory, so the log cannot be
// made there. configure already reports this, before acquire or any register access, and its text
// ends with the system's own error message.
TEST(SimSettings, LogFileThatCannotBeOpened) {
  std::string log = make_temp_dir() + "/missing/sim.log";
  std::string reason = vp::configure("log=" + log);
  EXPECT_EQ(reason, "log file " + log + ": No such file or directory");
}

// A port's own variable over PIC17SIM: what it names replaces every setting of that name.
TEST(SimSettings, PortSettingsOverTheGeneralOnes) {
  // The combined text keeps the general settings that were not replaced, in their order, and puts
  // the port's own after them. A repeated name is dropped wherever it occurs: fail=3 and fail=9
  // both give way to fail=5. The commas inside ports= belong to its value, so the three addresses
  // are replaced together. Empty pieces between commas disappear.
  const struct {
    const char *general, *for_port, *combined;
  } cases[] = {
      {"strict,chip=a.hex", "chip=b.hex", "strict,chip=b.hex"},
      {"fail=3,fail=9,strict", "fail=5", "strict,fail=5"},
      {"ports=0x378,0x278,0,chip=a.hex", "type=752", "ports=0x378,0x278,0,chip=a.hex,type=752"},
      {"chip=a.hex,ports=0x378,0,0", "ports=0,0x278,0", "chip=a.hex,ports=0,0x278,0"},
      {"", "chip=b.hex,,", "chip=b.hex"},
      {"strict,,log=x", "", "strict,log=x"},
  };
  for (const auto &c : cases) EXPECT_EQ(vp::combine_settings(c.general, c.for_port), c.combined) << c.for_port;
}
