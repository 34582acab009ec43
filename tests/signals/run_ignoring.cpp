// Starts PROGRAM with the listed signals ignored, as nohup does for SIGHUP and a shell
// without job control for SIGINT and SIGQUIT in a background job:
//   run_ignoring SIG[,SIG...] PROGRAM [ARGS...]   (signal numbers)
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char *argv[]) {
  if (argc < 3) {
    fprintf(stderr, "usage: run_ignoring SIG[,SIG...] PROGRAM [ARGS...]\n");
    return 125;
  }
  for (char *at = argv[1]; *at != '\0';) {
    char *end = nullptr;
    long sig = strtol(at, &end, 10);
    if (end == at || sig <= 0 || sig >= NSIG) return 125;
    signal(static_cast<int>(sig), SIG_IGN);
    at = *end == ',' ? end + 1 : end;
  }
  execv(argv[2], argv + 2);
  perror(argv[2]);
  return 127;
}
