// Where etchor's check before programming falls in the virtual programmer's count of
// increment-address commands (key=, kill=): it reads every word of the part, then the 16
// configuration locations, an increment after each; and where a run's transfers fall in its
// count of transfers (fail=).
#ifndef TESTS_SUPPORT_DEVICE_CHECK_COUNTS_H
#define TESTS_SUPPORT_DEVICE_CHECK_COUNTS_H

// Program words of a new PIC17C766, the default type, and of a PIC17C752 or PIC17C762.
inline const int WORDS_OF_766 = 0x4000;
inline const int WORDS_OF_752 = 0x2000;

inline int check_increments(int device_words = WORDS_OF_766) { return device_words + 16; }

// Transfer numbers (fail=): the identification read takes the first three (load address
// and its word, read data); the check's read of the whole device (a new PIC17C766's 0x4000
// words), in a power cycle of its own, a reset, read data and increment per word, then the
// load of 0xFE00 and read data and increment per configuration location; then, when every
// word of the file takes one trial pulse, the reset and 11 per word.
inline const int ID_READ = 3;
inline const int DEVICE_WORDS = WORDS_OF_766;
inline int check_read(int device_words = DEVICE_WORDS) { return 1 + 2 * device_words + 2 + 2 * 16; }
inline int programming_reset() { return ID_READ + check_read() + 1; }
inline int verify_reset(int words) { return programming_reset() + 11 * words + 1; }

#endif
