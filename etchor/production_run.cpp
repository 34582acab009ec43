/*
 * Carries one etchor_production through a run, from reading the options to writing the record's
 * ending. The serial number in run->serial is the state most steps share: taken from its file, put
 * into the image, possibly exchanged for the part's own, marked before the first pulse and marked
 * again or left alone by the outcome. Each step that can refuse leaves its text in record.message
 * and sets an etchor_end, which end_message and outcome_of later turn into the record's ending.
 * The order matters: begin_etchor_production comes before the rest, record_device before
 * prepare_part, and finish_part before end_etchor_run, which may need the outcome it stored.
 */
#include "etchor/production_run.h"

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/checksum_report.h"
#include "common/command_words.h"
#include "common/messages.h"
#include "console/progress_channel.h"
#include "console/stderr_note.h"
#include "device/config_word.h"
#include "device/family.h"
#include "etchor/command_line.h"
#include "etchor/device_check.h"
#include "platform/file_roles.h"
#include "platform/parent_watch.h"
#include "platform/run_guard.h"
#include "production/trace_options.h"

namespace {

// The identified device's word for the checksums, or nullptr when none was read.
const uint16_t *device_id(const struct etchor_production *run) {
  // Points into the record itself, so the result stays good as long as `run` does.
  return run->record.device_read ? &run->record.device_id : nullptr;
}

// True while a record is held for this part. With --serial given it can still be false, when the
// file had nothing but taken records left, so callers that care test serial_path as well.
bool has_serial(const struct etchor_production *run) { return run->serial.state == SERIAL_TAKEN; }

// The run guard's way out (a signal, a failed port access): the record let go as the file
// marks it, taken from the first pulse on, so that the part keeps it.
void last_report(void *context, int status, int signal_number, const char *message) {
  auto *run = static_cast<struct etchor_production *>(context);
  let_serial_number_go(&run->serial);
  // Without a signal the guard was called for a failed port access, a link fault whether or not
  // pulsing had begun. With a signal, `programming` decides: before the first pulse the part is as
  // it was, after it the part may be half programmed.
  enum run_outcome outcome = signal_number == 0 ? OUTCOME_LINK_FAULT
                             : run->programming ? OUTCOME_INTERRUPTED
                                                : OUTCOME_UNTOUCHED;
  record_guard_report(&run->record, status, signal_number, message, outcome);
}

// The line a refusal printed, kept as the record's message.
const char *refuse(struct etchor_production *run, const char *why) {
  // The text is kept in the record as well as printed, because end_message returns record.message
  // for the serial-number ends.
  snprintf(run->record.message, sizeof run->record.message, "Error - serial-number file: %s", why);
  note_on_stderr("%s\n", run->record.message);
  return run->record.message;
}

// "serial number 1004", or the record's line when its words spell no number.
const char *number_text(const struct serial_number *serial, char *text, size_t size) {
  uint64_t number = 0;
  if (serial_number_value(serial, &number)) snprintf(text, size, "serial number %" PRIu64, number);
  else snprintf(text, size, "the serial number of line %d", serial->line);
  return text;
}

// Tells both the front-end's progress channel and standard error which number the part gets;
// `after` is added to the end of the line on standard error.
void say_serial_number(const struct etchor_production *run, const char *after) {
  uint64_t number = 0;
  // The number is stored with a leading space, so that "Serial number%s from" reads properly with
  // a number and without one. For 1004 the value is " 1004", and the channel gets "1004" from
  // value + 1; when the words spell no number, the channel gets the line instead.
  char value[32] = "";
  if (serial_number_value(&run->serial, &number)) snprintf(value, sizeof value, " %" PRIu64, number);
  char shown[32];
  if (value[0] != '\0') snprintf(shown, sizeof shown, "%s", value + 1);
  else snprintf(shown, sizeof shown, "line %d", run->serial.line);
  progress_channel_say("serial", shown);
  // The last address is inclusive, hence the - 1: four words at 0x0100 are shown as 0x0100 to
  // 0x0103.
  note_on_stderr("Serial number%s from %s, line %d: 0x%4.4x to 0x%4.4x%s\n", value, run->serial_path, run->serial.line,
                 static_cast<unsigned>(run->serial.address),
                 static_cast<unsigned>(run->serial.address + static_cast<uint32_t>(run->serial.word_count) - 1), after);
}

// A mark that could not be written: said with the number and why, the record let go.
bool mark_refused(struct etchor_production *run, const char *what, const char *why) {
  char number[64], line[640];
  // Built in a buffer of its own, since refuse formats its argument into record.message and source
  // and destination must not overlap.
  snprintf(line, sizeof line, "%s, line %d: %s %s: %s", run->serial_path, run->serial.line,
           number_text(&run->serial, number, sizeof number), what, why);
  refuse(run, line);
  let_serial_number_go(&run->serial);
  // From here has_serial is false, so no later step tries to mark this record again.
  run->serial.state = SERIAL_NOT_MARKED;
  return false;
}

// Writes one mark character to the held record. On failure mark_refused has already printed the
// reason and let the record go, so callers just return false.
bool mark(struct etchor_production *run, char mark, const char *what) {
  char why[256];
  if (mark_serial_number(&run->serial, mark, why, sizeof why) == 0) return true;
  return mark_refused(run, what, why);
}

// The configuration word the device will read once programmed: as the check read it, with
// CONFIG the file's programmed over it (locations only clear bits); unread (--force), as a
// blank part's.
uint16_t programmed_config_word(uint16_t config_word, bool do_config, const struct device_image *found) {
  // Without a reading every bit counts as erased, so the AND below yields the file's word in the
  // programmed bits.
  uint16_t before = found != nullptr ? found->config_data[0] : static_cast<uint16_t>(ERASED);
  if (!do_config) return before;
  // A bit ends as 1 when the device has it at 1 and the file does not clear it. Bits outside
  // CONFIG_PROGRAMMED_BITS are forced to 1 in the mask, so they keep what the device held: a
  // device bit of 0 stays 0 even where the file has 1.
  return static_cast<uint16_t>(before & (config_word | static_cast<uint16_t>(~CONFIG_PROGRAMMED_BITS)));
}

// What the operator does with the part, from how the run ended.
enum run_outcome outcome_of(const struct etchor_production *run, const struct etchor_result &result) {
  switch (result.end) {
    case ETCHOR_DEVICE_CONFLICTS:
    case ETCHOR_DEVICE_PROTECTED:
    case ETCHOR_SERIAL_DUPLICATE: return OUTCOME_REJECTED;
    case ETCHOR_IDENTIFICATION_FAILED:
    case ETCHOR_CHECK_READ_FAILED: return OUTCOME_LINK_FAULT;
    case ETCHOR_DEVICE_HELD_THE_FILE:
    case ETCHOR_PROGRAMMING_ENDED:
      switch (result.sequence) {
        case SEQUENCE_OK: return OUTCOME_PROGRAMMED;
        case REPROGRAM_LOOP_EXCEEDED:
        case VERIFY_FAILED: return OUTCOME_REJECTED;
        // An abort can come before begin_pulsing, during the check for example, and then the part
        // has not been touched.
        case USER_ABORT: return run->programming ? OUTCOME_INTERRUPTED : OUTCOME_UNTOUCHED;
        case TRANSMISSION_ERROR: return OUTCOME_LINK_FAULT;
        case NO_DATA_TO_PROGRAM: return OUTCOME_UNTOUCHED;
      }
      // Reached for a sequence value the inner switch does not list.
      return OUTCOME_UNKNOWN;
    // The part verified; only its number's mark failed.
    case ETCHOR_SERIAL_NOT_MARKED: return run->outcome;
    // The remaining ends all stop the run before a pulse is given.
    default: return OUTCOME_UNTOUCHED;
  }
}

// Picks the record's closing text. Some cases return fixed strings, others format into
// record.message or return what an earlier refusal left there, so nothing may overwrite that
// buffer between the refusal and the end of the run.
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
      // A device that held the file is still verified, and that verify can fail, so the sequence
      // result chooses the text.
      return result.sequence == SEQUENCE_OK ? "The device already held the file: verified, nothing programmed"
                                            : sequence_error_text(result.sequence);
    case ETCHOR_PROGRAMMING_ENDED:
      return result.sequence == SEQUENCE_OK ? "Device programmed correctly" : sequence_error_text(result.sequence);
    case ETCHOR_RECORD_REFUSED: return RECORD_REFUSED_MESSAGE;
    case ETCHOR_PARENT_FD_REFUSED: return PARENT_FD_REFUSED_MESSAGE;
    case ETCHOR_PROGRESS_FD_REFUSED: return PROGRESS_FD_REFUSED_MESSAGE;
    case ETCHOR_FILE_IN_TWO_ROLES: return run->roles_line;
    case ETCHOR_SERIAL_REFUSED:
    case ETCHOR_NO_SERIAL_LEFT:
    case ETCHOR_SERIAL_DUPLICATE:
    case ETCHOR_SERIAL_NOT_MARKED:
    case ETCHOR_WRONG_PART: return run->record.message;
  }
  return nullptr;
}

}  // namespace

