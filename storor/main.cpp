// storor: a line's serial numbers and run records in a store, for the operator.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/standard_descriptors.h"
#include "production/store.h"
#include "console/stderr_note.h"
#include "storor/command_line.h"
#include "storor/exit_status.h"

namespace {

int ended(enum store_status status) { return storor_exit_status({.end = STOROR_STORE_ENDED, .store = status}); }

// Prints the store's own message and returns the exit status for its status, so a caller can
// report and leave in one step.
int refused(const store_result &r) {
  note_on_stderr("Error - %s\n", r.message.c_str());
  return ended(r.status);
}

// Only exactly 1 goes without the s: 0 gives "0 serial numbers", 1 gives "1 serial number".
std::string plural(int64_t n, const char *what) {
  return std::to_string(n) + " " + what + (n == 1 ? "" : "s");
}

// What a load or generate left alone, if anything.
std::string left_alone(const store_load_counts &c) {
  std::string said;
  // Zero counts are dropped. With present 3, used_in_file 0 and taken_in_file 2 the result is " (3
  // in the store already, 2 marked taken in the file: not loaded)"; its leading space lets the
  // caller append it directly.
  auto add = [&said](int64_t n, const char *what) {
    if (n != 0) said += (said.empty() ? "" : ", ") + std::to_string(n) + " " + what;
  };
  add(c.present, "in the store already");
  add(c.used_in_file, "marked used in the file");
  add(c.taken_in_file, "marked taken in the file");
  return said.empty() ? "" : " (" + said + ": not loaded)";
}

int export_records(store &s) {
  int write_error = 0;
  // The callback keeps errno at the moment of the failed write, before later calls can change it,
  // and returns false to tell the store that the line was not taken.
  store_result r = store_export_records(s, [&write_error](const std::string &line) {
    if (fwrite(line.data(), 1, line.size(), stdout) == line.size() && putchar('\n') != EOF) return true;
    write_error = errno;
    return false;
  });
  // Standard output is buffered, so the last lines may fail only here. After an earlier failure
  // the flush is skipped, which keeps the first error.
  if (write_error == 0 && fflush(stdout) != 0) write_error = errno;
  // Tested before r: a failed write has an exit status of its own, whatever the store returned for
  // the export.
  if (write_error != 0) {
    fprintf(stderr, "Error - standard output: %s\n", strerror(write_error));
    return storor_exit_status({.end = STOROR_OUTPUT_FAILED});
  }
  return r.ok() ? ended(STORE_OK) : refused(r);
}

}  // namespace

int main(int argc, char *argv[]) {
  // Must come before the store is opened: a new descriptor takes the lowest free number, so with
  // standard output closed the store could get number 1 and receive the printed text.
  reopen_closed_standard_descriptors();
  if (answer_help_request(argc, argv, &storor_help)) return storor_exit_status({.end = STOROR_HELP_ANSWERED});
  struct storor_request request {};
  if (!read_storor_command_line(argc, argv, &request))
    return storor_exit_status({.end = STOROR_COMMAND_LINE_REFUSED});
  // Only init asks to migrate and only version asks to look; the other five commands use the store
  // as it is.
  enum store_open_mode mode = request.command == STOROR_INIT      ? STORE_MIGRATE
                              : request.command == STOROR_VERSION ? STORE_LOOK
                                                                  : STORE_USE;
  store_handle s;
  int found = 0;
  store_result r = store_open(request.store, mode, "storor", &s, &found);
  if (!r.ok()) return refused(r);
  std::string store = request.store;

  switch (request.command) {
    case STOROR_INIT: {
      int now = store_schema_version(*s);
      // Compares the version found with the one in place now: found 0 adds "made now", found 2
      // with now 3 adds "migrated from version 2", and equal versions add nothing. The temporary
      // string behind c_str() lives until printf has returned.
      printf("%s: schema version %d%s\n", store.c_str(), now,
             found == 0 ? ", made now" : found < now ? (", migrated from version " + std::to_string(found)).c_str() : "");
      return ended(STORE_OK);
    }
    case STOROR_VERSION: {
      int version = store_schema_version(*s), known = store_known_schema_version();
      // Version 0 has a sentence of its own. Otherwise, with known 3, a store at 2 is told that
      // init migrates it, one at 4 that it is newer, and one at 3 gets no remark.
      if (version == 0) printf("%s: no store's schema yet ('storor init' makes version %d)\n", store.c_str(), known);
      else printf("%s: schema version %d%s\n", store.c_str(), version,
                  version == known ? "" : version < known ? (" ('storor init' migrates it to version " + std::to_string(known) + ")").c_str()
                                                          : (" (newer than this storor's, " + std::to_string(known) + ")").c_str());
      return ended(STORE_OK);
    }
    case STOROR_STATUS: {
      store_counts c;
      r = store_count(*s, &c);
      if (!r.ok()) return refused(r);
      // The casts make the arguments match %lld whatever integer type the counts have.
      printf("serial numbers: %lld free, %lld reserved, %lld taken, %lld used, %lld spent\n",
             static_cast<long long>(c.free), static_cast<long long>(c.reserved), static_cast<long long>(c.taken),
             static_cast<long long>(c.used), static_cast<long long>(c.spent));
      printf("records: %lld\nstations running: %lld\n", static_cast<long long>(c.records),
             static_cast<long long>(c.sessions_running));
      return ended(STORE_OK);
    }
    case STOROR_EXPORT: return export_records(*s);
    case STOROR_LOAD: {
      store_load_counts c;
      r = store_load_file(*s, request.file, &c);
      if (!r.ok()) return refused(r);
      printf("%s loaded from %s into %s%s\n", plural(c.loaded, "serial number").c_str(), request.file, store.c_str(),
             left_alone(c).c_str());
      // Numbers already present count too: loading the same file again may load 0, and the
      // reminder still applies.
      if (c.loaded + c.present > 0)
        printf("%s marks them used now: the store gives them to the parts\n", request.file);
      return ended(STORE_OK);
    }
    case STOROR_GENERATE: {
      store_load_counts c;
      r = store_generate(*s, request.series, &c);
      if (!r.ok()) return refused(r);
      const number_series &n = request.series;
      // The count is what the store loaded, while start, words and address come from the request.
      // The address is padded to four hex digits: 0x3f0 prints as 0x03f0.
      printf("%s from %llu generated in %s: %d %s word%s each from address 0x%4.4x%s\n",
             plural(c.loaded, "serial number").c_str(), static_cast<unsigned long long>(n.start), store.c_str(), n.words,
             n.raw ? "raw" : "retlw", n.words == 1 ? "" : "s", static_cast<unsigned>(n.address), left_alone(c).c_str());
      return ended(STORE_OK);
    }
    case STOROR_RELEASE: {
      int64_t released = 0;
      r = store_release_station(*s, request.station, request.spend, &released);
      if (!r.ok()) return refused(r);
      printf("%s taken by station %s %s\n", plural(released, "serial number").c_str(), request.station,
             request.spend ? "spent: never to be given again" : "released: free for the next parts");
      return ended(STORE_OK);
    }
  }
  // Each case above returns, so only a command outside the enumerators gets here.
  return ended(STORE_OK);
}
