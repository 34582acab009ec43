// metror-calibrate: finds the delay constant by timing metror's programming cycles at delay
// 0 and at constants chosen to last a few seconds, so that the register accesses, which
// cost the same at every constant, drop out. Powers nothing: metror's timing run never
// switches the supply on.
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "common/unanswered_prompt.h"

#include "common/help_request.h"
#include "console/keyboard.h"
#include "console/run_start.h"
#include "metror/calibration.h"
#include "metror/cycle_timing.h"
#include "metror/metror_process.h"
#include "metror/start_prompt.h"

// How a calibration ended; calibrate_exit_status, which main alone calls, gives its status.
enum calibrate_end {
  CALIBRATED,
  CALIBRATE_HELP_ANSWERED,
  CALIBRATE_USAGE,
  CALIBRATE_DECLINED,
  CALIBRATE_RUN_FAILED,  // metror could not run or did not complete a timing run
  CALIBRATE_OUT_OF_RANGE,
};

static int calibrate_exit_status(enum calibrate_end end) {
  switch (end) {
    case CALIBRATED: return 0;
    case CALIBRATE_HELP_ANSWERED: return 0;
    case CALIBRATE_USAGE: return 1;
    case CALIBRATE_DECLINED: return 2;
    case CALIBRATE_RUN_FAILED: return 3;
    case CALIBRATE_OUT_OF_RANGE: return 4;
  }
  return 3;
}

// What a calibration keeps between its runs of metror.
struct calibration {
  char metror_path[PATH_MAX];
  const char *lpt_word;
  int64_t start_up_us;  // a run declined at its prompt: metror's start-up and exit alone
  // The longest run so far, by the clock, and its constant: the next run's time limit is a
  // generous multiple of what that run took, scaled to the next constant.
  int64_t longest_ms;
  long longest_delay;
  struct metror_run run;  // the last one
};

// The metror beside this program, named as this program is without "-calibrate": as built
// (build/metror-calibrate, build/sim/metror-calibrate run the metror in their directory) and
// as installed (metror-calibrate runs metror, metror-calibrate-sim runs metror-sim).
static bool find_metror(struct calibration *c) {
  ssize_t n = readlink("/proc/self/exe", c->metror_path, sizeof c->metror_path - 1);
  if (n <= 0) return false;
  c->metror_path[n] = '\0';
  char *slash = strrchr(c->metror_path, '/');
  char *suffix = slash == nullptr ? nullptr : strstr(slash, "-calibrate");
  if (suffix == nullptr) return false;
  memmove(suffix, suffix + strlen("-calibrate"), strlen(suffix + strlen("-calibrate")) + 1);
  return true;
}

