// GPIO on the real kernel: a QEMU guest booted from a kernel built from Debian's own source
// with the GPIO simulator (gpio-sim), whose configfs makes a chip of eight lines. Each case
// requests its lines through the character device, and what the lines do is read in sysfs,
// where gpio-sim shows each line's value and takes its pull. One boot runs every case.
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
  std::string script;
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
                         [](const testing::TestParamInfo<gpio_case> &info) { return info.param.name; });

}  // namespace

// Without what the guest needs the group is skipped, saying what is missing.
int main(int argc, char **argv) {
  testing::InitGoogleTest(&argc, argv);
  std::string missing;
  find_guest_programs(the_machine, missing);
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
