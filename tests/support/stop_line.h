// The line a tool writes on standard error when a signal stopped it, once the supply is off.
#ifndef TESTS_SUPPORT_STOP_LINE_H
#define TESTS_SUPPORT_STOP_LINE_H

#include <string>

// Takes the last line off `output` and returns it, its line end included; "" when the output
// does not end with a line end.
std::string take_last_line(std::string &output);

// "etchor: stopped by SIGINT while programming word 0x0123 (292 of 16384); the supply is off\n",
// the word's number in the pass one above its address unless `number` is given.
std::string stop_line(const std::string &tool, const std::string &signal, const std::string &pass,
                      unsigned address, unsigned total, unsigned number = 0);

// Whether `line` is that line for some word of a pass of `total` words from address 0 (the
// word's number one above its address), when the test cannot know which word.
bool is_stop_line_in_pass(const std::string &line, const std::string &tool, const std::string &signal,
                          const std::string &pass, unsigned total);
// The same for a pass of `total` words that leaves words out, the last at `last_address`.
bool is_stop_line_in_sparse_pass(const std::string &line, const std::string &tool, const std::string &signal,
                                 const std::string &pass, unsigned total, unsigned last_address);

#endif
