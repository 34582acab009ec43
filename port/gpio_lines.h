// The GPIO character device as the GPIO port kind uses it, whatever libgpiod's version: one
// chip, one request holding every output line and one holding the input. port/gpio_lines_v1.cpp
// makes these calls with libgpiod 1.6 (Debian 12); a 2.x build is one file more beside it.
// Levels are physical: 1 is the line high. Nothing here prints.
#ifndef PORT_GPIO_LINES_H
#define PORT_GPIO_LINES_H

#include <cstddef>

#define GPIO_OUTPUTS 5

// Opens the chip: 0 with its number of lines, or the errno (ENOTTY or ENODEV: the node is no
// GPIO chip).
int gpio_open_chip(const char *path, unsigned *line_count);
// Whether a line of the open chip is held already (by the kernel or another program), with
// the name its holder gave ("" for none); false when it is free or cannot be asked.
bool gpio_line_held(unsigned offset, char *consumer, size_t consumer_size);
// Requests the outputs, driven at `levels` from the moment they are taken, and the input, all
// under `consumer`: 0, or the errno (EBUSY: one was taken meanwhile), nothing held then.
int gpio_request(const unsigned outputs[GPIO_OUTPUTS], const int levels[GPIO_OUTPUTS], unsigned input,
                 const char *consumer);
// Sets every output at once: one library call, one ioctl, nothing allocated. 0 or the errno.
int gpio_set_outputs(const int levels[GPIO_OUTPUTS]);
// Reads the input: one library call, one ioctl. 0 or the errno.
int gpio_get_input(int *level);
// The names of the two calls above, for a failed access's message.
extern const char *const gpio_set_call;
extern const char *const gpio_get_call;
// Lets go of the requests and the chip.
void gpio_release(void);

#endif
