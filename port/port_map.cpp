/*
 * Turns a small text file into a table of at most three port lines, refusing the file at the first
 * thing wrong. port_map_read loads it into a buffer and hands each line's byte range to read_line,
 * which splits it into words, fills that port's slot and has the named kind check the settings. A
 * slot's line number doubles as its in-use mark, 0 meaning empty, so the map is zeroed before any
 * line is read. Afterwards port_map_find picks a slot and port_map_next_setting splits its joined
 * settings again, one word a call.
 */
#include "port/port_map.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "port/port_interface.h"

namespace {

// A port map is a few lines; anything much bigger is some other file named by mistake.
#define MAP_MAX_BYTES 16384

// Counting '\r' as blank lets a file with CRLF line ends read the same as one with LF.
bool blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// The next blank-separated word of [*at, end) into `word`; false when none is left. A word
// too long for `word` is cut, and `whole` says so.
bool next_word(const char **at, const char *end, char *word, size_t size, bool *whole) {
  const char *p = *at;
  while (p < end && blank(*p)) p++;
  if (p == end) return false;
  const char *start = p;
  while (p < end && !blank(*p)) p++;
  // One byte of `size` is for the NUL: with size 8, a word of 7 characters fits and one of 8 is
  // cut to 7. *at still moves past the uncut word, so the next call never starts inside it.
  size_t length = static_cast<size_t>(p - start);
  *whole = length < size;
  if (!*whole) length = size - 1;
  memcpy(word, start, length);
  word[length] = '\0';
  *at = p;
  return true;
}

const struct port_interface *kind_named(const struct port_interface *const *kinds, const char *word) {
  for (const struct port_interface *const *k = kinds; *k != nullptr; k++)
    if (strcmp((*k)->kind, word) == 0) return *k;
  return nullptr;
}

// "ppdev, direct-io or gpio"
void kind_list(const struct port_interface *const *kinds, char *text, size_t size) {
  text[0] = '\0';
  size_t count = 0;
  while (kinds[count] != nullptr) count++;
  for (size_t i = 0; i < count; i++) {
    size_t used = strlen(text);
    const char *between = i == 0 ? "" : i + 1 == count ? " or " : ", ";
    snprintf(text + used, size - used, "%s%s", between, kinds[i]->kind);
  }
}

// One line of the file, its comment cut off; false with `why` when it is wrong.
bool read_line(const char *start, const char *end, unsigned number, const struct port_interface *const *kinds,
               struct port_map *map, char *why, size_t why_size) {
  // The cut also happens inside a word: "chip=a#b" leaves "chip=a".
  const char *hash = static_cast<const char *>(memchr(start, '#', static_cast<size_t>(end - start)));
  if (hash != nullptr) end = hash;
  const char *at = start;
  char port[8], kind[PORT_MAP_SETTINGS_SIZE];
  bool whole = true;
  if (!next_word(&at, end, port, sizeof port, &whole)) return true;
  // The second character must be the NUL, so "12" gives 0, the mark for no port, while "2" gives
  // 2.
  int lpt = whole && port[1] == '\0' && port[0] >= '1' && port[0] <= '3' ? port[0] - '0' : 0;
  if (lpt == 0) {
    snprintf(why, why_size, "%s:%u: '%s' is no port: a port is 1, 2 or 3", map->file, number, port);
    return false;
  }
  struct port_map_line *line = &map->lines[lpt - 1];
  if (line->number != 0) {
    snprintf(why, why_size, "%s:%u: port %d is given twice (first on line %u)", map->file, number, lpt, line->number);
    return false;
  }
  char kinds_known[128];
  kind_list(kinds, kinds_known, sizeof kinds_known);
  if (!next_word(&at, end, kind, sizeof kind, &whole)) {
    snprintf(why, why_size, "%s:%u: port %d has no kind (%s)", map->file, number, lpt, kinds_known);
    return false;
  }
  const struct port_interface *named = whole ? kind_named(kinds, kind) : nullptr;
  // The kind must fit its field uncut, because the port layer later compares that field by strcmp.
  if (named == nullptr || strlen(kind) >= sizeof line->kind) {
    snprintf(why, why_size, "%s:%u: unknown port kind '%s' (%s)", map->file, number, kind, kinds_known);
    return false;
  }
  // This points into the map itself: the lines of a copied port_map would still refer to the
  // original's name.
  line->file = map->file;
  line->number = number;
  line->lpt_number = lpt;
  snprintf(line->kind, sizeof line->kind, "%s", kind);
  char word[PORT_MAP_SETTINGS_SIZE];
  size_t used = 0;
  while (next_word(&at, end, word, sizeof word, &whole)) {
    size_t length = strlen(word);
    // The separating blank and the NUL count too: with 250 characters used, a word of 4 makes 255
    // and fits, one of 5 makes 256 and is refused.
    if (!whole || used + (used == 0 ? 0 : 1) + length >= sizeof line->settings) {
      snprintf(why, why_size, "%s:%u: the settings are longer than %zu characters", map->file, number,
               sizeof line->settings - 1);
      return false;
    }
    if (used != 0) line->settings[used++] = ' ';
    memcpy(line->settings + used, word, length + 1);
    used += length;
  }
  char refused[192];
  if (!named->check_line(line, refused, sizeof refused)) {
    snprintf(why, why_size, "%s:%u: %s", map->file, number, refused);
    return false;
  }
  return true;
}

}  // namespace

