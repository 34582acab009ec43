// The text of the progress indicator: the pass, words done of the total, the percentage, the
// time elapsed and, once a second has gone by, an estimate of the time left.
#ifndef CONSOLE_PROGRESS_LINE_H
#define CONSOLE_PROGRESS_LINE_H

#include <string>

// E.g. "programming: 1234 of 16384 words, 7%, 0:01 elapsed, about 0:13 left" when the width is
// not known (0). On a terminal `width` columns wide it never reaches the last column: with a
// bar where there is room ("programming |###      | 7%, 1234/16384 words, 0:01 elapsed, 0:13
// left"), else in shorter words, down to the percentage and the time left.
std::string progress_line(const std::string &pass, long done, long total, long elapsed_ms, int width);

// Seconds as m:ss, or h:mm:ss from an hour on.
std::string clock_text(long seconds);

#endif
