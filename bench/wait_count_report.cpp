// Reports the counting delay loop's calls on standard error when the tool ends: at delay 1,
// the nominal microseconds of all its waits.
#include <cstdio>
#include <cstdlib>

extern unsigned long null_call_count;

namespace {

void report() { fprintf(stderr, "waits: %lu\n", null_call_count); }

const int registered = atexit(report);

}  // namespace