// Sets every field, so that any early end of the run finds a defined state: no serial number,
// nothing pulsed, outcome unknown.
void begin_etchor_production(struct etchor_production *run) {
  record_begin(&run->record, "etchor");
  run->serial = {};
  run->serial.state = SERIAL_NOT_TAKEN;
  // 0 is a valid descriptor, so -1 stands for no open file.
  run->serial.fd = -1;
  run->serial_path = nullptr;
  run->spend_failed = false;
  run->force = false;
  run->programming = false;
  run->program_last = 0;
  run->config_word = ERASED;
  run->do_config = false;
  run->outcome = OUTCOME_UNKNOWN;
  run->roles_refused = false;
  run->roles_line[0] = '\0';
}

// The options and trace texts are stored before anything can be refused, so that the record of a
// refused run has them too.
bool open_etchor_production(struct etchor_production *run, const struct etchor_options *options,
                            const char *file_name, bool started) {
  run->serial_path = options->serial;
  run->spend_failed = options->serial_spend_failed;
  run->force = options->force;
  run->record.file_name = file_name;
  run->record.serial = &run->serial;
  record_trace_texts(&run->record, options->product, options->lot, options->operator_name);
  // In this order: the indexes `pair` names.
  enum { PROGRAM_ROLE, RECORD_ROLE, SERIAL_ROLE };
  const struct file_role roles[] = {
      {.role = "the program file", .path = file_name, .not_reserved = true},
      {.role = "the record file", .path = record_file_named(options->record), .not_reserved = false},
      {.role = "the serial-number file", .path = run->serial_path, .not_reserved = false},
  };
  // Stays at -1 when the roles are not compared or do not clash, so the test below then opens the
  // record. If the program and serial-number files are one, pair holds 0 and 2 and the record is
  // still opened to tell of the refusal; with 1 in the pair it is left alone.
  int pair[2] = {-1, -1};
  run->roles_refused = started && file_in_two_roles(roles, sizeof roles / sizeof roles[0], pair, run->roles_line,
                                                    sizeof run->roles_line);
  if (run->roles_refused) {
    note_on_stderr("%s\n", run->roles_line);
  }
  // A record appended to the serial numbers or the program would spoil them: as a record file
  // refused, it is not written.
  bool opened = pair[0] == RECORD_ROLE || pair[1] == RECORD_ROLE || record_open(&run->record, options->record);
  // Also when the record file is refused: the front-end still gets the run's line.
  opened = record_copy_open(&run->record, options->record_fd) && opened;
  // Its own way out, which lets a serial number go before the record is written.
  run_guard_set_last_report(last_report, run);
  // Also true when the record file was passed over as one of two roles, if the copy opened: the
  // caller must look at roles_refused first.
  return opened;
}

