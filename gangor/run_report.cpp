#include "gangor/run_report.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "production/run_record.h"
#include "production/record_fields.h"
#include "platform/in_place_file.h"

namespace {

// A record line is as long as the longest etchor writes, with its line end.
char record_text[RECORD_LINE_SIZE + 2];

// The run's record, or "" when it wrote none (killed, or ended before it could).
size_t read_record(const struct port_run *run) {
  record_text[0] = '\0';
  int fd = open(run->record_path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  ssize_t got = read(fd, record_text, sizeof record_text - 1);
  close(fd);
  size_t size = got > 0 ? static_cast<size_t>(got) : 0;
  record_text[size] = '\0';
  // A record is whole, with its line end, or is not there.
  if (size == 0 || record_text[size - 1] != '\n') return record_text[0] = '\0', 0;
  return size;
}

// What etchor printed, each line after "LPTn: ", on standard error.
void show_output(const struct port_run *run) {
  int fd = open(run->output_path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  char block[4096];
  bool line_start = true;
  for (;;) {
    ssize_t got = read(fd, block, sizeof block);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    for (ssize_t k = 0; k < got; k++) {
      if (line_start) fprintf(stderr, "LPT%d: ", run->lpt);
      fputc(block[k], stderr);
      line_start = block[k] == '\n';
    }
  }
  if (!line_start) fputc('\n', stderr);
  close(fd);
}

const char *field(const char *path, char *value, size_t size, const char *missing) {
  enum record_field_kind kind = record_field(record_text, path, value, size);
  if (kind == FIELD_STRING || kind == FIELD_NUMBER) return value;
  return missing;
}

void describe_device(char *text, size_t size) {
  char id[16], type[32], revision[16];
  if (record_field(record_text, "device.id", id, sizeof id) != FIELD_STRING) {
    snprintf(text, size, "device not identified");
    return;
  }
  const char *name = field("device.type", type, sizeof type, nullptr);
  unsigned rev = 0;
  sscanf(field("device.revision", revision, sizeof revision, "0"), "%u", &rev);
  if (name != nullptr) snprintf(text, size, "%s revision 0x%3.3x", name, rev);
  else snprintf(text, size, "device 0x%s of unknown type", id + 2);
}

// The number, or the record's line when its words spell none; what became of it unless used.
const char *describe_serial(char *text, size_t size) {
  char number[24], line[16], state[32];
  const char *shown = field("serial.number", number, sizeof number, nullptr);
  if (shown == nullptr && field("serial.line", line, sizeof line, nullptr) != nullptr) {
    snprintf(number, sizeof number, "of line %s", line);
    shown = number;
  }
  if (shown == nullptr) return "-";
  const char *what = field("serial.state", state, sizeof state, "used");
  if (strcmp(what, "used") == 0) snprintf(text, size, "%s", shown);
  else snprintf(text, size, "%s (%s)", shown, what);
  return text;
}

// The record's result, else what the wait says: a signal, or the status and the last line.
void describe_end(const struct port_run *run, char *text, size_t size) {
  char message[256];
  if (field("message", message, sizeof message, nullptr) != nullptr) {
    snprintf(text, size, "%s", message);
  } else if (WIFSIGNALED(run->wait_status)) {
    snprintf(text, size, "ended by signal %d", WTERMSIG(run->wait_status));
  } else {
    snprintf(text, size, "no record");
  }
}

void copy_record(struct gang_report *report, size_t size) {
  if (report->record_fd < 0 || size == 0) return;
  int error = append_whole(report->record_fd, record_text, size);
  if (error == 0) return;
  report->record_failed = true;
  fprintf(stderr, "Error - the record could not be written to %s: %s\n", report->record_path, strerror(error));
}

}  // namespace

void report_run(struct port_run *run, void *context) {
  auto *report = static_cast<struct gang_report *>(context);
  size_t size = read_record(run);
  show_output(run);
  bool programmed = WIFEXITED(run->wait_status) && WEXITSTATUS(run->wait_status) == 0;
  char device[96], checksum[16], serial[64], end[300], result[340];
  describe_device(device, sizeof device);
  const char *sum = field("programmed_checksum", checksum, sizeof checksum, nullptr);
  if (sum == nullptr) sum = field("file.checksum", checksum, sizeof checksum, "-");
  const char *number = describe_serial(serial, sizeof serial);
  describe_end(run, end, sizeof end);
  if (programmed) {
    snprintf(result, sizeof result, "programmed");
  } else if (WIFEXITED(run->wait_status)) {
    snprintf(result, sizeof result, "FAILED (status %d): %s", WEXITSTATUS(run->wait_status), end);
  } else {
    snprintf(result, sizeof result, "FAILED: %s", end);
  }
  fflush(stderr);
  printf("LPT%d: %s, checksum %s, serial %s: %s\n", run->lpt, device, sum, number, result);
  fflush(stdout);
  copy_record(report, size);
  if (programmed) report->programmed++;
  else report->failed_ports[report->failed++] = run->lpt;
}

void print_summary(const struct gang_report *report) {
  int ports = report->programmed + report->failed;
  printf("%d port%s: %d programmed, %d failed", ports, ports == 1 ? "" : "s", report->programmed, report->failed);
  for (int k = 0; k < report->failed; k++) printf("%sLPT%d", k == 0 ? " (" : ", ", report->failed_ports[k]);
  printf("%s\n", report->failed > 0 ? ")" : "");
}
