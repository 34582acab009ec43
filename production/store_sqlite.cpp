// The store in a local SQLite file: WAL, every commit synced (a record committed survives a
// power cut), the write lock taken at a transaction's start (BEGIN IMMEDIATE), so that two
// runs never both read a number as free.
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>

#include "platform/path_walk.h"
#include "production/store_connection.h"
#include "production/trace_text.h"

namespace {

// How long a statement waits for another process's write lock before it counts as a
// conflict (and the transaction is run again, a bounded number of times).
const int BUSY_WAIT_MS = 5000;

db_fault fault_of(int code) {
  switch (code & 0xFF) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED: return db_fault::conflict;
    case SQLITE_FULL: return db_fault::full;
    default: return db_fault::refused;
  }
}

std::string first_line_of(const std::string &path) {
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  return line;
}

// The process's start in clock ticks since boot (field 22 of /proc/PID/stat), "" when gone.
std::string start_time_of(const std::string &pid) {
  std::string stat = first_line_of("/proc/" + pid + "/stat");
  size_t close = stat.rfind(')');
  if (close == std::string::npos) return "";
  std::istringstream fields(stat.substr(close + 2));
  std::string field;
  // Field 3 (state) comes first after the name; the start is field 22.
  for (int k = 3; k <= 22 && fields >> field; k++)
    if (k == 22) return field;
  return "";
}

class sqlite_connection : public db_connection {
 public:
  explicit sqlite_connection(sqlite3 *db) : db_(db) {}
  ~sqlite_connection() override {
    for (auto &cached : statements_) sqlite3_finalize(cached.second);
    sqlite3_close(db_);
  }

  db_reply run(const std::string &sql, const std::vector<db_value> &params) override {
    db_reply reply;
    auto collect = [&reply](const db_row &row) {
      reply.rows.push_back(row);
      return true;
    };
    db_reply done = each_row(sql, params, collect);
    if (!done.ok()) return done;
    reply.changed = done.changed;
    return reply;
  }

  db_reply each_row(const std::string &sql, const std::vector<db_value> &params,
                    const std::function<bool(const db_row &)> &row) override {
    sqlite3_stmt *statement = prepared(sql);
    if (statement == nullptr) return failure();
    for (size_t k = 0; k < params.size(); k++) {
      int bound = params[k] ? sqlite3_bind_text(statement, static_cast<int>(k + 1), params[k]->data(),
                                                static_cast<int>(params[k]->size()), SQLITE_TRANSIENT)
                            : sqlite3_bind_null(statement, static_cast<int>(k + 1));
      if (bound != SQLITE_OK) return finished(statement, failure());
    }
    int columns = sqlite3_column_count(statement);
    for (;;) {
      int stepped = sqlite3_step(statement);
      if (stepped == SQLITE_DONE) break;
      if (stepped != SQLITE_ROW) return finished(statement, failure());
      db_row values(static_cast<size_t>(columns));
      for (int c = 0; c < columns; c++) {
        if (sqlite3_column_type(statement, c) == SQLITE_NULL) continue;
        const unsigned char *text = sqlite3_column_text(statement, c);
        values[static_cast<size_t>(c)] =
            std::string(reinterpret_cast<const char *>(text), static_cast<size_t>(sqlite3_column_bytes(statement, c)));
      }
      if (!row(values)) break;
    }
    db_reply reply;
    if (!sqlite3_stmt_readonly(statement)) reply.changed = sqlite3_changes64(db_);
    return finished(statement, reply);
  }

  db_reply begin() override { return run("BEGIN IMMEDIATE", {}); }
  db_reply commit() override { return run("COMMIT", {}); }
  void rollback() override {
    // A failed COMMIT (a deferred constraint, a busy database) leaves the transaction open.
    if (!sqlite3_get_autocommit(db_)) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
  }
  bool reconnect(std::string *why) override {
    // A local file has no connection to lose.
    *why = "the store's file cannot be used";
    return false;
  }

  const char *now_sql() const override { return "strftime('%Y-%m-%dT%H:%M:%fZ', 'now')"; }
  const char *skip_locked_sql() const override { return ""; }
  const char *table_exists_sql() const override {
    return "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?";
  }
  db_reply lock_schema() override { return db_reply{}; }  // BEGIN IMMEDIATE holds the file
  const char *kind() const override { return "sqlite"; }

