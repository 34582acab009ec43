/*
 * Composes the stop message in a fixed buffer from the position progress_where reports, then
 * writes it at once in a signal handler or queues it otherwise.
 */
#include "console/stop_line.h"

#include <cerrno>

#include "console/console_output.h"
#include "console/progress.h"
#include "platform/safe_text.h"
#include "platform/signal_names.h"

size_t compose_stop_line(char *line, size_t size, const char *tool, int sig, enum stop_supply supply) {
  struct safe_text t = {.room = line, .size = size, .used = 0};
  if (size != 0) line[0] = '\0';
  add_text(&t, tool);
  add_text(&t, ": stopped by ");
  add_signal_name(&t, sig);
  struct progress_position at {};
  if (progress_where(&at)) {
    add_text(&t, " while ");
    add_text(&t, at.pass);
    // done counts finished words, so the word under way is done + 1: 291 done of 16384 reads "(292
    // of 16384)". Once done reaches total no word is under way, and the line reads ", after word
    // 16384 of 16384" with no address. An activity has no counts and gets only its name.
    if (at.counted && at.done < at.total) {
      add_text(&t, " word ");
      add_hex(&t, static_cast<unsigned long>(at.address), 4);
      add_text(&t, " (");
      add_decimal(&t, at.done + 1);
    } else if (at.counted) {
      add_text(&t, ", after word ");
      add_decimal(&t, at.total);
    }
    if (at.counted) {
      add_text(&t, " of ");
      add_decimal(&t, at.total);
      if (at.done < at.total) add_text(&t, ")");
    }
  }
  if (supply == STOP_SUPPLY_OFF) add_text(&t, "; the supply is off");
  if (supply == STOP_SUPPLY_MAY_BE_ON) add_text(&t, "; the supply may still be on: switch the programmer off");
  add_text(&t, "\n");
  return t.used;
}

void say_stopped(int sig, enum stop_supply supply, bool in_handler) {
  char line[256];
  size_t size = compose_stop_line(line, sizeof line, program_invocation_short_name, sig, supply);
  if (in_handler) console_output_write_at_once(line, size);
  else console_output_queue_error_bytes(line, size);
}
