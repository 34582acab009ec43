/*
 * Holds a job against the files it names, then turns it into the request the runs take, or prints
 * it. check_job_files loads the HEX file first; only when that passes are the protect word and the
 * serial numbers compared with it, since both need what the image holds. Mistakes are gathered
 * through job_mistake, and a longer list at the end means the job failed. request_of_job lends out
 * pointers into the job and the job_files, so it comes after check_job_files, and both must
 * outlive the request.
 */
#include "gangor/job_checks.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "device/config_word.h"
#include "hex/hex_reader.h"
#include "platform/text_file.h"
#include "production/serial_file_reader.h"

namespace {

// Pads to four digits, so 0x1F gives 0x001f; a wider value keeps all its digits, at most ten
// characters with the 0x for 32 bits.
std::string hex4(unsigned value) {
  char text[16];
  snprintf(text, sizeof text, "0x%4.4x", value);
  return text;
}

// The program as etchor will read it; false, said, when etchor would refuse it.
bool read_program(const struct gangor_job *job, struct device_image *image, struct job_files *files,
                  struct job_mistakes *mistakes) {
  // check_serial_numbers takes any word that differs from ERASED as the program's, so nothing of
  // an earlier load may stay in the image.
  erase_image(image);
  FILE *fp = text_open(job->hex.c_str(), "r");
  if (fp == nullptr) {
    job_mistake(mistakes, "hex", job->hex + ": cannot open: " + strerror(errno));
    return false;
  }
  struct hex_fault_place place {};
  enum file_result read = load_file(fp, image, &place);
  text_close(fp);
  if (read != FILE_OK) {
    job_mistake(mistakes, "hex", job->hex + ":" + std::to_string(place.line) + ": " + place.found);
    return false;
  }
  // A file can load without a fault and still give no program word; last_address is used as a
  // program's end only after this test.
  if (!image_holds_program(image)) {
    job_mistake(mistakes, "hex", job->hex + " holds no program word");
    return false;
  }
  files->config_word = image->config_data[0];
  files->last_address = image->last_address;
  // The interpretation runs on a copy: whatever it writes there, the image and files->config_word
  // keep the word as the file gives it.
  uint16_t expanded[CONFIG_WORDS];
  memcpy(expanded, image->config_data, sizeof expanded);
  bool taken = interpret_config_data(expanded);
  // No return here: the size is still tested, so a job with both mistakes hears of both at once.
  if (!taken) job_mistake(mistakes, "hex", job->hex + "'s configuration word " + hex4(files->config_word) +
                                               " is not one etchor programs");
  // Addresses count from 0, so the last word of a part with 0x4000 words is 0x3fff, and a program
  // ending at 0x4000 is one word too long.
  if (image->last_address >= job->part->program_words) {
    job_mistake(mistakes, "hex", job->hex + " ends at word " + hex4(static_cast<unsigned>(image->last_address)) +
                                     ", beyond a " + job->part->name + "'s last, " +
                                     hex4(job->part->program_words - 1u));
    taken = false;
  }
  return taken;
}

// The confirmation etchor would otherwise ask a person for, and its need of config.
void check_protection(const struct gangor_job *job, uint16_t config_word, struct job_mistakes *mistakes) {
  // At most one of the three mistakes is said. A protect equal to the file's word is still refused
  // when that word protects nothing, and a protecting word needs its confirmation even with config
  // = false.
  bool protecting = implies_code_protection(config_word);
  if (job->protects && !job->config) {
    job_mistake(mistakes, "protect", "needs config = true: without it no part is protected");
  } else if (job->protects && (job->protect != config_word || !protecting)) {
    job_mistake(mistakes, "protect",
                hex4(job->protect) + " is not " + job->hex + "'s configuration word implying code protection (" +
                    (config_word == ERASED ? std::string("it gives none") : "it gives " + hex4(config_word)) + ")");
  } else if (!job->protects && protecting) {
    job_mistake(mistakes, "hex",
                job->hex + "'s configuration word " + hex4(config_word) + " protects the part: confirm it with " +
                    (job->config ? "" : "config = true and ") + "protect = " + hex4(config_word));
  }
}

// Every record where the job says the firmware reads its number, and one of them left.
void check_serial_numbers(const struct gangor_job *job, const struct device_image *image, struct job_files *files,
                          struct job_mistakes *mistakes) {
  // `end` is one past the last word: 4 words at 0x3ff0 give end 0x3ff4 and the span "0x3ff0 to
  // 0x3ff3".
  uint32_t first = job->serial_address, end = first + static_cast<uint32_t>(job->serial_words);
  std::string span = hex4(first) + " to " + hex4(end - 1);
  // An `end` equal to the part's word count still fits. This comes before the loop, which indexes
  // the image with these addresses.
  if (end > static_cast<uint32_t>(job->part->program_words)) {
    job_mistake(mistakes, "serial.address", span + " lies beyond a " + std::string(job->part->name) + "'s last word, " +
                                                hex4(job->part->program_words - 1u));
    return;
  }
  // One overlapping word is enough to refuse the span, so only the lowest is named.
  for (uint32_t address = first; address < end; address++)
    if (image->user_data[address] != ERASED) {
      job_mistake(mistakes, "serial.address",
                  span + " overlaps the program: " + job->hex + " sets word " + hex4(address));
      return;
    }
  // A store's numbers are held to the address and words where it hands them out.
  if (job->serial.empty()) return;
  // O_NONBLOCK keeps a FIFO from holding gangor here until a writer comes, and O_NOCTTY keeps a
  // terminal from becoming its own. fstat then judges the very file that was opened, not whatever
  // the path names a moment later.
  int fd = open(job->serial.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  struct stat st {};
  if (fd < 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    job_mistake(mistakes, "serial.file",
                job->serial + ": " + (fd < 0 ? strerror(errno) : "not a regular file"));
    if (fd >= 0) close(fd);
    return;
  }
  static struct serial_file_reader reader;
  static struct serial_record record;
  serial_reader_begin(&reader, fd, job->serial.c_str());
  char why[512];
  // Declared outside the loop because its last value is needed after it: SERIAL_FILE_BAD, with the
  // reason in `why`, or the plain end of the records.
  enum serial_read read;
  while ((read = next_serial_record(&reader, &record, why, sizeof why)) == SERIAL_RECORD_READ) {
    files->serial_records++;
    // The first record that differs ends the check, so a file made for another address gives one
    // mistake, not one for each record. If both values differ, the key named is the address, but
    // the text gives both.
    if (record.address != first || record.word_count != job->serial_words) {
      const char *key = record.address != first ? "serial.address" : "serial.words";
      job_mistake(mistakes, key,
                  job->serial + ", line " + std::to_string(record.line) + ": a number of " +
                      std::to_string(record.word_count) + " words at " + hex4(record.address) + ", the job's are " +
                      std::to_string(job->serial_words) + " at " + hex4(first));
      close(fd);
      return;
    }
    // A record with neither mark adds to serial_records alone: of 10 records with 3 unused and 1
    // taken, 6 are used up.
    if (record.mark == SERIAL_UNUSED_MARK) files->serial_unused++;
    if (record.mark == SERIAL_TAKEN_MARK) files->serial_taken++;
  }
  close(fd);
  // A taken number still goes to the part that holds it: a tray stopped on the way resumes.
  if (read == SERIAL_FILE_BAD) job_mistake(mistakes, "serial.file", why);
  else if (files->serial_unused + files->serial_taken == 0)
    job_mistake(mistakes, "serial.file", job->serial + " has no serial number left: all " +
                                             std::to_string(files->serial_records) + " are used");
}

}  // namespace

bool check_job_files(const struct gangor_job *job, struct job_files *files, struct job_mistakes *mistakes) {
  *files = {};
  // The list may hold mistakes already, so success is that it has not grown, not that it is empty.
  size_t before = mistakes->said.size();
  static struct device_image image;
  if (read_program(job, &image, files, mistakes)) {
    check_protection(job, files->config_word, mistakes);
    if (job->numbered) check_serial_numbers(job, &image, files, mistakes);
  }
  // The request carries these two as text, as a command line gives them; `files` owns the strings.
  files->delay = std::to_string(job->delay);
  if (job->protects) files->protect = hex4(job->protect);
  return mistakes->said.size() == before;
}

// Call it only for a job that passed the checks, as it follows job->part. An optional text left
// out is empty in the job and becomes null here. Changing a string in `job` or `files` afterwards
// can leave the request with a stale pointer.
void request_of_job(const struct gangor_job *job, const struct job_files *files, struct gangor_request *request) {
  request->file_name = job->hex.c_str();
  request->port_count = static_cast<int>(job->ports.size());
  for (int k = 0; k < request->port_count; k++) request->ports[k] = job->ports[static_cast<size_t>(k)];
  request->delay = files->delay.c_str();
  request->config = job->config;
  request->record = job->record.c_str();
  // Null also when a store hands out the numbers; serial_words then still tells that parts are
  // numbered, since a [serial] table's count is at least 1.
  request->serial = job->numbered && !job->serial.empty() ? job->serial.c_str() : nullptr;
  request->store = job->store.empty() ? nullptr : job->store.c_str();
  request->serial_address = static_cast<int>(job->serial_address);
  request->serial_words = job->numbered ? job->serial_words : 0;
  request->spend_failed = job->spend_failed;
  request->protect = job->protects ? files->protect.c_str() : nullptr;
  // No key of a job asks for force, so a job runs without it.
  request->force = false;
  request->log = job->log.empty() ? nullptr : job->log.c_str();
  request->part = job->part->name;
  request->product = job->product.c_str();
}

void print_job(const struct gangor_job *job, const struct job_files *files, const struct gangor_request *request) {
  std::string ports;
  for (int lpt : job->ports) ports += (ports.empty() ? "" : ",") + std::to_string(lpt);
  printf("Job %s: %s, on %s parts\n", job->path.c_str(), job->product.c_str(), job->part->name);
  printf("Program: %s, words 0x0000 to %s, %s configuration word %s%s\n", job->hex.c_str(),
         hex4(static_cast<unsigned>(files->last_address)).c_str(), job->config ? "with its" : "without its",
         hex4(files->config_word).c_str(), job->protects ? " (code protection confirmed)" : "");
  // With a store no serial-number file was read, so there are no counts to print.
  if (job->numbered && job->serial.empty())
    printf("Serial numbers: from the store %s, %d words at %s%s\n", job->store.c_str(), job->serial_words,
           hex4(job->serial_address).c_str(), job->spend_failed ? "; a failed part's number is spent" : "");
  else if (job->numbered)
    printf("Serial numbers: %s, %d words at %s, %d of %d unused, %d taken by unfinished parts%s\n",
           job->serial.c_str(), job->serial_words, hex4(job->serial_address).c_str(), files->serial_unused,
           files->serial_records, files->serial_taken, job->spend_failed ? "; a failed part's number is spent" : "");
  else
    printf("Serial numbers: none\n");
  // The default log name is built as main builds it; the two must stay alike, or --check would
  // name another file than a run writes.
  printf("Records: %s%s; session log %s\n", job->record.c_str(),
         job->store.empty() ? "" : (" and the store " + job->store).c_str(),
         request->log != nullptr ? request->log : (job->record + ".log").c_str());
  printf("Ports: LPT %s, delay %d\n", ports.c_str(), job->delay);
}
