// probor's exit status, decided in exit_status.cpp alone and called by main alone.
#ifndef PROBOR_EXIT_STATUS_H
#define PROBOR_EXIT_STATUS_H

#include "probor/probor_result.h"

// 0 checked; 1 not blank, or different; 1 to 3 the start-up's refusal (1 also no
// subcommand); 2 file not opened, 3 nothing to compare, 1 to 10 the file's fault as etchor
// gives them; 4 line test stopped; 6 read failed; 9 file too big; 12 code protected; 23 the
// record file; 26 verify's file in two roles; 28 verify's device not the part --part names. A
// status alone does not always tell which.
int probor_exit_status(struct probor_result result);

#endif
