// One run of metror as a child process, for metror-calibrate: its start prompt answered,
// its output kept, its processor time measured.
#ifndef METROR_METROR_PROCESS_H
#define METROR_METROR_PROCESS_H

#include <cstdint>

#define METROR_OUTPUT_SIZE 4096

struct metror_run {
  int status;        // the exit status, or -1 when it did not exit (a signal ended it)
  int64_t cpu_us;    // user and system time of the whole process, in microseconds
  char output[METROR_OUTPUT_SIZE];  // standard output and error as written, cut to fit
};

// Runs `metror lpt_word delay AUTO` with `key` waiting on its standard input (then its
// end), and waits for it to end. 0, or the errno of what failed before it could run.
int run_metror(const char *metror_path, const char *lpt_word, long delay, char key, struct metror_run *run);

// The figure of a completed timing run ("Each loop took N usec"), or -1 when there is none.
long timing_run_figure(const struct metror_run *run);

#endif
