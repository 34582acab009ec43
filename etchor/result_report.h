// The console report of a programming run.
#ifndef ETCHOR_RESULT_REPORT_H
#define ETCHOR_RESULT_REPORT_H

// Prints the outcome of program() and returns the exit status: 0, or the code made positive.
int report_program_result(int result);

#endif
