// usec_delay_timer CONSTANT [BATCHES]: how long usec_delay(100) really lasts at a delay
// constant: the median over batches of 100 calls (10 ms each at the right constant) of the
// thread's processor time, which is the real time of a busy wait that nobody interrupts;
// other programs taking turns on the processor do not lengthen it. Prints microseconds.
// Used by the calibration test; links the tools' own delay loop.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

#include "link/device_image.h"
#include "link/port_lines.h"

int main(int argc, char *argv[]) {
  if (argc < 2 || argc > 3) {
    fprintf(stderr, "usage: usec_delay_timer CONSTANT [BATCHES]\n");
    return 1;
  }
  prog_loop_count = static_cast<int16_t>(atoi(argv[1]));
  int batches = argc == 3 ? atoi(argv[2]) : 50;
  if (prog_loop_count <= 0 || batches <= 0) {
    fprintf(stderr, "usec_delay_timer: the constant and the batch count must be positive\n");
    return 1;
  }
  const int calls = 100;
  std::vector<double> lengths;
  for (int b = 0; b < batches; b++) {
    timespec start, end;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &start);
    for (int i = 0; i < calls; i++) usec_delay(100);
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &end);
    double ns = (end.tv_sec - start.tv_sec) * 1e9 + (end.tv_nsec - start.tv_nsec);
    lengths.push_back(ns / calls / 1000.0);
  }
  std::sort(lengths.begin(), lengths.end());
  printf("%.3f\n", lengths[lengths.size() / 2]);
  return 0;
}
