/*
 * Collects what a run learns about itself and writes it as one JSON line when the run ends, to a
 * record file, to a descriptor given by a front-end, or to both. record_begin must come first,
 * since it marks both descriptors as closed; the open calls then set them and the tool fills in
 * the fields. An ordinary end goes through record_write, an end by the run guard through
 * record_guard_report, and both meet in append_record, where the `written` flag lets only the
 * first of them write. If writing fails, the line goes to standard error instead.
 */
#include "production/run_record.h"

#include <fcntl.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/help_request.h"
#include "console/stderr_note.h"
#include "production/json_text.h"
#include "common/long_options.h"
#include "production/serial_numbers.h"
#include "production/trace_options.h"
#include "common/shared_statuses.h"
#include "device/device_types.h"
#include "platform/clock.h"
#include "platform/in_place_file.h"
#include "platform/kernel_signals.h"
#include "platform/privileges.h"
#include "platform/run_guard.h"
#include "platform/safe_text.h"
#include "platform/signal_names.h"
#include "port/port_interface.h"
#include "port/port_registers.h"

namespace {

const struct long_option record_option[] = {RECORD_LONG_OPTION, TRACE_LONG_OPTIONS};

}  // namespace

const struct long_option_table record_option_table = {
    .options = record_option,
    .count = sizeof record_option / sizeof record_option[0],
};

bool record_options_accepted(const struct given_options *given, bool) {
  return trace_options_accepted(given, &record_option_table);
}

