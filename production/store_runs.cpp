// Stations' sessions, and the numbers their runs reserve, claim and settle.
#include <cstdio>
#include <cstring>

#include "production/record_fields.h"
#include "production/store_internal.h"

namespace {

// True means refused, with the reason in `why`.
bool station_name_refused(const std::string &station, std::string *why) {
  bool printable = !station.empty() && station.size() <= 64;
  // Read as unsigned, so bytes from 0x80 up fail the upper bound instead of turning negative. Tabs
  // and line ends fail the lower one, which the tab-separated journal relies on.
  for (unsigned char c : station) printable = printable && c > ' ' && c < 0x7F;
  if (printable) return false;
  *why = "a station's name is 1 to 64 printable characters and no blank: \"" + station + "\"";
  return true;
}

// Puts the database's own expression for the present time wherever the statement says {now}. The
// search starts over after a replacement, so that expression must not hold "{now}" itself.
std::string with_now(const db_connection &db, const std::string &sql) {
  std::string out = sql;
  for (size_t at; (at = out.find("{now}")) != std::string::npos;) out.replace(at, 5, db.now_sql());
  return out;
}

// Runs a statement that yields NUMBER_COLUMNS and reads its first row. Without a row the reply is
// still ok, `found` is false and `number` is left as it was.
db_reply one_number(db_connection &db, const std::string &sql, const std::vector<db_value> &params,
                    struct store_number *number, bool *found) {
  db_reply reply = db.run(sql, params);
  *found = reply.ok() && !reply.rows.empty();
  if (*found) *number = number_from(reply.rows[0]);
  return reply;
}

// The run's holder columns' values: session, station, port, run.
std::vector<db_value> holder(const struct store_run &run) {
  // The order must match the placeholders of the statements below. Callers append further values
  // after these four, and store_reserve counts on there being four when it drops them.
  return {std::to_string(run.session), run.station, std::to_string(run.port), run.id};
}

// Writes the hold whatever state the row is in: store_claim has to decide first that the run may
// have the number.
db_reply hold_for(db_connection &db, const struct store_run &run, int64_t id) {
  std::vector<db_value> params = holder(run);
  params.push_back(std::to_string(id));
  return db.run(with_now(db, "UPDATE serial_numbers SET state = 'reserved', session = ?, station = ?, port = ?, "
                             "run = ?, reserved = {now} WHERE id = ?"),
                params);
}

// Whatever the run still holds reserved goes back to free: numbers it never pulsed.
db_reply release_reserved(db_connection &db, const std::string &run) {
  // The test on the state protects numbers already settled as used, spent or taken, which carry
  // the run's id too.
  return db.run("UPDATE serial_numbers SET state = 'free', session = NULL, station = NULL, port = NULL, run = NULL, "
                "reserved = NULL WHERE run = ? AND state = 'reserved'",
                {run});
}

// Whether the session holding a number is still going (looked up by the number's id).
db_reply holder_alive(db_connection &db, int64_t number, bool *alive) {
  // The join gives no row when the number has no session or its session is not in the table.
  db_reply got = db.run("SELECT s.id, s.host, s.process FROM serial_numbers n JOIN station_sessions s ON s.id = n.session "
                        "WHERE n.id = ?",
                        {std::to_string(number)});
  *alive = false;
  // No row counts as a holder that is gone, with an ok reply; a caller must look at the reply
  // before it believes `alive`.
  if (!got.ok() || got.rows.empty()) return got;
  const db_row &row = got.rows[0];
  return db.session_alive(std::stoll(row[0].value_or("0")), row[1].value_or(""), row[2].value_or(""), alive);
}

// Matches the address and the whole text of the words. The pair is the key that loading resolves
// conflicts on, so there is at most one such row.
db_reply find_words(db_connection &db, const struct store_words &words, struct store_number *number, bool *found) {
  return one_number(db, "SELECT " NUMBER_COLUMNS " FROM serial_numbers WHERE address = ? AND words = ?",
                    {std::to_string(words.address), words_text(words.words)}, number, found);
}

// Moves the number to the state its verdict calls for. The placeholders differ by verdict, so each
// case fits `params` to its own statement, and the number's id goes in last for the WHERE.
db_reply apply_verdict(db_connection &db, enum store_verdict verdict, const struct store_run &run, int64_t number,
                       int64_t record) {
  std::vector<db_value> params = holder(run);
  std::string sql;
  switch (verdict) {
    case VERDICT_USED:
      sql = "UPDATE serial_numbers SET state = 'used', session = ?, station = ?, port = ?, run = ?, record = ?, "
            "verified = 1, settled = {now} WHERE id = ?";
      // Stands between the holder's four values and the id, as `record = ?` does in the statement.
      params.push_back(std::to_string(record));
      break;
    case VERDICT_SPENT:
      sql = "UPDATE serial_numbers SET state = 'spent', session = ?, station = ?, port = ?, run = ?, "
            "settled = {now} WHERE id = ?";
      break;
    case VERDICT_KEPT:
      // No settled time is written: a taken number can still be claimed by a later run, or
      // released or spent with its station.
      sql = "UPDATE serial_numbers SET state = 'taken', session = ?, station = ?, port = ?, run = ? WHERE id = ?";
      break;
    case VERDICT_RELEASED:
      sql = "UPDATE serial_numbers SET state = 'free', session = NULL, station = NULL, port = NULL, run = NULL, "
            "reserved = NULL WHERE id = ?";
      // This statement sets the holder columns to NULL itself, so the id is its one placeholder.
      params.clear();
      break;
  }
  params.push_back(std::to_string(number));
  return db.run(with_now(db, sql), params);
}

// A record's member as text, or NULL: whole (a member is never longer than its line), so that
// no UTF-8 sequence is cut.
db_value member(const std::string &line, const char *path) {
  std::vector<char> value(line.size() + 1);
  enum record_field_kind kind = record_field(line.c_str(), path, value.data(), value.size());
  // A member of another kind, or one not found, becomes NULL in its column.
  if (kind == FIELD_STRING || kind == FIELD_NUMBER) return std::string(value.data());
  return std::nullopt;
}

// An integer member (a status, a port) for its column, or NULL: a line that says something
// else there is still stored whole.
db_value integer_member(const std::string &line, const char *path) {
  db_value text = member(line, path);
  // Nine digits at most, so the value fits a 32-bit integer: 999999999 is below 2147483647. "-1",
  // "1.5" and an empty text give NULL.
  bool digits = text && !text->empty() && text->size() <= 9;
  for (char c : text.value_or("")) digits = digits && c >= '0' && c <= '9';
  return digits ? text : std::nullopt;
}

// One JSON object on one line, as a record file holds it.
bool record_line_refused(const std::string &line, std::string *why) {
  // The length 3 is needed for the search to include the NUL, where a plain literal would end. The
  // braces are looked at, but the JSON between them is not parsed.
  bool object = line.size() >= 2 && line.front() == '{' && line.back() == '}' &&
                line.find_first_of(std::string("\n\r\0", 3)) == std::string::npos;
  if (object) return false;
  *why = "a run's record is one JSON object on one line";
  return true;
}

}  // namespace

