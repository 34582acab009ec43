// Standard input, output and error are descriptors 0, 1 and 2 before the tool opens anything.
#ifndef CONSOLE_STANDARD_DESCRIPTORS_H
#define CONSOLE_STANDARD_DESCRIPTORS_H

// Reopens each of descriptors 0, 1 and 2 that is closed on /dev/null. Otherwise the next file
// opened takes its number: the port node would become standard output, and every message
// a data transfer on the programmer's supply lines.
void reopen_closed_standard_descriptors(void);

#endif
