// Programs the device image into the device: the user words with trial pulses and
// over-programming, a verify pass, and the configuration locations when do_config is set.
#ifndef ETCHOR_PROGRAMMING_SEQUENCE_H
#define ETCHOR_PROGRAMMING_SEQUENCE_H

#include <cstdint>

#define MAX_TRIAL_PULSES 25
#define OVERPROGRAM_FACTOR 3
#define CONFIG_PULSES 100
#define LAST_USER_ADDRESS 0x3FFF

// Programs words 0 to `datalength` of `u_data`, verifies them, then (do_config) the
// locations of `c_data` that hold 0x0000. Returns 0, or a program_errors code: positive in
// the user area, negative in the configuration area. Leaves address and data_read where it
// stopped and the supply off; 1 (nothing to program) never touches the lines.
int program(uint16_t *u_data, int16_t datalength, uint16_t *c_data);

#endif