// Asks the database about the open sessions one by one and turns the reservations of those that
// are gone into taken numbers. A fault is returned at once, so the enclosing transaction does not
// commit half of the work.
db_reply take_back_gone_sessions(struct store &store, db_connection &db, int64_t *taken_back) {
  *taken_back = 0;
  // Ended sessions are looked at too if a reservation still names them; otherwise such a number
  // would stay reserved for good.
  db_reply open = db.run("SELECT id, host, process FROM station_sessions WHERE ended IS NULL OR id IN "
                         "(SELECT session FROM serial_numbers WHERE state = 'reserved')",
                         {});
  if (!open.ok()) return open;
  for (const db_row &row : open.rows) {
    int64_t id = std::stoll(row[0].value_or("0"));
    // The session of this store is in use by the caller, so its reservations are left alone.
    if (id == store.session) continue;
    bool alive = true;
    db_reply checked = db.session_alive(id, row[1].value_or(""), row[2].value_or(""), &alive);
    if (!checked.ok()) return checked;
    if (alive) continue;
    // Taken and not free, since a run that vanished may have put the number into a part.
    // store_reserve picks free numbers, so it passes over this one.
    db_reply taken = db.run("UPDATE serial_numbers SET state = 'taken' WHERE state = 'reserved' AND session = ?",
                            {std::to_string(id)});
    if (!taken.ok()) return taken;
    *taken_back += taken.changed;
    // The test on `ended` keeps the first end time of a session that had ended before.
    db_reply ended = db.run(with_now(db, "UPDATE station_sessions SET ended = {now} WHERE id = ? AND ended IS NULL"),
                            {std::to_string(id)});
    if (!ended.ok()) return ended;
  }
  return db_reply{};
}

