#include "siphor/image_file.h"

#include "link/device_image.h"
#include "link/hex_profile.h"
#include "platform/text_file.h"
#include "siphor/hex_writer.h"

int write_image_file(FILE *fp, int include_blanks) {
  int result = write_file(fp, user_data, 0x0000, USER_WORDS, include_blanks);
  if (result == 0) result = write_file(fp, config_data, CONFIG_BASE_ADDRESS, CONFIG_WORDS, include_blanks);
  // The end-of-file line is still tried after a failure, so a partial file at least ends.
  if (fputs(HEX_EOF_LINE, fp) == EOF) result = FILE_WRITE_ERROR;
  // A full disk may show only when the last buffer goes out; that is no success either.
  if (text_close(fp) == EOF && result == 0) result = FILE_WRITE_ERROR;
  return result;
}
