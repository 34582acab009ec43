// port/gpio_lines.h through libgpiod 1.6's API (gpiod_chip_open, gpiod_line_request_bulk...).
#include <gpiod.h>

#include <cerrno>
#include <cstdio>

#include "port/gpio_lines.h"

namespace {

struct gpiod_chip *chip = nullptr;
struct gpiod_line_bulk outputs;
struct gpiod_line *input = nullptr;

// 0, or errno where the library gave none.
int failure() { return errno != 0 ? errno : EIO; }

}  // namespace

const char *const gpio_set_call = "gpiod_line_set_value_bulk";
const char *const gpio_get_call = "gpiod_line_get_value";

int gpio_open_chip(const char *path, unsigned *line_count) {
  errno = 0;
  chip = gpiod_chip_open(path);
  if (chip == nullptr) return failure();
  *line_count = gpiod_chip_num_lines(chip);
  return 0;
}

bool gpio_line_held(unsigned offset, char *consumer, size_t consumer_size) {
  // Asks the kernel afresh: gpiod_chip_get_line reads the line's information each time.
  struct gpiod_line *line = chip != nullptr ? gpiod_chip_get_line(chip, offset) : nullptr;
  if (line == nullptr || !gpiod_line_is_used(line)) return false;
  const char *name = gpiod_line_consumer(line);
  snprintf(consumer, consumer_size, "%s", name != nullptr ? name : "");
  return true;
}

int gpio_request(const unsigned offsets[GPIO_OUTPUTS], const int levels[GPIO_OUTPUTS], unsigned in,
                 const char *consumer) {
  errno = 0;
  gpiod_line_bulk_init(&outputs);
  if (gpiod_chip_get_lines(chip, const_cast<unsigned *>(offsets), GPIO_OUTPUTS, &outputs) != 0) return failure();
  // The v1 interface gives one set of flags to a whole request, so active-low lines are
  // inverted by the caller, and every line is requested as it is on the wire.
  struct gpiod_line_request_config output_config = {
      .consumer = consumer, .request_type = GPIOD_LINE_REQUEST_DIRECTION_OUTPUT, .flags = 0};
  if (gpiod_line_request_bulk(&outputs, &output_config, levels) != 0) return failure();
  input = gpiod_chip_get_line(chip, in);
  struct gpiod_line_request_config input_config = {
      .consumer = consumer, .request_type = GPIOD_LINE_REQUEST_DIRECTION_INPUT, .flags = 0};
  if (input == nullptr || gpiod_line_request(input, &input_config, 0) != 0) {
    int error = failure();
    gpiod_line_release_bulk(&outputs);
    input = nullptr;
    return error;
  }
  return 0;
}

int gpio_set_outputs(const int levels[GPIO_OUTPUTS]) {
  errno = 0;
  return gpiod_line_set_value_bulk(&outputs, levels) == 0 ? 0 : failure();
}

int gpio_get_input(int *level) {
  errno = 0;
  int value = gpiod_line_get_value(input);
  if (value < 0) return failure();
  *level = value;
  return 0;
}

void gpio_release(void) {
  if (chip == nullptr) return;
  // Closing the chip lets go of every line it handed out.
  gpiod_chip_close(chip);
  chip = nullptr;
  input = nullptr;
}
