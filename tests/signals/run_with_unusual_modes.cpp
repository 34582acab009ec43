// Sets the terminal on standard input to the tests' unusual modes, then becomes the program
// named by its arguments (same process, so signals sent to it reach that program).
#include <termios.h>
#include <unistd.h>

#include <cstdio>

#include "tests/signals/terminal_modes.h"

int main(int argc, char *argv[]) {
  if (argc < 2) {
    fprintf(stderr, "usage: run_with_unusual_modes PROGRAM [ARGS...]\n");
    return 125;
  }
  struct termios modes;
  if (tcgetattr(STDIN_FILENO, &modes) != 0) {
    perror("run_with_unusual_modes: not a terminal");
    return 125;
  }
  make_modes_unusual(modes);
  if (tcsetattr(STDIN_FILENO, TCSANOW, &modes) != 0) {
    perror("run_with_unusual_modes: tcsetattr");
    return 125;
  }
  execv(argv[1], argv + 1);
  perror("run_with_unusual_modes: execv");
  return 126;
}
