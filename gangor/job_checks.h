// What a job's files must agree with, checked before any port is taken: the HEX file reads,
// fits the part and has a configuration word etchor programs; the protect word is that word,
// one that protects, given with config; every record of the serial-number file is at the
// job's address with its word count, within the part and over no word of the program, and
// one is left. Then the job handed to the runs as a command line would have been.
#ifndef GANGOR_JOB_CHECKS_H
#define GANGOR_JOB_CHECKS_H

#include <string>

#include "gangor/command_line.h"
#include "gangor/job_file.h"

// What the checks found, for what --check says.
struct job_files {
  uint16_t config_word;   // as the file gives it
  int last_address;       // of the program
  int serial_records;
  int serial_unused;      // not marked taken or used
  int serial_taken;       // taken by parts a run did not finish
  std::string delay;      // the texts handed on
  std::string protect;
};

// Each mistake said (job_mistake); false when there was one.
bool check_job_files(const struct gangor_job *job, struct job_files *files, struct job_mistakes *mistakes);

// The request the job stands for, beside the --lot, --operator and --etchor already in it.
// Its texts point into `job` and `files`.
void request_of_job(const struct gangor_job *job, const struct job_files *files, struct gangor_request *request);

// What --check says of a job that can run, on standard output.
void print_job(const struct gangor_job *job, const struct job_files *files, const struct gangor_request *request);

#endif
