// What etchor and siphor must do when one transfer towards the device is lost, worked out
// here from the programming and read sequences and a small device of our own, not from the
// tools: the exit status, the console report after the start-up lines, and what the run
// leaves in the device and the virtual programmer's log.
#ifndef TESTS_SWEEP_SEQUENCE_MODEL_H
#define TESTS_SWEEP_SEQUENCE_MODEL_H

#include <cstdint>
#include <map>
#include <string>
#include <vector>

// What etchor works from once the file is read and the configuration word expanded. The
// device it programs is a new one, so its check before programming finds it blank.
struct etchor_image {
  std::vector<uint16_t> user;  // words 0 to the last address
  uint16_t config[16];         // 0x0000 (to program) or 0xFFFF per location
  bool do_config;
};

// Where a transfer of a clean run falls: the first reset, etchor's check of the device or
// one of its passes, or an area of siphor's read.
struct transfer_place {
  enum area_kind { start, check, programming, verify, configuration, user_read, config_read, identification } area;
  unsigned index;  // user word address or configuration location; 0 elsewhere
};

struct expected_run {
  int status = 0;                 // as the shell sees it (low 8 bits)
  std::string out;                // standard output after the port line
  std::string err;                // standard error
  bool completed = false;         // the device sequence ran to its end
  // etchor: the device words afterwards by word address (0xFE00: the configuration word),
  // erased ones left out.
  std::map<unsigned, uint16_t> device;
};

// lost: number of the transfer whose first echo fails, from 1; 0 for none.
expected_run etchor_with_lost_transfer(const etchor_image &image, unsigned long lost);
// Every transfer lost: no programmer on the port.
expected_run etchor_without_programmer(const etchor_image &image);
expected_run siphor_with_lost_transfer(unsigned long lost, uint16_t id_word);

// Every transfer of a clean run, in order: element N - 1 is transfer N.
std::vector<transfer_place> etchor_transfers(const etchor_image &image);
std::vector<transfer_place> siphor_transfers();

#endif
