// Files a program is given in different roles (a program file, a serial-number file, a
// record file, a log) that are one file by two names, a link or a hard link: writing one would
// destroy the other.
#ifndef PLATFORM_DISTINCT_FILES_H
#define PLATFORM_DISTINCT_FILES_H

// Of `paths` (nullptr ones left out, and those that cannot be walked: opening them says why),
// the first two that are one file, by device and inode or, for one not there yet, by its
// place: true with their indexes in *first and *second.
bool one_file_twice(const char *const paths[], int count, int *first, int *second);

#endif
