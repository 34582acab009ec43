// One run of metror as a child process, for metror-calibrate: its start prompt answered,
// its output kept, its processor time measured.
#ifndef METROR_METROR_PROCESS_H
#define METROR_METROR_PROCESS_H

#include <cstdint>

#define METROR_OUTPUT_SIZE 4096

struct metror_run {
  int status;        // the exit status, or -1 when it did not exit (a signal ended it)
  int timed_out;     // it was still running at the time limit, and was stopped
  int64_t cpu_us;    // user and system time of the whole process, in microseconds
  char output[METROR_OUTPUT_SIZE];  // standard output and error as written, cut to fit
};

// Runs `metror lpt_word delay AUTO` with `key` waiting on its standard input (then its
// end), and waits for it to end: for up to `limit_ms`, after which it is told to stop
// (SIGTERM) and, if it has not ended a few seconds later, killed. A terminating signal that
// comes meanwhile is passed on to it the same way, and once it has ended acted on here.
// 0, or the errno of what failed before it could run.
int run_metror(const char *metror_path, const char *lpt_word, long delay, char key, long limit_ms,
               struct metror_run *run);

// The figure of a completed timing run ("Each loop took N usec"), or -1 when there is none.
long timing_run_figure(const struct metror_run *run);

#endif
