// A program on a real pseudo-terminal: a tmux server of the test's own (its socket in a
// scratch directory, no configuration read), one pane of a given size running the program
// under a shell that keeps its exit status in a file, the pane kept once it has ended so
// that its last screen can be read. (tmux 3.3 may leave an ended pane's process unreaped,
// and its status unknown, now and then: hence the file.)
#ifndef TESTS_GANGOR_TMUX_PANE_H
#define TESTS_GANGOR_TMUX_PANE_H

#include <sys/types.h>

#include <fstream>
#include <string>
#include <vector>

#include "tests/support/tool_process.h"

class tmux_pane {
 public:
  // `env` ("NAME=value") for the program alone, `program` and its `args` run as they are.
  tmux_pane(const std::string &dir, const std::vector<std::string> &env, const std::string &program,
            const std::vector<std::string> &args, int width = 200, int height = 40)
      : socket_(dir + "/tmux.socket"), status_(dir + "/tmux.status") {
    std::string command = "exec env";
    for (const std::string &word : env) command += " " + quoted(word);
    command += " sh -c " + quoted("\"$0\" \"$@\"; echo $? >" + quoted(status_)) + " " + quoted(program);
    for (const std::string &word : args) command += " " + quoted(word);
    // A session that holds the server while the option is set, so that it holds for the pane.
    tmux({"new-session", "-d", "-s", "hold", "sleep 100000"});
    tmux({"set-option", "-g", "remain-on-exit", "on"});
    // Lines a program erases are gone, not kept in the history as tmux keeps them by default.
    tmux({"set-option", "-g", "-w", "scroll-on-clear", "off"});
    tmux({"new-session", "-d", "-s", "run", "-x", std::to_string(width), "-y", std::to_string(height), command});
  }
  ~tmux_pane() { close(); }
  // As when the terminal's window is closed: the pane's terminal hangs up.
  void close() { tmux({"kill-server"}); }
  tmux_pane(const tmux_pane &) = delete;
  tmux_pane &operator=(const tmux_pane &) = delete;

  // What the pane shows, line by line (with `escapes` its colours and attributes as escape
  // sequences), the blank lines at its foot and tmux's own line for a command that ended left
  // out. From the history on: tmux scrolls the screen by a line for that line of its own.
  std::vector<std::string> screen(bool escapes = false) const {
    std::vector<std::string> args = {"capture-pane", "-p", "-S", "-", "-t", "run"};
    if (escapes) args.push_back("-e");
    std::vector<std::string> lines = lines_of(tmux(args).out);
    while (!lines.empty() && (lines.back().empty() || lines.back().rfind("Pane is dead", 0) == 0)) lines.pop_back();
    return lines;
  }
  std::string text(bool escapes = false) const {
    std::string joined;
    for (const std::string &line : screen(escapes)) joined += line + "\n";
    return joined;
  }
  void keys(const std::vector<std::string> &keys) const {
    std::vector<std::string> args = {"send-keys", "-t", "run"};
    args.insert(args.end(), keys.begin(), keys.end());
    tmux(args);
  }
  std::string format(const std::string &what) const {
    std::string out = tmux({"display-message", "-p", "-t", "run", what}).out;
    return out.substr(0, out.find('\n'));
  }
  // The program's process, the shell's only child.
  pid_t pid() const {
    std::string shell = format("#{pane_pid}");
    std::ifstream children("/proc/" + shell + "/task/" + shell + "/children");
    pid_t child = 0;
    children >> child;
    return child;
  }
  // Whether the program has ended; its status as a shell gives it (128 + N for signal N).
  bool ended() const { return file_exists(status_) && !read_file(status_).empty(); }
  int status() const { return std::stoi(read_file(status_)); }
  std::string tty() const { return format("#{pane_tty}"); }

 private:
  static std::string quoted(const std::string &word) {
    std::string q = "'";
    for (char c : word) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
  }
  tool_result tmux(std::vector<std::string> args) const {
    args.insert(args.begin(), {"-S", socket_, "-f", "/dev/null"});
    return run_tool("/usr/bin/tmux", args);
  }
  std::string socket_, status_;
};

#endif
