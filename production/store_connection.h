// The store's two databases behind one small table of operations, for production/store*.cpp
// alone: statements with '?' for each parameter in order, text in and out, and what a failure
// means for the transaction it came in. What differs between the two beyond that (a time, a
// row lock, how a station's process is known to be alive) is asked of the connection.
#ifndef PRODUCTION_STORE_CONNECTION_H
#define PRODUCTION_STORE_CONNECTION_H

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

enum class db_fault {
  none,
  conflict,  // another transaction was in the way (busy, serialization, deadlock): run it again
  lost,      // the connection went, or none could be made
  full,      // the disk (or the server's) is full
  refused,   // the statement or a constraint refused the change: a fault of the change
};

using db_value = std::optional<std::string>;  // NULL as nullopt
using db_row = std::vector<db_value>;

struct db_reply {
  db_fault fault = db_fault::none;
  std::string message;
  std::vector<db_row> rows;
  int64_t changed = 0;  // rows an INSERT, UPDATE or DELETE changed
  bool ok() const { return fault == db_fault::none; }
};

inline db_reply db_failure(db_fault fault, const std::string &message) {
  db_reply reply;
  reply.fault = fault;
  reply.message = message;
  return reply;
}

class db_connection {
 public:
  virtual ~db_connection() = default;
  virtual db_reply run(const std::string &sql, const std::vector<db_value> &params = {}) = 0;
  // Row by row, for results too big to hold: `row` returns false to stop.
  virtual db_reply each_row(const std::string &sql, const std::vector<db_value> &params,
                            const std::function<bool(const db_row &)> &row) = 0;
  // A write transaction (SQLite takes the write lock at once, so that it never has to give up
  // a read lock to write), its commit (false with the fault when it did not commit), rollback.
  virtual db_reply begin() = 0;
  virtual db_reply commit() = 0;
  virtual void rollback() = 0;
  // After a lost connection: a new one (the session's hold taken again), or false with why.
  virtual bool reconnect(std::string *why) = 0;

  // SQL for the time now, "2026-12-23T09:15:02.123Z" (the server's clock for PostgreSQL).
  virtual const char *now_sql() const = 0;
  // What a SELECT ends with to lock the rows it takes, passing over those another holds.
  virtual const char *skip_locked_sql() const = 0;
  // One parameter: a table's name; a row when it exists.
  virtual const char *table_exists_sql() const = 0;
  // In a migration's transaction: no other migrates at once.
  virtual db_reply lock_schema() = 0;
  // The migrations' statements for this database ("sqlite", "postgresql").
  virtual const char *kind() const = 0;

  // This process, as a session row keeps it ("" where the connection itself tells).
  virtual std::string process_mark() const = 0;
  // In the transaction that makes session `id`: it is held as long as this process (or its
  // connection) lives.
  virtual db_reply hold_session(int64_t id) = 0;
  // Whether session `id` (made on `host` with `process`) is still going.
  virtual db_reply session_alive(int64_t id, const std::string &host, const std::string &process, bool *alive) = 0;
};

// `*fault` says whether the database was out of reach (lost) or refused (refused). Without
// `create`, a SQLite file that is not there is refused rather than made.
std::unique_ptr<db_connection> open_sqlite_connection(const std::string &path, bool create, std::string *why,
                                                      db_fault *fault);
std::unique_ptr<db_connection> open_postgres_connection(const std::string &conninfo, const std::string &application,
                                                        std::string *why, db_fault *fault);

// Whether libpq reads `conninfo` (a connection string or URL) and finds no password in it;
// false with why.
bool postgres_conninfo_acceptable(const std::string &conninfo, std::string *why);

#endif
