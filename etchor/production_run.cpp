#include "etchor/production_run.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "common/checksum_report.h"
#include "common/messages.h"
#include "device/config_word.h"
#include "etchor/command_line.h"
#include "platform/run_guard.h"

namespace {

// The identified device's word for the checksums, or nullptr when none was read.
const uint16_t *device_id(const struct etchor_production *run) {
  return run->record.device_read ? &run->record.device_id : nullptr;
}

// Whether a failed part's serial number is spent: only if asked, and once a pulse may have reached it.
bool spends_failed_part(const struct etchor_production *run) { return run->spend_failed && run->programming; }

// The run guard's way out: a failed part's number, as on any other failure.
void last_report(void *context, int status, int signal_number, const char *message) {
  auto *run = static_cast<struct etchor_production *>(context);
  end_serial_number_unused(&run->serial, spends_failed_part(run));
  record_last_report(&run->record, status, signal_number, message);
}

// The line a refusal printed, kept as the record's message.
const char *refuse(struct etchor_production *run, const char *why) {
  snprintf(run->record.message, sizeof run->record.message, "Error - serial-number file: %s", why);
  fflush(stdout);
  fprintf(stderr, "%s\n", run->record.message);
  return run->record.message;
}

bool take_serial(struct etchor_production *run, struct device_image *image, enum etchor_end *refused) {
  char why[512];
  enum serial_take_result taken = take_serial_number(run->serial_path, &run->serial, why, sizeof why);
  if (taken != SERIAL_READY) {
    refuse(run, why);
    *refused = taken == SERIAL_NONE_LEFT ? ETCHOR_NO_SERIAL_LEFT : ETCHOR_SERIAL_REFUSED;
    return false;
  }
  if (!serial_number_fits(&run->serial, image, checksum_words(device_id(run)), why, sizeof why)) {
    end_serial_number_unused(&run->serial, false);
    refuse(run, why);
    *refused = ETCHOR_SERIAL_REFUSED;
    return false;
  }
  put_serial_number(&run->serial, image);
  uint64_t number = 0;
  char value[32] = "";
  if (serial_number_value(&run->serial, &number)) snprintf(value, sizeof value, " %" PRIu64, number);
  fflush(stdout);
  fprintf(stderr, "Serial number%s from %s, line %d: 0x%4.4x to 0x%4.4x\n", value, run->serial_path, run->serial.line,
          static_cast<unsigned>(run->serial.address),
          static_cast<unsigned>(run->serial.address + static_cast<uint32_t>(run->serial.word_count) - 1));
  return true;
}

// The configuration word the device will read once programmed: as the check read it, with
// CONFIG the file's programmed over it (locations only clear bits); unread (--force), as a
// blank part's.
uint16_t programmed_config_word(uint16_t config_word, bool do_config, const struct device_image *found) {
  uint16_t before = found != nullptr ? found->config_data[0] : static_cast<uint16_t>(ERASED);
  if (!do_config) return before;
  return static_cast<uint16_t>(before & (config_word | static_cast<uint16_t>(~CONFIG_PROGRAMMED_BITS)));
}

const char *end_message(struct etchor_production *run, const struct etchor_result &result) {
  switch (result.end) {
    case ETCHOR_HELP_ANSWERED: return nullptr;
    case ETCHOR_START_UP_REFUSED: return start_up_refusal_text(result.start_up, run->record.message, sizeof run->record.message);
    case ETCHOR_FILE_NOT_OPENED: return "Cannot access data file";
    case ETCHOR_FILE_FAULT: return file_result_text(result.file);
    case ETCHOR_NOTHING_TO_PROGRAM: return "File read but nothing to program - data file is empty!";
    case ETCHOR_CONFIGURATION_REFUSED: return "Device will not be programmed";
    case ETCHOR_FILE_TOO_BIG: return file_result_text(ADDRESS_OUT_OF_RANGE);
    case ETCHOR_PROTECT_REFUSED:
      return "--protect refused: WORD is not the file's configuration word implying code protection; nothing was "
             "programmed";
    case ETCHOR_DEVICE_CONFLICTS: return "The device holds words the file cannot be programmed over: nothing was programmed";
    case ETCHOR_DEVICE_PROTECTED: return "The device is code protected: nothing was programmed";
    case ETCHOR_IDENTIFICATION_FAILED:
      snprintf(run->record.message, sizeof run->record.message,
               "%s (the device could not be identified: nothing was programmed)", sequence_error_text(result.sequence));
      return run->record.message;
    case ETCHOR_CHECK_READ_FAILED:
      snprintf(run->record.message, sizeof run->record.message,
               "%s (the device could not be read to check it against the file: nothing was programmed)",
               sequence_error_text(result.sequence));
      return run->record.message;
    case ETCHOR_DEVICE_HELD_THE_FILE:
      return result.sequence == SEQUENCE_OK ? "The device already held the file: verified, nothing programmed"
                                            : sequence_error_text(result.sequence);
    case ETCHOR_PROGRAMMING_ENDED:
      return result.sequence == SEQUENCE_OK ? "Device programmed correctly" : sequence_error_text(result.sequence);
    case ETCHOR_RECORD_REFUSED: return RECORD_REFUSED_MESSAGE;
    case ETCHOR_SERIAL_REFUSED:
    case ETCHOR_NO_SERIAL_LEFT:
    case ETCHOR_SERIAL_NOT_MARKED: return run->record.message;
  }
  return nullptr;
}

}  // namespace