// The text must be a whole decimal number above 2, which keeps standard input, output and error
// out. Text that fails this never reaches watch_parent_pipe and is reported with EINVAL's message.
bool watch_front_end(const char *fd_text) {
  char *end = nullptr;
  // strtol reports overflow through errno and does not clear it on success, so an older error
  // would otherwise refuse a good number.
  errno = 0;
  long fd = strtol(fd_text, &end, 10);
  int error = EINVAL;
  // end != fd_text refuses text without digits, and *end == '\0' refuses a tail, as in "5x".
  if (errno == 0 && end != fd_text && *end == '\0' && fd > 2 && fd < INT32_MAX)
    error = watch_parent_pipe(static_cast<int>(fd));
  if (error == 0) return true;
  note_on_stderr("%s (--parent-fd=%s: %s)\n", PARENT_FD_REFUSED_MESSAGE, fd_text, strerror(error));
  return false;
}

bool tell_front_end_progress(const char *fd_text) {
  uint64_t fd = 0;
  int error = EINVAL;
  // `error` keeps EINVAL unless the number parses and is above 2; after that the channel's own
  // result decides.
  if (unsigned_argument(fd_text, INT32_MAX, &fd) && fd > 2) error = progress_channel_open(static_cast<int>(fd));
  if (error == 0) return true;
  note_on_stderr("%s (--progress-fd=%s: %s)\n", PROGRESS_FD_REFUSED_MESSAGE, fd_text, strerror(error));
  return false;
}

