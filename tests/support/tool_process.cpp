/*
 * Forks a tool onto pipes or a pseudo-terminal, gathers its output while it runs, and turns its
 * wait status into a tool_result. run_tool does this in one call; tool_session spreads it over
 * several, with pump moving output into out_ and err_ whenever a method waits. Both read while the
 * tool runs, since a full pipe would block it. A child can be reaped only once, so ended_ and
 * wait_status_ keep that outcome for later calls. The rest are text and file helpers for the
 * tests.
 */
#include "tests/support/tool_process.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

#ifndef TOOLS_BINARY_DIR
#error "TOOLS_BINARY_DIR must name the build directory"
#endif

// The list starts empty, so other variables of the test's own environment reach a tool only
// through extra.
std::vector<std::string> tool_environment(const std::vector<std::string> &extra) {
  std::vector<std::string> env;
  const char *path = getenv("PATH");
  env.push_back(std::string("PATH=") + (path ? path : "/usr/bin:/bin"));
  // Sanitizer settings of the test run reach the tools too.
  for (const char *name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"}) {
    const char *value = getenv(name);
    if (value) env.push_back(std::string(name) + "=" + value);
  }
  for (const auto &e : extra) env.push_back(e);
  return env;
}

namespace {

// The pointers lead into the strings' own storage, so the vector must outlive them unchanged. The
// null pointer ends the array as execve requires.
std::vector<char *> c_strings(std::vector<std::string> &strings) {
  std::vector<char *> out;
  for (auto &s : strings) out.push_back(s.data());
  out.push_back(nullptr);
  return out;
}

[[noreturn]] void exec_child(const std::string &path, const std::vector<std::string> &args,
                             const std::vector<std::string> &env, const std::string &cwd,
                             int uid = -1, int gid = -1) {
  // Groups go first, because a process that has given up root may no longer change them. The
  // directory is entered last, so its permissions are checked against the new user.
  if (gid >= 0 && (setgroups(0, nullptr) != 0 || setresgid(gid, gid, gid) != 0)) _exit(126);
  if (uid >= 0 && setresuid(uid, uid, uid) != 0) _exit(126);
  if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(127);
  std::vector<std::string> argv_s;
  argv_s.push_back(path);
  for (const auto &a : args) argv_s.push_back(a);
  std::vector<std::string> env_s = tool_environment(env);
  auto argv = c_strings(argv_s);
  auto envp = c_strings(env_s);
  execve(path.c_str(), argv.data(), envp.data());
  // Reached only when execve fails. _exit skips the exit handlers and buffered output copied from
  // the test process.
  _exit(127);
}

double now_seconds() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// The field that does not apply keeps its default: exit code 3 gives status 3 and signal 0, while
// SIGKILL gives status -1 and signal 9.
void fill_result(tool_result &r, int wait_status) {
  if (WIFEXITED(wait_status)) r.status = WEXITSTATUS(wait_status);
  if (WIFSIGNALED(wait_status)) r.signal = WTERMSIG(wait_status);
}

// Reads what is available from fd into out; false at end of file or error.
bool drain(int fd, std::string &out) {
  char buffer[4096];
  ssize_t n = read(fd, buffer, sizeof buffer);
  if (n > 0) {
    out.append(buffer, static_cast<size_t>(n));
    return true;
  }
  // Nothing was read, but the stream has not ended, so the caller must keep it open.
  if (n < 0 && (errno == EINTR || errno == EAGAIN)) return true;
  return false;  // end of file, or EIO on a pty whose last user closed it
}

// Starts the tool with its standard streams on three new pipes; the parent keeps in[1],
// out[0] and err[0].
pid_t spawn_with_pipes(const std::string &path, const std::vector<std::string> &args,
                       const tool_options &options, int in[2], int out[2], int err[2]) {
  if (pipe(in) != 0 || pipe(out) != 0 || pipe(err) != 0) throw std::runtime_error("pipe");
  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork");
  if (pid == 0) {
    dup2(in[0], 0);
    dup2(out[1], 1);
    dup2(err[1], 2);
    // A copy of in[1] left open in the tool would keep it from ever seeing the end of its own
    // input.
    for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) close(fd);
    for (int fd : options.closed) close(fd);
    exec_child(path, args, options.env, options.cwd, options.run_as_uid, options.run_as_gid);
  }
  // The parent's write ends must go too, or out[0] and err[0] would not reach end of file when the
  // tool exits.
  close(in[0]);
  close(out[1]);
  close(err[1]);
  return pid;
}

}  // namespace

