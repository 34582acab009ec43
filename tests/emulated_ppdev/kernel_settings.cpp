/*
 * Turns the comma-separated settings text into a kernel_settings, item by item from left to right,
 * and stops at the first item it can't accept. The result is an error message, empty on success.
 */
#include "tests/emulated_ppdev/kernel_settings.h"

#include <cerrno>
#include <cstdlib>
#include <sstream>

namespace emu {

namespace {

bool ioctl_number(const std::string &text, unsigned long &out) {
  // strtoul itself would take leading blanks and a sign, and wrap "-1" to a huge number, so the
  // first character must be a digit.
  if (text.empty() || text[0] < '0' || text[0] > '9') return false;
  char *end = nullptr;
  errno = 0;
  out = strtoul(text.c_str(), &end, 0);
  // Zero is refused because eio_at and kill_at use it for "never"; ioctls are counted from 1.
  return errno == 0 && *end == '\0' && out != 0;
}

}  // namespace

std::string parse_kernel_settings(const std::string &text, kernel_settings &out) {
  // Settings not named get their defaults; after a refusal, out still holds the items before the
  // bad one.
  out = kernel_settings{};
  std::stringstream items(text);
  std::string item;
  while (std::getline(items, item, ',')) {
    if (item.empty()) continue;
    size_t equals = item.find('=');
    std::string name = item.substr(0, equals);
    std::string value = equals == std::string::npos ? "" : item.substr(equals + 1);
    // Tells "lp" from "lp=": both give an empty value, but the second is refused.
    bool valued = equals != std::string::npos;
    if ((name == "notable" || name == "lp" || name == "irq") && !valued) {
      (name == "notable" ? out.no_table : name == "lp" ? out.lp : out.irq) = true;
    } else if (name == "node" && valued) {
      if (value == "missing")
        out.node_error = ENOENT;
      else if (value == "eacces")
        out.node_error = EACCES;
      else if (value == "enxio")
        out.node_error = ENXIO;
      else
        return "bad value in '" + item + "': expected missing, eacces or enxio";
    } else if ((name == "eio" || name == "kill") && valued) {
      if (!ioctl_number(value, name == "eio" ? out.eio_at : out.kill_at))
        return "bad value in '" + item + "': expected an ioctl number from 1 up";
    } else if ((name == "state" || name == "log" || name == "cases") && valued && !value.empty()) {
      (name == "state" ? out.state_dir : name == "log" ? out.log_path : out.cases_path) = value;
    } else {
      return "unknown setting or missing value '" + item + "'";
    }
  }
  return "";
}

}  // namespace emu
