// The port map (pic17-ports(5)): a file that says, for programmer port 1 to 3, which kind of
// port it is and with what settings, one line a port:
//   PORT KIND [NAME=VALUE]...
// "#" starts a comment; blank lines are skipped. A port the map leaves out, and every port
// without a map, is served as if there were none: each linked kind asked in order.
#ifndef PORT_PORT_MAP_H
#define PORT_PORT_MAP_H

#include <cstddef>

struct port_interface;

#define PORT_MAP_NAME_SIZE 256
#define PORT_MAP_SETTINGS_SIZE 256

// One line of the map.
struct port_map_line {
  const char *file;  // the map's name, for messages
  unsigned number;   // its line number in the file; 0: no line
  int lpt_number;    // 1 to 3
  char kind[16];
  char settings[PORT_MAP_SETTINGS_SIZE];  // the words after the kind, one blank between
};

struct port_map {
  char file[PORT_MAP_NAME_SIZE];  // "" when there is no map
  struct port_map_line lines[3];  // LPT1 to LPT3
};

// Reads the map at `path` into `map` and checks every line against `kinds` (nullptr-ended):
// its port, its kind among theirs and its settings by that kind's check_line. `must_exist`:
// a missing file is refused, else it is no map. False with `why` ("FILE:LINE: ...", or
// "FILE: cannot open: ...") when anything is wrong; nothing is taken on a false.
bool port_map_read(const char *path, bool must_exist, const struct port_interface *const *kinds, struct port_map *map,
                   char *why, size_t why_size);

// The map's line for LPTn, or nullptr when it has none.
const struct port_map_line *port_map_find(const struct port_map *map, int lpt_number);

#define PORT_MAP_WORD_SIZE 64

// One NAME=VALUE word of a line's settings.
struct port_map_setting {
  char name[PORT_MAP_WORD_SIZE];
  char value[PORT_MAP_WORD_SIZE];  // "" after a word with no "="
  char word[PORT_MAP_SETTINGS_SIZE];  // the whole word, for messages
};

enum port_map_step {
  PORT_MAP_END,       // no word left
  PORT_MAP_SETTING,   // `setting` holds the next word
  PORT_MAP_TOO_LONG,  // the next word's name or value does not fit: only `word` holds it
};

// Steps through a line's settings: *cursor starts at line->settings.
enum port_map_step port_map_next_setting(const char **cursor, struct port_map_setting *setting);

#endif
