/*
 * Shows the trays' progress on a terminal through one text queue, `queued`, which write_queued
 * empties as far as the terminal allows. While runs go, screen_heard and screen_port_ended only
 * update the state and mark it changed, and screen_turn draws from it when due. `frame_lines` ties
 * drawing and erasing together: it must equal the lines standing above the cursor once the queue
 * is out. A tray goes through screen_begin_tray, the turns, then screen_end_tray, which unlike the
 * turns waits for the terminal.
 */
#include "gangor/screen.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "console/standard_descriptors.h"
#include "gangor/screen_text.h"

namespace {

const int64_t REDRAW_MS = 100;
// How often a terminal that may not be written to now is looked at again.
const int RETRY_MS = 200;
// When the terminal does not say how wide it is.
const int DEFAULT_WIDTH = 80;

// Monotonic, so that setting the system clock can neither stall redraws nor hurry them.
int64_t now_ms() {
  struct timespec now {};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// Where tcgetpgrp fails, as for a terminal that is not our controlling one, the answer is false
// and writing goes ahead.
bool in_background(int fd) {
  pid_t group = tcgetpgrp(fd);
  return group >= 0 && group != getpgrp();
}

// In the background a write would stop gangor (SIGTTOU) where the terminal has TOSTOP. A
// terminal that hung up says so when written to.
bool may_write(int fd) {
  if (!in_background(fd)) return true;
  struct termios modes {};
  return tcgetattr(fd, &modes) == 0 && (modes.c_lflag & TOSTOP) == 0;
}

int width_of(int fd) {
  struct winsize size {};
  return ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 ? size.ws_col : DEFAULT_WIDTH;
}

// What the terminal takes now; true when nothing is left.
bool write_queued(struct screen *s) {
  if (s->queued.empty()) return true;
  if (!may_write(s->fd)) return false;
  size_t done = 0;
  // A full terminal (EAGAIN) ends the loop with the rest kept for later. Any other error but EINTR
  // drops the whole queue, so a terminal that is gone counts as having taken everything and
  // write_all can end.
  while (done < s->queued.size()) {
    ssize_t n = write(s->fd, s->queued.data() + done, s->queued.size() - done);
    if (n < 0 && errno == EINTR) continue;
    // Gone (EIO once it hung up): nothing more will be shown.
    if (n < 0 && errno != EAGAIN) done = s->queued.size();
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  s->queued.erase(0, done);
  return s->queued.empty();
}

// Up over the moving lines, and everything from there down erased.
std::string erase_frame(struct screen *s) {
  // The caller must queue the returned text: `frame_lines` is already 0, and the next draw will
  // start on fresh lines instead of moving up.
  if (s->frame_lines == 0) return "";
  std::string text = "\033[" + std::to_string(s->frame_lines) + "A\r\033[J";
  s->frame_lines = 0;
  return text;
}

std::string tray_total(const struct screen *s, bool ended) {
  int done = 0;
  for (int k = 0; k < s->count; k++) done += s->ended[k];
  std::string parts = s->count == 1 ? " part" : " parts";
  std::string head = "Tray " + std::to_string(s->tray) + ", " +
                     (ended ? std::to_string(s->count) + parts : std::to_string(done) + " of " +
                                                                       std::to_string(s->count) + parts + " done");
  return head + ": " + outcome_counts(s->tray_count);
}

std::string session_total(const struct screen *s) {
  int parts = 0;
  for (int count : s->session_count) parts += count;
  return "Session, " + std::to_string(s->tray) + (s->tray == 1 ? " tray, " : " trays, ") + std::to_string(parts) +
         (parts == 1 ? " part: " : " parts: ") + outcome_counts(s->session_count);
}

// Rewrites the frame in place: up by its height, then each line with its old tail erased and a
// line end, which leaves the cursor just below. Two ports make four lines with the totals, so the
// next draw moves up by 4. Each line is cut short of the last column, since a wrapped one would
// make that count wrong.
void draw(struct screen *s) {
  int width = width_of(s->fd);
  std::string text = s->frame_lines > 0 ? "\033[" + std::to_string(s->frame_lines) + "A" : "";
  std::vector<std::string> lines;
  for (int k = 0; k < s->count; k++)
    lines.push_back(s->ended[k] ? ended_port_line(s->lpt[k], s->outcome[k], s->report[k], s->colour, width)
                                : running_port_line(s->lpt[k], s->at[k], width));
  lines.push_back(terminal_text(tray_total(s, false), static_cast<size_t>(width > 1 ? width - 1 : 1)));
  lines.push_back(terminal_text(session_total(s), static_cast<size_t>(width > 1 ? width - 1 : 1)));
  for (const std::string &line : lines) text += "\r" + line + "\033[K\n";
  s->frame_lines = static_cast<int>(lines.size());
  s->queued += text;
  s->changed = false;
  s->drawn_ms = now_ms();
}

// Until the terminal has taken everything, or a terminating signal came (returned).
int write_all(struct screen *s, const struct held_signals *signals) {
  while (!write_queued(s)) {
    struct pollfd waited[2] = {{.fd = signals->fd, .events = POLLIN, .revents = 0},
                               {.fd = s->fd, .events = POLLOUT, .revents = 0}};
    // A terminal we may not write to says it has room all the same: looked at again later.
    bool writable = may_write(s->fd);
    // While writing is not allowed the terminal is left out of the poll, which would otherwise
    // return at once each time and spin.
    poll(waited, writable ? 2 : 1, writable ? -1 : RETRY_MS);
    // SIGCHLD is taken and dropped, as no run is waited for here; any other signal ends the wait
    // with the rest still queued.
    for (int sig; (sig = take_signal(signals)) != 0;)
      if (sig != SIGCHLD) return sig;
  }
  return 0;
}

}  // namespace

bool screen_open(struct screen *s, bool verbose, const char *log_path) {
  *s = {};
  s->fd = isatty(STDOUT_FILENO) ? open_own_writer(STDOUT_FILENO) : -1;
  if (s->fd < 0) return false;
  const char *term = getenv("TERM"), *no_colour = getenv("NO_COLOR");
  s->redraws = term != nullptr && term[0] != '\0' && strcmp(term, "dumb") != 0;
  // An empty NO_COLOR counts as not set.
  s->colour = s->redraws && (no_colour == nullptr || no_colour[0] == '\0');
  s->verbose = verbose;
  s->log_path = log_path;
  return true;
}

// Resets what belongs to the tray; `session_count` runs on. `frame_lines` is not reset either, as
// screen_end_tray has brought it to 0.
void screen_begin_tray(struct screen *s, const struct gangor_request *request) {
  s->tray++;
  s->count = request->port_count;
  s->ports.clear();
  for (int k = 0; k < s->count; k++) {
    s->lpt[k] = request->ports[k];
    s->at[k] = {};
    s->ended[k] = false;
    s->report[k].clear();
    s->ports += (k == 0 ? "" : ",") + std::to_string(request->ports[k]);
  }
  for (int &count : s->tray_count) count = 0;
  s->after.clear();
  s->changed = true;
  if (!s->redraws) s->queued += "Tray " + std::to_string(s->tray) + ": programming on LPT " + s->ports + "\n";
}

void screen_heard(struct screen *s, int index, const char *line) {
  hear_progress(&s->at[index], line);
  s->changed = true;
}

void screen_port_ended(struct screen *s, int index, enum run_outcome outcome, const std::string &report,
                       const std::string &output, const std::string &errors) {
  s->ended[index] = true;
  s->outcome[index] = outcome;
  s->report[index] = report;
  s->tray_count[outcome]++;
  s->session_count[outcome]++;
  s->changed = true;
  // With standard error on a terminal the output joins the queue, where the frame stands: the
  // frame is erased first and drawn again below the output at the next turn. Standard error sent
  // elsewhere is written directly and leaves the frame alone.
  if (s->verbose && isatty(STDERR_FILENO)) {
    s->queued += erase_frame(s) + terminal_lines(output + errors);
  } else if (s->verbose) {
    fflush(stdout);
    fputs((output + errors).c_str(), stderr);
    fflush(stderr);
  } else {
    // Kept until the tray's end, so that it stands under the final lines instead of being mixed
    // with the moving ones.
    if (s->log_path == nullptr && outcome != OUTCOME_PROGRAMMED) s->after += output;
    s->after += errors;
  }
}

int screen_turn(struct screen *s, int *write_fd) {
  *write_fd = -1;
  // Nothing new is drawn over a backlog, so a slow terminal skips frames instead of piling them
  // up. Where writing is allowed the caller waits on the descriptor without a time limit,
  // otherwise it comes back after RETRY_MS.
  if (!write_queued(s)) {
    if (may_write(s->fd)) *write_fd = s->fd;
    return may_write(s->fd) ? -1 : RETRY_MS;
  }
  if (!s->changed || !s->redraws) return -1;
  // In the background the moving lines would land on whatever the shell shows.
  if (in_background(s->fd)) return RETRY_MS;
  // A frame drawn at 5000 ms and changed at 5030 is due in 70 ms. With no frame standing, at a
  // tray's start or after output was shown above it, drawing is immediate.
  int64_t wait = s->frame_lines == 0 ? 0 : s->drawn_ms + REDRAW_MS - now_ms();
  if (wait > 0) return static_cast<int>(wait);
  draw(s);
  if (write_queued(s)) return -1;
  *write_fd = may_write(s->fd) ? s->fd : -1;
  return *write_fd >= 0 ? -1 : RETRY_MS;
}

// Each port must have gone through screen_port_ended first, as its line is made from the outcome
// and report stored there. Width 0 leaves the lines whole: nothing moves up over them again, so
// they may wrap.
int screen_end_tray(struct screen *s, const struct held_signals *signals) {
  std::string text = erase_frame(s);
  for (int k = 0; k < s->count; k++) text += ended_port_line(s->lpt[k], s->outcome[k], s->report[k], s->colour, 0) + "\n";
  text += tray_total(s, true) + "\n" + session_total(s) + "\n";
  if (s->log_path != nullptr) text += "Each run's output is in " + std::string(s->log_path) + "\n";
  s->queued += text + terminal_lines(s->after);
  return write_all(s, signals);
}

bool screen_next_tray(struct screen *s, const struct held_signals *signals, int *sig) {
  *sig = 0;
  if (!isatty(STDIN_FILENO)) return false;
  s->queued += "Next tray: parts in the sockets of LPT " + s->ports + ", then Enter (q and Enter to stop): ";
  // The question must be out before the flush below, so that what is typed after seeing it is not
  // thrown away.
  if ((*sig = write_all(s, signals)) != 0) return false;
  // Only a key pressed once asked answers: an Enter typed during the tray would start the next
  // on the parts just programmed.
  tcflush(STDIN_FILENO, TCIFLUSH);
  std::string answer;
  for (;;) {
    struct pollfd waited[2] = {{.fd = signals->fd, .events = POLLIN, .revents = 0},
                               {.fd = STDIN_FILENO, .events = POLLIN, .revents = 0}};
    poll(waited, 2, -1);
    for (int taken; (taken = take_signal(signals)) != 0;)
      if (taken != SIGCHLD) {
        *sig = taken;
        return false;
      }
    if (waited[1].revents == 0) continue;
    char block[256];
    ssize_t got = read(STDIN_FILENO, block, sizeof block);
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    // At the end of input the line end closes the question's line, so that what is printed next
    // starts on its own.
    if (got <= 0) {
      s->queued += "\n";
      write_all(s, signals);
      return false;
    }
    answer.append(block, static_cast<size_t>(got));
    if (answer.find('\n') == std::string::npos) continue;
    // Only the first character after blanks counts: " q" and "quit" stop. A bare Enter finds the
    // line end itself, which is not a q, and so means yes.
    size_t first = answer.find_first_not_of(" \t");
    return first == std::string::npos || (answer[first] != 'q' && answer[first] != 'Q');
  }
}
