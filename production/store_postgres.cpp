// The store on a PostgreSQL server, through libpq: READ COMMITTED, a free number taken with
// FOR UPDATE SKIP LOCKED (a row another run is taking is passed over, never waited for), a
// station's session held by an advisory lock for as long as its connection lives.
#include <libpq-fe.h>

#include <cstdlib>
#include <cstring>

#include "production/store_connection.h"

namespace {

// The advisory locks' first key: the store's sessions, by id as the second.
const char *const SESSION_LOCKS = "1735346";

// How long a station waits for a server that does not answer, and how soon it learns that
// a connection went while it waited for a reply, unless the connection string says.
const char *const DEFAULT_KEYWORDS[] = {"connect_timeout", "keepalives_idle", "keepalives_interval",
                                        "keepalives_count", "tcp_user_timeout"};
const char *const DEFAULT_VALUES[] = {"10", "15", "5", "3", "30000"};

std::string trimmed(const char *text) {
  std::string s = text != nullptr ? text : "";
  while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
  return s;
}

db_fault fault_of_state(const char *state) {
  if (state == nullptr) return db_fault::lost;
  std::string code = state;
  if (code == "40001" || code == "40P01" || code == "55P03") return db_fault::conflict;
  if (code.compare(0, 2, "08") == 0 || code == "57P01" || code == "57P02" || code == "57P03" || code == "53300")
    return db_fault::lost;
  if (code == "53100") return db_fault::full;
  return db_fault::refused;
}

// '?' to $1, $2, ... outside quoted text.
std::string numbered(const std::string &sql) {
  std::string out;
  int n = 0;
  char quote = 0;
  for (char c : sql) {
    if (quote != 0) {
      if (c == quote) quote = 0;
    } else if (c == '\'' || c == '"') {
      quote = c;
    } else if (c == '?') {
      out += "$" + std::to_string(++n);
      continue;
    }
    out += c;
  }
  return out;
}

bool encoding_refused(PGconn *conn, std::string *why) {
  const char *encoding = PQparameterStatus(conn, "server_encoding");
  if (encoding != nullptr && (strcmp(encoding, "UTF8") == 0 || strcmp(encoding, "SQL_ASCII") == 0)) return false;
  *why = std::string("the database's encoding is ") + (encoding != nullptr ? encoding : "unknown") +
         ": the records are UTF-8 and are kept as written only in a UTF8 database (createdb --encoding=UTF8)";
  return true;
}

class postgres_connection : public db_connection {
 public:
  explicit postgres_connection(PGconn *conn) : conn_(conn) {}
  ~postgres_connection() override { PQfinish(conn_); }

  db_reply run(const std::string &sql, const std::vector<db_value> &params) override {
    std::vector<const char *> values = pointers(params);
    PGresult *result = PQexecParams(conn_, numbered(sql).c_str(), static_cast<int>(values.size()), nullptr,
                                    values.data(), nullptr, nullptr, 0);
    db_reply reply = checked(result);
    if (reply.ok()) {
      int rows = PQntuples(result), columns = PQnfields(result);
      for (int r = 0; r < rows; r++) reply.rows.push_back(row_of(result, r, columns));
      const char *changed = PQcmdTuples(result);
      reply.changed = changed != nullptr && *changed != '\0' ? atoll(changed) : 0;
    }
    PQclear(result);
    return reply;
  }

  db_reply each_row(const std::string &sql, const std::vector<db_value> &params,
                    const std::function<bool(const db_row &)> &row) override {
    std::vector<const char *> values = pointers(params);
    if (!PQsendQueryParams(conn_, numbered(sql).c_str(), static_cast<int>(values.size()), nullptr, values.data(),
                           nullptr, nullptr, 0) ||
        !PQsetSingleRowMode(conn_))
      return checked(nullptr);
    db_reply reply;
    bool wanted = true;
    // Every result is read, also after `row` said stop: the connection is then ready again.
    while (PGresult *result = PQgetResult(conn_)) {
      ExecStatusType status = PQresultStatus(result);
      if (status == PGRES_SINGLE_TUPLE) {
        if (wanted) wanted = row(row_of(result, 0, PQnfields(result)));
      } else if (status != PGRES_TUPLES_OK && reply.ok()) {
        reply = checked(result);
      }
      PQclear(result);
    }
    return reply;
  }

  db_reply begin() override { return run("BEGIN ISOLATION LEVEL READ COMMITTED", {}); }
  db_reply commit() override {
    PGresult *result = PQexec(conn_, "COMMIT");
    db_reply reply = checked(result);
    // A transaction an error had ended answers COMMIT with ROLLBACK.
    if (reply.ok() && strcmp(PQcmdStatus(result), "COMMIT") != 0)
      reply = db_failure(db_fault::refused, "the transaction was rolled back");
    PQclear(result);
    return reply;
  }
  void rollback() override {
    if (PQstatus(conn_) == CONNECTION_OK && PQtransactionStatus(conn_) != PQTRANS_IDLE) PQclear(PQexec(conn_, "ROLLBACK"));
  }
  bool reconnect(std::string *why) override {
    PQreset(conn_);
    if (PQstatus(conn_) != CONNECTION_OK) {
      *why = trimmed(PQerrorMessage(conn_));
      return false;
    }
    if (encoding_refused(conn_, why)) return false;
    if (held_ != 0) {
      db_reply held = hold_session(held_);
      if (!held.ok()) {
        *why = held.message;
        return false;
      }
    }
    return true;
  }

