// The console's own writers for what standard output and error lead to.
#ifndef CONSOLE_STANDARD_DESCRIPTORS_H
#define CONSOLE_STANDARD_DESCRIPTORS_H

// A non-blocking descriptor of our own for writing to what descriptor `fd` leads to (its
// /proc link, or a terminal's name), or -1. Opened only with the caller's rights: -1 while
// a set-ID start still has its raised identity, and -1 where the caller could not open the
// file for writing itself (a read-only descriptor of another user's FIFO or terminal is not
// turned into a writable one).
int open_own_writer(int fd);

#endif
