// The GNU-style long options a tool takes besides its positional words: `--name` or
// `--name=VALUE`, anywhere among them. A word "--" ends the options, so that a file whose
// name starts with "--" can still be given.
#ifndef COMMON_LONG_OPTIONS_H
#define COMMON_LONG_OPTIONS_H

#define MAX_LONG_OPTIONS 16

struct long_option {
  const char *name;        // without the dashes: "protect"
  const char *value_name;  // "WORD" for --protect=WORD; nullptr: a flag, which takes no value
  const char *help;        // one line for --help
};

struct long_option_table {
  const struct long_option *options;
  int count;  // at most MAX_LONG_OPTIONS
};

// What a command line gave, by each option's index in its table.
struct given_options {
  bool given[MAX_LONG_OPTIONS];
  const char *value[MAX_LONG_OPTIONS];  // the text after '=', nullptr for a flag
};

enum option_fault {
  OPTIONS_TAKEN = 0,
  OPTION_UNKNOWN,         // --name that the table does not have
  OPTION_NEEDS_VALUE,     // --name without =VALUE, for an option that takes one
  OPTION_TAKES_NO_VALUE,  // --flag=VALUE
  OPTION_REPEATED,        // the same option twice: which one would count is not clear
};

// Takes every option out of argv[1..argc-1]: argv keeps argv[0] and the positional words in
// their order, and *words is their count (argv[0] counted). `table` may be nullptr: the tool
// takes no option. On a fault *offending is the word at fault and argv is as it was.
enum option_fault take_long_options(int argc, char *argv[], const struct long_option_table *table,
                                    struct given_options *given, int *words, const char **offending);

// "unknown option", "needs a value", ... for the line "NAME: TEXT: WORD".
const char *option_fault_text(enum option_fault fault);

// The refusal of a command line take_long_options found at fault: "TEXT: WORD" on standard
// error, then the tool's `usage` as it is on standard output.
void report_option_fault(enum option_fault fault, const char *offending, const char *usage);

// Index of `name` in `table`, or -1.
int long_option_index(const struct long_option_table *table, const char *name);

// Whether the option `name` of `table` was given, and its value (nullptr for a flag or one
// not given): by name, so that a table's order is nobody else's concern.
bool option_given(const struct given_options *given, const struct long_option_table *table, const char *name);
const char *option_value(const struct given_options *given, const struct long_option_table *table, const char *name);

#endif
