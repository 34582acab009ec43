// probor's ways out: the exit status of how the run ended, and the run's record with it.
#ifndef PROBOR_RUN_END_H
#define PROBOR_RUN_END_H

#include "production/run_record.h"
#include "probor/command_line.h"
#include "probor/probor_result.h"

// probor_exit_status(result), after the record is written with it and the message that
// ended the run (of `subcommand`, nullptr when none was named); a record that could not be
// written turns a status 0 into 23.
int end_probor_run(struct run_record *record, const struct probor_subcommand *subcommand,
                   struct probor_result result);

#endif