static int64_t wall_ms(void) {
  struct timespec now {};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// Even metror's start-up alone is far shorter than the floor.
static long time_limit_ms(const struct calibration *c, long delay) {
  const double floor_ms = 10000, multiple = 20;
  double scaled = static_cast<double>(c->longest_ms) * static_cast<double>(delay + 1) /
                  static_cast<double>(c->longest_delay + 1);
  double limit = floor_ms + multiple * scaled;
  return limit < 86400000.0 ? static_cast<long>(limit) : 86400000L;
}

// Runs metror with `key` at its prompt: whether it ran as asked; if not, says why.
static bool run_with(struct calibration *c, long delay, char key) {
  long limit = time_limit_ms(c, delay);
  int64_t started = wall_ms();
  int error = run_metror(c->metror_path, c->lpt_word, delay, key, limit, &c->run);
  if (error != 0) {
    printf("Error - cannot run %s: %s\n", c->metror_path, strerror(error));
    return false;
  }
  if (c->run.timed_out) {
    printf("Error - metror did not end within %ld seconds at delay %ld, and was stopped; it said:\n%s",
           (limit + 999) / 1000, delay, c->run.output);
    return false;
  }
  int64_t took = wall_ms() - started;
  if (took > c->longest_ms) {
    c->longest_ms = took;
    c->longest_delay = delay;
  }
  bool as_asked = key == ' ' ? c->run.status == ' ' && timing_run_figure(&c->run) >= 0
                             : c->run.status == 2 && strstr(c->run.output, "Hit space to start") != nullptr;
  if (as_asked) return true;
  printf("Error - metror did not complete a run at delay %ld; it said:\n%s", delay, c->run.output);
  return false;
}

// A timing run, its figure printed: true and its processor time in *us, or false.
static bool timed_run(struct calibration *c, long delay, int64_t *us) {
  if (!run_with(c, delay, ' ')) return false;
  *us = c->run.cpu_us;
  printf("Delay %ld: %.2f usec per cycle\n", delay, static_cast<double>(*us - c->start_up_us) / TIMED_CYCLES);
  return true;
}

// Delay 0 gives the cost of the accesses alone. The slope comes from two constants that
// both wait, as a cold access after a wait costs more than one straight after another:
// probes from FIRST_PROBE_CONSTANT up until a pair differs enough to aim the final run,
// then the final constant and its partner in turn.
static bool measure(struct calibration *c, double *constant, double *access_us) {
  long low = 0, high = FIRST_PROBE_CONSTANT;
  int64_t low_us = 0, high_us = 0;
  if (!timed_run(c, low, &low_us)) return false;
  *access_us = static_cast<double>(low_us - c->start_up_us) / TIMED_CYCLES;
  for (;;) {
    if (!timed_run(c, high, &high_us)) return false;
    long next = next_probe(high, high_us - low_us);
    if (next == 0) break;
    low = high;
    low_us = high_us;
    high = next;
  }
  long final_delay = final_run_constant(constant_from_runs(low, low_us, high, high_us));
  if (final_delay > high) {
    low = high;
    low_us = high_us;
    high = final_delay;
    if (!timed_run(c, high, &high_us)) return false;
  }
  // Each larger run between two smaller ones: their mean takes out a steady drift of the
  // machine's speed, and the median of FINAL_PAIRS such estimates one run bent by a burst
  // of load (on a shared machine two runs seconds apart can differ by a tenth).
  double estimates[FINAL_PAIRS];
  for (int pair = 0; pair < FINAL_PAIRS; pair++) {
    if (pair > 0 && !timed_run(c, high, &high_us)) return false;
    int64_t again_us = 0;
    if (!timed_run(c, low, &again_us)) return false;
    estimates[pair] = constant_from_runs(low, (low_us + again_us) / 2, high, high_us);
    low_us = again_us;
  }
  *constant = median_estimate(estimates, FINAL_PAIRS);
  return true;
}

static const struct tool_help calibrate_help = {
    .name = "metror-calibrate",
    .usage = "[--yes] lpt_number",
    .summary = "Finds the delay constant at which the delay loop keeps time, by running metror beside it.",
    .arguments =
        "  --yes         do not ask first whether the programming supply is off\n"
        LPT_NUMBER_HELP,
};

int main(int argc, char *argv[]) {
  console_and_run_guard_begin();
  if (answer_help_request(argc, argv, &calibrate_help)) return calibrate_exit_status(CALIBRATE_HELP_ANSWERED);
  bool ask = true;
  int first = 1;
  if (argc == 3 && strcmp(argv[1], "--yes") == 0) {
    ask = false;
    first = 2;
  }
  if (argc != first + 1 || strncmp(argv[first], "--", 2) == 0) {
    printf("Error - usage is 'metror-calibrate [--yes] lpt_number'\n");
    return calibrate_exit_status(CALIBRATE_USAGE);
  }
  struct calibration calibration = {};
  calibration.lpt_word = argv[first];
  if (!find_metror(&calibration)) {
    printf("Error - cannot find metror beside this program\n");
    return calibrate_exit_status(CALIBRATE_RUN_FAILED);
  }

  // Asked once, for all the runs; metror's own prompt is then answered here.
  if (ask) {
    printf("%s", METROR_START_PROMPT);
    int key = getch();
    note_if_no_key(key, "did not start");
    if (key != ' ') return calibrate_exit_status(CALIBRATE_DECLINED);
    drain_keyboard();
  }

  // A run declined at its prompt is metror's start-up and exit alone; it also shows at once
  // whether the port can be used.
  if (!run_with(&calibration, 0, 'n')) return calibrate_exit_status(CALIBRATE_RUN_FAILED);
  calibration.start_up_us = calibration.run.cpu_us;

  printf("Timing %ld programming cycles at a few delay constants, some seconds in all...\n", TIMED_CYCLES);
  double constant = 0, access_us = 0;
  if (!measure(&calibration, &constant, &access_us)) return calibrate_exit_status(CALIBRATE_RUN_FAILED);
  printf("Register accesses: %.2f usec per cycle (%d accesses, %.3f usec each)\n", access_us,
         CYCLE_REGISTER_ACCESSES, access_us / CYCLE_REGISTER_ACCESSES);
  if (constant < 0.5 || constant >= LARGEST_DELAY_CONSTANT + 0.5) {
    printf("Error - no delay constant from 1 to %d fits this machine\n", LARGEST_DELAY_CONSTANT);
    return calibrate_exit_status(CALIBRATE_OUT_OF_RANGE);
  }
  printf("Delay constant: %ld\n", static_cast<long>(constant + 0.5));
  return calibrate_exit_status(CALIBRATED);
}
