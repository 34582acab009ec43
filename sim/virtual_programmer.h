// The virtual programmer: a bit-level model of the programmer and a PIC17C7xx device
// behind the parallel-port registers. One instance per process.
#ifndef SIM_VIRTUAL_PROGRAMMER_H
#define SIM_VIRTUAL_PROGRAMMER_H

#include <cstdint>
#include <string>
#include <vector>

#include "sim/tally.h"

namespace vp {

// Starts a fresh virtual programmer from settings in the PIC17SIM syntax (comma-separated,
// e.g. "chip=dev.hex,type=752,fail=3"). Returns "" or the reason the settings are refused,
// without the "PIC17SIM: " prefix. A chip file named by chip= is resolved (links followed)
// and loaded here; the chip, log and vcd files must be three different files, and one that
// exists and is not a regular file is refused. Nothing is opened for writing here. The one before is
// dropped without writing its chip file; after a refusal there is none.
std::string configure(const std::string &settings);
// Whether the last configure succeeded. Every call below but finish, set_key_sink and
// set_time_source needs one: without it the process ends with a message on stderr.
bool is_configured();

// Registers by index: 0 data, 1 status, 2 control.
uint8_t read_register(unsigned reg);
void write_register(unsigned reg, uint8_t value);

// Whether strict checks the timing.
bool timing_checked();

// The virtual port table (ports=), LPT1 to LPT3.
void port_table(uint16_t ports[3]);

// Takes the chip file for this process and loads it again, as another process may have
// changed it since configure, then opens the log= and vcd= files. Returns "" or the reason
// they cannot be used; a programmer that was refused never writes the chip file.
std::string acquire();

// End of the run: writes the chip file if the device changed, appends the summary line to
// the log and lets the chip file go. Only the first call does anything.
void finish();
// Whether a write of the chip file failed in this run (reported once, on standard error):
// what the device holds is then lost.
bool chip_save_failed();
// Whether a line of the log= file could not be written (reported once): strict's verdict and
// the summary may then be lost.
bool log_write_failed();

// Receives the key presses made by key=N.
void set_key_sink(void (*sink)(int key));

// ---- Inspection and set-up, for tests ----
// Replaces the clock that strict reads (microseconds, any origin); nullptr restores the real
// monotonic clock. Kept across configure.
void set_time_source(double (*now_us)());
uint16_t stored_word(uint16_t word_address);  // user area as stored, never scrambled
void set_stored_word(uint16_t word_address, uint16_t value);
uint16_t config_word();
void set_config_word(uint16_t value);
uint16_t id_word();
bool supply_off();           // both supply lines off
bool in_programming_mode();
unsigned long pulses_at(uint16_t word_address);  // completed pulses at that pointer value

const counts &get_counts();
const std::vector<std::string> &violations();

}  // namespace vp

#endif