  const char *now_sql() const override {
    return "to_char(clock_timestamp() AT TIME ZONE 'UTC', 'YYYY-MM-DD\"T\"HH24:MI:SS.MS\"Z\"')";
  }
  const char *skip_locked_sql() const override { return " FOR UPDATE SKIP LOCKED"; }
  const char *table_exists_sql() const override {
    return "SELECT 1 FROM pg_tables WHERE schemaname = current_schema() AND tablename = ?";
  }
  db_reply lock_schema() override {
    return run(std::string("SELECT pg_advisory_xact_lock(") + SESSION_LOCKS + ", 0)", {});
  }
  const char *kind() const override { return "postgresql"; }

  std::string process_mark() const override { return ""; }
  db_reply hold_session(int64_t id) override {
    db_reply reply = run(std::string("SELECT pg_advisory_lock(") + SESSION_LOCKS + ", CAST(? AS integer))",
                         {std::to_string(id)});
    if (reply.ok()) held_ = id;
    return reply;
  }
  db_reply session_alive(int64_t id, const std::string &, const std::string &, bool *alive) override {
    // Advisory locks are the server's, for every database: only this one's count.
    db_reply reply = run(std::string("SELECT 1 FROM pg_locks WHERE locktype = 'advisory' AND granted AND "
                                     "database = (SELECT oid FROM pg_database WHERE datname = current_database()) "
                                     "AND classid = ") + SESSION_LOCKS + " AND objid = CAST(? AS oid) AND objsubid = 2",
                         {std::to_string(id)});
    *alive = !reply.rows.empty();
    return reply;
  }

 private:
  static std::vector<const char *> pointers(const std::vector<db_value> &params) {
    std::vector<const char *> values;
    for (const db_value &p : params) values.push_back(p ? p->c_str() : nullptr);
    return values;
  }
  static db_row row_of(const PGresult *result, int r, int columns) {
    db_row row(static_cast<size_t>(columns));
    for (int c = 0; c < columns; c++)
      if (!PQgetisnull(result, r, c))
        row[static_cast<size_t>(c)] = std::string(PQgetvalue(result, r, c), static_cast<size_t>(PQgetlength(result, r, c)));
    return row;
  }
  db_reply checked(const PGresult *result) const {
    ExecStatusType status = result != nullptr ? PQresultStatus(result) : PGRES_FATAL_ERROR;
    if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK || status == PGRES_SINGLE_TUPLE) return db_reply{};
    std::string message = trimmed(result != nullptr ? PQresultErrorMessage(result) : PQerrorMessage(conn_));
    if (message.empty()) message = trimmed(PQerrorMessage(conn_));
    // However the server put it, a connection that is gone is gone.
    if (PQstatus(conn_) != CONNECTION_OK) return db_failure(db_fault::lost, message);
    return db_failure(fault_of_state(result != nullptr ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr),
                      message);
  }

  PGconn *conn_;
  int64_t held_ = 0;
};

}  // namespace

bool postgres_conninfo_acceptable(const std::string &conninfo, std::string *why) {
  char *error = nullptr;
  PQconninfoOption *options = PQconninfoParse(conninfo.c_str(), &error);
  if (options == nullptr) {
    *why = error != nullptr ? error : "not a libpq connection string";
    while (!why->empty() && why->back() == '\n') why->pop_back();
    PQfreemem(error);
    return false;
  }
  bool password = false;
  for (PQconninfoOption *o = options; o->keyword != nullptr; o++)
    password = password || (strcmp(o->keyword, "password") == 0 && o->val != nullptr && o->val[0] != '\0');
  PQconninfoFree(options);
  if (password) {
    *why = "a password in the store's URL would show in the process list: keep it in ~/.pgpass (or the file "
           "PGPASSFILE names) or in a service file";
    return false;
  }
  return true;
}

std::unique_ptr<db_connection> open_postgres_connection(const std::string &conninfo, const std::string &application,
                                                        std::string *why, db_fault *fault) {
  // The defaults first, then the user's string (which may change them), then what the store
  // needs whatever it says.
  std::vector<const char *> keywords(std::begin(DEFAULT_KEYWORDS), std::end(DEFAULT_KEYWORDS));
  std::vector<const char *> values(std::begin(DEFAULT_VALUES), std::end(DEFAULT_VALUES));
  for (const char *k : {"application_name", "dbname", "client_encoding"}) keywords.push_back(k);
  for (const char *v : {application.c_str(), conninfo.c_str(), "UTF8"}) values.push_back(v);
  keywords.push_back(nullptr);
  values.push_back(nullptr);
  PGconn *conn = PQconnectdbParams(keywords.data(), values.data(), 1);
  if (conn == nullptr || PQstatus(conn) != CONNECTION_OK) {
    *why = conn != nullptr ? trimmed(PQerrorMessage(conn)) : "out of memory";
    // A server that answers but refuses (no such role or database, a wrong password) is not
    // out of reach: only one that is not there, or not taking connections, is.
    PGPing ping = PQpingParams(keywords.data(), values.data(), 1);
    *fault = ping == PQPING_OK || ping == PQPING_NO_ATTEMPT ? db_fault::refused : db_fault::lost;
    if (conn != nullptr && PQconnectionNeedsPassword(conn))
      *why += " (a password is needed: put it in ~/.pgpass or the file PGPASSFILE names)";
    PQfinish(conn);
    return nullptr;
  }
  if (encoding_refused(conn, why)) {
    *fault = db_fault::refused;
    PQfinish(conn);
    return nullptr;
  }
  // The server's notices ("terminating connection due to ...") are no line of ours: every
  // fault comes back as the call's result.
  PQsetNoticeProcessor(conn, [](void *, const char *) {}, nullptr);
  return std::make_unique<postgres_connection>(conn);
}
