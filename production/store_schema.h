// The store's schema as a table of migrations applied in order: a store at version N has had
// the first N, each in a transaction of its own (a step that fails leaves the store at the
// version before it). Version 1 is the first schema; a later change is a new entry, never
// an edit of one already shipped.
#ifndef PRODUCTION_STORE_SCHEMA_H
#define PRODUCTION_STORE_SCHEMA_H

#include <functional>
#include <string>
#include <vector>

#include "production/store.h"
#include "production/store_connection.h"

struct store_migration {
  int version;  // the store's after it
  const char *summary;
  std::vector<std::string> sqlite, postgresql;  // its statements for each database
  // Run after the statements, in their transaction, when rows must be rewritten.
  std::function<db_reply(db_connection &)> rewrite;
};

const std::vector<struct store_migration> &store_migrations();

// store_open with another table of migrations than the program's own (the tests' steps).
struct store_result store_open_with(const std::string &url, enum store_open_mode mode, const std::string &application,
                                    const std::vector<struct store_migration> &migrations, store_handle *store,
                                    int *migrated_from);

#endif
