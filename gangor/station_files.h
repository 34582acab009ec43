// The files a station keeps on its own disk for a store, in a directory of its user's alone:
// $XDG_STATE_HOME/pic17-programmer/store-HASH (~/.local/state without XDG_STATE_HOME), HASH
// from the store's URL, with the URL in its file "store". In it:
//   journal   the finishes of runs the store could not take (out of reach), written into it
//             when it answers (production/store_journal.h);
//   run-ID    each run's copy of its record line (etchor --record-fd), made empty and locked
//             before the run starts: the run writes its line there also when gangor is gone,
//             and the file stays until the store (or the journal) has the line. One that no
//             process holds any more is a run an earlier gangor did not see end.
// Everything is reached through the directory's descriptor, never by a name under it.
#ifndef GANGOR_STATION_FILES_H
#define GANGOR_STATION_FILES_H

#include <ctime>
#include <string>
#include <vector>

struct station_files {
  int dir_fd = -1;
  std::string dir;      // the directory's path, for messages
  std::string journal;  // the journal's path (store_journal opens it)
};

// The directory found, or made (its parents too); false with why when it cannot be, or is not
// this user's alone to write.
bool open_station_files(const std::string &url, struct station_files *files, std::string *why);
void close_station_files(struct station_files *files);

// A run's record file, new, empty and locked for as long as a descriptor of it is open (the
// run's included): the descriptor, or -1 with errno.
int make_run_file(const struct station_files &files, const std::string &run_id);

// Its name, for messages.
std::string run_file_path(const struct station_files &files, const std::string &run_id);

// Removed once the store or the journal has its line.
void remove_run_file(const struct station_files &files, const std::string &run_id);

struct left_run_file {
  std::string run_id;
  std::string content;  // what the run wrote (its record line, maybe a note after it)
  time_t made;          // when it was made: about when its run started
};

// Every run file that no process holds (its run ended), read. One still held is a run
// still going: left alone.
std::vector<struct left_run_file> left_run_files(const struct station_files &files);

#endif
