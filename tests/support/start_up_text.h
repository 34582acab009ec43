// What every tool prints before anything of its own: the banner, then (once the command line
// is accepted) the port line, here for LPT1 at 0x378 as the virtual programmer has it unless
// told otherwise.
#ifndef TESTS_SUPPORT_START_UP_TEXT_H
#define TESTS_SUPPORT_START_UP_TEXT_H

#include <string>

#include "common/tools_version.h"

inline const std::string BANNER = "Program version " TOOLS_VERSION "\n";
inline const std::string STARTUP = BANNER + "Using LPT1 ( base address 0x0378 )\n";
// The identification report of a new virtual device, a PIC17C766 of revision 0: siphor's and
// probor's on standard output, etchor's on standard error.
inline const std::string NEW_DEVICE_ID_REPORT = "Device ID = 0x0120\nDevice is a PIC17C766, Revision code 0x000\n";

#endif
