// Standard input, output and error are descriptors 0, 1 and 2 before a program opens anything.
#ifndef PLATFORM_STANDARD_DESCRIPTORS_H
#define PLATFORM_STANDARD_DESCRIPTORS_H

// Reopens each of descriptors 0, 1 and 2 that is closed on /dev/null. Otherwise the next file
// opened takes its number: a record file or the port node would become standard output, and
// every message would land in it (on a port, a data transfer on the programmer's supply
// lines). First thing in every main.
void reopen_closed_standard_descriptors(void);

#endif
