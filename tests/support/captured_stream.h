// Output streams for the writer's tests: they keep what was written and fail chosen writes.
#ifndef TESTS_SUPPORT_CAPTURED_STREAM_H
#define TESTS_SUPPORT_CAPTURED_STREAM_H

#include <cstdio>
#include <set>
#include <string>
#include <vector>

struct captured_stream {
  std::set<int> failing_writes;  // write calls (from 1) that fail and store nothing
  bool fail_all = false;
  std::string received;
  int writes = 0;
  bool closed = false;
  std::vector<char> buffer;      // the buffered stream's buffer

  std::vector<std::string> lines() const;  // received, split after each "\n"
};

// Unbuffered: every string output reaches the capture as one write, so a failing write is
// the failing line. Buffered: nothing goes out before the close, where a failure shows.
FILE *open_captured(captured_stream *capture, bool buffered = false);

#endif
