// gangor on a store (--store=URL): every run's serial number comes from the store and its
// record goes into it. Before a run starts, a free number is reserved for it and written,
// with the store's taken numbers (parts a run did not finish may hold them) and the used
// ones its words could be programmed over (so that such a part is refused as a duplicate),
// into a serial-number file of the run's own, an anonymous one it is handed as --serial.
// When the run ends its record is stored with its number's verdict in one transaction: used
// when the part verified, free again or spent after a failed part, taken for a part that was
// stopped on the way (the one in its socket, or another that held a taken number). Its record
// line waits in the station's files (gangor/station_files.h) until the store has it, and
// what the store cannot take while it is out of reach is kept in the station's journal and
// written when it answers, at the latest at the next start.
#ifndef GANGOR_STORE_RUNS_H
#define GANGOR_STORE_RUNS_H

#include <string>

#include "gangor/command_line.h"
#include "gangor/port_runs.h"

struct store_station;

enum station_start {
  STATION_READY,
  STATION_UNREACHABLE,  // no server answered: nothing was started
  STATION_REFUSED,      // not a store that can be used, or no station files for it
};

// Before any run: the store opened and the station's session begun (the reservations of
// stations gone taken back), the finishes this station kept while the store was out of reach
// written into it, and the records runs of an earlier gangor of this station left (it was
// killed before they ended) stored. Lines for standard error and the session log in `said`.
enum station_start begin_store_station(const struct gangor_request *request, struct store_station **station,
                                       std::string *said);

// For struct gang's prepare, the station its context: the run's number reserved and its
// serial-number file and record file made; false, the run held back, when the store is out
// of reach or has no number for it.
bool prepare_store_run(struct port_run *run, void *station);

struct store_run_end {
  bool not_stored;     // neither the store nor the journal took the record (its file keeps it)
  bool number_fault;   // the store had the number as another part's (used, spent, or held)
  bool unreachable;    // the run was held back: the store out of reach
};

// Once the run's record is known (its own, or gangor's in its place): stored with its
// number's verdict, or kept in the journal. Lines for the operator appended to `said`.
void finish_store_run(struct store_station *station, const struct port_run *run, const std::string &record,
                      std::string *said, struct store_run_end *end);

// The session ended (a number its runs still hold becomes taken), everything let go; what
// this session kept in the journal goes into the store first if it answers again. Lines in
// `said`.
void end_store_station(struct store_station *station, std::string *said);

#endif