// Stores the file's last address and configuration word first, even without --serial: the checksum
// steps need the word, and choose_part_serial_number goes back to that address.
bool take_part_serial_number(struct etchor_production *run, const struct device_image *image, uint16_t config_word,
                             bool do_config, enum etchor_end *refused) {
  run->program_last = image->last_address;
  run->config_word = config_word;
  run->do_config = do_config;
  if (run->serial_path == nullptr) return true;
  char why[512];
  enum serial_take_result taken = take_serial_number(run->serial_path, &run->serial, why, sizeof why);
  // A taken record can go only to the part that holds its words, and finding that part needs the
  // check's reading. With --force there is none, so the run ends here instead of at the first
  // pulse.
  if (taken == SERIAL_ONLY_TAKEN && run->force) {
    snprintf(why, sizeof why,
             "no unused serial number left in %s: %d used, %d held by runs still going, %d taken by parts whose run "
             "did not finish (--force reads no part, so none gets its own back)",
             run->serial_path, run->serial.used, run->serial.busy, run->serial.taken);
    taken = SERIAL_NONE_LEFT;
  }
  // Goes on without a number: choose_part_serial_number may find the part's own, and begin_pulsing
  // refuses if none was found.
  if (taken == SERIAL_ONLY_TAKEN) return true;
  if (taken != SERIAL_READY) {
    refuse(run, why);
    *refused = taken == SERIAL_NONE_LEFT ? ETCHOR_NO_SERIAL_LEFT : ETCHOR_SERIAL_REFUSED;
    return false;
  }
  // The device is not identified yet, so the limit is USER_WORDS; prepare_part tests again with
  // the identified device's size.
  if (!serial_number_fits(&run->serial, image, USER_WORDS, why, sizeof why)) {
    let_serial_number_go(&run->serial);
    refuse(run, why);
    *refused = ETCHOR_SERIAL_REFUSED;
    return false;
  }
  return true;
}

