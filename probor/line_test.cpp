#include "probor/line_test.h"

#include <cstdint>
#include <cstdio>

#include "common/unanswered_prompt.h"
#include "console/stderr_note.h"
#include "link/line_levels.h"
#include "link/port_lines.h"
#include "link/wait_times.h"
#include "link/waits.h"
#include "console/keyboard.h"

namespace {

// Data bits 0 to 7 are on pins 2 to 9, control bit 0 on pin 1 (inverted by the port), status
// bit 6 on pin 10.
struct line_step {
  const char *what;
  uint8_t data;
  bool clock_high;
};

// From step 2 on Vdd and Vpp stay on: the programmer's data-in buffer runs on Vdd, and its
// clock and data lines are meant to be driven only with both supplies on.
#define SUPPLIES (DATA_VDD | DATA_VPP)

const struct line_step steps[LINE_STEPS] = {
    {"Vdd on: data bit 3, pin 5 high", DATA_VDD, true},
    {"Vdd and Vpp on: data bits 3 and 0, pins 5 and 2 high; both stay on to the end", SUPPLIES, true},
    {"Clock high: control bit 0 set, pin 1 low (the port inverts bit 0)", SUPPLIES, true},
    {"Clock low: control bit 0 clear, pin 1 high (the port inverts bit 0)", SUPPLIES, false},
    {"Data out 1 with the drive on: data bits 2 and 1, pins 4 and 3 high", SUPPLIES | DATA_DRIVE | DATA_OUT, true},
    {"Data out 0 with the drive on: data bit 1, pin 3 high, pin 4 low", SUPPLIES | DATA_DRIVE, true},
    {"Drive released: data bits 2 and 1 clear, pins 4 and 3 low", SUPPLIES, true},
};

}  // namespace

bool confirm_socket_empty(void) {
  drain_keyboard();
  printf("Line test: each line of the programmer is set in turn and held until a key.\n");
  printf("The supply and data lines are driven as they are set: take the device out of the socket.\n");
  printf("Is the socket empty? Type 'y' to go on, anything else stops\n");
  int key = getch();
  note_if_no_key(key, "no line was set");
  return key == 'y';
}

bool run_line_steps(const struct programmer_link *link) {
  for (int i = 0; i < LINE_STEPS; i++) {
    const struct line_step &step = steps[i];
    bool vpp_was_on = i > 0 && (steps[i - 1].data & DATA_VPP);
    // The clock first: going back to rest it must not wait for the data lines.
    set_clock_line(step.clock_high);
    set_data_lines(link, step.data);
    // A device's clock may move only once its supply has settled; the programmer's too.
    if ((step.data & DATA_VPP) && !vpp_was_on) usec_delay(link, SUPPLY_SETTLE_USEC);
    // Data in is read below: the lines just set must settle first, whatever the printing takes.
    usec_delay(link, DATA_LINE_SETTLE_USEC);
    printf("Step %d of %d - %s\n", i + 1, LINE_STEPS, step.what);
    printf("Data in (status bit 6, pin 10) reads %d\n", data_in_line() ? 1 : 0);
    printf(i + 1 < LINE_STEPS ? "Hit a key for the next step\n" : "Hit a key to end the test\n");
    if (getch() == NO_KEY) {
      supply_off(link);
      set_lines_low();
      note_on_stderr("No key could be read (end of input): the line test stopped at step %d, every line low\n", i + 1);
      return false;
    }
  }
  supply_off(link);
  set_lines_low();
  printf("Line test done: every line low, the supply off\n");
  return true;
}
