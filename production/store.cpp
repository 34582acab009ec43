// Opening a store, its schema brought to this version, and the transaction every change
// goes through.
#include "production/store.h"

#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <random>

#include "production/serial_file_reader.h"
#include "production/store_internal.h"
#include "production/store_schema.h"
#include "production/trace_text.h"

namespace {

// Conflicts on a busy line clear within a few attempts; a transaction still in the way after
// this many is reported rather than tried for ever.
const int MOST_ATTEMPTS = 10;

// Up to 2^attempt ms (at most 100 ms), at random, so that the runs in each other's way do
// not all come back at once.
void pause_before_retry(int attempt) {
  // Seeded once per process; the process id is mixed in so that two runs started within the same
  // second on one machine still draw different waits.
  static std::minstd_rand random(static_cast<unsigned>(getpid()) ^ static_cast<unsigned>(time(nullptr)));
  // Attempt 3 draws from 0 to 8 ms and attempt 6 from 0 to 64; from attempt 7 the cap of 100 takes
  // over, as 2^7 is already 128.
  long most_ms = attempt >= 7 ? 100 : std::min(100L, 1L << attempt);
  long ms = static_cast<long>(random() % static_cast<unsigned long>(most_ms + 1));
  // With ms at most 100, tv_nsec stays far below the full second that nanosleep would reject, so
  // tv_sec can remain 0.
  struct timespec wait = {.tv_sec = 0, .tv_nsec = ms * 1000000};
  nanosleep(&wait, nullptr);
}

struct store_location {
  bool sqlite = false;
  std::string target;  // the file, or libpq's connection string
};

// Tells the two databases apart by prefix: "sqlite:/a/b.db" gives the path "/a/b.db", while a
// server's string is kept whole for libpq to parse.
bool read_url(const std::string &url, store_location *where, std::string *why) {
  if (url.rfind("sqlite:", 0) == 0) {
    where->sqlite = true;
    where->target = url.substr(7);
    if (!where->target.empty()) return true;
    *why = "sqlite: names no file (sqlite:PATH)";
    return false;
  }
  // Without a URL prefix, an '=' is what marks a keyword string: "dbname=line" goes on to libpq's
  // check, a bare "line.db" is refused here.
  if (url.rfind("postgresql://", 0) != 0 && url.rfind("postgres://", 0) != 0 && url.find('=') == std::string::npos) {
    *why = "not a store: give sqlite:PATH, a postgresql:// URL or a libpq connection string";
    return false;
  }
  if (!postgres_conninfo_acceptable(url, why)) return false;
  where->target = url;
  return true;
}

// The table is looked up first because selecting from a missing one is an error, which in
// PostgreSQL would also abort the transaction migrate() calls this in. A missing table or an empty
// one gives an OK reply with version 0.
db_reply read_version(db_connection &db, int *version) {
  *version = 0;
  db_reply exists = db.run(db.table_exists_sql(), {std::string("store_schema")});
  if (!exists.ok() || exists.rows.empty()) return exists;
  db_reply got = db.run("SELECT version FROM store_schema", {});
  if (got.ok() && !got.rows.empty() && got.rows[0][0]) *version = std::stoi(*got.rows[0][0]);
  return got;
}

// One step is one transaction: a failure anywhere in it rolls back the statements, the rewrite and
// the version together, leaving the store at the version before.
struct store_result migrate(struct store &s, const struct store_migration &step) {
  return store_transaction(s, [&step](db_connection &db) {
    // The lock comes before the version is read: two stations reading first could both see the old
    // version and both run the step. The version store_open_with read earlier may be out of date
    // by now.
    db_reply reply = db.lock_schema();
    int version = 0;
    if (reply.ok()) reply = read_version(db, &version);
    // Another station got there first.
    if (!reply.ok() || version >= step.version) return reply;
    // Steps go up by one: step 3 runs on a store at version 2, and one at version 1 is refused.
    if (version != step.version - 1)
      return db_failure(db_fault::refused, "the store is at version " + std::to_string(version) + ", not " +
                                               std::to_string(step.version - 1));
    const std::vector<std::string> &statements = strcmp(db.kind(), "sqlite") == 0 ? step.sqlite : step.postgresql;
    for (const std::string &statement : statements) {
      reply = db.run(statement, {});
      if (!reply.ok()) return reply;
    }
    if (step.rewrite) reply = step.rewrite(db);
    // An UPDATE that matches no row still succeeds, so the version's row has to exist by the end
    // of the first step's statements.
    if (reply.ok()) reply = db.run("UPDATE store_schema SET version = ?", {std::to_string(step.version)});
    return reply;
  });
}

}  // namespace

