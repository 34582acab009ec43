// Intel HEX profile shared by the reader and the writer, and the hex digit routines.
#ifndef HEX_HEX_PROFILE_H
#define HEX_HEX_PROFILE_H

// The text stream hands over at most this many characters per line read, newline included.
#define HEX_LINE_CHARS 127
#define HEX_LINE_BUFFER 128
// The shortest record, the end-of-file line, with its newline.
#define HEX_MIN_LINE 12

#define HEX_TYPE_DATA 0x00
#define HEX_TYPE_EOF 0x01
#define HEX_TYPE_SEGMENT 0x02
#define HEX_TYPE_LINEAR 0x04

#define HEX_EOF_LINE ":00000001FF\n"

// Value of an upper-case hex digit, or -1 for any other character. Inline: the reader
// looks at every character of a file with it, twice.
inline int hexconv(int character) {
  if (character >= '0' && character <= '9') return character - '0';
  if (character >= 'A' && character <= 'F') return character - 'A' + 10;
  return -1;
}
// Upper-case digit for 0 to 15, '?' above.
int tohex(int value);

#endif
