// What etchor's production options add to a run around the programming: the run's record
// (--record, PIC17_RECORD) with what became of the part, the checksum lines, and a serial
// number from an SQTP file (--serial, --serial-spend-failed): taken before the supply goes on,
// exchanged for the one the part holds already once the check has read it, marked taken
// before the first pulse and used once the part has verified. main and program_checked call
// these at fixed points; everything they decide is here.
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
  bool force;               // --force: no check, so no part's own number found
  bool programming;         // the first pulse may have been given (set by begin_pulsing)
  int program_last;         // the program file's last address, without the serial number
  uint16_t config_word;     // as the file gives it, and whether CONFIG programs it: for the
  bool do_config;           // checksum the device will read
  enum run_outcome outcome; // the part's, once finish_part has judged it
  bool roles_refused;       // two of the program, record and serial-number files are one
  char roles_line[640];     // the line that said so
};

// A --parent-fd that names no pipe to watch, a --progress-fd no pipe to write to.
#define PARENT_FD_REFUSED_MESSAGE "Error - --parent-fd=N: N must be the read end of a pipe"
#define PROGRESS_FD_REFUSED_MESSAGE "Error - --progress-fd=N: N must be the write end of a pipe"

struct etchor_options;
struct file_demand;

// First, before the start-up: the run's start.
void begin_etchor_production(struct etchor_production *run);

// After the start-up, whatever it came to (`started`: it took the command line and the port):
// the options taken; then, once started, whether the program file, the record file and the
// serial-number file are three files and the program file none the virtual programmer keeps
// (`roles_refused`, said on standard error); the record file opened, unless it is one of two.
// False when the record file cannot be used (said on standard error).
bool open_etchor_production(struct etchor_production *run, const struct etchor_options *options,
                            const char *file_name, bool started);

// --parent-fd=N: from now on the run stops as on SIGTERM once the front-end holding the other
// end of pipe N has ended, however it ended. False, said on standard error, when N is no
// pipe's read end.
bool watch_front_end(const char *fd_text);

// --progress-fd=N: from now on the steps and the passes' words go to pipe N as well
// (console/progress_channel.h). False, said on standard error, when N is no pipe's write end.
bool tell_front_end_progress(const char *fd_text);

// Before the supply goes on, the file read and its configuration accepted: with --serial the
// first unused record taken (its words over none of the file's, within the largest device).
// False with `refused` set when the serial-number file says no (said on standard error): it
// cannot be used, is malformed, has no record left.
bool take_part_serial_number(struct etchor_production *run, const struct device_image *image, uint16_t config_word,
                             bool do_config, enum etchor_end *refused);

// After the identification (record_device), before the device is checked: the serial
// number's words within the identified device, the file's checksum on standard error, the
// serial number put into `image` (so that the check, the sparse plan and the verify cover
// it) and said. False with `refused` set when the record lies outside the device.
bool prepare_part(struct etchor_production *run, struct device_image *image, enum etchor_end *refused);

// Once the check has read the device into `found`, before it is judged: a part that holds
// the words of an unused or taken record (a run stopped on the way) keeps that record, which
// takes the place of the one taken in `file`'s image. False with `refused` set for a part
// that holds a number marked used (a duplicate), or none when the only records left are
// taken, or when the file can no longer be read (said on standard error).
bool choose_part_serial_number(struct etchor_production *run, const struct file_demand *file,
                               const struct device_image *found, enum etchor_end *refused);

// Once the check let the part be programmed or verified: the checksum the device will read
// (the image with its serial number, and the configuration word as the check found it
// (`found`; nullptr when forced, as a blank part's) with CONFIG's programmed over it), into
// the record and, where it differs from the file's, on standard error. None when that word
// protects the device.
void predict_programmed_checksum(struct etchor_production *run, const struct device_image *image,
                                 const struct device_image *found);

// Just before the first pulse: the serial number's record marked taken (synced), so that no
// blank part gets it however the run ends. False with `refused` set when it cannot be (said),
// nothing pulsed. Sets `programming` otherwise.
bool begin_pulsing(struct etchor_production *run, enum etchor_end *refused);

// After the programming, or the verify of a device that held the file already (`result`):
// the serial number marked used when the part verified; after a pulse, a rejected part's
// left for the next part or, with --serial-spend-failed, spent; an interrupted part's, or
// one whose link failed, kept taken for it. False when a mark could not be written (said on
// standard error): the run then ends with ETCHOR_SERIAL_NOT_MARKED.
bool finish_part(struct etchor_production *run, struct etchor_result result);

// etchor_exit_status(result), after a serial number still held is let go and the record is
// written with the part's outcome; a record that could not be written turns a status 0 into
// 23.
int end_etchor_run(struct etchor_production *run, struct etchor_result result);

#endif
