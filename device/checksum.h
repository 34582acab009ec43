// The checksum users compare a device with its file by: the 16-bit sum of every program word
// of the device's memory plus the configuration word's programmable bits, as Microchip's
// programming documents for the older PIC17 parts sum it when unprotected. The mask
// for the PIC17C7xx is what users report their programming software shows, not a figure from
// a data sheet we have.
#ifndef DEVICE_CHECKSUM_H
#define DEVICE_CHECKSUM_H

#include <cstdint>

#include "device/family.h"

// The configuration word's share of the checksum: the bits its locations program.
#define CHECKSUM_CONFIG_MASK CONFIG_PROGRAMMED_BITS

// words[0] to words[program_words - 1] (every one of the memory: an image filled with
// ERASED where a file gives nothing), plus config_word & CHECKSUM_CONFIG_MASK, modulo 0x10000.
uint16_t memory_checksum(const uint16_t *words, int program_words, uint16_t config_word);

#endif
