// What a tool says when a question it asked gets no key because its input has ended (a pipe
// or file at its end, a terminal gone): otherwise it would only end with a status.
#ifndef COMMON_UNANSWERED_PROMPT_H
#define COMMON_UNANSWERED_PROMPT_H

// When `key` is NO_KEY (console/keyboard.h), says on standard error that no key could be
// read and the run was not confirmed, and then `outcome`; any other key says nothing.
void note_if_no_key(int key, const char *outcome);

#endif
