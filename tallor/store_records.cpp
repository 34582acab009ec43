// A store's records as a source of lines, as `storor export` writes them.
#include <deque>

#include "production/store.h"
#include "tallor/record_source.h"

namespace {

// All lines are in memory before the first read, so this source reports only a line or the end; it
// never returns SOURCE_FAILED and leaves `why` alone.
class store_source : public record_source {
 public:
  store_source(std::string name, std::deque<std::string> lines) : name_(std::move(name)), lines_(std::move(lines)) {}

  enum source_read next_line(std::string *line, bool *cut, std::string *) override {
    // At the end neither `*line` nor `*cut` is written: a caller must look at the result first.
    if (lines_.empty()) return SOURCE_ENDED;
    *cut = lines_.front().size() > LONGEST_RECORD_LINE;
    *line = lines_.front().substr(0, LONGEST_RECORD_LINE);
    // Each line is dropped once handed out, so a source can be read through only once.
    lines_.pop_front();
    return SOURCE_LINE;
  }

  const std::string &name() const override { return name_; }

 private:
  std::string name_;
  std::deque<std::string> lines_;
};

}  // namespace

std::unique_ptr<record_source> open_store_records(const std::string &url, std::string *why) {
  store_handle store;
  int version = 0;
  // A report makes nothing, not even a SQLite file, and changes nothing, not even an older schema.
  struct store_result opened = store_open(url, STORE_READ, "tallor", &store, &version);
  if (opened.status == STORE_SCHEMA_OLDER || opened.status == STORE_SCHEMA_NEWER)
    opened.message = version == 0 ? "no store there yet ('storor init' makes one)"
                                  : "the store's schema is version " + std::to_string(version) +
                                        ", this tallor reads version " + std::to_string(store_known_schema_version()) +
                                        (version < store_known_schema_version() ? ": 'storor init' migrates it" : "");
  std::deque<std::string> lines;
  // The export's result replaces the opening's, so the one check below covers both. A failure part
  // way through gives up the lines already collected: the caller gets nullptr, not a part of the
  // records.
  if (opened.ok()) opened = store_export_records(*store, [&lines](const std::string &line) {
    lines.push_back(line);
    return true;
  });
  if (!opened.ok()) {
    *why = opened.message;
    return nullptr;
  }
  return std::make_unique<store_source>(url, std::move(lines));
}
