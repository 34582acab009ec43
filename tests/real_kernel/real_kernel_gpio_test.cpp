// GPIO on the real kernel: a QEMU guest booted from a kernel built from Debian's own source
// with the GPIO simulator (gpio-sim), whose configfs makes a chip of eight lines. Each case
// requests lines through the character device, with gpiod's tools or the unchanged hardware
// build (build/probor, build/siphor) on the port map's GPIO kind, and what the lines do is read
// in sysfs, where gpio-sim shows each line's value and takes its pull. One boot runs every case.
#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <string>

#include "tests/real_kernel/guest_machine.h"
#include "tests/support/host_programs.h"
#include "tests/support/tool_process.h"

namespace {

struct gpio_case {
  const char *name;
  // The case's guest shell, with gpio_sim_machine.sh's helpers; $chip is the simulated chip.
  const char *script;
  int status;
  // The case's standard output and error, and what it noted in `seen`, as patterns: each
  // "..." stands for any text.
  const char *out;
  const char *err = "";
  const char *seen = "";
};

// The board's wiring: the programmer's signals on lines out of their order, so that one on
// the wrong line shows.
const char *const MAP = "1 gpio chip=gpiochip0 vdd=4 vpp=6 drive=1 data-out=7 clock=2 data-in=5\n";
const char *const INVERTED =
    "1 gpio chip=gpiochip0 vdd=4 vpp=6 drive=1 data-out=7 clock=2 data-in=5 active-low=vpp,clock,data-in\n";
const char *const LINES_OF_THE_MAP = "outputs='4 6 1 7 2' data_in=5\n";

const gpio_case cases[] = {
    // gpioinfo's columns, one blank apart: offset, name, consumer, direction, active level, [used].
    {"request_shows_its_consumer", R"(hold 3=1 && gpioinfo "$chip" | tr -s ' \t' ' ')", 0,
     "... line 2: \"GPIO2\" unused input active-high \n"
     " line 3: \"GPIO3\" \"gpioset\" output active-high [used]\n..."},
    // Refused without touching the holder's level.
    {"held_line_refused_as_busy",
     R"(hold 3=1 && { gpioset "$chip" 3=0; refused=$?; values 3 >>seen; return $refused; })", 1, "",
     "gpioset: error setting the GPIO line values: Device or resource busy\n", "1\n"},
    // Each line's value is its consumer's level while it drives it, its pull again after.
    {"driven_output_reads_back",
     R"(start_program gpioset --mode=wait "$chip" 1=1 2=0 4=1 7=1 && requested 1 2 4 7 &&
        values 0 1 2 3 4 5 6 7 >>seen && keys '\n' && end_program && values 1 4 7 >>seen)",
     0, "", "", "0 1 0 0 1 0 0 1\n0 0 0\n"},
    {"input_follows_its_pull", R"(pulls 5=up && gpioget "$chip" 5 && pulls 5=down && gpioget "$chip" 5)", 0,
     "1\n0\n"},

