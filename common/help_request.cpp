/*
 * Answers a lone --version, --help or -h from the tool's own tool_help, and leaves every other
 * command line to the caller. The help text is put together from the fixed parts, then the option
 * table and the exit statuses where the tool supplies them.
 */
#include "common/help_request.h"

#include <cstdio>
#include <cstring>

#include "common/long_options.h"
#include "port/port_interface.h"

bool answer_help_request(int argc, char *argv[], const struct tool_help *help) {
  if (argc != 2) return false;
  if (strcmp(argv[1], "--version") == 0) {
    if (linked_build.version_note == nullptr)
      printf("%s version %s\n", help->name, TOOLS_VERSION);
    else
      printf("%s version %s (%s)\n", help->name, TOOLS_VERSION, linked_build.version_note);
    return true;
  }
  if (strcmp(argv[1], "--help") != 0 && strcmp(argv[1], "-h") != 0) return false;
  // The argument lines end in their own newlines, as the status lines do, so none is added after
  // them.
  printf("Usage: %s %s%s\n%s\n\n%s", help->name, help->options != nullptr ? "[OPTION]... " : "", help->usage,
         help->summary, help->arguments);
  if (help->options != nullptr) {
    printf("\nOptions:\n");
    for (int i = 0; i < help->options->count; i++) {
      const struct long_option &option = help->options->options[i];
      char form[64];
      // An option with a value shows as "--part=NAME", 11 characters padded to 22 so that the help
      // texts line up; a longer form pushes its own text right.
      snprintf(form, sizeof form, "--%s%s%s", option.name, option.value_name != nullptr ? "=" : "",
               option.value_name != nullptr ? option.value_name : "");
      printf("  %-22s %s\n", form, option.help);
    }
  }
  printf("  -h, --help    this text\n  --version     the version\n");
  if (help->statuses != nullptr) printf("\nExit status:\n%s", help->statuses);
  return true;
}
