// Where the records come from, a line at a time: a record file or standard input; a store's
// export of its records as JSON lines would be one more kind, read the same way. Nothing here
// knows what a line holds.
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

#endif
