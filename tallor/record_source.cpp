/*
 * Reads records line by line from a descriptor, through a block kept between calls, so a line may
 * span several reads and one read may hold several lines. open_record_file chooses standard input
 * or opens the path, and the source closes only what was opened for it.
 */
#include "tallor/record_source.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

class file_source : public record_source {
 public:
  file_source(int fd, std::string name, bool owned) : fd_(fd), name_(std::move(name)), owned_(owned) {}
  ~file_source() override {
    if (owned_) close(fd_);
  }
  // A copy would close the same descriptor a second time.
  file_source(const file_source &) = delete;
  file_source &operator=(const file_source &) = delete;

  enum source_read next_line(std::string *line, bool *cut, std::string *why) override {
    line->clear();
    *cut = false;
    for (;;) {
      if (start_ == end_) {
        // A last line without a newline is still handed out; the next call then reports the end.
        if (ended_) return line->empty() && !*cut ? SOURCE_ENDED : SOURCE_LINE;
        ssize_t got = read(fd_, block_, sizeof block_);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
          *why = strerror(errno);
          return SOURCE_FAILED;
        }
        start_ = 0;
        end_ = static_cast<size_t>(got);
        ended_ = got == 0;
        continue;
      }
      const char *from = block_ + start_;
      const void *newline = memchr(from, '\n', end_ - start_);
      size_t length = newline != nullptr ? static_cast<size_t>(static_cast<const char *>(newline) - from) : end_ - start_;
      // With room for 2 more characters and 5 found, 2 are kept and the line is marked cut. The
      // rest is still consumed, so the next call starts at the next line.
      size_t room = LONGEST_RECORD_LINE - line->size();
      line->append(from, length < room ? length : room);
      *cut = *cut || length > room;
      start_ += length;
      if (newline != nullptr) {
        start_++;
        return SOURCE_LINE;
      }
    }
  }

  const std::string &name() const override { return name_; }

 private:
  int fd_;
  std::string name_;
  bool owned_;
  char block_[65536];
  // The unread part of block_ runs from start_ up to, not including, end_.
  size_t start_ = 0, end_ = 0;
  bool ended_ = false;
};

}  // namespace

std::unique_ptr<record_source> open_record_file(const std::string &path, std::string *why) {
  if (path == "-") return std::make_unique<file_source>(STDIN_FILENO, "standard input", false);
  // Only read: a pipe or a FIFO (a store's export, <(...)) is as good as a file.
  int fd = open(path.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    *why = strerror(errno);
    return nullptr;
  }
  return std::make_unique<file_source>(fd, path, true);
}