namespace {

// The fraction of a millisecond is dropped. The zeroed struct makes a failed clock call read as 0.
int64_t clock_ms(clockid_t clock) {
  struct timespec now {};
  clock_gettime(clock, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// An unknown value is written as null and its key is kept, so a reader finds the same keys
// whatever the run got to.
void optional_word(struct json_text *json, const char *key, bool known, uint16_t word) {
  json_key(json, key);
  if (known) json_word(json, word);
  else json_null(json);
}

void optional_string(struct json_text *json, const char *key, const char *text) {
  json_key(json, key);
  if (text != nullptr) json_string(json, text);
  else json_null(json);
}

void put_port(struct json_text *json) {
  json_key(json, "port");
  int lpt = 0;
  struct port_location where {};
  if (!port_asked(&lpt, &where)) {
    json_null(json);
    return;
  }
  json_open(json, '{');
  json_key(json, "lpt");
  json_unsigned(json, static_cast<uint64_t>(lpt));
  optional_string(json, "location", where.text[0] != '\0' ? where.text : nullptr);
  json_close(json, '}');
}

void put_device(struct json_text *json, const struct run_record *record) {
  json_key(json, "device");
  if (!record->device_read) {
    json_null(json);
    return;
  }
  json_open(json, '{');
  json_key(json, "id");
  json_word(json, record->device_id);
  // An id that matches no known type still has its id and revision recorded, with a null type.
  const struct device_type *type = device_type_of_id(record->device_id);
  optional_string(json, "type", type != nullptr ? type->name : nullptr);
  json_key(json, "revision");
  json_unsigned(json, revision_of_id(record->device_id));
  json_close(json, '}');
}

// SERIAL_TAKEN and SERIAL_KEPT share one word, so the record does not tell them apart.
const char *serial_state_name(enum serial_state state) {
  switch (state) {
    case SERIAL_NOT_TAKEN: return "not taken";
    case SERIAL_TAKEN: return "taken";
    case SERIAL_MARKED_USED: return "used";
    case SERIAL_LEFT: return "left for the next part";
    case SERIAL_KEPT: return "taken";
    case SERIAL_SPENT: return "spent";
    case SERIAL_NOT_MARKED: return "not marked";
  }
  return "taken";
}

void put_serial(struct json_text *json, const struct serial_number *serial, bool names) {
  json_key(json, "serial");
  // No serial number in use and one not yet taken look the same in the record: null.
  if (serial == nullptr || serial->state == SERIAL_NOT_TAKEN) {
    json_null(json);
    return;
  }
  json_open(json, '{');
  optional_string(json, "file", names ? serial->path : nullptr);
  json_key(json, "line");
  json_unsigned(json, static_cast<uint64_t>(serial->line));
  json_key(json, "address");
  json_word(json, static_cast<uint16_t>(serial->address));
  json_key(json, "words");
  json_open(json, '[');
  for (int k = 0; k < serial->word_count; k++) json_word(json, serial->words[k]);
  json_close(json, ']');
  json_key(json, "number");
  uint64_t number = 0;
  // The words are recorded in any case; the number is null when they do not yield one.
  if (serial_number_value(serial, &number)) json_unsigned(json, number);
  else json_null(json);
  json_key(json, "state");
  json_string(json, serial_state_name(serial->state));
  json_key(json, "resumed");
  json_bool(json, serial->resumed);
  json_close(json, '}');
}

// `names`: the file names the user gave, which a line too long for the buffer leaves out.
void build_line(struct run_record *record, int status, enum run_outcome outcome, const char *message, bool names,
                struct json_text *json) {
  // One byte of the line is held back from the JSON text for the line end that append_record adds.
  json_begin(json, record->line, sizeof record->line - 1);
  json_open(json, '{');
  json_key(json, "time");
  // The time is that of record_begin, not of this write; duration_ms gives the distance between
  // them.
  json_utc_time(json, record->started_ms);
  json_key(json, "tool");
  json_string(json, record->tool);
  optional_string(json, "subcommand", record->subcommand);
  json_key(json, "version");
  json_string(json, TOOLS_VERSION);
  json_key(json, "build");
  json_string(json, linked_build.record);
  optional_string(json, "product", record->product);
  optional_string(json, "lot", record->lot);
  optional_string(json, "operator", record->operator_name);
  optional_string(json, "station", record->station[0] != '\0' ? record->station : nullptr);
  put_port(json);
  put_device(json, record);
  json_key(json, "file");
  if (record->file_name == nullptr) {
    json_null(json);
  } else {
    json_open(json, '{');
    optional_string(json, "name", names ? record->file_name : nullptr);
    optional_word(json, "checksum", record->file_summed, record->file_checksum);
    json_close(json, '}');
  }
  optional_word(json, "programmed_checksum", record->programmed_summed, record->programmed_checksum);
  optional_word(json, "device_checksum", record->device_summed, record->device_checksum);
  put_serial(json, record->serial, names);
  json_key(json, "outcome");
  json_string(json, run_outcome_name(outcome));
  json_key(json, "status");
  // Only the low eight bits, as a parent process gets them from exit(): -1 is recorded as 255.
  json_unsigned(json, static_cast<uint64_t>(status & 0xFF));
  optional_string(json, "message", message);
  json_key(json, "duration_ms");
  // Taken from the monotonic clock, so setting the system time during a run does not distort it. A
  // negative result is clamped because the cast would make it enormous.
  int64_t elapsed = (monotonic_nanoseconds() - record->started_ns) / 1000000;
  json_unsigned(json, static_cast<uint64_t>(elapsed < 0 ? 0 : elapsed));
  json_close(json, '}');
}

// The front-end learns from its copy whether the record file has the line too. The copy is
// the front-end's to keep (a pipe, say): written, not synced.
int append_copied(struct run_record *record, size_t size) {
  // The copy goes first and the file after it, whether or not the copy succeeded: a front-end that
  // has gone away does not cost the file its line.
  int error = write_in_place(record->copy_fd, record->line, size);
  if (record->fd < 0) return error;
  int file_error = append_whole(record->fd, record->line, size);
  // The extra line tells the front-end that the file lacks the record it has just received. It is
  // skipped when the copy itself failed.
  if (file_error != 0 && error == 0) {
    char note[48];
    struct safe_text t = {.room = note, .size = sizeof note, .used = 0};
    add_text(&t, "{\"record_file_errno\":");
    add_decimal(&t, file_error);
    add_text(&t, "}\n");
    (void)write_in_place(record->copy_fd, note, t.used);
  }
  // The file's error takes precedence over the copy's, since only one can be returned.
  return file_error != 0 ? file_error : error;
}

// After the line that says why a record could not be written: the record's own line follows.
#define UNWRITTEN_RECORD_FOLLOWS "; the record follows"

// Straight to descriptor 2, without stdio: the run guard's way out may be a signal handler's.
void write_to_standard_error(const char *bytes, size_t size) {
  while (size > 0) {
    ssize_t done = write(STDERR_FILENO, bytes, size);
    // An interrupted write is tried again and a partial one continued; any other failure ends the
    // attempt, as there is nowhere left to report it.
    if (done < 0 && errno == EINTR) continue;
    if (done <= 0) return;
    bytes += done;
    size -= static_cast<size_t>(done);
  }
}

// 0, or the errno of the failed write, the line left in record->line (`*size` bytes, its line
// end included). Async-signal-safe.
int append_record(struct run_record *record, int status, enum run_outcome outcome, const char *message,
                  size_t *size) {
  *size = 0;
  // A second call counts as success with a size of 0, so the caller prints nothing.
  if (record->written) return 0;
  // Once the record is begun a second signal's way out writes none: it waits until this one
  // is written.
  sigset_t held, before;
  run_guard_recorded_signals(&held);
  kernel_sigprocmask(SIG_BLOCK, &held, &before);
  // Set only after the signals are blocked. The other way round, a signal in between would find
  // the record marked as written, and its way out would leave none.
  record->written = 1;
  int error = 0;
  // With neither descriptor open nothing is built, but the record still counts as written.
  if (record->fd >= 0 || record->copy_fd >= 0) {
    struct json_text json;
    build_line(record, status, outcome, message, true, &json);
    // A cut line is not valid JSON, so it is built again from the start with the file names as
    // null.
    if (json.cut) build_line(record, status, outcome, message, false, &json);
    // The line end takes the place of the NUL, so from here on the line is only usable with its
    // size.
    record->line[json.used++] = '\n';
    *size = json.used;
    error = record->copy_fd >= 0 ? append_copied(record, json.used) : append_whole(record->fd, record->line, json.used);
  }
  // A signal held back meanwhile arrives now; its way out finds `written` set and adds no second
  // record.
  kernel_sigprocmask(SIG_SETMASK, &before, nullptr);
  return error;
}

// Where the record was to go, for the line that says it could not.
const char *written_to(const struct run_record *record) {
  // When both destinations are in use the file is the one named, even if it was the copy that
  // failed.
  return record->path != nullptr ? record->path : "the --record-fd descriptor";
}

// The lines a record that could not be written leaves on standard error, without stdio.
void say_unwritten(const struct run_record *record, int error, size_t size) {
  char said[1024];
  struct safe_text t = {.room = said, .size = sizeof said, .used = 0};
  add_text(&t, "Error - the record could not be written to ");
  add_text(&t, written_to(record));
  add_text(&t, ": ");
  // strerrordesc_np does no translation, unlike strerror, and can be called in a signal handler.
  add_text(&t, strerrordesc_np(error));
  add_text(&t, UNWRITTEN_RECORD_FOLLOWS "\n");
  write_to_standard_error(said, t.used);
  // The record itself follows the error, so that its contents are not lost with the file.
  write_to_standard_error(record->line, size);
}

}  // namespace

void record_begin(struct run_record *record, const char *tool) {
  record->fd = -1;
  record->copy_fd = -1;
  record->path = nullptr;
  record->tool = tool;
  record->subcommand = nullptr;
  record->started_ms = clock_ms(CLOCK_REALTIME);
  record->started_ns = monotonic_nanoseconds();
  record->product = record->lot = record->operator_name = nullptr;
  station_name(record->station, sizeof record->station);
  // The device id and the checksums are not set here; they mean something only once their flags
  // are true.
  record->device_read = record->file_summed = record->programmed_summed = record->device_summed = false;
  record->file_name = nullptr;
  record->serial = nullptr;
  record->written = 0;
}

const char *record_file_named(const char *option) {
  // An empty value in the environment names no file; an empty option ("--record=$UNSET") is a
  // name that cannot be opened, and says so.
  if (option != nullptr) return option;
  // The environment is consulted only when the option was not given at all.
  const char *named = getenv(RECORD_ENVIRONMENT);
  return named != nullptr && named[0] != '\0' ? named : nullptr;
}

bool record_open(struct run_record *record, const char *option) {
  const char *named = record_file_named(option);
  // Naming no file is not an error: fd stays -1 and the run goes on without a record file.
  if (named == nullptr) return true;
  // Only the pointer is kept, so the name must last as long as the record.
  record->path = named;
  char why[512];
  // Whatever the start-up came to: a set-ID tool that found no port still has its rights.
  if (drop_privileges(why, sizeof why) == 0) record->fd = open_in_place(named, IN_PLACE_APPEND, why, sizeof why);
  // fd is still -1 if the privileges could not be dropped or the file could not be opened; `why`
  // then has the reason of whichever failed.
  if (record->fd >= 0) {
    // From here the run guard holds a pointer to the record, which must therefore stay alive until
    // the run has ended.
    run_guard_set_last_report(record_last_report, record);
    return true;
  }
  note_on_stderr("Error - cannot use the record file %s: %s\n", named, why);
  return false;
}

bool record_copy_open(struct run_record *record, const char *option) {
  if (option == nullptr) return true;
  char *end = nullptr;
  // strtol reports a number out of range only through errno, so an older value must be cleared
  // first.
  errno = 0;
  long fd = strtol(option, &end, 10);
  int flags = -1;
  // The whole option must be a number: an empty one stops at its start and "5x" leaves a rest.
  // Descriptors 0 to 2 are refused as the standard streams, and the upper bound keeps the cast to
  // int exact.
  if (errno == 0 && end != option && *end == '\0' && fd > 2 && fd < INT32_MAX)
    flags = fcntl(static_cast<int>(fd), F_GETFL);
  // fcntl gives -1 for a descriptor that is not open. One open for both reading and writing is
  // accepted.
  if (flags >= 0 && (flags & O_ACCMODE) != O_RDONLY) {
    record->copy_fd = static_cast<int>(fd);
    return true;
  }
  note_on_stderr("Error - --record-fd=%s: not a descriptor above 2 open for writing\n", option);
  return false;
}

void record_device(struct run_record *record, uint16_t id) {
  record->device_id = id;
  record->device_read = true;
}

// True also when there was nowhere to write or the record was already written; false only after
// the failure has been reported on standard error.
bool record_write(struct run_record *record, int status, enum run_outcome outcome, const char *message) {
  // Every way out of a device sequence has switched the supply off; the record waits for it.
  if ((record->fd >= 0 || record->copy_fd >= 0) && !record->written && run_guard_supply_may_be_on())
    run_guard_make_safe();
  size_t size = 0;
  int error = append_record(record, status, outcome, message, &size);
  if (error == 0) return true;
  note_on_stderr("Error - the record could not be written to %s: %s" UNWRITTEN_RECORD_FOLLOWS "\n", written_to(record),
                 strerror(error));
  // stdio is usable here because this is the ordinary way out; the run guard's way uses
  // say_unwritten instead.
  fwrite(record->line, 1, size, stderr);
  return false;
}

int record_write_ending(struct run_record *record, int status, enum run_outcome outcome, const char *message) {
  // The record is written whatever the status. Only a 0 is replaced on failure, as success would
  // hide the lost record; another status, say 5, is kept because it says more about the run.
  if (!record_write(record, status, outcome, message) && status == 0) return record_file_exit_status();
  return status;
}

void record_guard_report(struct run_record *record, int status, int signal_number, const char *message,
                         enum run_outcome outcome) {
  char by_signal[64];
  // Without a message the signal's name makes one. The local buffer is enough, as append_record
  // has finished with it before this function returns.
  if (message == nullptr) {
    struct safe_text t = {.room = by_signal, .size = sizeof by_signal, .used = 0};
    add_text(&t, "ended by ");
    add_signal_name(&t, signal_number);
    message = by_signal;
  }
  size_t size = 0;
  // Unlike record_write, this does not switch the supply off, and it reports a failure without
  // stdio, since it may run in a signal handler.
  int error = append_record(record, status, outcome, message, &size);
  if (error != 0) say_unwritten(record, error, size);
}

// The report that record_open registers. With no signal, the guard itself ended the run and the
// link is to blame; with one, the part counts as untouched. record_guard_report takes the outcome
// as an argument, so a caller for which that does not hold can pass its own.
void record_last_report(void *context, int status, int signal_number, const char *message) {
  record_guard_report(static_cast<struct run_record *>(context), status, signal_number, message,
                      signal_number == 0 ? OUTCOME_LINK_FAULT : OUTCOME_UNTOUCHED);
}