    // The tools on the lines of /etc/pic17/ports (MAP); `values $outputs` is vdd, vpp, drive,
    // data-out and clock in that order. Lines 0 and 3 are the programmer's neighbours.
    // Requested at the start, idle before the first question, in the tool's name.
    {"tool_requests_its_lines_idle", R"(start_program probor lines 1 && wait_for 'anything else stops' &&
        gpioinfo "$chip" | tr -s ' \t' ' ' >>seen && values $outputs >>seen; keys n; end_program)",
     4, "...\nUsing LPT1 ( gpiochip0: vdd 4, vpp 6, drive 1, data-out 7, clock 2, data-in 5 )\n...", "",
     "gpiochip0 - 8 lines:\n"
     " line 0: \"GPIO0\" unused ...\n"
     " line 1: \"GPIO1\" \"probor\" output active-high [used]\n"
     " line 2: \"GPIO2\" \"probor\" output active-high [used]\n"
     " line 3: \"GPIO3\" unused ...\n"
     " line 4: \"GPIO4\" \"probor\" output active-high [used]\n"
     " line 5: \"GPIO5\" \"probor\" input active-high [used]\n"
     " line 6: \"GPIO6\" \"probor\" output active-high [used]\n"
     " line 7: \"GPIO7\" \"probor\" output active-high [used]\n"
     "0 0 0 0 0\n"},
    // Refused naming the holder, no other line driven.
    {"tool_refuses_a_held_line",
     R"(hold 6=1 && { siphor out.hex 1 0; refused=$?; values $outputs >>seen; return $refused; })", 3,
     "...\nError - cannot use LPT1 ( gpiochip0: vdd 4, vpp 6, drive 1, data-out 7, clock 2, data-in 5 ): "
     "gpiochip0 line 6 (vpp) is busy: \"gpioset\" holds it\n",
     "", "0 1 0 0 0\n"},
    // Each step's levels as a meter on the pins would see them; data in read through its pull,
    // up for step 2 alone.
    {"line_test_drives_each_line", R"(start_program probor lines 1 && wait_for 'anything else stops' && keys y &&
        for step in 1 2 3 4 5 6 7; do
          wait_for "Step $step of 7" && values $outputs >>seen || break
          case $step in 1) pulls $data_in=up ;; 2) pulls $data_in=down ;; esac
          keys ' '
        done; end_program)",
     0,
     "...\nStep 1 of 7 - Vdd on: data bit 3, pin 5 high\nData in (status bit 6, pin 10) reads 0\n"
     "...\nData in (status bit 6, pin 10) reads 1\nHit a key for the next step\nStep 3 of 7 - "
     "...\nData in (status bit 6, pin 10) reads 0\n...\nLine test done: every line low, the supply off\n",
     "", "1 0 0 0 0\n1 1 0 0 0\n1 1 0 0 0\n1 1 0 0 1\n1 1 1 1 0\n1 1 1 0 0\n1 1 0 0 0\n"},
    // Lines behind inverting buffers: idle and driven inverted, data in too.
    {"active_low_lines_inverted", R"(export PIC17_PORTS=/etc/pic17/inverted && start_program probor lines 1 &&
        wait_for 'anything else stops' && values $outputs >>seen && keys y && wait_for 'Step 1 of 7' &&
        values $outputs >>seen; end_program)",
     4,
     "...\nUsing LPT1 ( gpiochip0: vdd 4, vpp 6 active-low, drive 1, data-out 7, clock 2 active-low, data-in 5 "
     "active-low )\n...\nStep 1 of 7 - Vdd on: data bit 3, pin 5 high\nData in (status bit 6, pin 10) reads 1\n...",
     "No key could be read (end of input): the line test stopped at step 1, every line low\n",
     "0 1 0 0 1\n1 1 0 0 1\n"},
};

// Whether `text` is `pattern` with each "..." standing for any text.
bool matches(const std::string &text, const std::string &pattern) {
  const std::string any = "...";
  size_t at = 0, from = 0;
  for (size_t wild; (wild = pattern.find(any, from)) != std::string::npos; from = wild + any.size()) {
    std::string part = pattern.substr(from, wild - from);
    size_t found = from == 0 ? (text.compare(0, part.size(), part) == 0 ? 0 : std::string::npos) : text.find(part, at);
    if (found == std::string::npos) return false;
    at = found + part.size();
  }
  std::string last = pattern.substr(from);
  if (from == 0) return text == last;
  return text.size() >= at + last.size() && text.compare(text.size() - last.size(), last.size(), last) == 0;
}

void PrintTo(const gpio_case &c, std::ostream *os) { *os << c.name; }