  // The process id, its start and the boot: a process gone, or a machine rebooted since, is
  // told from one alive with the same id.
  std::string process_mark() const override {
    std::string pid = std::to_string(getpid());
    return pid + " " + start_time_of(pid) + " " + first_line_of("/proc/sys/kernel/random/boot_id");
  }
  db_reply hold_session(int64_t) override { return db_reply{}; }
  db_reply session_alive(int64_t, const std::string &host, const std::string &process, bool *alive) override {
    char name[STATION_ROOM];
    station_name(name, sizeof name);
    std::istringstream fields(process);
    std::string pid, start, boot;
    fields >> pid >> start >> boot;
    // Made on another machine (a copied file): nothing here can tell, so it counts as going.
    if (host != name) *alive = true;
    else *alive = boot == first_line_of("/proc/sys/kernel/random/boot_id") && !start.empty() &&
                  start_time_of(pid) == start;
    return db_reply{};
  }

 private:
  sqlite3_stmt *prepared(const std::string &sql) {
    auto found = statements_.find(sql);
    if (found != statements_.end()) return found->second;
    sqlite3_stmt *statement = nullptr;
    if (sqlite3_prepare_v2(db_, sql.c_str(), static_cast<int>(sql.size()), &statement, nullptr) != SQLITE_OK)
      return nullptr;
    statements_[sql] = statement;
    return statement;
  }
  db_reply failure() const {
    return db_failure(fault_of(sqlite3_extended_errcode(db_)), sqlite3_errmsg(db_));
  }
  db_reply finished(sqlite3_stmt *statement, db_reply reply) {
    sqlite3_reset(statement);
    sqlite3_clear_bindings(statement);
    return reply;
  }

  sqlite3 *db_;
  std::map<std::string, sqlite3_stmt *> statements_;
};

// Where the file may be: its journal and WAL are made beside it, so a directory others may
// write would let them replace those (and roll the store back to what they wrote).
bool place_refused(const std::string &path, std::string *resolved, std::string *why) {
  walked_path where;
  int error = walk_path(path.c_str(), where);
  if (error != 0) {
    *why = path + ": " + (where.refusal.empty() ? strerror(error) : where.refusal);
    return true;
  }
  if (where.object_fd >= 0) {
    *why = path + ": not a file a store can be kept in";
    return true;
  }
  struct stat dir {};
  if (fstat(where.dir_fd, &dir) != 0 || (dir.st_mode & S_IWOTH) != 0 || is_shared_directory(dir)) {
    *why = path + ": in a directory others may write, where the journal beside it could be replaced";
    return true;
  }
  struct stat file {};
  if (fstatat(where.dir_fd, where.name.c_str(), &file, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISREG(file.st_mode)) {
    *why = path + ": not a regular file";
    return true;
  }
  *resolved = where.path;
  return false;
}

}  // namespace

std::unique_ptr<db_connection> open_sqlite_connection(const std::string &path, bool create, std::string *why,
                                                      db_fault *fault) {
  *fault = db_fault::refused;
  // A missing file said as the system says it: SQLite's own words name no cause.
  struct stat file {};
  if (!create && stat(path.c_str(), &file) != 0) {
    *why = path + ": " + strerror(errno);
    return nullptr;
  }
  std::string resolved;
  if (place_refused(path, &resolved, why)) return nullptr;
  sqlite3 *db = nullptr;
  int opened = sqlite3_open_v2(resolved.c_str(), &db,
                               SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0) | SQLITE_OPEN_NOFOLLOW,
                               nullptr);
  if (opened != SQLITE_OK) {
    *why = path + ": " + (db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(opened));
    *fault = fault_of(opened) == db_fault::full ? db_fault::full : db_fault::refused;
    sqlite3_close(db);
    return nullptr;
  }
  sqlite3_extended_result_codes(db, 1);
  sqlite3_busy_timeout(db, BUSY_WAIT_MS);
  auto connection = std::make_unique<sqlite_connection>(db);
  // foreign_keys is the connection's own: the store's constraints hold only with it on.
  for (const char *pragma : {"PRAGMA journal_mode = WAL", "PRAGMA synchronous = FULL", "PRAGMA foreign_keys = ON",
                             "PRAGMA trusted_schema = OFF"}) {
    db_reply set = connection->run(pragma, {});
    if (!set.ok()) {
      *why = path + ": " + set.message;
      *fault = set.fault;
      return nullptr;
    }
  }
  return connection;
}
