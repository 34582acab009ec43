// Where the records come from, a line at a time: a record file, standard input, or a store's
// records, read the same way. Nothing here knows what a line holds.
#ifndef TALLOR_RECORD_SOURCE_H
#define TALLOR_RECORD_SOURCE_H

#include <memory>
#include <string>

enum source_read {
  SOURCE_LINE,    // a line, without its line end
  SOURCE_ENDED,
  SOURCE_FAILED,  // a read failed: `why`
};

class record_source {
 public:
  virtual ~record_source() = default;
  // The next line; one longer than any record is cut short (`*cut`), so junk without line
  // ends cannot fill the memory. A last line without its line end (a torn tail) is a line.
  virtual enum source_read next_line(std::string *line, bool *cut, std::string *why) = 0;
  // How a place in it is named, before ":LINE": the file's name, "standard input".
  virtual const std::string &name() const = 0;
};

// Longer than any record line a tool writes (production/run_record.h's buffer).
constexpr size_t LONGEST_RECORD_LINE = 65536;

// A record file, or standard input for "-"; nullptr with `why` when it cannot be opened.
std::unique_ptr<record_source> open_record_file(const std::string &path, std::string *why);

// The records of the store at `url`, each line as its run wrote it, in the order stored (as
// `storor export` writes them), read whole at once, so that they are of one moment: a place
// in it is "URL:N", the N-th record. nullptr with `why` when the store cannot be read (out of
// reach, no store, a schema this tallor does not know, or a tallor built without the store).
std::unique_ptr<record_source> open_store_records(const std::string &url, std::string *why);

#endif
