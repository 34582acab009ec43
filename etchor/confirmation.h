// The two keys the user must give before a configuration that implies code protection.
#ifndef ETCHOR_CONFIRMATION_H
#define ETCHOR_CONFIRMATION_H

// Asks for 'P', then for 'r', draining typed-ahead keys before each question. True when both
// were given; false at the first other key, at the end of input, or when the keys waiting
// before a question never end (more than a drain takes), each said on standard error.
bool confirm_code_protection(void);

#endif
