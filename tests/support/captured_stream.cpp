#include "tests/support/captured_stream.h"

#include <cstring>

namespace {

ssize_t capture_write(void *cookie, const char *buffer, size_t size) {
  auto *capture = static_cast<captured_stream *>(cookie);
  capture->writes++;
  // Nothing taken, as a full disk does it; the stream then marks its error (-1 would not).
  if (capture->fail_all || capture->failing_writes.count(capture->writes) != 0) return 0;
  capture->received.append(buffer, size);
  return static_cast<ssize_t>(size);
}

int capture_close(void *cookie) {
  static_cast<captured_stream *>(cookie)->closed = true;
  return 0;
}

}  // namespace

std::vector<std::string> captured_stream::lines() const {
  std::vector<std::string> out;
  size_t start = 0;
  while (start < received.size()) {
    size_t end = received.find('\n', start);
    if (end == std::string::npos) end = received.size() - 1;
    out.push_back(received.substr(start, end - start + 1));
    start = end + 1;
  }
  return out;
}

FILE *open_captured(captured_stream *capture, bool buffered) {
  cookie_io_functions_t functions;
  memset(&functions, 0, sizeof functions);
  functions.write = capture_write;
  functions.close = capture_close;
  FILE *fp = fopencookie(capture, "w", functions);
  if (fp == nullptr) return nullptr;
  if (buffered) {
    // Large enough for a whole data file, so that nothing goes out before the close.
    capture->buffer.assign(1 << 18, '\0');
    setvbuf(fp, capture->buffer.data(), _IOFBF, capture->buffer.size());
  } else {
    setvbuf(fp, nullptr, _IONBF, 0);
  }
  return fp;
}