bool port_map_read(const char *path, bool must_exist, const struct port_interface *const *kinds, struct port_map *map,
                   char *why, size_t why_size) {
  *map = port_map{};
  snprintf(why, why_size, "%s", "");
  // Not blocking on a FIFO, nor becoming the terminal's reader.
  int fd = open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) {
    int error = errno;
    // Having no map is a success: the file name stays empty and the slots stay 0, so port_map_find
    // gives nullptr.
    if (error == ENOENT && !must_exist) return true;
    snprintf(why, why_size, "%s: cannot open: %s", path, strerror(error));
    return false;
  }
  snprintf(map->file, sizeof map->file, "%s", path);
  // The byte beyond the limit reveals a longer file, as `got` is then 16385. Being static, the
  // buffer is shared between calls, which must not overlap.
  static char text[MAP_MAX_BYTES + 1];
  struct stat st {};
  ssize_t got = -1;
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    got = read(fd, text, sizeof text);
    if (got < 0) snprintf(why, why_size, "%s: cannot read: %s", path, strerror(errno));
  } else {
    snprintf(why, why_size, "%s: not a regular file", path);
  }
  close(fd);
  if (got < 0) return false;
  if (got > MAP_MAX_BYTES) {
    snprintf(why, why_size, "%s: longer than %d bytes: not a port map", path, MAP_MAX_BYTES);
    return false;
  }
  // The words become C strings, where a NUL would hide whatever follows it.
  if (memchr(text, '\0', static_cast<size_t>(got)) != nullptr) {
    snprintf(why, why_size, "%s: holds a NUL byte: not a port map", path);
    return false;
  }
  const char *end = text + got;
  unsigned number = 1;
  // Blank and comment lines are counted too, so messages give the file's own line numbers. A last
  // line without a newline ends the loop by setting start to end.
  for (const char *start = text; start < end; number++) {
    const char *newline = static_cast<const char *>(memchr(start, '\n', static_cast<size_t>(end - start)));
    const char *stop = newline != nullptr ? newline : end;
    if (!read_line(start, stop, number, kinds, map, why, why_size)) return false;
    start = newline != nullptr ? newline + 1 : end;
  }
  return true;
}

const struct port_map_line *port_map_find(const struct port_map *map, int lpt_number) {
  if (lpt_number < 1 || lpt_number > 3) return nullptr;
  const struct port_map_line *line = &map->lines[lpt_number - 1];
  return line->number != 0 ? line : nullptr;
}

enum port_map_step port_map_next_setting(const char **cursor, struct port_map_setting *setting) {
  const char *at = *cursor;
  while (*at == ' ') at++;
  if (*at == '\0') return PORT_MAP_END;
  const char *end = strchr(at, ' ');
  if (end == nullptr) end = at + strlen(at);
  *cursor = end;
  size_t length = static_cast<size_t>(end - at);
  snprintf(setting->word, sizeof setting->word, "%.*s", static_cast<int>(length), at);
  const char *equals = static_cast<const char *>(memchr(at, '=', length));
  // The first "=" splits the word: "chip=gpiochip0" has length 14, name 4 and value 14 - 4 - 1 =
  // 9, and "a=b=c" has the value "b=c".
  size_t name_length = equals != nullptr ? static_cast<size_t>(equals - at) : length;
  size_t value_length = equals != nullptr ? length - name_length - 1 : 0;
  // Here name and value keep their earlier contents, but the word is filled and the cursor has
  // moved past it.
  if (name_length >= sizeof setting->name || value_length >= sizeof setting->value) return PORT_MAP_TOO_LONG;
  snprintf(setting->name, sizeof setting->name, "%.*s", static_cast<int>(name_length), at);
  snprintf(setting->value, sizeof setting->value, "%.*s", static_cast<int>(value_length),
           equals != nullptr ? equals + 1 : "");
  return PORT_MAP_SETTING;
}

bool takes_no_settings(const struct port_map_line *line, char *why, size_t why_size) {
  if (line->settings[0] == '\0') return true;
  const char *cursor = line->settings;
  struct port_map_setting first {};
  // The step returned does not matter: the settings are not empty, and the word is filled even
  // when its name or value is too long.
  port_map_next_setting(&cursor, &first);
  snprintf(why, why_size, "port kind %s takes no settings: '%s'", line->kind, first.word);
  return false;
}