bool can_run_as_other_user() { return geteuid() == 0; }

void plant_link(const std::string &target, const std::string &link, uid_t owner) {
  ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0) << "symlink: " << strerror(errno);
  // lchown changes the owner of the link itself; chown would follow it to the target.
  ASSERT_EQ(lchown(link.c_str(), owner, owner), 0) << "lchown: " << strerror(errno);
}

std::string real_path(const std::string &path) {
  // Given a null buffer, realpath allocates the result, which is freed below; freeing null does
  // nothing.
  char *real = realpath(path.c_str(), nullptr);
  std::string out = real != nullptr ? real : "";
  free(real);
  return out;
}

std::string hardware_tool(const std::string &name) { return std::string(TOOLS_BINARY_DIR) + "/" + name; }
std::string sim_tool(const std::string &name) { return std::string(TOOLS_BINARY_DIR) + "/sim/" + name; }

tool_result run_tool(const std::string &path, const std::vector<std::string> &args,
                     const tool_options &options) {
  // Without this, writing to a tool that has already exited would end the test process instead of
  // returning an error.
  signal(SIGPIPE, SIG_IGN);
  int in[2], out[2], err[2];
  pid_t pid = spawn_with_pipes(path, args, options, in, out, err);
  // Small inputs fit the pipe; the tests never send more than that.
  if (!options.input.empty()) {
    ssize_t ignored = write(in[1], options.input.data(), options.input.size());
    (void)ignored;
  }
  close(in[1]);

  tool_result r;
  bool out_open = true, err_open = true;
  double deadline = now_seconds() + options.timeout_seconds;
  while (out_open || err_open) {
    struct pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    int wait_ms = static_cast<int>((deadline - now_seconds()) * 1000);
    // The deadline covers the whole run, not each wait. A tool killed here is still reaped below,
    // normally with signal 9 and status -1.
    if (wait_ms <= 0) {
      kill(pid, SIGKILL);
      break;
    }
    if (poll(fds, 2, wait_ms) < 0 && errno != EINTR) break;
    if (out_open && (fds[0].revents & (POLLIN | POLLHUP | POLLERR))) out_open = drain(out[0], r.out);
    if (err_open && (fds[1].revents & (POLLIN | POLLHUP | POLLERR))) err_open = drain(err[0], r.err);
  }
  close(out[0]);
  close(err[0]);
  int wait_status = 0;
  waitpid(pid, &wait_status, 0);
  fill_result(r, wait_status);
  return r;
}

tool_session::tool_session(const std::string &path, const std::vector<std::string> &args,
                           const std::vector<std::string> &env, bool on_pty) {
  signal(SIGPIPE, SIG_IGN);
  if (on_pty) {
    int master = -1;
    // The child gets the terminal as its standard streams. Only pty_ is set in the parent, which
    // is how the other methods tell the two modes apart.
    pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
    if (pid < 0) throw std::runtime_error("forkpty");
    if (pid == 0) exec_child(path, args, env, "");
    pid_ = pid;
    pty_ = master;
    return;
  }
  tool_options options;
  options.env = env;
  int in[2], out[2], err[2];
  pid_t pid = spawn_with_pipes(path, args, options, in, out, err);
  pid_ = pid;
  in_ = in[1];
  outfd_ = out[0];
  errfd_ = err[0];
}

