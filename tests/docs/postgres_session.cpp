// Runs a command beside a PostgreSQL server of its own, for the documented examples that need
// one: PIC17_DOCS_PGHOST is the server's socket directory, PIC17_DOCS_PGADMIN its admin's
// connection string. Without a server (PostgreSQL's not installed, or it would not start) the
// command runs without them, and says why on standard error.
//   postgres_session COMMAND [ARGUMENT]...
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "tests/support/postgres_server.h"

int main(int argc, char *argv[]) {
  if (argc < 2) {
    fprintf(stderr, "usage: postgres_session COMMAND [ARGUMENT]...\n");
    return 2;
  }
  postgres_server server;
  if (server.running()) {
    setenv("PIC17_DOCS_PGHOST", server.socket_dir().c_str(), 1);
    setenv("PIC17_DOCS_PGADMIN", server.admin_url("postgres").c_str(), 1);
  } else {
    fprintf(stderr, "postgres_session: no server: %s\n", server.failure().c_str());
  }
  // The examples use the files a station would, not the tests' own password file.
  unsetenv("PGPASSFILE");
  pid_t pid = fork();
  if (pid == 0) {
    execvp(argv[1], argv + 1);
    perror(argv[1]);
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