// Clears up after sessions that are gone, adds a row for the new one and takes its hold, all in
// one transaction. The store remembers one session at a time, so a second begin without an end
// fails.
struct store_result store_begin_session(struct store &store, const std::string &station,
                                        struct store_session *session) {
  std::string why;
  if (station_name_refused(station, &why)) return {STORE_REFUSED, why};
  if (store.session != 0) return {STORE_FAILED, "a session is going already on this store"};
  int64_t id = 0, taken_back = 0;
  struct store_result begun = store_transaction(store, [&](db_connection &db) {
    // Done first, so that what a crashed earlier session of this station had reserved is already
    // taken when the new one starts, and is counted in `taken_back`.
    db_reply reply = take_back_gone_sessions(store, db, &taken_back);
    if (!reply.ok()) return reply;
    reply = db.run(with_now(db, "INSERT INTO station_sessions (station, host, process, started) "
                                "VALUES (?, ?, ?, {now}) RETURNING id"),
                   {station, store.host, db.process_mark()});
    if (!reply.ok()) return reply;
    // Set anew by a repeated attempt, as the row of an attempt that was rolled back is gone and
    // its id with it.
    id = std::stoll(reply.rows.at(0)[0].value_or("0"));
    // Held before the session can be seen: no other station finds it without its hold.
    return db.hold_session(id);
  });
  if (!begun.ok()) return begun;
  // Set after the commit: a failed begin must not leave the store naming a session that has no
  // row.
  store.session = id;
  store.station = station;
  *session = {.id = id, .station = station, .taken_back = taken_back};
  return begun;
}

// Without a session there is nothing to do and the result is ok, so a second call does no harm.
struct store_result store_end_session(struct store &store) {
  if (store.session == 0) return {};
  int64_t id = store.session;
  struct store_result ended = store_transaction(store, [&](db_connection &db) {
    // Reservations left by runs that did not finish become taken, in the same transaction that
    // ends the session, so both happen or neither does.
    db_reply reply = db.run("UPDATE serial_numbers SET state = 'taken' WHERE state = 'reserved' AND session = ?",
                            {std::to_string(id)});
    if (reply.ok())
      reply = db.run(with_now(db, "UPDATE station_sessions SET ended = {now} WHERE id = ?"), {std::to_string(id)});
    return reply;
  });
  // After a fault the session stays set, and the call can be made again.
  if (ended.ok()) store.session = 0;
  return ended;
}

// The id joins session, port and sequence: session 12, port 3, sequence 7 gives "12.3.7". Records
// and reservations are looked up by it, so the caller must not use a sequence twice on one port
// within a session.
struct store_run store_new_run(const struct store_session &session, int port, int sequence) {
  return {.session = session.id,
          .station = session.station,
          .port = port,
          .id = std::to_string(session.id) + "." + std::to_string(port) + "." + std::to_string(sequence)};
}

