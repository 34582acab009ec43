// For a test that runs the tools with a library loaded by LD_PRELOAD (an emulated device):
// that library comes before the sanitizer runtime in the library list, which the runtime
// refuses unless told not to check. The tools take ASAN_OPTIONS from the test's process.
#ifndef TESTS_SUPPORT_PRELOADED_LIBRARY_H
#define TESTS_SUPPORT_PRELOADED_LIBRARY_H

#include <cstdlib>
#include <string>

inline const bool preloaded_library_allowed = [] {
  const char *options = getenv("ASAN_OPTIONS");
  std::string value = options != nullptr && *options != '\0' ? std::string(options) + ":" : "";
  return setenv("ASAN_OPTIONS", (value + "verify_asan_link_order=0").c_str(), 1) == 0;
}();

#endif
