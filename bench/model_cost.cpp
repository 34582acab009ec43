// model_cost: how long the virtual programmer itself takes per register access, so that
// bench/run can tell the tools' own cost from the model's. etchor's programming sequence
// (program and verify) and siphor's read run once against the model through the recording
// fake; then the accesses recorded are replayed straight into a fresh model, timed. Prints
// "etchor NS" and "siphor NS", nanoseconds per access (the fastest of five replays).
#include <time.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <vector>

#include "etchor/programming_sequence.h"
#include "hex/device_image.h"
#include "port/port_registers.h"
#include "sim/virtual_programmer.h"
#include "siphor/device_read.h"
#include "tests/support/fake_port.h"
#include "tests/support/test_link.h"

namespace {

// Enough words for the sequence's mixture of commands; the whole device would only make the
// record larger.
const int16_t words = 2048;

struct access_record {
  uint8_t reg;
  bool write;
  uint8_t value;
};

double now_ns() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) * 1e9 + static_cast<double>(t.tv_nsec);
}

bool start(const char *what) {
  std::string refused = vp::configure("");
  if (!refused.empty()) {
    fprintf(stderr, "model_cost: %s: PIC17SIM: %s\n", what, refused.c_str());
    return false;
  }
  return true;
}

// Records what `sequence` does to the port while the model answers.
std::vector<access_record> record(int (*sequence)(), const char *what) {
  std::vector<access_record> out;
  if (!start(what)) return out;
  fake::reset();
  fake::forward_to(vp::read_register, vp::write_register);
  int result = sequence();
  if (result != 0) {
    fprintf(stderr, "model_cost: %s failed with %d\n", what, result);
    return out;
  }
  for (const fake::access &a : fake::accesses())
    out.push_back({static_cast<uint8_t>(a.reg), a.write, a.value});
  fake::reset();
  return out;
}

double replay_ns(const std::vector<access_record> &trace, const char *what) {
  double best = 0;
  for (int round = 0; round < 5; round++) {
    if (!start(what)) return 0;
    double t0 = now_ns();
    for (const access_record &a : trace) {
      if (a.write) vp::write_register(a.reg, a.value);
      else vp::read_register(a.reg);
    }
    double each = (now_ns() - t0) / static_cast<double>(trace.size());
    if (round == 0 || each < best) best = each;
  }
  return best;
}

struct device_image image;

int program_words() {
  for (int i = 0; i < words; i++) image.user_data[i] = static_cast<uint16_t>(0x125A + 0x0F0F * (i & 7));
  image.last_address = static_cast<int16_t>(words - 1);
  return program(&test_link, &image, false).error;
}

int read_whole_device() {
  uint16_t id = 0;
  return read_device(&test_link, &image, &id).error;
}

}  // namespace

int main() {
  struct port_location where {};
  char reason[128];
  if (port_acquire(1, &where, reason, sizeof reason) != PORT_TAKEN) {
    fprintf(stderr, "model_cost: %s\n", reason);
    return 1;
  }
  test_link.delay_constant = 0;
  erase_image(&image);
  // The sequences report as they go; only the figures belong on standard output.
  FILE *figures = fdopen(dup(1), "w");
  if (figures == nullptr || freopen("/dev/null", "w", stdout) == nullptr) return 1;

  std::vector<access_record> etchor = record(program_words, "program and verify");
  std::vector<access_record> siphor = record(read_whole_device, "read");
  if (etchor.empty() || siphor.empty()) return 1;
  fprintf(figures, "etchor %.2f\nsiphor %.2f\n", replay_ns(etchor, "replay"), replay_ns(siphor, "replay"));
  return fclose(figures) == 0 ? 0 : 1;
}
