// Starts PROGRAM on a terminal (its standard input) made COLUMNS wide:
//   run_on_columns COLUMNS PROGRAM [ARGS...]
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char *argv[]) {
  if (argc < 3) {
    fprintf(stderr, "usage: run_on_columns COLUMNS PROGRAM [ARGS...]\n");
    return 125;
  }
  struct winsize size {};
  size.ws_row = 24;
  size.ws_col = static_cast<unsigned short>(atoi(argv[1]));
  if (ioctl(STDIN_FILENO, TIOCSWINSZ, &size) != 0) {
    perror("TIOCSWINSZ");
    return 125;
  }
  execv(argv[2], argv + 2);
  perror(argv[2]);
  return 127;
}
