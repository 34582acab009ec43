#include "siphor/image_file.h"

#include <cerrno>

#include "console/stderr_note.h"
#include "device/device_types.h"
#include "hex/hex_profile.h"
#include "hex/hex_writer.h"
#include "platform/text_file.h"

enum file_result write_image_file(FILE *fp, const struct device_image *image, int user_words, bool include_blanks,
                                  int *error_number) {
  int reason = 0;
  if (error_number == nullptr) error_number = &reason;
  *error_number = 0;
  enum file_result result = write_file(fp, image->user_data, 0x0000, static_cast<uint16_t>(user_words), include_blanks);
  if (result == FILE_OK)
    result = write_file(fp, image->config_data, CONFIG_BASE_ADDRESS, CONFIG_WORDS, include_blanks);
  // The end-of-file line is still tried after a failure, so a partial file at least ends.
  if (fputs(HEX_EOF_LINE, fp) == EOF) result = FILE_WRITE_ERROR;
  if (result != FILE_OK) *error_number = errno;
  // A full disk may show only when the last buffer goes out; that is no success either.
  // The close gives the first failure's reason where the stream kept it.
  if (text_close(fp) == EOF) {
    if (errno != 0 || *error_number == 0) *error_number = errno;
    result = FILE_WRITE_ERROR;
  }
  return result;
}

void note_words_left_out(uint16_t device_id) {
  const struct device_type *type = device_type_of_id(device_id);
  if (type == nullptr || type->program_words >= USER_WORDS) return;
  note_on_stderr("the words above 0x%4.4x are not memory on a %s: left out of the file\n",
                 static_cast<unsigned>(type->program_words - 1), type->name);
}