// Gives the run a free number, the lowest id it can get, from one layout or from all when `layout`
// is null. If none was got, it counts the numbers by state to tell a store that has run out from
// one whose free rows other runs are taking at this moment.
struct store_result store_reserve(struct store &store, const struct store_run &run, const struct store_layout *layout,
                                  struct store_number *number) {
  bool found = false;
  std::string counts;
  struct store_result reserved = store_transaction(store, [&](db_connection &db) {
    // A commit may have gone through although its answer was lost. The repeated attempt then finds
    // the number already reserved for this run instead of taking a second.
    db_reply reply = one_number(db, "SELECT " NUMBER_COLUMNS " FROM serial_numbers WHERE run = ? AND state = 'reserved'",
                                {run.id}, number, &found);
    if (!reply.ok() || found) return reply;
    std::string which = "state = 'free'";
    std::vector<db_value> params = holder(run);
    if (layout != nullptr) {
      which += " AND address = ? AND word_count = ?";
      params.push_back(std::to_string(layout->address));
      params.push_back(std::to_string(layout->word_count));
    }
    // Choosing and reserving are one statement, so no other run can get in between. The inner
    // SELECT passes over locked rows where the database can, and the outer test makes sure the row
    // is still free when it is written.
    reply = one_number(db,
                       with_now(db, "UPDATE serial_numbers SET state = 'reserved', session = ?, station = ?, port = ?, "
                                    "run = ?, reserved = {now} WHERE id = (SELECT id FROM serial_numbers WHERE " +
                                        which + " ORDER BY id LIMIT 1" + db.skip_locked_sql() +
                                        ") AND state = 'free' RETURNING " NUMBER_COLUMNS),
                       params, number, &found);
    if (!reply.ok() || found) return reply;
    // Drops the holder's four values: address and word count remain with a layout, nothing without
    // one, as the next statement's placeholders need.
    std::vector<db_value> layout_params(params.begin() + 4, params.end());
    reply = db.run("SELECT state, count(*) FROM serial_numbers WHERE " +
                       std::string(layout != nullptr ? "address = ? AND word_count = ?" : "1 = 1") + " GROUP BY state",
                   layout_params);
    if (!reply.ok()) return reply;
    // A repeated attempt starts the text again instead of adding to the last one's.
    counts.clear();
    for (const db_row &row : reply.rows) {
      // Free numbers that another run is taking right now: asked again, one of them may be free.
      if (row[0] == std::string("free")) return db_failure(db_fault::conflict, "every free number is being taken");
      // Builds the tail of the message, such as "40 used, 2 spent".
      counts += (counts.empty() ? "" : ", ") + row[1].value_or("0") + " " + row[0].value_or("");
    }
    return reply;
  });
  // An ok result with nothing found means no matching number is free. A store whose free numbers
  // stay contested through the last attempt gives that attempt's fault instead.
  if (reserved.ok() && !found)
    return {STORE_NONE_LEFT, "no free serial number left in " + store.name +
                                 (layout != nullptr ? " at that address and word count" : "") +
                                 (counts.empty() ? "" : ": " + counts)};
  return reserved;
}

// Changes nothing in the store. Words that are not there give an ok result with `found` false.
struct store_result store_find(struct store &store, const struct store_words &words, struct store_number *number,
                               bool *found) {
  return store_transaction(store, [&](db_connection &db) { return find_words(db, words, number, found); });
}

// Reserves for the run the number that has exactly these words, if it is free, taken, or held by a
// session that is gone. Otherwise the verdict says why not, and the row stays as it is. The result
// is ok in either case, so a caller has to read the verdict.
struct store_result store_claim(struct store &store, const struct store_run &run, const struct store_words &words,
                                enum store_claim_verdict *verdict, struct store_number *number) {
  return store_transaction(store, [&](db_connection &db) {
    bool found = false;
    db_reply reply = find_words(db, words, number, &found);
    *verdict = CLAIM_NOT_IN_STORE;
    if (!reply.ok() || !found) return reply;
    switch (number->state) {
      case NUMBER_USED: *verdict = CLAIM_USED; return reply;
      case NUMBER_SPENT: *verdict = CLAIM_SPENT; return reply;
      case NUMBER_RESERVED: {
        // The run holds it already, so claiming twice is harmless.
        if (number->run == run.id) {
          *verdict = CLAIM_HELD;
          return reply;
        }
        bool alive = true;
        // Another run's reservation stands while its session lives, even if that is the same
        // session as this run's. Once the session is gone the number is claimed like a taken one.
        reply = holder_alive(db, number->id, &alive);
        if (!reply.ok()) return reply;
        if (alive) {
          *verdict = CLAIM_ELSEWHERE;
          return reply;
        }
        break;
      }
      case NUMBER_TAKEN:
      case NUMBER_FREE: break;
    }
    // Gives up the number the run had reserved before, so that it holds one at a time. It must
    // come before hold_for, or it would free the number just claimed.
    reply = release_reserved(db, run.id);
    if (reply.ok()) reply = hold_for(db, run, number->id);
    if (!reply.ok()) return reply;
    *verdict = CLAIM_HELD;
    // The row was read before the update, so the caller's copy is brought into line with what was
    // written.
    number->state = NUMBER_RESERVED;
    number->station = run.station;
    number->run = run.id;
    number->port = run.port;
    return reply;
  });
}

