// The question metror asks before it touches the programmer, which metror-calibrate asks
// once in its place for all the runs it answers: the same words in both.
#ifndef METROR_START_PROMPT_H
#define METROR_START_PROMPT_H

#define METROR_START_PROMPT                                  \
  "Make damn sure 13V programming supply to chip is off!\n" \
  "Hit space to start, any other key to abort...\n"

#endif