// Fits the number to the identified device, then sums the file, then changes the image. The sum
// must come before put_serial_number, or it would no longer be the file's own checksum.
bool prepare_part(struct etchor_production *run, struct device_image *image, enum etchor_end *refused) {
  if (has_serial(run)) {
    char why[512];
    if (!serial_number_within(&run->serial, checksum_words(device_id(run)), why, sizeof why)) {
      let_serial_number_go(&run->serial);
      refuse(run, why);
      *refused = ETCHOR_SERIAL_REFUSED;
      return false;
    }
  }
  run->record.file_checksum = print_file_checksum(run->record.file_name, image, device_id(run), run->config_word);
  run->record.file_summed = true;
  if (has_serial(run)) {
    put_serial_number(&run->serial, image);
    say_serial_number(run, "");
  } else if (run->serial_path != nullptr && static_cast<int>(run->serial.reach) - 1 > image->last_address) {
    // Only taken records left: only a part that holds one can have a number, and the check
    // must read their words.
    image->last_address = static_cast<int16_t>(run->serial.reach - 1);
  }
  return true;
}

// Runs with the image prepare_part left. It either keeps the number taken, swaps it for the one
// found in the part, or refuses the part; `file` is const, but the image it points to is changed
// here.
bool choose_part_serial_number(struct etchor_production *run, const struct file_demand *file,
                               const struct device_image *found, enum etchor_end *refused) {
  if (run->serial_path == nullptr) return true;
  bool had = has_serial(run);
  // A protected part reads back scrambled: nothing in it is a number, and the check refuses it.
  if (had && implies_code_protection(found->config_data[0])) return true;
  char why[512];
  // Where the record taken before has its words, to take them out again.
  uint32_t had_address = run->serial.address;
  // 0 without a number, so that the loop taking the old words out does nothing.
  int had_words = had ? run->serial.word_count : 0;
  struct serial_number duplicate {};
  enum serial_part_verdict verdict =
      find_part_serial_number(&run->serial, found, file->image, checksum_words(device_id(run)), &duplicate, why,
                              sizeof why);
  if (verdict == SERIAL_PART_FAILED) {
    refuse(run, why);
    let_serial_number_go(&run->serial);
    *refused = ETCHOR_SERIAL_REFUSED;
    return false;
  }
  if (verdict == SERIAL_PART_DUPLICATE) {
    char number[64];
    snprintf(run->record.message, sizeof run->record.message,
             "The device holds %s (%s, line %d), which is marked used: a part programmed before, or a copy of "
             "one; nothing was programmed",
             number_text(&duplicate, number, sizeof number), run->serial_path, duplicate.line);
    note_on_stderr("%s\n", run->record.message);
    let_serial_number_go(&run->serial);
    // The record names the number the part holds; the one taken for it was never its.
    run->serial = duplicate;
    *refused = ETCHOR_SERIAL_DUPLICATE;
    return false;
  }
  // The part holds no number from the file, so it gets the one taken for it, if there is one.
  if (verdict == SERIAL_PART_NEW) {
    if (had) return true;
    snprintf(why, sizeof why,
             "no unused serial number left in %s: %d used, %d held by runs still going, %d taken by parts whose run "
             "did not finish (each goes only to the part that holds it)",
             run->serial_path, run->serial.used, run->serial.busy, run->serial.taken);
    refuse(run, why);
    *refused = ETCHOR_NO_SERIAL_LEFT;
    return false;
  }
  // The old words go out before the new ones go in: both records may use the same addresses, and
  // erasing afterwards would wipe the part's own number.
  for (int k = 0; k < had_words; k++) file->image->user_data[had_address + static_cast<uint32_t>(k)] = ERASED;
  // Back to the program's own end, since prepare_part may have raised it to the reach of the taken
  // records.
  file->image->last_address = static_cast<int16_t>(run->program_last);
  put_serial_number(&run->serial, file->image);
  say_serial_number(run, ", which the part holds already from a run that did not finish: it keeps this number");
  return true;
}