// The guest's list of cases, for its /init: each a function run as run_case runs a command.
std::string guest_script() {
  std::string script = LINES_OF_THE_MAP;
  unsigned number = 0;
  for (const gpio_case &c : cases) {
    std::string function = std::string("case_") + c.name;
    script += function + "() {\n" + c.script + "\n}\n";
    script += "run_case " + std::string(c.name) + " " + std::to_string(++number) + " " + function + "\n";
  }
  return script;
}

guest_machine the_machine;

struct suite_state {
  std::string root = make_temp_dir();
  guest_boot boot;
  ~suite_state() { std::filesystem::remove_all(root); }
};

suite_state *state = nullptr;

class real_kernel_gpio : public testing::TestWithParam<gpio_case> {
 public:
  static void SetUpTestSuite() {
    state = new suite_state;
    std::string files = state->root + "/guest";
    std::filesystem::create_directories(files);
    write_file_bytes(files + "/init", read_file(std::string(REAL_KERNEL_DIR) + "/guest_init.sh"));
    write_file_bytes(files + "/machine.sh", read_file(std::string(REAL_KERNEL_DIR) + "/gpio_sim_machine.sh"));
    write_file_bytes(files + "/cases.sh", guest_script());
    std::filesystem::create_directories(files + "/etc/pic17");
    write_file_bytes(files + "/etc/pic17/ports", MAP);
    write_file_bytes(files + "/etc/pic17/inverted", INVERTED);
    state->boot = boot_guest(the_machine, files, state->root);
    std::cout << "guest boot with every case: " << state->boot.seconds << " s\n";
  }

  static void TearDownTestSuite() {
    delete state;
    state = nullptr;
  }
};

TEST_P(real_kernel_gpio, lines_as_the_kernel_has_them) {
  const gpio_case &c = GetParam();
  const guest_boot &boot = state->boot;
  ASSERT_TRUE(boot.completed) << boot.console;
  EXPECT_EQ(boot.console.find("@@@ set-up failed: the simulated chip\n"), std::string::npos) << boot.console;
  EXPECT_EQ(boot.console.find("@@@ set-up failed: " + std::string(c.name) + "\n"), std::string::npos)
      << boot.console;
  const guest_record *guest = nullptr;
  for (const guest_record &r : boot.records)
    if (r.name == c.name) guest = &r;
  ASSERT_NE(guest, nullptr) << boot.console;
  EXPECT_EQ(guest->status, c.status) << guest->err;
  EXPECT_TRUE(matches(guest->out, c.out)) << "standard output:\n" << guest->out;
  EXPECT_TRUE(matches(guest->err, c.err)) << "standard error:\n" << guest->err;
  EXPECT_TRUE(matches(guest->seen, c.seen)) << "seen:\n" << guest->seen;
}

INSTANTIATE_TEST_SUITE_P(real_kernel_gpio, real_kernel_gpio, testing::ValuesIn(cases),
                         [](const testing::TestParamInfo<gpio_case> &p) { return p.param.name; });

}  // namespace

// Without what the guest needs the group is skipped, saying what is missing.
int main(int argc, char **argv) {
  testing::InitGoogleTest(&argc, argv);
  std::string missing;
  find_guest_programs(the_machine, missing);
  the_machine.programs = {hardware_tool("probor"), hardware_tool("siphor")};
  for (const char *program : {"gpioinfo", "gpioset", "gpioget"}) {
    std::string path = find_program(program);
    if (path.empty()) add_reason(missing, std::string(program) + " (package gpiod)");
    the_machine.programs.push_back(path);
  }
  the_machine.kernel = GPIO_SIM_KERNEL;
  if (!file_exists(the_machine.kernel))
    add_reason(missing, the_machine.kernel + ", the kernel with gpio-sim (target gpio_sim_kernel, from packages " +
                            GPIO_SIM_KERNEL_PACKAGES + ")");
  if (!missing.empty()) {
    std::cout << "real_kernel_gpio: skipped: missing " << missing << "\n";
    return 77;
  }
  return RUN_ALL_TESTS();
}