// Lists the taken numbers in order of id, for one address and word count or for all when `layout`
// is null.
struct store_result store_taken_numbers(struct store &store, const struct store_layout *layout,
                                        std::vector<struct store_number> *numbers) {
  std::vector<db_value> params;
  std::string sql = "SELECT " NUMBER_COLUMNS " FROM serial_numbers WHERE state = 'taken'";
  if (layout != nullptr) {
    sql += " AND address = ? AND word_count = ?";
    params = {std::to_string(layout->address), std::to_string(layout->word_count)};
  }
  return store_transaction(store, [&](db_connection &db) {
    // A repeated attempt must not add its rows to those of the one before.
    numbers->clear();
    return db.each_row(sql + " ORDER BY id", params, [numbers](const db_row &row) {
      numbers->push_back(number_from(row));
      return true;
    });
  });
}

// Lists the used and spent numbers whose words have, place by place, every bit that is set in the
// given words. For b600 a stored b601 is listed, as b601 & b600 is b600; for b601 a stored b600 is
// not. SQL narrows the rows down and the loop tests the bits.
struct store_result store_settled_over(struct store &store, const struct store_words &words,
                                       std::vector<struct store_number> *numbers) {
  std::string sql = "SELECT " NUMBER_COLUMNS " FROM serial_numbers WHERE state IN ('used', 'spent') AND address = ? "
                    "AND word_count = ?";
  std::vector<db_value> params = {std::to_string(words.address), std::to_string(words.words.size())};
  // Words that have every bit of retlw words' each spell a number at least as large, read a
  // byte a word or 16 bits a word: only those can hold them. Raw words may be held by retlw
  // ones that spell a smaller number, so they are looked for among all.
  bool retlw = !words.words.empty();
  // Looks at the high byte of every word: b601 passes, 3f01 does not, and one that fails turns the
  // narrowing by value off.
  for (uint16_t w : words.words) retlw = retlw && (w & 0xFF00) == 0xB600;
  std::string value = words_value(words.words);
  // Beyond 64 bits there is no value to compare with, so all settled numbers of that address and
  // length are tested.
  if (retlw && !value.empty()) {
    // Compared as numbers, because as text "9" would come after "10". Rows without a value cannot
    // be ruled out this way and stay in.
    sql += " AND (value IS NULL OR CAST(value AS NUMERIC) >= CAST(? AS NUMERIC))";
    params.push_back(value);
  }
  return store_transaction(store, [&](db_connection &db) {
    numbers->clear();
    return db.each_row(sql + " ORDER BY id", params, [&](const db_row &row) {
      struct store_number number = number_from(row);
      // The lengths are compared first, which keeps the index below within both lists.
      bool over = number.words.words.size() == words.words.size();
      for (size_t k = 0; over && k < words.words.size(); k++)
        over = (number.words.words[k] & words.words[k]) == words.words[k];
      if (over) numbers->push_back(number);
      return true;
    });
  });
}

// The journal writes these names and store_verdict_named reads them back: a changed name makes
// lines kept earlier unreadable.
const char *store_verdict_name(enum store_verdict verdict) {
  switch (verdict) {
    case VERDICT_USED: return "used";
    case VERDICT_RELEASED: return "released";
    case VERDICT_SPENT: return "spent";
    case VERDICT_KEPT: return "kept";
  }
  // Reached for a value that is none of the enum's.
  return "released";
}

bool store_verdict_named(const std::string &name, enum store_verdict *verdict) {
  // Needs VERDICT_USED to stay the first verdict and VERDICT_KEPT the last, with no gaps between:
  // one placed outside them would not be found by name.
  for (int v = VERDICT_USED; v <= VERDICT_KEPT; v++) {
    if (name != store_verdict_name(static_cast<enum store_verdict>(v))) continue;
    *verdict = static_cast<enum store_verdict>(v);
    return true;
  }
  return false;
}

