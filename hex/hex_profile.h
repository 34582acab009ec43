// Intel HEX profile shared by the reader and the writer, and the hex digit routines.
#ifndef HEX_HEX_PROFILE_H
#define HEX_HEX_PROFILE_H

// The longest record: 255 data bytes, 11 + 2 x 255 characters, and its newline. The reader
// keeps this much of a line; a longer line is checked to its end but holds no further field.
#define HEX_MAX_DATA_BYTES 255
#define HEX_LINE_CHARS (2 * HEX_MAX_DATA_BYTES + 12)
#define HEX_LINE_BUFFER (HEX_LINE_CHARS + 1)
// The shortest record, the end-of-file line, with its newline.
#define HEX_MIN_LINE 12

#define HEX_TYPE_DATA 0x00
#define HEX_TYPE_EOF 0x01
#define HEX_TYPE_SEGMENT 0x02
#define HEX_TYPE_START_SEGMENT 0x03
#define HEX_TYPE_LINEAR 0x04
#define HEX_TYPE_START_LINEAR 0x05
// A start address record's CS:IP or EIP.
#define HEX_START_ADDRESS_BYTES 4

#define HEX_EOF_LINE ":00000001FF\n"

// Value of a hex digit, either case, or -1 for any other character. Inline: the reader
// looks at every character of a file with it, twice.
inline int hexconv(int character) {
  if (character >= '0' && character <= '9') return character - '0';
  // Setting bit 5 folds 'A'-'F' onto 'a'-'f' and moves no other character into that range.
  unsigned letter = static_cast<unsigned>(character | 0x20) - 'a';
  if (letter < 6) return static_cast<int>(letter) + 10;
  return -1;
}
// Upper-case digit for 0 to 15, '?' above.
int tohex(int value);

#endif
