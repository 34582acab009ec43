// What the operator does with the part a run had in the socket, beside the run's exit status
// (a status alone cannot tell an untouched blank from a bad part: 3 is both "no such port"
// and "verification failed"). Written in every run's record as "outcome"; gangor reports
// and counts by it.
#ifndef PRODUCTION_RUN_OUTCOME_H
#define PRODUCTION_RUN_OUTCOME_H

enum run_outcome {
  OUTCOME_PROGRAMMED,   // verified (or already held the file): the part is good
  OUTCOME_REJECTED,     // the part is bad or used (failed to program or verify, holds other
                        // words, protected): set it aside
  OUTCOME_UNTOUCHED,    // refused before any pulse (the set-up, the file, the port, the
                        // record or serial file): the part is as it was; mend the set-up
  OUTCOME_LINK_FAULT,   // the link failed (a lost echo, a failed port access): the part may
                        // be good; check the cable and run it again
  OUTCOME_INTERRUPTED,  // a signal or a key stopped it: partly programmed, it can be finished
  OUTCOME_UNKNOWN,      // no run's own word on it (killed, crashed): what gangor says of it
};

// "programmed", "rejected", "untouched", "link-fault", "interrupted", "unknown": the record's
// values. Async-signal-safe (constant text).
const char *run_outcome_name(enum run_outcome outcome);

// The outcome a record's value names; false for any other text.
bool run_outcome_named(const char *name, enum run_outcome *outcome);

// The outcome of a record written before records carried one, from what it does carry: the
// tool, its exit status, whether it names the device (only a run that identified its device
// reached a pulse: the start-up's and the file's statuses share numbers with the
// programming's) and its message. siphor and probor never pulse a part. A signal is taken
// to have stopped etchor after a pulse, which its record cannot tell.
enum run_outcome outcome_from_status(const char *tool, int status, bool identified, const char *message);

#endif