// The session is ended while the store still exists to do it; a deleter has no caller to report
// to, so the result is dropped.
void store_closer::operator()(struct store *store) const {
  if (store->session != 0) (void)store_end_session(*store);
  delete store;
}

// Opens the connection, reads the version, then lets the mode decide between refusing, migrating
// and taking the store as it is. `out` is filled on success alone; on an earlier return the local
// handle closes the store. `migrations` must be in ascending order and not empty, as its last
// entry gives the known version.
struct store_result store_open_with(const std::string &url, enum store_open_mode mode, const std::string &application,
                                    const std::vector<struct store_migration> &migrations, store_handle *out,
                                    int *migrated_from) {
  // A store already in the handle is closed, its session ended, before the new one is opened.
  out->reset();
  store_location where;
  std::string why;
  if (!read_url(url, &where, &why)) return {STORE_REFUSED, why};
  db_fault fault = db_fault::none;
  bool create = mode != STORE_READ;
  std::unique_ptr<db_connection> db = where.sqlite ? open_sqlite_connection(where.target, create, &why, &fault)
                                                    : open_postgres_connection(where.target, application, &why, &fault);
  if (db == nullptr) {
    enum store_status status = fault == db_fault::lost   ? STORE_UNREACHABLE
                               : fault == db_fault::full ? STORE_DISK_FULL
                                                         : STORE_REFUSED;
    return {status, where.sqlite ? why : url + ": " + why};
  }
  store_handle s(new struct store);
  s->db = std::move(db);
  s->name = url;
  char host[STATION_ROOM];
  station_name(host, sizeof host);
  s->host = host;

  int version = 0;
  db_reply read = read_version(*s->db, &version);
  if (!read.ok()) return store_failure(*s, read);
  // Set before the mode is weighed, so the caller learns the version found even when the schema is
  // then refused.
  if (migrated_from != nullptr) *migrated_from = version;
  int known = migrations.back().version;
  if (mode == STORE_LOOK) {
    s->schema_version = version;
    *out = std::move(s);
    return {};
  }
  if (version == 0 && mode == STORE_READ)
    return {STORE_SCHEMA_OLDER, url + ": no store's schema yet: 'storor init " + url + "' makes it"};
  if (version > known)
    return {STORE_SCHEMA_NEWER, url + ": the store's schema is version " + std::to_string(version) +
                                    ", newer than this program's (" + std::to_string(known) + ")"};
  // Version 0 is let through for STORE_USE: with 3 known, an empty store gets steps 1 to 3 below,
  // but one at version 2 is refused.
  if (version > 0 && version < known && mode != STORE_MIGRATE)
    return {STORE_SCHEMA_OLDER, url + ": the store's schema is version " + std::to_string(version) + ", older than " +
                                    std::to_string(known) + ": 'storor init " + url + "' migrates it"};
  // Each step commits on its own: if step 3 fails, the store stays at version 2 and a later
  // migration goes on from there.
  for (const struct store_migration &step : migrations) {
    if (step.version <= version) continue;
    struct store_result done = migrate(*s, step);
    if (!done.ok()) {
      done.message = "migrating to version " + std::to_string(step.version) + " (" + step.summary +
                     "): " + done.message;
      return done;
    }
  }
  s->schema_version = known;
  *out = std::move(s);
  return {};
}

struct store_result store_open(const std::string &url, enum store_open_mode mode, const std::string &application,
                               store_handle *store, int *migrated_from) {
  return store_open_with(url, mode, application, store_migrations(), store, migrated_from);
}

int store_schema_version(struct store &store) { return store.schema_version; }

