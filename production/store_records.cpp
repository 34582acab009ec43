// What the store holds, read back: the records as a record file has them, and the counts.
#include "production/store_internal.h"

struct store_result store_export_records(struct store &store, const std::function<bool(const std::string &)> &line) {
  bool stopped = false;
  // Read outside a transaction, row by row: an export of a long history holds nothing up.
  std::string why;
  if (!store.connected && !store.db->reconnect(&why)) return {STORE_UNREACHABLE, store.name + ": " + why};
  store.connected = true;
  db_reply reply = store.db->each_row("SELECT line FROM run_records ORDER BY id", {}, [&](const db_row &row) {
    stopped = !line(row[0].value_or(""));
    return !stopped;
  });
  if (reply.fault == db_fault::lost) store.connected = false;
  if (reply.ok() && stopped) return {STORE_FAILED, "the export was stopped"};
  return store_failure(store, reply);
}

struct store_result store_count(struct store &store, struct store_counts *counts) {
  *counts = {};
  // One transaction, so that the counts are of one moment.
  return store_transaction(store, [&](db_connection &db) {
    *counts = {};
    db_reply reply = db.run("SELECT state, count(*) FROM serial_numbers GROUP BY state", {});
    if (!reply.ok()) return reply;
    for (const db_row &row : reply.rows) {
      int64_t n = std::stoll(row[1].value_or("0"));
      std::string state = row[0].value_or("");
      if (state == "free") counts->free = n;
      else if (state == "reserved") counts->reserved = n;
      else if (state == "taken") counts->taken = n;
      else if (state == "used") counts->used = n;
      else if (state == "spent") counts->spent = n;
    }
    reply = db.run("SELECT count(*) FROM run_records", {});
    if (!reply.ok()) return reply;
    counts->records = std::stoll(reply.rows.at(0)[0].value_or("0"));
    reply = db.run("SELECT id, host, process FROM station_sessions WHERE ended IS NULL", {});
    if (!reply.ok()) return reply;
    for (const db_row &row : reply.rows) {
      bool alive = false;
      db_reply checked = db.session_alive(std::stoll(row[0].value_or("0")), row[1].value_or(""), row[2].value_or(""), &alive);
      if (!checked.ok()) return checked;
      counts->sessions_running += alive ? 1 : 0;
    }
    return db_reply{};
  });
}
