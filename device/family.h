// The PIC17C7xx family as the tools program it: the memory map, the identification and
// configuration words, and the pulses that program a word. What differs from one type to
// another is in device/device_types.h.
#ifndef DEVICE_FAMILY_H
#define DEVICE_FAMILY_H

// A word never programmed: programming only clears bits, and only UV light sets them again.
#define ERASED 0xFFFFu
// Program memory of the largest type: word addresses 0x0000 to 0x3FFF.
#define USER_WORDS 0x4000
// The identification word; read by the tools, never part of the image.
#define ID_ADDRESS 0xFDFFu
// The configuration locations 0 to 15, at word addresses 0xFE00 to 0xFE0F.
#define CONFIG_BASE_ADDRESS 0xFE00u
#define CONFIG_WORDS 16

// The identification word: the type code in bits 15 to 5, the revision in bits 4 to 0.
#define ID_TYPE_CODE_SHIFT 5
#define ID_REVISION_BITS 0x001Fu

// The configuration word, whose bit n below 15 is programmed by location n. Bits 5 and 7 to
// 13 are reserved.
#define CONFIG_FOSC 0x0003u   // oscillator: 00 LF, 01 RC, 10 XT, 11 EC
#define CONFIG_WDTPS 0x000Cu  // watchdog prescaler: 00 the watchdog off
#define CONFIG_PM0 0x0010u
#define CONFIG_PM1 0x0040u
#define CONFIG_BODEN 0x4000u  // brown-out reset
#define CONFIG_PM2 0x8000u
// PM2 PM1 PM0: 111 microprocessor, 110 microcontroller, 101 extended microcontroller, 000
// protected microcontroller, the one that reads its program memory back scrambled.
#define CONFIG_PROCESSOR_MODE (CONFIG_PM2 | CONFIG_PM1 | CONFIG_PM0)
// What the configuration locations program (0xC05F); the reserved bits read back as the
// device has them.
#define CONFIG_PROGRAMMED_BITS (CONFIG_FOSC | CONFIG_WDTPS | CONFIG_PM0 | CONFIG_PM1 | CONFIG_BODEN | CONFIG_PM2)
// The group: PM2 with the reserved bits 8 to 13, all clear or all set in a word a file may
// give (or the reserved bits alone, below). Location 15 programs it.
#define CONFIG_GROUP_MASK 0xBF00u
#define CONFIG_GROUP_LOCATION 15
// The reserved bits of the group. The assemblers' headers ask for the protected mode with
// them set and PM2 clear (the reserved bits read 1 on a part), which stands for the group all
// clear.
#define CONFIG_GROUP_RESERVED 0x3F00u

// A user word takes trial pulses, each read back, until it reads right (at most
// MAX_TRIAL_PULSES), then OVERPROGRAM_FACTOR times as many again. A configuration location
// cannot be read back: it takes CONFIG_PULSES.
#define MAX_TRIAL_PULSES 25
#define OVERPROGRAM_FACTOR 3
#define CONFIG_PULSES 100

#endif