// Must follow the check, which may have exchanged the serial number in the image.
void predict_programmed_checksum(struct etchor_production *run, const struct device_image *image,
                                 const struct device_image *found) {
  uint16_t config_word = run->config_word;
  bool do_config = run->do_config;
  uint16_t programmed_config = programmed_config_word(config_word, do_config, found);
  if (!unprotected_checksum(image, device_id(run), programmed_config, &run->record.programmed_checksum)) return;
  run->record.programmed_summed = true;
  bool serial = has_serial(run);
  bool config_differs = !config_words_agree(programmed_config, config_word);
  // With no serial number and a matching configuration word the file's checksum, printed earlier,
  // holds for the device too, so no second line is printed.
  if (!serial && !config_differs) return;
  char config[96] = "";
  if (config_differs)
    snprintf(config, sizeof config, "%sthe device's configuration word 0x%4.4x%s", serial ? "; " : "",
             static_cast<unsigned>(programmed_config), do_config ? "" : ": CONFIG not given");
  note_on_stderr("Checksum the device will read once programmed: 0x%4.4x (%s%s)\n",
                 static_cast<unsigned>(run->record.programmed_checksum), serial ? "with its serial number" : "", config);
}

// Marks first and sets `programming` last: a failed mark leaves it false, so the part counts as
// untouched.
bool begin_pulsing(struct etchor_production *run, enum etchor_end *refused) {
  // Never a part without the number it was asked to get.
  if (run->serial_path != nullptr && !has_serial(run)) {
    *refused = ETCHOR_NO_SERIAL_LEFT;
    refuse(run, "no serial number for this part");
    return false;
  }
  // A number the part held already from a stopped run may be marked taken in the file, and then
  // needs no second write.
  if (has_serial(run) && run->serial.mark != SERIAL_TAKEN_MARK &&
      !mark(run, SERIAL_TAKEN_MARK, "could not be marked taken, so nothing was programmed")) {
    *refused = ETCHOR_SERIAL_REFUSED;
    return false;
  }
  run->programming = true;
  return true;
}

// Judges the part, then brings the record's mark into line with the verdict. The outcome is stored
// first because a failed mark ends the run as ETCHOR_SERIAL_NOT_MARKED, for which outcome_of
// returns this stored value.
bool finish_part(struct etchor_production *run, struct etchor_result result) {
  run->outcome = outcome_of(run, result);
  if (!has_serial(run)) return true;
  if (run->outcome == OUTCOME_PROGRAMMED) {
    if (!mark(run, SERIAL_USED_MARK, "is in the part, which verified, but could not be marked used")) return false;
    let_serial_number_go(&run->serial);
    return true;
  }
  const char *said = nullptr;
  // No pulse was given, so the mark stays as it was found: taken means the part already held this
  // number, otherwise the number is free again.
  if (!run->programming) {
    said = run->serial.mark == SERIAL_TAKEN_MARK ? "still taken for the part that holds it" : "left for the next part";
  } else if (run->outcome == OUTCOME_REJECTED && run->spend_failed) {
    if (!mark(run, SERIAL_USED_MARK, "could not be marked spent")) return false;
    said = "spent on the failed part";
  } else if (run->outcome == OUTCOME_REJECTED) {
    // Replaces the taken mark begin_pulsing wrote, which would keep the number from other parts.
    if (!mark(run, SERIAL_UNUSED_MARK, "could not be left for the next part")) return false;
    said = "left for the next part";
  } else {
    said = "kept for this part (marked taken): run it again to finish it with this number";
  }
  note_on_stderr("Serial number from %s, line %d: %s\n", run->serial_path, run->serial.line, said);
  // Spent: as used, but for a part that failed.
  bool spent = run->programming && run->outcome == OUTCOME_REJECTED && run->spend_failed;
  let_serial_number_go(&run->serial);
  // Set after the record is let go; the run's record sees this state through its pointer to
  // run->serial.
  if (spent) run->serial.state = SERIAL_SPENT;
  return true;
}

// Every ending after the help answer comes through here, also those where no number was taken or
// finish_part has already let it go.
int end_etchor_run(struct etchor_production *run, struct etchor_result result) {
  let_serial_number_go(&run->serial);
  return record_write_ending(&run->record, etchor_exit_status(result), outcome_of(run, result),
                             end_message(run, result));
}