tool_session::~tool_session() {
  // A test that leaves early must not leave a running tool or a zombie. After reaping, the pid may
  // belong to another process, so it is not signalled.
  if (!ended_ && pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  for (int fd : {in_, outfd_, errfd_, pty_})
    if (fd >= 0) close(fd);
}

void tool_session::send(const std::string &bytes) {
  int fd = pty_ >= 0 ? pty_ : in_;
  if (fd < 0) return;
  ssize_t ignored = write(fd, bytes.data(), bytes.size());
  (void)ignored;
}

void tool_session::close_input() {
  if (in_ >= 0) close(in_);
  // Marks the descriptor as gone, so that send does nothing and the destructor does not close it
  // again.
  in_ = -1;
}

void tool_session::send_signal(int sig) { kill(pid_, sig); }

// Reads output for up to timeout_seconds, or until no output source is left.
void tool_session::pump(double timeout_seconds) {
  struct pollfd fds[2];
  int n = 0;
  // Only open sources are packed into the array, so a slot's position does not say which stream it
  // is; the descriptor does.
  if (pty_ >= 0) fds[n++] = {pty_, POLLIN, 0};
  if (outfd_ >= 0) fds[n++] = {outfd_, POLLIN, 0};
  if (errfd_ >= 0) fds[n++] = {errfd_, POLLIN, 0};
  if (n == 0) return;
  if (poll(fds, static_cast<nfds_t>(n), static_cast<int>(timeout_seconds * 1000)) <= 0) return;
  for (int i = 0; i < n; i++) {
    if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
    int fd = fds[i].fd;
    bool open = drain(fd, fd == errfd_ ? err_ : out_);
    if (!open) {
      close(fd);
      if (fd == pty_) pty_ = -1;
      if (fd == outfd_) outfd_ = -1;
      if (fd == errfd_) errfd_ = -1;
    }
  }
}

bool tool_session::wait_for_output(const std::string &text, double timeout_seconds) {
  double deadline = now_seconds() + timeout_seconds;
  // The search covers everything since the start, so text that arrived before the call matches at
  // once.
  while (out_.find(text) == std::string::npos) {
    double left = deadline - now_seconds();
    if (left <= 0 || (pty_ < 0 && outfd_ < 0 && errfd_ < 0)) return false;
    pump(left < 0.2 ? left : 0.2);
  }
  return true;
}

bool tool_session::wait_until_stopped(double timeout_seconds) {
  double deadline = now_seconds() + timeout_seconds;
  while (!ended_ && now_seconds() < deadline) {
    int status = 0;
    pid_t done = waitpid(pid_, &status, WNOHANG | WUNTRACED);
    // A stop is not an end: ended_ stays false, and finish or the destructor can still reap the
    // tool.
    if (done == pid_ && WIFSTOPPED(status)) return true;
    if (done == pid_) {
      ended_ = true;
      wait_status_ = status;
      break;
    }
    pump(0.01);
  }
  return false;
}

// Standard input is left open, so a tool that reads to end of file needs close_input first. If
// wait_until_stopped already saw the end, the loop is skipped and its saved status used.
tool_result tool_session::finish(double timeout_seconds) {
  double deadline = now_seconds() + timeout_seconds;
  tool_result r;
  while (!ended_) {
    int status = 0;
    pid_t done = waitpid(pid_, &status, WNOHANG);
    if (done == pid_) {
      ended_ = true;
      wait_status_ = status;
      break;
    }
    if (now_seconds() > deadline) {
      kill(pid_, SIGKILL);
      waitpid(pid_, &status, 0);
      ended_ = true;
      wait_status_ = status;
      break;
    }
    pump(0.05);
  }
  // Collect what the tool wrote before it ended.
  while (pty_ >= 0 || outfd_ >= 0 || errfd_ >= 0) {
    size_t before = out_.size() + err_.size();
    pump(0.2);
    // A terminal may stay open after the tool has ended, for instance while a descendant holds it,
    // so one silent wait of 0.2 s ends the collection. Pipes are read to end of file.
    if (out_.size() + err_.size() == before && pty_ >= 0 && outfd_ < 0 && errfd_ < 0) break;
  }
  fill_result(r, wait_status_);
  r.out = out_;
  r.err = err_;
  return r;
}

std::string without_carriage_returns(const std::string &text) {
  std::string out;
  for (char c : text)
    if (c != '\r') out += c;
  return out;
}

std::string replaced(std::string text, const std::string &from, const std::string &to) {
  // The search resumes after the inserted text, so "a" to "aa" turns "aba" into "aabaa" and stops.
  // An empty from would match everywhere, so it leaves the text unchanged.
  for (size_t at = text.find(from); !from.empty() && at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

std::vector<std::string> lines_of(const std::string &text) {
  std::vector<std::string> lines;
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find('\n', at);
    // A last line without its newline is a line too.
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(at, end - at));
    // Skips the newline: "a\n\nb" gives "a", "" and "b", and a final newline adds no empty line.
    at = end + 1;
  }
  return lines;
}

// A file that cannot be opened reads as "", the same as an empty one.
std::string read_file(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void write_file_bytes(const std::string &path, const std::string &bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  // The stream is flushed and closed on return, so a tool started next finds the bytes in place.
  out << bytes;
}

bool file_exists(const std::string &path) {
  struct stat st;
  // stat follows links, so a link to a missing target counts as no file.
  return stat(path.c_str(), &st) == 0;
}

std::string make_temp_dir() {
  const char *base = getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/pic17-test-XXXXXX";
  // mkdtemp writes the chosen name over the X's, so it needs a writable, null-terminated copy.
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (mkdtemp(buffer.data()) == nullptr) throw std::runtime_error("mkdtemp");
  return std::string(buffer.data());
}
