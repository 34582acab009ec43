/*
 * Loads a HEX file into an image and sorts the outcome into a verdict, printing the message for a
 * file that cannot be opened or parsed. An empty program is only returned as a verdict, for the
 * caller to report.
 */
#include "common/input_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "common/messages.h"
#include "console/stderr_note.h"
#include "hex/hex_reader.h"
#include "platform/text_file.h"

enum input_file_verdict read_input_file(const char *file_name, struct device_image *image, enum file_result *fault) {
  erase_image(image);
  FILE *fp = text_open(file_name, "r");
  if (fp == nullptr) {
    // Kept at once, because perror may change errno before strerror needs it.
    int reason = errno;
    perror("Cannot access data file ");
    // Which file: the line above names none.
    fprintf(stderr, "%s: cannot open: %s\n", file_name, strerror(reason));
    return INPUT_FILE_NOT_OPENED;
  }
  printf("Reading input file...\n");
  struct hex_fault_place place;
  enum file_result read = load_file(fp, image, &place);
  text_close(fp);
  if (read != FILE_OK) {
    printf("File input error : %s\n", file_result_text(read));
    // `place` is read only here, after a failed load, to give the line number and what was found
    // there.
    note_on_stderr("%s:%lu: %s\n", file_name, place.line, place.found);
    *fault = read;
    return INPUT_FILE_FAULT;
  }
  return image_holds_program(image) ? INPUT_FILE_READ : INPUT_FILE_EMPTY;
}

// Addresses count from 0, so a type with 0x4000 program words has 0x3fff as its last.
void print_file_too_big(const struct device_type *type, int last_address) {
  // What standard output holds goes first.
  note_on_stderr("Error - the device is a %s, whose last word address is 0x%4.4x; the file's is 0x%4.4x\n",
                 type->name, static_cast<unsigned>(type->program_words - 1), static_cast<unsigned>(last_address));
  printf("File input error : %s\n", file_result_text(ADDRESS_OUT_OF_RANGE));
}
