// The store: the serial numbers of a product and the record of every run, kept in a database
// that the stations of a line share (PostgreSQL, through libpq) or one station keeps for
// itself (SQLite, a local file). Only the production front-end links it; the programming
// tools never do.
//
// What the database itself holds to, whatever a program does:
//   - a serial number (its words at their address) is in the store once;
//   - it is held by one run at a time: a run holds at most one reserved number;
//   - a used number has exactly one record, a verified one that names it and the run that
//     used it, and a verified record's number is used by that run: neither is stored
//     without the other (both in one transaction, checked at its commit);
//   - a used or spent number never changes, and a run's record is never deleted or changed.
//
// A number's life: free → reserved (by one run: station, port, run, time) → used (the part
// verified, in the transaction that stores its record), or back to free (the part failed,
// or the run never pulsed it), or spent (a failed part's number with --serial-spend-failed),
// or taken: kept for the part that may hold its words (a run interrupted, its link failed,
// or its station gone), given to no blank part, only to a part that holds those words
// (store_claim, or a finish naming them), or released by the operator once those parts are
// scrapped (store_release_station).
//
// A station is gone when its process is: PostgreSQL knows by the session's connection (a
// lock it holds while connected), SQLite by the process on this machine. The reservations
// of a station gone are taken back (reserved → taken) at the start of any session and by
// store_release_station.
//
// Every transaction can be run again whole, so one whose commit went unanswered is retried
// without harm: a run's reservation is the run's (asking again returns it), a run's finish is
// one record (a second finds it stored). Conflicting transactions (SQLITE_BUSY, a
// serialization failure, a deadlock) are retried a bounded number of times.
//
// Results, never exceptions.
#ifndef PRODUCTION_STORE_H
#define PRODUCTION_STORE_H

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "production/number_series.h"

enum store_status {
  STORE_OK,
  STORE_UNREACHABLE,    // no server answered, or the connection went and did not come back;
                        // the store could not be opened: nothing was changed by this call
  STORE_REFUSED,        // not a store's URL, a password on the command line, a database that
                        // cannot keep the records as written, a file in a place others write
  STORE_SCHEMA_OLDER,   // made by an older version: `storor init` migrates it
  STORE_SCHEMA_NEWER,   // made by a newer version than this program knows
  STORE_NONE_LEFT,      // no free number (of the layout asked)
  STORE_DISK_FULL,      // nothing was written
  STORE_BUSY,           // conflicting transactions, retried to the bound: nothing was written
  STORE_FILE_REFUSED,   // a serial-number file that cannot be loaded: nothing was loaded
  STORE_STATION_RUNNING,  // store_release_station: the station's session is still going
  STORE_FAILED,         // any other fault (the database refused the change): nothing written
};

struct store_result {
  enum store_status status = STORE_OK;
  std::string message;  // what happened, for a line on standard error; "" when OK
  bool ok() const { return status == STORE_OK; }
};

// The schema's version this program makes and uses.
int store_known_schema_version();

struct store;
struct store_closer {
  void operator()(struct store *store) const;
};
using store_handle = std::unique_ptr<struct store, store_closer>;

enum store_open_mode {
  STORE_USE,      // an empty database gets the schema (first use); an older one is refused
  STORE_MIGRATE,  // also an older schema brought up to this version, each step in order
  STORE_LOOK,     // as it is, whatever its version, nothing made: for its version alone
  STORE_READ,     // nothing made, not even a SQLite file: any schema but this version's is
                  // refused (STORE_SCHEMA_OLDER, also for none yet; STORE_SCHEMA_NEWER)
};

// `url`: "sqlite:PATH" (the file made if missing, in a directory only its owner writes), or
// a libpq connection string ("host=... dbname=...") or URL ("postgresql://user@host/db").
// A password in it is refused: it would show in the process list; libpq's password file
// (~/.pgpass, PGPASSFILE) or service file keeps it. `application` names the program to the
// server. `migrated_from` (when not null) is the version found, 0 for an empty store.
struct store_result store_open(const std::string &url, enum store_open_mode mode, const std::string &application,
                               store_handle *store, int *migrated_from = nullptr);

// The schema's version as the store has it (0: none yet).
int store_schema_version(struct store &store);

// ---- Numbers in ----

struct store_load_counts {
  int64_t loaded = 0;      // new in the store
  int64_t present = 0;     // in the store already (a file loaded again): left as they were
  int64_t used_in_file = 0;   // marked used in the file: not loaded
  int64_t taken_in_file = 0;  // marked otherwise (taken by a part): not loaded
};

// Every unused record of a serial-number file (as etchor reads one), in one transaction;
// then each record loaded is marked used in the file, so that the file gives none of them to
// a part again: the store gives them now. The file is locked whole meanwhile; one a run holds
// a record of is refused (STORE_FILE_REFUSED), as is one that is malformed.
struct store_result store_load_file(struct store &store, const char *path, struct store_load_counts *counts);

// The series' numbers, in one transaction (source "generated").
struct store_result store_generate(struct store &store, const struct number_series &series,
                                   struct store_load_counts *counts);

// ---- Stations, runs and numbers out ----

// A station's session: one front-end process (gangor for a tray, a test's taker) from its
// start to its end.
struct store_session {
  int64_t id = 0;
  std::string station;
  int64_t taken_back = 0;  // reservations of stations gone, taken back at its start
};

// Begins the store's session for `station` (a host name, 1 to 64 printable characters, no
// blank): the reservations of every station gone are taken back first. One session a store.
struct store_result store_begin_session(struct store &store, const std::string &station, struct store_session *session);

