// PIC17GPIO: how the emulated GPIO character device behaves and where the programmer is wired
// to it, in the syntax of PIC17SIM (comma-separated, numbers decimal):
//   chips=N        /dev/gpiochip0 to gpiochipN-1 (1)
//   lines=N        lines on each chip (32)
//   programmer=N   the chip the programmer is wired to (0)
//   vdd=N vpp=N drive=N data-out=N clock=N data-in=N
//                  the line of each of the programmer's signals (17, 27, 22, 23, 24, 25)
//   inverted=S[+S...]  signals the board's buffer inverts between the line and the programmer
//   busy=N[:NAME]  line N of the programmer's chip is held already, by NAME ("" for none)
//   node=eacces|notchip  opening a chip is refused, or its node is no character device
//   eio=N, term=N, segv=N  the N-th values ioctl (from 1) fails with EIO; raises SIGTERM after
//                  it is done; faults (a store through a null pointer) before it is done
//   log=FILE       a line per open, request, refusal, fault, supply change and close
//   levels         and a line per set of values with the programmer's lines after it
#ifndef TESTS_EMULATED_GPIO_GPIO_SETTINGS_H
#define TESTS_EMULATED_GPIO_GPIO_SETTINGS_H

#include <string>
#include <utility>
#include <vector>

namespace emu {

// The programmer's signals, in the order of their settings.
enum signal { VDD, VPP, DRIVE, DATA_OUT, CLOCK, DATA_IN, SIGNALS };
extern const char *const signal_names[SIGNALS];

struct gpio_settings {
  unsigned chips = 1;
  unsigned lines = 32;
  unsigned programmer = 0;
  unsigned wire[SIGNALS] = {17, 27, 22, 23, 24, 25};
  bool inverted[SIGNALS] = {};
  std::vector<std::pair<unsigned, std::string>> busy;
  int node_error = 0;        // EACCES, or ENOTTY for a node that is no character device
  unsigned long eio_at = 0, term_at = 0, segv_at = 0;
  std::string log_path;
  bool levels = false;
};

// "" or the reason the text is refused.
std::string parse_gpio_settings(const std::string &text, gpio_settings &out);

}  // namespace emu

#endif
