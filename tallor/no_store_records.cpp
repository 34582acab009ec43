// tallor built without the store's client libraries.
#include "tallor/record_source.h"

std::unique_ptr<record_source> open_store_records(const std::string &, std::string *why) {
  *why = "this tallor was built without the store (libsqlite3-dev and libpq-dev)";
  return nullptr;
}