// Ends it: what its runs still hold is taken (kept for the parts that may hold its words).
struct store_result store_end_session(struct store &store);

// One run of the session on one port. Its id, "SESSION.PORT.SEQUENCE", names it in the store.
struct store_run {
  int64_t session = 0;
  std::string station;
  int port = 0;
  std::string id;
};
struct store_run store_new_run(const struct store_session &session, int port, int sequence);

// The words a part gets, at their word address.
struct store_words {
  uint16_t address = 0;
  std::vector<uint16_t> words;
  bool operator==(const struct store_words &other) const {
    return address == other.address && words == other.words;
  }
};

enum store_number_state { NUMBER_FREE, NUMBER_RESERVED, NUMBER_TAKEN, NUMBER_USED, NUMBER_SPENT };
const char *store_number_state_name(enum store_number_state state);  // "free", "reserved", ...

struct store_number {
  int64_t id = 0;
  struct store_words words;
  std::string value;  // the number the words spell, decimal; "" when beyond 64 bits
  enum store_number_state state = NUMBER_FREE;
  std::string station, run;  // who holds it (reserved, taken) or used or spent it
  int port = 0;
};

// Only numbers at this word address in this many words (a job's); nullptr: any.
struct store_layout {
  uint16_t address;
  int word_count;
};

// A free number for the run, reserved in one transaction (the run's own when it holds one).
// STORE_NONE_LEFT, with the counts in the message, when there is none.
struct store_result store_reserve(struct store &store, const struct store_run &run, const struct store_layout *layout,
                                  struct store_number *number);

// The number whose words these are, whatever its state: `found` false when the store has
// none.
struct store_result store_find(struct store &store, const struct store_words &words, struct store_number *number,
                               bool *found);

enum store_claim_verdict {
  CLAIM_HELD,          // the run holds it now (it was taken, free, or the run's already); the
                       // run's other reservation, if any, is free again
  CLAIM_NOT_IN_STORE,  // no number has these words
  CLAIM_USED,          // a used number: the part is a duplicate
  CLAIM_SPENT,         // a spent number: given to a failed part before
  CLAIM_ELSEWHERE,     // a run still going holds it
};

// The part in the run's socket holds these words (all, or as far as an interrupted run got):
// it keeps its number. The resume of an interrupted part.
struct store_result store_claim(struct store &store, const struct store_run &run, const struct store_words &words,
                                enum store_claim_verdict *verdict, struct store_number *number);

// The taken numbers (of the layout): the ones a part may hold, for the run's serial-number
// file beside its fresh one.
struct store_result store_taken_numbers(struct store &store, const struct store_layout *layout,
                                        std::vector<struct store_number> *numbers);

// The used and spent numbers at the words' address, in as many words, whose every word has
// each bit set that the given one has: a part that holds one of them could take the given
// words by having bits cleared, so a check of that part against its file finds no conflict.
// A run given these words is told of them (marked used in its serial-number file), so that
// such a part is refused as a duplicate instead of getting a second number.
struct store_result store_settled_over(struct store &store, const struct store_words &words,
                                       std::vector<struct store_number> *numbers);

// The number as the one record of a serial-number file ("\n" ended), for the run's etchor.
std::string store_num_line(const struct store_words &words);

// ---- A run's end ----

enum store_verdict {
  VERDICT_USED,      // the part verified: the number is used, this record its record
  VERDICT_RELEASED,  // the part failed, or the number never reached it: free again
  VERDICT_SPENT,     // the part failed, --serial-spend-failed: never given again
  VERDICT_KEPT,      // interrupted, a link fault, killed: taken, for the part that holds its words
};
const char *store_verdict_name(enum store_verdict verdict);  // "used", "released", ...
bool store_verdict_named(const std::string &name, enum store_verdict *verdict);

struct store_finish {
  struct store_run run;
  std::string record_line;  // the run's record, one JSON object, as written (no newline)
  enum store_verdict verdict = VERDICT_RELEASED;
  bool has_number = false;  // the run had a number: the one the part got or holds
  struct store_words words;
};

enum store_fate {
  FATE_NO_NUMBER,       // the run had none: the record alone (any reservation released)
  FATE_APPLIED,         // the verdict is the number's now
  FATE_STORED_BEFORE,   // this run's record was stored already (a finish written again)
  FATE_NOT_IN_STORE,    // no number has the words: the record stored without one
  FATE_ELSEWHERE,       // a run still going holds the number: record stored, number left
  FATE_USED_BEFORE,     // used by another part already: a number in two parts; record stored
  FATE_SPENT_BEFORE,    // spent on a failed part before: record stored, nothing marked
};

// The run's record stored and its number's verdict applied in one transaction; the run's
// other reservation (one it never pulsed: the part held another number) is released in it.
struct store_result store_finish_run(struct store &store, const struct store_finish &finish, enum store_fate *fate);

// ---- For the operator ----

// The taken numbers of `station` (its runs interrupted, its parts scrapped) made free again,
// or with `spend` spent; its reservations taken back first if it is gone. Refused
// (STORE_STATION_RUNNING, nothing changed) while a session of the station is still going.
struct store_result store_release_station(struct store &store, const std::string &station, bool spend,
                                          int64_t *released);

// Every record, in the order stored, each line as written: what a record file holds.
// `line` returns false to stop (a failed write): the result is then STORE_FAILED.
struct store_result store_export_records(struct store &store, const std::function<bool(const std::string &)> &line);

struct store_counts {
  int64_t free = 0, reserved = 0, taken = 0, used = 0, spent = 0;
  int64_t records = 0;
  int64_t sessions_running = 0;
};
struct store_result store_count(struct store &store, struct store_counts *counts);

#endif
