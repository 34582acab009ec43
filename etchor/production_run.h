// What etchor's production options add to a run around the programming: the run's record
// (--record, PIC17_RECORD), the checksum lines, and a serial number from an SQTP file
// (--serial, --serial-spend-failed) taken before the supply goes on and marked used once the
// part has verified. main calls these at fixed points; everything they decide is here.
#ifndef ETCHOR_PRODUCTION_RUN_H
#define ETCHOR_PRODUCTION_RUN_H

#include "production/run_record.h"
#include "common/sequence_result.h"
#include "production/serial_numbers.h"
#include "etchor/exit_status.h"
#include "hex/device_image.h"

struct etchor_production {
  struct run_record record;
  struct serial_number serial;
  const char *serial_path;  // --serial, or nullptr
  bool spend_failed;        // --serial-spend-failed
  bool programming;         // the first pulse may have been given (set by program_checked)
};

struct etchor_options;

// First, before the start-up: the run's start.
void begin_etchor_production(struct etchor_production *run);

// After the start-up, whatever it came to: the options taken, the record file opened. False
// when the record file cannot be used (said on standard error).
bool open_etchor_production(struct etchor_production *run, const struct etchor_options *options,
                            const char *file_name);

// After the file is read and checked and the device identified (record_device), before the
// device is checked against the file: the file's checksum on standard error; with --serial
// the next serial number taken, checked against the device and the file and put into
// `image`, so that the check covers its words. False with `refused` set when the
// serial-number file says no (said on standard error).
bool prepare_part(struct etchor_production *run, struct device_image *image, uint16_t config_word,
                  enum etchor_end *refused);

// Once the check let the part be programmed or verified: the checksum the device will read
// (the image with its serial number, and the configuration word as the check found it
// (`found`; nullptr when forced, as a blank part's) with CONFIG's programmed over it), into
// the record and, where it differs from the file's, on standard error. None when that word
// protects the device.
void predict_programmed_checksum(struct etchor_production *run, const struct device_image *image,
                                 uint16_t config_word, bool do_config, const struct device_image *found);

// After the programming, or the verify of a device that held the file already: the serial
// number marked used when the part verified, else left for the next part or, with
// --serial-spend-failed and a pulse given, spent. False when the part verified but its serial
// number could not be marked (said on standard error).
bool finish_part(struct etchor_production *run, enum sequence_error programmed);

// etchor_exit_status(result), after a serial number still held is let go and the record is
// written; a record that could not be written turns a status 0 into 23.
int end_etchor_run(struct etchor_production *run, struct etchor_result result);

#endif
