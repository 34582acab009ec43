// Where etchor's check before programming falls in the virtual programmer's count of
// increment-address commands (key=, kill=): it reads every word of the part, then the 16
// configuration locations, an increment after each.
#ifndef TESTS_SUPPORT_DEVICE_CHECK_COUNTS_H
#define TESTS_SUPPORT_DEVICE_CHECK_COUNTS_H

// Program words of a new PIC17C766, the default type, and of a PIC17C752 or PIC17C762.
inline const int WORDS_OF_766 = 0x4000;
inline const int WORDS_OF_752 = 0x2000;

inline int check_increments(int device_words = WORDS_OF_766) { return device_words + 16; }

#endif
