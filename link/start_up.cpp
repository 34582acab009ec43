#include "link/start_up.h"

#include <cstdio>

#include "link/device_image.h"
#include "link/port_lines.h"
#include "platform/port_registers.h"

int16_t decimal_argument(const char *word) {
  const char *p = word;
  while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\v' || *p == '\f' || *p == '\r') p++;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = (*p++ == '-');
  // Unsigned arithmetic wraps where a signed 32-bit value would overflow.
  uint32_t value = 0;
  while (*p >= '0' && *p <= '9') value = value * 10u + static_cast<uint32_t>(*p++ - '0');
  if (negative) value = 0u - value;
  return static_cast<int16_t>(static_cast<uint16_t>(value & 0xFFFFu));
}

static bool keyword_matches(const char *word, const char *keyword) {
  for (;; word++, keyword++) {
    char c = *word;
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c != *keyword) return false;
    if (c == '\0') return true;
  }
}

// What the run guard runs when the tool is stopped with the supply possibly on.
static void power_down_and_idle(void) {
  v_prog(0);
  set_lines_low();
}

// The same until the safe start has written the data register: its state is not known.
static void power_down_as_found(void) { (void)safe_start(); }

int start_up(int argc, char *argv[], const struct tool_command_line *tool) {
  printf("Program version 1.1\n");
  erase_image();

  if (argc != tool->words_without_keyword && argc != tool->words_without_keyword + 1) {
    printf("%s", tool->usage_message);
    return START_UP_BAD_ARGUMENTS;
  }
  if (argc == tool->words_without_keyword + 1) {
    if (!keyword_matches(argv[argc - 1], tool->keyword)) {
      printf("%s", tool->keyword_message);
      return START_UP_BAD_KEYWORD;
    }
    *tool->keyword_flag = 1;
  }

  prog_loop_count = decimal_argument(argv[tool->delay_word]);
  // A negative constant would make every wait vanish and the failure show only later.
  if (prog_loop_count < 0) {
    printf("Error - delay must be a number from 0 to 32767\n");
    return START_UP_BAD_ARGUMENTS;
  }

  int n = decimal_argument(argv[tool->lpt_word]);
  if (n < 1 || n > 3) {
    printf("Error - LPT port must be a number from 1 to 3\n");
    return START_UP_BAD_ARGUMENTS;
  }

  getports(baseports);
  lpt_base = baseports[n - 1];
  unsigned base = static_cast<uint16_t>(lpt_base);
  // 0 marks a missing port; PCIe cards have their registers anywhere up to 0xFFFF.
  if (base < 0x0100) {
    printf("Er, Don't think you *have* a port %d\n", n);
    const char *hint = port_table_hint();
    if (hint != nullptr) {
      fflush(stdout);
      fprintf(stderr, "%s\n", hint);
    }
    return START_UP_NO_PORT;
  }

  // Before the port is taken: from then on its supply counts as possibly on.
  port_set_supply(DATA_SUPPLY_LINES, power_down_as_found);
  char reason[256];
  if (port_acquire(n, base, reason, sizeof reason) != 0) {
    printf("Error - cannot use LPT%d ( base address 0x%4.4x ): %s\n", n, base, reason);
    return START_UP_NO_PORT;
  }
  int supply_was_on = safe_start();
  port_set_supply(DATA_SUPPLY_LINES, power_down_and_idle);

  printf("Using LPT%d ( base address 0x%4.4x )\n", n, base);
  if (supply_was_on) {
    fflush(stdout);
    fprintf(stderr, "Warning - the programmer's supply was on when the port was taken; switched off\n");
  }
  return 0;
}
