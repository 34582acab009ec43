// What the store's files share: the open store, the transaction that is run again on a
// conflict or a lost connection, and the text forms of words and states.
#ifndef PRODUCTION_STORE_INTERNAL_H
#define PRODUCTION_STORE_INTERNAL_H

#include <functional>
#include <memory>
#include <string>

#include "production/store.h"
#include "production/store_connection.h"

struct store {
  std::unique_ptr<db_connection> db;
  std::string name;         // as given, for messages (a password is never in it)
  bool connected = true;
  int schema_version = 0;
  int64_t session = 0;      // the session begun, or 0
  std::string station;
  std::string host;
};

// The columns a number is read with, in number_from's order.
#define NUMBER_COLUMNS "id, address, words, value, state, station, run, port"
struct store_number number_from(const db_row &row);

// `body` in one write transaction, committed when it returns a reply without a fault; run
// again from the start on a conflict or a lost connection (a new one made), a bounded number
// of times, so it must leave everything it sets outside the database as it was set by its
// last run. The store's result of the last attempt.
struct store_result store_transaction(struct store &store, const std::function<db_reply(db_connection &)> &body);

// A fault as the store's result.
struct store_result store_failure(const struct store &store, const db_reply &reply);

// "b601b600": four hex digits a word, as the store keeps them.
std::string words_text(const std::vector<uint16_t> &words);
bool words_from_text(const std::string &text, std::vector<uint16_t> *words);

// The number the words spell, decimal, or "" beyond 64 bits.
std::string words_value(const std::vector<uint16_t> &words);

// Reservations of sessions gone made taken; those sessions marked ended. In a transaction.
db_reply take_back_gone_sessions(struct store &store, db_connection &db, int64_t *taken_back);

#endif
