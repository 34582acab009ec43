// Runs a tool as a child process for end-to-end tests: its standard input from a string, a
// pipe the test keeps writing to, or a pseudo-terminal; its output captured.
#ifndef TESTS_SUPPORT_TOOL_PROCESS_H
#define TESTS_SUPPORT_TOOL_PROCESS_H

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

struct tool_result {
  int status = -1;      // exit status when the tool exited
  int signal = 0;       // the signal that ended it, or 0
  std::string out;      // standard output (the terminal's output when run on a pty)
  std::string err;      // standard error (empty when run on a pty: it goes to the terminal)
};

struct tool_options {
  std::vector<std::string> env;  // "NAME=value", after what tool_environment gives every tool
  std::string input;             // written to standard input, which is then closed
  std::string cwd;               // working directory, or "" for the test's
  double timeout_seconds = 120;  // the tool is killed after this long
  // Run as this user and group instead of the test's own (e.g. OTHER_USER), so that
  // permission checks apply when the tests run as root. -1: unchanged.
  int run_as_uid = -1;
  int run_as_gid = -1;
  // Standard descriptors (0, 1, 2) the tool starts with closed instead of on the pipes.
  std::vector<int> closed;
};

// The environment a tool runs in: PATH and the test run's sanitizer settings, then `extra`.
std::vector<std::string> tool_environment(const std::vector<std::string> &extra);

// True when the test runs as root and can run a tool as another user.
bool can_run_as_other_user();

// The other user (and group): nobody.
constexpr uid_t OTHER_USER = 65534;

// A link planted by `owner`.
void plant_link(const std::string &target, const std::string &link, uid_t owner);

// `path` by the name the system resolves it to, or "" when it cannot.
std::string real_path(const std::string &path);

// Path of build/NAME or build/sim/NAME.
std::string hardware_tool(const std::string &name);
std::string sim_tool(const std::string &name);

// Runs to completion.
tool_result run_tool(const std::string &path, const std::vector<std::string> &args,
                     const tool_options &options = {});

// A tool that the test talks to while it runs.
class tool_session {
 public:
  // on_pty: standard input, output and error are a new pseudo-terminal; else pipes.
  tool_session(const std::string &path, const std::vector<std::string> &args,
               const std::vector<std::string> &env, bool on_pty);
  ~tool_session();
  tool_session(const tool_session &) = delete;
  tool_session &operator=(const tool_session &) = delete;

  void send(const std::string &bytes);
  void close_input();  // pipes only
  // Waits until the output holds `text`; false on timeout or when the tool ended first.
  bool wait_for_output(const std::string &text, double timeout_seconds = 60);
  void send_signal(int sig);
  // Waits until the tool stands stopped (SIGSTOP, its virtual programmer's kill=N:19): a
  // state waited for, not a time. False on timeout or when it ended first.
  bool wait_until_stopped(double timeout_seconds = 60);
  // Waits for the end, collecting the rest of the output; kills the tool on timeout.
  tool_result finish(double timeout_seconds = 60);
  const std::string &output() const { return out_; }
  int pty_fd() const { return pty_; }  // the terminal's controlling side, or -1
  int pid() const { return pid_; }

 private:
  void pump(double timeout_seconds);
  int pid_ = -1;
  int in_ = -1, outfd_ = -1, errfd_ = -1, pty_ = -1;
  std::string out_, err_;
  bool ended_ = false;
  int wait_status_ = 0;
};

// A terminal's output with its line ends as the tool wrote them: the terminal makes each
// line end CR LF.
std::string without_carriage_returns(const std::string &text);

// `text` with every `from` in it replaced by `to`.
std::string replaced(std::string text, const std::string &from, const std::string &to);

// The lines of `text`, which ends with "\n", each without it.
std::vector<std::string> lines_of(const std::string &text);

// Small file helpers.
std::string read_file(const std::string &path);
void write_file_bytes(const std::string &path, const std::string &bytes);
bool file_exists(const std::string &path);
// A fresh empty directory under the system's temporary directory.
std::string make_temp_dir();
// One for a test of its own, removed with what is in it at the end of its scope.
struct scratch_dir {
  std::string path = make_temp_dir();
  ~scratch_dir() { std::filesystem::remove_all(path); }
};

#endif
