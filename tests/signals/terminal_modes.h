// The terminal modes a tool is started under in these tests: a few settings away from a new
// pseudo-terminal's, so that a restore to the defaults, or of ICANON and ECHO alone, shows.
#ifndef TESTS_SIGNALS_TERMINAL_MODES_H
#define TESTS_SIGNALS_TERMINAL_MODES_H

#include <termios.h>

#include <cstdio>
#include <string>

inline void make_modes_unusual(struct termios &modes) {
  modes.c_lflag &= static_cast<tcflag_t>(~(ECHOE | ECHOK | ECHOCTL));
  modes.c_iflag ^= IUTF8;
  modes.c_cc[VMIN] = 4;
  modes.c_cc[VTIME] = 7;
}

// Every setting that tcsetattr can change, for comparing and for failure messages.
inline std::string describe_modes(const struct termios &modes) {
  char text[96];
  snprintf(text, sizeof text, "iflag=%#o oflag=%#o cflag=%#o lflag=%#o line=%d ispeed=%u ospeed=%u cc=",
           static_cast<unsigned>(modes.c_iflag), static_cast<unsigned>(modes.c_oflag),
           static_cast<unsigned>(modes.c_cflag), static_cast<unsigned>(modes.c_lflag), modes.c_line,
           static_cast<unsigned>(cfgetispeed(&modes)), static_cast<unsigned>(cfgetospeed(&modes)));
  std::string out = text;
  for (int i = 0; i < NCCS; i++) {
    snprintf(text, sizeof text, "%s%d", i ? "," : "", modes.c_cc[i]);
    out += text;
  }
  return out;
}

#endif
