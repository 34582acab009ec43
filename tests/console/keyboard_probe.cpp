// A tiny tool for the keyboard tests: runs the platform start like a tool, then the steps
// named on its command line, printing what kbhit and getch gave.
//   begin, hit, get, drain (count of keys drained), inject=N, modes, restore, reapply,
//   close-stdin (first)
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "console/keyboard.h"
#include "console/run_start.h"

namespace {

void print_modes(const char *when) {
  struct termios modes;
  if (tcgetattr(STDIN_FILENO, &modes) != 0) return;
  printf("%s icanon=%d echo=%d isig=%d vmin=%d vtime=%d\n", when, (modes.c_lflag & ICANON) != 0,
         (modes.c_lflag & ECHO) != 0, (modes.c_lflag & ISIG) != 0, modes.c_cc[VMIN], modes.c_cc[VTIME]);
}

// Registered before console_and_run_guard_begin, so it runs after the run guard's own exit
// hook.
void print_modes_at_exit() { print_modes("after"); }

}  // namespace

int main(int argc, char *argv[]) {
  if (argc > 1 && strcmp(argv[1], "close-stdin") == 0) close(STDIN_FILENO);
  print_modes("before");
  atexit(print_modes_at_exit);
  console_and_run_guard_begin();
  print_modes("running");
  printf("ready\n");
  for (int i = 1; i < argc; i++) {
    const char *step = argv[i];
    if (strcmp(step, "begin") == 0) {
      keyboard_begin();
      print_modes("begun");
    } else if (strcmp(step, "modes") == 0) {
      print_modes("now");
    } else if (strcmp(step, "hit") == 0) {
      printf("hit=%d\n", kbhit());
    } else if (strcmp(step, "get") == 0) {
      printf("key=%d\n", getch());
    } else if (strcmp(step, "drain") == 0) {
      printf("drained=%d\n", drain_keyboard());
    } else if (strncmp(step, "inject=", 7) == 0) {
      keyboard_inject(atoi(step + 7));
    } else if (strcmp(step, "restore") == 0) {
      keyboard_restore();
      keyboard_restore();
      print_modes("restored");
    } else if (strcmp(step, "reapply") == 0) {
      keyboard_reapply();
      print_modes("reapplied");
    }
  }
  return 0;
}
