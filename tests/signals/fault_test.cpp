// Faults that cannot wait for a checkpoint, made for real by a small probe with the supply of
// a pretend port on: the handler powers down at once where the port's calls allow it, then
// the fault ends the process by its own signal (or reaches a sanitizer's report).
#include <gtest/gtest.h>

#include <signal.h>

#include <string>

#include "tests/signals/no_core_files.h"
#include "tests/support/tool_process.h"

namespace {

struct fault_case {
  const char *kind;
  int sig;
  const char *name;
  bool sanitizer_reports;  // a sanitizer build handles it too, after the power-down
};

void PrintTo(const fault_case &c, std::ostream *os) { *os << c.kind; }

const fault_case fault_cases[] = {
    {"segv", SIGSEGV, "SIGSEGV", true},
    // The handler has a stack of its own.
    {"stack", SIGSEGV, "SIGSEGV", true},
    {"bus", SIGBUS, "SIGBUS", true},
    {"fpe", SIGFPE, "SIGFPE", true},
    {"ill", SIGILL, "SIGILL", false},
    {"abort", SIGABRT, "SIGABRT", false},
};

#ifdef SANITIZED_BUILD
const bool sanitized = true;
#else
const bool sanitized = false;
#endif

class real_fault : public no_core_files, public testing::WithParamInterface<fault_case> {};

TEST_P(real_fault, powers_down_in_the_handler_then_ends_by_it) {
  const fault_case &c = GetParam();
  tool_result r = run_tool(FAULT_PROBE, {c.kind, "signal-safe"});
  EXPECT_EQ(r.out, "power down\nport let go\n");
  const std::string stopped = std::string("fault_probe: stopped by ") + c.name +
                              " while programming word 0x0003 (4 of 16); the supply is off\n";
  EXPECT_EQ(r.err.substr(0, stopped.size()), stopped) << r.err;
  if (sanitized && c.sanitizer_reports) {
    EXPECT_NE(r.err.find("Sanitizer"), std::string::npos) << r.err;
  } else {
    EXPECT_EQ(r.signal, c.sig) << "status " << r.status << "\n" << r.err;
    EXPECT_EQ(r.err, stopped);
  }
}

// The virtual programmer's model may be the very code that faulted: it is not re-entered,
// nothing is said, and the process still ends by the fault's signal.
TEST_P(real_fault, leaves_a_port_that_is_not_signal_safe_alone) {
  const fault_case &c = GetParam();
  tool_result r = run_tool(FAULT_PROBE, {c.kind, "model"});
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err.find("stopped by"), std::string::npos) << r.err;
  if (!sanitized || !c.sanitizer_reports) {
    EXPECT_EQ(r.signal, c.sig) << "status " << r.status << "\n" << r.err;
  }
}

class failed_power_down : public no_core_files {};

// A power-down that does not get the supply off is not called a success, in the handler or at
// the checkpoint.
TEST_F(failed_power_down, is_said_as_such) {
  const struct {
    const char *kind;
    int sig;
    const char *name;
  } cases[] = {{"abort", SIGABRT, "SIGABRT"}, {"term", SIGTERM, "SIGTERM"}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.kind);
    tool_result r = run_tool(FAULT_PROBE, {c.kind, "failing"});
    EXPECT_EQ(r.out, "power down failed\nport let go\n");
    EXPECT_EQ(r.signal, c.sig);
    EXPECT_EQ(r.err, std::string("fault_probe: stopped by ") + c.name +
                         " while programming word 0x0003 (4 of 16); the supply may still be on: switch the "
                         "programmer off\n");
  }
}

INSTANTIATE_TEST_SUITE_P(probe, real_fault, testing::ValuesIn(fault_cases),
                         [](const testing::TestParamInfo<fault_case> &p) { return p.param.kind; });

}  // namespace