// Commits when `body` replies OK and rolls back otherwise. `body` may run up to MOST_ATTEMPTS
// times, so whatever it writes outside the database must be set afresh on each run, and it must
// leave begin and commit to this function.
struct store_result store_transaction(struct store &s, const std::function<db_reply(db_connection &)> &body) {
  db_reply last;
  for (int attempt = 1; attempt <= MOST_ATTEMPTS; attempt++) {
    // The flag outlives the call: a connection lost on the last attempt is made again by the next
    // transaction.
    if (!s.connected) {
      std::string why;
      if (!s.db->reconnect(&why)) return {STORE_UNREACHABLE, s.name + ": " + why};
      s.connected = true;
    }
    last = s.db->begin();
    if (last.ok()) last = body(*s.db);
    if (last.ok()) last = s.db->commit();
    if (last.ok()) return {};
    // Also reached when begin itself failed or the connection is gone, so a connection's rollback
    // must cope with no open transaction.
    s.db->rollback();
    // Whether a commit that went unanswered was made is not known: the body, run again,
    // finds out (every change the store makes is one that can be asked for twice).
    if (last.fault == db_fault::lost) {
      s.connected = false;
      continue;
    }
    // A full disk or a refused statement would fail the same way again, so only conflicts wait and
    // retry.
    if (last.fault != db_fault::conflict) break;
    pause_before_retry(attempt);
  }
  return store_failure(s, last);
}

struct store_result store_failure(const struct store &store, const db_reply &reply) {
  switch (reply.fault) {
    case db_fault::none: return {};
    case db_fault::conflict:
      return {STORE_BUSY, store.name + ": still in conflict with other transactions after " +
                              std::to_string(MOST_ATTEMPTS) + " attempts: " + reply.message};
    case db_fault::lost: return {STORE_UNREACHABLE, store.name + ": " + reply.message};
    case db_fault::full: return {STORE_DISK_FULL, store.name + ": " + reply.message};
    case db_fault::refused: break;
  }
  return {STORE_FAILED, store.name + ": " + reply.message};
}

// Four lowercase hex digits a word, zeros kept: 0x0041, 0xbeef give "0041beef". The fixed width is
// what lets words_from_text split the text without separators.
std::string words_text(const std::vector<uint16_t> &words) {
  std::string text;
  char word[8];
  for (uint16_t w : words) {
    snprintf(word, sizeof word, "%4.4x", static_cast<unsigned>(w));
    text += word;
  }
  return text;
}

// Capital digits are refused, as words_text writes none. Empty text is true with no words; after
// false, `words` may hold those read before the bad digit.
bool words_from_text(const std::string &text, std::vector<uint16_t> *words) {
  words->clear();
  if (text.size() % 4 != 0) return false;
  for (size_t k = 0; k < text.size(); k += 4) {
    unsigned word = 0;
    for (size_t d = k; d < k + 4; d++) {
      char c = text[d];
      int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
      if (digit < 0) return false;
      // Highest digit first: "00af" goes 0, 0, 10, then 10 * 16 + 15 = 175.
      word = word << 4 | static_cast<unsigned>(digit);
    }
    words->push_back(static_cast<uint16_t>(word));
  }
  return true;
}

std::string words_value(const std::vector<uint16_t> &words) {
  uint64_t value = 0;
  if (!serial_words_value(words.data(), static_cast<int>(words.size()), &value)) return "";
  return std::to_string(value);
}

// number_from matches a row's state against these names, so changing one would stop stored rows
// from being recognised.
const char *store_number_state_name(enum store_number_state state) {
  switch (state) {
    case NUMBER_FREE: return "free";
    case NUMBER_RESERVED: return "reserved";
    case NUMBER_TAKEN: return "taken";
    case NUMBER_USED: return "used";
    case NUMBER_SPENT: return "spent";
  }
  return "free";
}

// Columns are taken by position: id, address, words, value, state, station, run, port. A SELECT
// that feeds this must keep that order and give all eight.
struct store_number number_from(const db_row &row) {
  struct store_number number;
  number.id = std::stoll(row[0].value_or("0"));
  number.words.address = static_cast<uint16_t>(std::stoi(row[1].value_or("0")));
  words_from_text(row[2].value_or(""), &number.words.words);
  number.value = row[3].value_or("");
  std::string state = row[4].value_or("free");
  // Walks the states by value, so NUMBER_FREE must stay first and NUMBER_SPENT last, with no gaps
  // between.
  for (int s = NUMBER_FREE; s <= NUMBER_SPENT; s++)
    if (state == store_number_state_name(static_cast<enum store_number_state>(s)))
      number.state = static_cast<enum store_number_state>(s);
  number.station = row[5].value_or("");
  number.run = row[6].value_or("");
  number.port = row[7] ? std::stoi(*row[7]) : 0;
  return number;
}
