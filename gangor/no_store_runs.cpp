// gangor built without the store's client libraries: --store is refused before any run.
#include "gangor/store_runs.h"

// Appends to `said`, so text already there stays, and leaves `station` null, so the caller has no
// station to report to or end.
enum station_start begin_store_station(const struct gangor_request *, struct store_station **station,
                                       std::string *said) {
  *station = nullptr;
  *said += "Error - cannot use the store: this gangor was built without it (libsqlite3-dev and libpq-dev); nothing "
           "was started\n";
  return STATION_REFUSED;
}

// True lets the run start; as a gang's `prepare`, false would hold it back.
bool prepare_store_run(struct port_run *, void *) { return true; }

void finish_store_run(struct store_station *, const struct port_run *, const std::string &, std::string *,
                      struct store_run_end *) {}

void end_store_station(struct store_station *, std::string *) {}
