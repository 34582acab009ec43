// Naming the device from its identification word: type code in bits 15 to 5, revision in 4 to 0.
#ifndef COMMON_IDENTIFICATION_REPORT_H
#define COMMON_IDENTIFICATION_REPORT_H

#include <cstddef>
#include <cstdint>
#include <cstdio>

// The two report lines: the word, then the type and the revision code on one line.
void print_identification(FILE *console, uint16_t id);

// The device in a few words: "PIC17C766 revision 0x000", "device 0x1234 of unknown type".
void name_identification(uint16_t id, char *text, size_t size);

#endif
