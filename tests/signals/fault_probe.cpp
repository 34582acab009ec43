// A real fault while a pretend port has the supply on: `fault_probe KIND PORT`, KIND one of
// segv, stack, bus, fpe, ill, abort, or term (SIGTERM raised, then a checkpoint); PORT
// "signal-safe" (its calls may run in a handler, as ppdev's and direct I/O's), "model" (as
// the virtual programmer) or "failing" (signal-safe, but its power-down fails). The pretend
// port says on standard output when it is powered down and let go.
#include <sys/mman.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>

#include "console/progress.h"
#include "console/run_start.h"
#include "platform/run_guard.h"

namespace {

void say(const char *text) { (void)!write(STDOUT_FILENO, text, strlen(text)); }

void pretend_power_down(void) {
  say("power down\n");
  run_guard_note_supply(false);
}

void failing_power_down(void) { say("power down failed\n"); }

void pretend_finish(bool) { say("port let go\n"); }

int *volatile nowhere = nullptr;
volatile int zero = 0, seven = 7;
volatile char sink;

void overflow(int depth) {
  volatile char frame[4096];
  frame[0] = static_cast<char>(depth);
  if (depth >= 0) overflow(depth + 1);
  sink = frame[0];
}

// Past the end of a file that was made shorter after it was mapped.
void read_past_the_end() {
  int fd = memfd_create("fault_probe", 0);
  if (fd < 0 || ftruncate(fd, 4096) != 0) return;
  void *page = mmap(nullptr, 4096, PROT_READ, MAP_SHARED, fd, 0);
  if (page == MAP_FAILED || ftruncate(fd, 0) != 0) return;
  sink = *static_cast<volatile char *>(page);
}

// Not caught first by the undefined-behaviour sanitizer, which would end the process itself.
__attribute__((no_sanitize("undefined"))) void store_through_null() { *nowhere = 1; }

__attribute__((no_sanitize("undefined"))) void divide_by_zero() { sink = static_cast<char>(seven / zero); }

}  // namespace

int main(int argc, char *argv[]) {
  if (argc != 3) return 2;
  console_and_run_guard_begin();
  bool failing = strcmp(argv[2], "failing") == 0;
  run_guard_set_power_down(failing ? failing_power_down : pretend_power_down);
  run_guard_note_port(pretend_finish, failing || strcmp(argv[2], "signal-safe") == 0);
  run_guard_note_supply(true);
  progress_begin("programming", 16);
  progress_word(3);
  const char *kind = argv[1];
  if (strcmp(kind, "segv") == 0) store_through_null();
  if (strcmp(kind, "stack") == 0) overflow(0);
  if (strcmp(kind, "bus") == 0) read_past_the_end();
  if (strcmp(kind, "fpe") == 0) divide_by_zero();
  if (strcmp(kind, "ill") == 0) __builtin_trap();
  if (strcmp(kind, "abort") == 0) abort();
  if (strcmp(kind, "term") == 0) {
    raise(SIGTERM);
    run_guard_checkpoint();
  }
  return 1;
}
