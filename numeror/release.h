// Taken serial numbers given back: records an etchor run marked taken (before its first
// pulse) for a part it did not finish, whose part was then scrapped or finished with another
// number. Only then: a taken record's part may hold its words, and a released record goes to
// the next blank part.
#ifndef NUMEROR_RELEASE_H
#define NUMEROR_RELEASE_H

#include <cstddef>

enum release_result {
  RELEASED,            // every record asked for is unused again (maybe none, for "all")
  RELEASE_FILE_REFUSED,  // the file cannot be opened or read, or is malformed: `why`
  RELEASE_NOT_TAKEN,   // a number asked for is in no taken record no run holds: `why`, nothing released
  RELEASE_NOT_MARKED,  // a mark could not be written: `why`, the records before it released
};

// `which`: "all" (every taken record no run holds), or serial numbers, decimal or 0x hex,
// separated by commas. Each record released ('!' to ':', synced, the file checked as etchor
// checks it before a mark) is said on standard output; one a run holds, on standard error.
enum release_result release_taken_numbers(const char *path, const char *which, char *why, size_t why_size);

// Whether `which` is "all" or such a list.
bool release_list_valid(const char *which);

#endif