void begin_etchor_production(struct etchor_production *run) {
  record_begin(&run->record, "etchor");
  run->serial = {};
  run->serial.state = SERIAL_NOT_TAKEN;
  run->serial.fd = -1;
  run->serial_path = nullptr;
  run->spend_failed = false;
  run->programming = false;
}

bool open_etchor_production(struct etchor_production *run, const struct etchor_options *options,
                            const char *file_name) {
  run->serial_path = options->serial;
  run->spend_failed = options->serial_spend_failed;
  run->record.file_name = file_name;
  run->record.serial = &run->serial;
  bool opened = record_open(&run->record, options->record);
  // Its own way out, which lets a serial number go before the record is written.
  run_guard_set_last_report(last_report, run);
  return opened;
}

bool prepare_part(struct etchor_production *run, struct device_image *image, uint16_t config_word,
                  enum etchor_end *refused) {
  run->record.file_checksum = print_file_checksum(run->record.file_name, image, device_id(run), config_word);
  run->record.file_summed = true;
  return run->serial_path == nullptr || take_serial(run, image, refused);
}

void predict_programmed_checksum(struct etchor_production *run, const struct device_image *image,
                                 uint16_t config_word, bool do_config, const struct device_image *found) {
  uint16_t programmed_config = programmed_config_word(config_word, do_config, found);
  if (!unprotected_checksum(image, device_id(run), programmed_config, &run->record.programmed_checksum)) return;
  run->record.programmed_summed = true;
  bool serial = run->serial.state == SERIAL_TAKEN;
  bool config_differs = !config_words_agree(programmed_config, config_word);
  if (!serial && !config_differs) return;
  char config[96] = "";
  if (config_differs)
    snprintf(config, sizeof config, "%sthe device's configuration word 0x%4.4x%s", serial ? "; " : "",
             static_cast<unsigned>(programmed_config), do_config ? "" : ": CONFIG not given");
  fflush(stdout);
  fprintf(stderr, "Checksum the device will read once programmed: 0x%4.4x (%s%s)\n",
          static_cast<unsigned>(run->record.programmed_checksum), serial ? "with its serial number" : "", config);
}

bool finish_part(struct etchor_production *run, enum sequence_error programmed) {
  if (run->serial.state != SERIAL_TAKEN) return true;
  if (programmed != SEQUENCE_OK) {
    // A part that no pulse reached (its check read failed) does not hold the number.
    bool spend = spends_failed_part(run);
    end_serial_number_unused(&run->serial, spend);
    fflush(stdout);
    fprintf(stderr, "Serial number from %s, line %d: %s\n", run->serial_path, run->serial.line,
            spend ? "spent on the failed part" : "left for the next part");
    return true;
  }
  int error = mark_serial_number_used(&run->serial);
  if (error == 0) return true;
  char why[256];
  snprintf(why, sizeof why, "%s, line %d: the part holds this serial number, but it could not be marked used: %s",
           run->serial_path, run->serial.line, strerror(error));
  refuse(run, why);
  return false;
}

int end_etchor_run(struct etchor_production *run, struct etchor_result result) {
  end_serial_number_unused(&run->serial, spends_failed_part(run));
  return record_write_ending(&run->record, etchor_exit_status(result), end_message(run, result));
}
