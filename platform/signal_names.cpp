/*
 * Turns a signal number into text with no allocation and no stdio. A fixed table is searched
 * first; a real-time signal is then named by its distance from the nearer end of the range, and
 * anything else is written as a plain number.
 */
#include "platform/signal_names.h"

#include <csignal>

namespace {

struct named_signal {
  int sig;
  const char *name;
};

// The first match wins, so a number with two names, such as SIGIO and SIGPOLL on Linux, gets the
// one listed here.
const named_signal names[] = {
    {.sig = SIGHUP, .name = "SIGHUP"},       {.sig = SIGINT, .name = "SIGINT"},
    {.sig = SIGQUIT, .name = "SIGQUIT"},     {.sig = SIGILL, .name = "SIGILL"},
    {.sig = SIGTRAP, .name = "SIGTRAP"},     {.sig = SIGABRT, .name = "SIGABRT"},
    {.sig = SIGBUS, .name = "SIGBUS"},       {.sig = SIGFPE, .name = "SIGFPE"},
    {.sig = SIGKILL, .name = "SIGKILL"},     {.sig = SIGUSR1, .name = "SIGUSR1"},
    {.sig = SIGSEGV, .name = "SIGSEGV"},     {.sig = SIGUSR2, .name = "SIGUSR2"},
    {.sig = SIGPIPE, .name = "SIGPIPE"},     {.sig = SIGALRM, .name = "SIGALRM"},
    {.sig = SIGTERM, .name = "SIGTERM"},     {.sig = SIGSTKFLT, .name = "SIGSTKFLT"},
    {.sig = SIGCHLD, .name = "SIGCHLD"},     {.sig = SIGCONT, .name = "SIGCONT"},
    {.sig = SIGSTOP, .name = "SIGSTOP"},     {.sig = SIGTSTP, .name = "SIGTSTP"},
    {.sig = SIGTTIN, .name = "SIGTTIN"},     {.sig = SIGTTOU, .name = "SIGTTOU"},
    {.sig = SIGURG, .name = "SIGURG"},       {.sig = SIGXCPU, .name = "SIGXCPU"},
    {.sig = SIGXFSZ, .name = "SIGXFSZ"},     {.sig = SIGVTALRM, .name = "SIGVTALRM"},
    {.sig = SIGPROF, .name = "SIGPROF"},     {.sig = SIGWINCH, .name = "SIGWINCH"},
    {.sig = SIGIO, .name = "SIGIO"},         {.sig = SIGPWR, .name = "SIGPWR"},
    {.sig = SIGSYS, .name = "SIGSYS"},
};

}  // namespace

void add_signal_name(struct safe_text *t, int sig) {
  for (const named_signal &n : names) {
    if (n.sig != sig) continue;
    add_text(t, n.name);
    return;
  }
  // Both bounds are asked for at run time, as the C library may keep some real-time signals for
  // itself.
  if (sig < SIGRTMIN || sig > SIGRTMAX) {
    add_text(t, "signal ");
    add_decimal(t, sig);
    return;
  }
  // The lower half counted up from SIGRTMIN, the upper half down from SIGRTMAX.
  int from_min = sig - SIGRTMIN, from_max = SIGRTMAX - sig;
  // With a range of 34 to 64 the half is 15: 49 becomes SIGRTMIN+15 and 50 becomes SIGRTMAX-14.
  bool lower = from_min <= (SIGRTMAX - SIGRTMIN) / 2;
  add_text(t, lower ? "SIGRTMIN" : "SIGRTMAX");
  int offset = lower ? from_min : from_max;
  // The ends stand alone, without a "+0" or "-0".
  if (offset == 0) return;
  add_text(t, lower ? "+" : "-");
  add_decimal(t, offset);
}