// Stores the run's record and settles its number in one transaction. The record goes in even when
// the number is unknown, settled before or held elsewhere; `fate` tells which. The same finish may
// be given again, as the journal's replay does, and then changes nothing.
struct store_result store_finish_run(struct store &store, const struct store_finish &finish, enum store_fate *fate) {
  std::string why;
  if (record_line_refused(finish.record_line, &why)) return {STORE_FAILED, why};
  const std::string &line = finish.record_line;
  return store_transaction(store, [&](db_connection &db) {
    *fate = FATE_NO_NUMBER;
    db_reply reply = db.run("SELECT line FROM run_records WHERE run = ?", {finish.run.id});
    if (!reply.ok()) return reply;
    if (!reply.rows.empty()) {
      // The same run with the same text, byte for byte, is a repeat and counts as done. Another
      // text is refused, so that a stored record is not replaced.
      if (reply.rows[0][0] != line)
        return db_failure(db_fault::refused, "run " + finish.run.id + " has another record in the store already");
      *fate = FATE_STORED_BEFORE;
      return reply;
    }
    struct store_number number;
    bool found = false, applies = false;
    if (finish.has_number) {
      reply = find_words(db, finish.words, &number, &found);
      if (!reply.ok()) return reply;
      *fate = FATE_NOT_IN_STORE;
      if (found) {
        switch (number.state) {
          case NUMBER_USED: *fate = FATE_USED_BEFORE; break;
          case NUMBER_SPENT: *fate = FATE_SPENT_BEFORE; break;
          case NUMBER_RESERVED: {
            bool alive = false;
            // For the run's own reservation `alive` stays false and the verdict applies. Another
            // run's reservation blocks it while that run's session lives, and gives way once it is
            // gone.
            if (number.run != finish.run.id) reply = holder_alive(db, number.id, &alive);
            if (!reply.ok()) return reply;
            applies = !alive;
            *fate = alive ? FATE_ELSEWHERE : FATE_APPLIED;
            break;
          }
          // A part that holds a taken or free number's words got it: it is that part's.
          case NUMBER_TAKEN:
          case NUMBER_FREE: applies = true; *fate = FATE_APPLIED; break;
        }
      }
    }
    // The record counts as verified when the verdict is used and also takes effect on the number;
    // if the number was settled before or is elsewhere, the column stays NULL.
    bool verified = applies && finish.verdict == VERDICT_USED;
    reply = db.run(with_now(db, "INSERT INTO run_records (run, session, station, port, line, time, tool, status, "
                                "outcome, number, verified, stored) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, {now}) "
                                "RETURNING id"),
                   {finish.run.id, std::to_string(finish.run.session), finish.run.station,
                    std::to_string(finish.run.port), line, member(line, "time"), member(line, "tool"),
                    integer_member(line, "status"), member(line, "outcome"),
                    found ? db_value(std::to_string(number.id)) : std::nullopt,
                    verified ? db_value("1") : std::nullopt});
    if (!reply.ok()) return reply;
    // The record goes in first because a used number's row refers to it by this id.
    int64_t record = std::stoll(reply.rows.at(0)[0].value_or("0"));
    if (applies) reply = apply_verdict(db, finish.verdict, finish.run, number.id, record);
    // Comes after the verdict, which has moved the finished number out of reserved. If the run had
    // reserved A but finished with B, B is settled and A goes back to free.
    if (reply.ok()) reply = release_reserved(db, finish.run.id);
    return reply;
  });
}

// Settles a station's taken numbers in one go: spent if `spend` is set, otherwise free to be
// reserved again. It does nothing to them while a session of the station is open, this store's own
// included.
struct store_result store_release_station(struct store &store, const std::string &station, bool spend,
                                          int64_t *released) {
  std::string running;
  *released = 0;
  struct store_result done = store_transaction(store, [&](db_connection &db) {
    int64_t taken_back = 0;
    // Must come first: a crashed session would otherwise count as running, and the numbers it had
    // reserved would not be among the taken ones yet.
    db_reply reply = take_back_gone_sessions(store, db, &taken_back);
    if (!reply.ok()) return reply;
    reply = db.run("SELECT id, started FROM station_sessions WHERE station = ? AND ended IS NULL", {station});
    if (!reply.ok()) return reply;
    running.clear();
    if (!reply.rows.empty()) {
      // Returns an ok reply and not a fault, so that what was taken back above is still committed.
      // The refusal is made from `running` after the transaction.
      running = "session " + reply.rows[0][0].value_or("") + ", since " + reply.rows[0][1].value_or("");
      return reply;
    }
    // Spent numbers keep the station and run they were last with; freed ones lose them, as a free
    // number has no holder.
    reply = db.run(spend ? with_now(db, "UPDATE serial_numbers SET state = 'spent', settled = {now} "
                                        "WHERE state = 'taken' AND station = ?")
                         : "UPDATE serial_numbers SET state = 'free', session = NULL, station = NULL, port = NULL, "
                           "run = NULL, reserved = NULL WHERE state = 'taken' AND station = ?",
                   {station});
    *released = reply.changed;
    return reply;
  });
  if (done.ok() && !running.empty())
    return {STORE_STATION_RUNNING, "station " + station + " is running (" + running +
                                       "): its numbers may be in parts being programmed; nothing was released"};
  return done;
}
