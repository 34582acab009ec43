/*
 * Sums program memory together with a configuration word and prints the result on standard error.
 * A file's figure and a device's both go through image_checksum and print_checksum_line, so the
 * two lines can be compared directly. The identification word decides how many words are summed,
 * and a null pointer for it means the full USER_WORDS. Code protection splits the paths: a file
 * still gets its checksum, with a note, while a device gets none.
 */
#include "common/checksum_report.h"

#include <cstdio>

#include "device/checksum.h"
#include "device/config_word.h"
#include "device/device_types.h"

namespace {

// "Checksum of WHAT: 0x1234 (MEMORY, configuration word 0xffff)", the file's and the device's alike.
void print_checksum_line(const char *what, uint16_t checksum, const uint16_t *id, uint16_t config_word) {
  char memory[128];
  describe_checksum_memory(id, memory, sizeof memory);
  fprintf(stderr, "Checksum of %s: 0x%4.4x (%s, configuration word 0x%4.4x)\n", what, static_cast<unsigned>(checksum),
          memory, static_cast<unsigned>(config_word));
}

}  // namespace

int checksum_words(const uint16_t *id) { return id != nullptr ? program_words_of_id(*id) : USER_WORDS; }

uint16_t image_checksum(const struct device_image *image, const uint16_t *id, uint16_t config_word) {
  return memory_checksum(image->user_data, checksum_words(id), config_word);
}

bool unprotected_checksum(const struct device_image *image, const uint16_t *id, uint16_t config_word,
                          uint16_t *checksum) {
  // Returns before the sum is made, so a refusal leaves the caller's `checksum` as it was.
  if (implies_code_protection(config_word)) return false;
  *checksum = image_checksum(image, id, config_word);
  return true;
}

void describe_checksum_memory(const uint16_t *id, char *text, unsigned long size) {
  // `type` is null in two cases, which `id` tells apart below: no identification word at all, or
  // one whose type code is not known.
  const struct device_type *type = id != nullptr ? device_type_of_id(*id) : nullptr;
  unsigned words = static_cast<unsigned>(checksum_words(id));
  if (type != nullptr)
    snprintf(text, size, "0x%4.4x program words of a %s", words, type->name);
  else
    snprintf(text, size, "0x%4.4x program words, the largest memory: the device %s", words,
             id != nullptr ? "is of unknown type" : "could not be identified");
}

uint16_t print_file_checksum(const char *file_name, const struct device_image *image, const uint16_t *id,
                             uint16_t config_word) {
  uint16_t checksum = image_checksum(image, id, config_word);
  // Flushed so that buffered standard output appears ahead of this line when both streams go to
  // one place.
  fflush(stdout);
  print_checksum_line(file_name, checksum, id, config_word);
  if (implies_code_protection(config_word))
    fprintf(stderr,
            "Note - its configuration word code-protects the device, whose program memory then reads back "
            "scrambled: no checksum read from the device will match\n");
  return checksum;
}

bool print_device_checksum(const struct device_image *image, uint16_t id, uint16_t *checksum) {
  // The word comes from the image read, whereas print_file_checksum is handed its word by the
  // caller.
  uint16_t config_word = image->config_data[0];
  fflush(stdout);
  if (!unprotected_checksum(image, &id, config_word, checksum)) {
    fprintf(stderr,
            "Checksum of the device not shown: it is code protected (configuration word 0x%4.4x), so its program "
            "memory reads back scrambled\n",
            static_cast<unsigned>(config_word));
    return false;
  }
  print_checksum_line("the device", *checksum, &id, config_word);
  return true;
}
