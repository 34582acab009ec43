// What every tool prints before anything of its own: the banner, then (once the command line
// is accepted) the port line, here for LPT1 at 0x378 as the virtual programmer has it unless
// told otherwise.
#ifndef TESTS_SUPPORT_START_UP_TEXT_H
#define TESTS_SUPPORT_START_UP_TEXT_H

#include <string>

inline const std::string BANNER = "Program version 1.1\n";
inline const std::string STARTUP = BANNER + "Using LPT1 ( base address 0x0378 )\n";

#endif
