// Where the run is, for a front-end that shows it (etchor --progress-fd=N, gangor's screen):
// short lines on a pipe, each written whole in one write or not at all. Nothing here ever
// waits, since the supply may be on: a front-end that does not read loses lines, not time,
// and each line says all it is about, so a lost one costs nothing but a step of the display.
//   step NAME              a step without words to count: "step identifying"
//   words DONE TOTAL PASS  a pass of words, at its start and every PROGRESS_CHANNEL_WORDS
//                          words and its last: "words 64 256 checking"
//   device TEXT            the device identified: "device PIC17C766 revision 0x000"
//   serial TEXT            the serial number the part gets: "serial 1004", "serial line 7"
// Without a channel every call does nothing.
#ifndef CONSOLE_PROGRESS_CHANNEL_H
#define CONSOLE_PROGRESS_CHANNEL_H

#define PROGRESS_CHANNEL_WORDS 64

// Takes `fd`, which must be a pipe's (or a FIFO's) write end: 0, EINVAL for anything else, or
// the errno of what failed. Written through a non-blocking descriptor of its own, so that the
// pipe's shared flags stay as the front-end left them.
int progress_channel_open(int fd);

// "WHAT TEXT" as one line; TEXT cut where the line would not fit.
void progress_channel_say(const char *what, const char *text);

// The pass's line when `done` is its first, its last or a multiple of PROGRESS_CHANNEL_WORDS.
void progress_channel_words(const char *pass, long done, long total);

#endif
