// usec_delay_timer CONSTANT [BATCHES]: how long usec_delay(100) really lasts at a delay
// constant, on the monotonic clock: the median over batches of 100 calls (10 ms each at
// the right constant), so an interruption or two does not move it. Prints microseconds.
// Used by the calibration test and by bench/run; links the tools' own delay loop.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "link/device_image.h"
#include "link/port_lines.h"
#include "platform/clock.h"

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
    int64_t start = monotonic_nanoseconds();
    for (int i = 0; i < calls; i++) usec_delay(100);
    lengths.push_back(static_cast<double>(monotonic_nanoseconds() - start) / calls / 1000.0);
  }
  std::sort(lengths.begin(), lengths.end());
  printf("%.3f\n", lengths[lengths.size() / 2]);
  return 0;
}
