// numeror: writes a serial-number file for etchor --serial, one record per part.
#include <cstdio>

#include "console/stderr_note.h"
#include "numeror/command_line.h"
#include "numeror/exit_status.h"
#include "numeror/num_file.h"
#include "numeror/release.h"
#include "platform/standard_descriptors.h"

int main(int argc, char *argv[]) {
  // Comes before any file is opened: a new file gets the lowest free descriptor, so with
  // descriptor 1 closed it could become standard output and receive the printed text.
  reopen_closed_standard_descriptors();
  if (answer_help_request(argc, argv, &numeror_help)) return numeror_exit_status({.end = NUMEROR_HELP_ANSWERED});
  struct numeror_request request {};
  if (!read_numeror_command_line(argc, argv, &request))
    return numeror_exit_status({.end = NUMEROR_COMMAND_LINE_REFUSED});
  char why[512];
  // A release reads only the file name and the list; the series fields are still zero from the
  // initializer above.
  if (request.release != nullptr) {
    enum release_result released = release_taken_numbers(request.file_name, request.release, why, sizeof why);
    if (released != RELEASED) {
      // Only a refused file needs the prefix: the other two reasons already name the number or the
      // line concerned.
      note_on_stderr("Error - %s%s\n", released == RELEASE_FILE_REFUSED ? "cannot use the serial-number file: " : "",
                     why);
    }
    return numeror_exit_status({.end = NUMEROR_RELEASE_ENDED, .release = released});
  }
  enum num_file_result written = write_num_file(&request, why, sizeof why);
  if (written == NUM_FILE_WRITTEN) {
    // The address is padded to four hex digits, so 16 shows as 0x0010.
    printf("%llu serial number%s from %llu written to %s: %d %s word%s each from address 0x%4.4x\n",
           static_cast<unsigned long long>(request.count), request.count == 1 ? "" : "s",
           static_cast<unsigned long long>(request.start),
           request.file_name, request.words, request.raw ? "raw" : "retlw", request.words == 1 ? "" : "s",
           static_cast<unsigned>(request.address));
  } else {
    // Nothing goes to standard output on failure, so the success line there means the whole file
    // was written and synced.
    note_on_stderr("Error - cannot %s %s: %s\n", written == NUM_FILE_NOT_CREATED ? "create" : "write",
                   request.file_name, why);
  }
  return numeror_exit_status({.end = NUMEROR_FILE_ENDED, .file = written});
}
