// siphor's ways out: the exit status of how the run ended, and the run's record with it.
#ifndef SIPHOR_RUN_END_H
#define SIPHOR_RUN_END_H

#include "production/run_record.h"
#include "siphor/exit_status.h"

// siphor_exit_status(result), after the record is written with it and the message that
// ended the run; a record that could not be written turns a status 0 into 23.
int end_siphor_run(struct run_record *record, struct siphor_result result);

#endif
