// Drives the virtual programmer the way the tools do, for the tests of this group.
#ifndef TESTS_SIM_SIM_DRIVE_H
#define TESTS_SIM_SIM_DRIVE_H

#include <cstdint>
#include <string>

// Idle lines, then the supply on and the device in programming mode.
void power_up();
// Supply off, lines idle.
void power_down();
// Loads `word` and gives `pulses` end-terminated programming pulses at the pointer.
void program_here(uint16_t word, int pulses = 1);
// Moves the pointer to `address` and reads the word there.
uint16_t read_at(uint16_t address);

// Code 12 and the word the device answers: the pointer itself. No tool reads it; the tests
// use it to watch the model's pointer.
uint16_t read_address_back();

// Register writes and reads at the port the harness acquired.
void write_data_register(uint8_t value);
void write_control_register(uint8_t value);
uint8_t read_status_register();

// Whether some recorded violation contains `text`.
bool violation_logged(const std::string &text);

#endif
