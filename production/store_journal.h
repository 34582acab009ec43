// A station's finishes kept on its own disk while the store is out of reach (the server lost
// mid-tray), and written into the store when it answers again: the runs in progress end as
// they would, their records and marks are never lost, and their numbers stay reserved in the
// store meanwhile, so no other run can get them. One journal a station; each finish is one
// line, appended whole and synced before it counts as kept.
#ifndef PRODUCTION_STORE_JOURNAL_H
#define PRODUCTION_STORE_JOURNAL_H

#include <string>
#include <vector>

#include "production/store.h"

// Appends the finish to the journal (made if missing). OK once it is on the disk.
struct store_result store_keep_finish(const std::string &journal, const struct store_finish &finish);

// The store's finish, or when the store cannot take it now (out of reach, busy, full) the
// journal's: `kept` says which. A finish the store refused (STORE_FAILED) is neither.
struct store_result store_finish_or_keep(struct store &store, const std::string &journal,
                                         const struct store_finish &finish, enum store_fate *fate, bool *kept);

struct store_kept_finish {
  std::string run;
  struct store_result result;
  enum store_fate fate = FATE_NO_NUMBER;
};

// Every finish the journal keeps written into the store (a finish the store has already is
// found there: the journal may be written twice); the journal emptied once every one is in.
// Stops at the first the store cannot take now (its result is the call's). `finishes` gets
// each one tried. A missing journal holds none.
struct store_result store_write_kept(struct store &store, const std::string &journal,
                                     std::vector<struct store_kept_finish> *finishes);

#endif
