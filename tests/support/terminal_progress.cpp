/*
 * Walks the output once and sorts it into drawn texts, erases and remaining bytes, noting whether
 * a draw still stood when other output or the end came.
 */
#include "tests/support/terminal_progress.h"

namespace {

const std::string ERASE = "\r\033[K";
const std::string DRAW_END = "\033[K\r";

// Length of the draw that starts at `at`, or 0.
size_t draw_at(const std::string &out, size_t at) {
  if (out[at] != '\r' || out.compare(at, ERASE.size(), ERASE) == 0) return 0;
  size_t end = out.find(DRAW_END, at + 1);
  if (end == std::string::npos || end == at + 1) return 0;
  // Another control character before the end means that this carriage return did not start a draw.
  if (out.find_first_of("\r\n\033", at + 1) < end) return 0;
  return end + DRAW_END.size() - at;
}

}  // namespace

terminal_progress split_progress(const std::string &out) {
  terminal_progress p;
  bool standing = false;  // a draw is on the terminal
  for (size_t at = 0; at < out.size();) {
    if (out.compare(at, ERASE.size(), ERASE) == 0) {
      standing = false;
      at += ERASE.size();
    } else if (size_t length = draw_at(out, at)) {
      // For "\r50%\033[K\r" the length is 8, and 8 - 1 - 4 leaves the three characters "50%".
      p.draws.push_back(out.substr(at + 1, length - 1 - DRAW_END.size()));
      standing = true;
      at += length;
    } else {
      if (standing) p.always_erased = false;
      standing = false;
      p.rest += out[at++];
    }
  }
  if (standing) p.always_erased = false;
  return p;
}
