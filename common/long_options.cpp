/*
 * Separates long options from the plain words of a command line. take_long_options checks every
 * option first, then closes up argv so that the tool sees only its positional words. What was
 * given is kept by position in the option table, so later lookups by name must use the same table.
 */
#include "common/long_options.h"

#include <cstdio>
#include <cstring>

#include "console/stderr_note.h"

namespace {

// The option a word names ("--protect=0x1234" names "protect"), or -1.
int option_named(const struct long_option_table *table, const char *word, const char **value) {
  // Skips the two dashes, which is_option_word has already found.
  const char *name = word + 2;
  // The first '=' ends the name, so "--a=b=c" has the value "b=c". "--part=" has an empty value,
  // which is not nullptr and so counts as given.
  const char *equals = strchr(name, '=');
  size_t length = equals != nullptr ? static_cast<size_t>(equals - name) : strlen(name);
  *value = equals != nullptr ? equals + 1 : nullptr;
  if (table == nullptr) return -1;
  // Length and characters must both match: "--par" does not stand for "part".
  for (int i = 0; i < table->count; i++)
    if (strlen(table->options[i].name) == length && strncmp(table->options[i].name, name, length) == 0) return i;
  return -1;
}

// A bare "--" is no option word, and neither is "-h" or a negative number such as "-1"; those stay
// among the plain words.
bool is_option_word(const char *word) { return word[0] == '-' && word[1] == '-' && word[2] != '\0'; }

}  // namespace

enum option_fault take_long_options(int argc, char *argv[], const struct long_option_table *table,
                                    struct given_options *given, int *words, const char **offending) {
  *given = {};
  *words = argc;
  *offending = nullptr;
  // Checked in full before argv changes, so that a refused command line is left as it came.
  bool options_end = false;
  for (int i = 1; i < argc && !options_end; i++) {
    if (strcmp(argv[i], "--") == 0) {
      options_end = true;
      continue;
    }
    if (!is_option_word(argv[i])) continue;
    const char *value = nullptr;
    int index = option_named(table, argv[i], &value);
    enum option_fault fault = OPTIONS_TAKEN;
    // Unknown comes first: the tests after it use `index`, which must not be -1. A nullptr table
    // ends here too, with every option unknown.
    if (index < 0) fault = OPTION_UNKNOWN;
    else if (given->given[index]) fault = OPTION_REPEATED;
    else if (table->options[index].value_name != nullptr && value == nullptr) fault = OPTION_NEEDS_VALUE;
    else if (table->options[index].value_name == nullptr && value != nullptr) fault = OPTION_TAKES_NO_VALUE;
    if (fault != OPTIONS_TAKEN) {
      *given = {};
      *offending = argv[i];
      return fault;
    }
    given->given[index] = true;
    // Points into the argv string itself, not a copy, so the value lasts as long as that string
    // does.
    given->value[index] = value;
  }
  // The second pass moves the kept words down in place, which works because `kept` never passes
  // `i`. From "etchor --part=756a f.hex -- --x" remain "etchor f.hex --x", three words. Only the
  // first "--" is dropped; a later one is a plain word.
  int kept = 1;
  options_end = false;
  for (int i = 1; i < argc; i++) {
    if (!options_end && strcmp(argv[i], "--") == 0) {
      options_end = true;
      continue;
    }
    if (!options_end && is_option_word(argv[i])) continue;
    argv[kept++] = argv[i];
  }
  // Clears the places left over, so that no moved word shows up twice.
  for (int i = kept; i < argc; i++) argv[i] = nullptr;
  *words = kept;
  return OPTIONS_TAKEN;
}

const char *option_fault_text(enum option_fault fault) {
  switch (fault) {
    case OPTIONS_TAKEN: return "no fault";
    case OPTION_UNKNOWN: return "unknown option";
    case OPTION_NEEDS_VALUE: return "option needs a value (--name=VALUE)";
    case OPTION_TAKES_NO_VALUE: return "option takes no value";
    case OPTION_REPEATED: return "option given twice";
  }
  // Reached only by a value outside the enumeration; the switch has no default.
  return "unknown option";
}

bool option_given(const struct given_options *given, const struct long_option_table *table, const char *name) {
  int index = long_option_index(table, name);
  return index >= 0 && given->given[index];
}

// nullptr covers three cases: a name not in the table, an option not given, and one that takes no
// value; option_given tells the last apart.
const char *option_value(const struct given_options *given, const struct long_option_table *table, const char *name) {
  int index = long_option_index(table, name);
  return index >= 0 ? given->value[index] : nullptr;
}

// The fault goes to standard error, the usage to standard output. `usage` is printed through "%s",
// so a percent sign in it does no harm.
void report_option_fault(enum option_fault fault, const char *offending, const char *usage) {
  note_on_stderr("%s: %s\n", option_fault_text(fault), offending);
  printf("%s", usage);
}

// The index found here also selects the entry in `given` and `value`, so the table must not have
// more options than those arrays hold.
int long_option_index(const struct long_option_table *table, const char *name) {
  if (table == nullptr) return -1;
  for (int i = 0; i < table->count; i++)
    if (strcmp(table->options[i].name, name) == 0) return i;
  return -1;
}
