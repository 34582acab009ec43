// bench/run's store figures, beside a PostgreSQL server of its own (tests/support):
//   store_bench throughput STATIONS TRAYS
//     STATIONS processes at once, each a station's session doing what gangor does for three
//     ports a tray (reserve a number, look up the taken ones and the used ones it could be
//     programmed over, then store each run's record and mark its number used), TRAYS trays
//     each. Prints "numbers N seconds S": every number taken and marked, and the wall time
//     from the moment all stations start.
//   store_bench trays RUNS GANGOR NUMEROR FILE
//     RUNS repetitions of a three-port tray of FILE under strict, each gangor with the store
//     and then with a serial-number file (fresh virtual devices each time), back to back.
//     Prints "tray STORE_SECONDS FILE_SECONDS" a repetition.
#include <fcntl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "production/store.h"
#include "tests/support/postgres_server.h"
#include "tests/support/tool_process.h"

namespace {

double now() {
  struct timespec t {};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

bool ok(const store_result &r, const char *what) {
  if (r.ok()) return true;
  fprintf(stderr, "store_bench: %s: %s\n", what, r.message.c_str());
  return false;
}

// A record of etchor's size, naming the number it got.
std::string record_for(const store_number &n, int lpt) {
  std::string words;
  char word[16];
  for (uint16_t w : n.words.words) {
    snprintf(word, sizeof word, "%s\"0x%4.4x\"", words.empty() ? "" : ",", w);
    words += word;
  }
  return "{\"time\":\"2027-01-03T10:00:00.000Z\",\"tool\":\"etchor\",\"subcommand\":null,\"version\":\"1.1\","
         "\"build\":\"virtual\",\"port\":{\"lpt\":" + std::to_string(lpt) +
         ",\"location\":\"base address 0x0378\"},\"device\":{\"id\":\"0x0120\",\"type\":\"PIC17C766\",\"revision\":0},"
         "\"file\":{\"name\":\"blink.hex\",\"checksum\":\"0xb58d\"},\"programmed_checksum\":\"0x227a\","
         "\"device_checksum\":null,\"serial\":{\"file\":\"/dev/fd/9\",\"line\":1,\"address\":\"0x3ff0\",\"words\":[" +
         words + "],\"number\":" + n.value + ",\"state\":\"used\",\"resumed\":false},\"outcome\":\"programmed\","
         "\"status\":0,\"message\":\"Device programmed correctly\",\"duration_ms\":31842}";
}

// One station's trays; the exit status says whether all went through.
int station(const std::string &url, int index, int trays, int start_fd) {
  store_handle s;
  store_session session;
  if (!ok(store_open(url, STORE_USE, "store_bench", &s), "open") ||
      !ok(store_begin_session(*s, "bench-" + std::to_string(index), &session), "session"))
    return 1;
  char go;
  if (read(start_fd, &go, 1) != 0) return 1;  // all start when the pipe closes
  for (int tray = 0; tray < trays; tray++) {
    store_run runs[3];
    store_number numbers[3];
    for (int lpt = 1; lpt <= 3; lpt++) {
      runs[lpt - 1] = store_new_run(session, lpt, tray + 1);
      store_number &n = numbers[lpt - 1];
      std::vector<store_number> taken, settled;
      store_layout layout = {.address = 0x3ff0, .word_count = 4};
      if (!ok(store_reserve(*s, runs[lpt - 1], nullptr, &n), "reserve") ||
          !ok(store_taken_numbers(*s, &layout, &taken), "taken") ||
          !ok(store_settled_over(*s, n.words, &settled), "settled"))
        return 1;
    }
    for (int lpt = 1; lpt <= 3; lpt++) {
      store_finish finish = {.run = runs[lpt - 1], .record_line = record_for(numbers[lpt - 1], lpt),
                             .verdict = VERDICT_USED, .has_number = true, .words = numbers[lpt - 1].words};
      store_fate fate;
      if (!ok(store_finish_run(*s, finish, &fate), "finish")) return 1;
      if (fate != FATE_APPLIED) return 1;
    }
  }
  return 0;
}

int throughput(const std::string &url, int stations, int trays) {
  {
    store_handle s;
    number_series series = {.start = 1000, .count = static_cast<uint64_t>(stations * trays * 3), .address = 0x3ff0,
                            .words = 4, .raw = false};
    store_load_counts counts;
    if (!ok(store_open(url, STORE_USE, "store_bench", &s), "open") ||
        !ok(store_generate(*s, series, &counts), "generate"))
      return 1;
  }
  int start[2];
  if (pipe(start) != 0) return 1;
  std::vector<pid_t> pids;
  for (int k = 0; k < stations; k++) {
    pid_t pid = fork();
    if (pid == 0) {
      close(start[1]);
      _exit(station(url, k + 1, trays, start[0]));
    }
    pids.push_back(pid);
  }
  close(start[0]);
  // Every station's session begun first: their start is not the figure.
  sleep(1);
  double began = now();
  close(start[1]);
  int failed = 0;
  for (pid_t pid : pids) {
    int status = 0;
    waitpid(pid, &status, 0);
    failed += !WIFEXITED(status) || WEXITSTATUS(status) != 0;
  }
  double took = now() - began;
  if (failed != 0) {
    fprintf(stderr, "store_bench: %d stations failed\n", failed);
    return 1;
  }
  printf("numbers %d seconds %.3f\n", stations * trays * 3, took);
  return 0;
}

// One tray's wall time, every run programmed.
double tray(const std::string &gangor, const std::vector<std::string> &args, const std::vector<std::string> &env) {
  tool_options options;
  options.env = env;
  options.timeout_seconds = 300;
  double t0 = now();
  tool_result r = run_tool(gangor, args, options);
  double took = now() - t0;
  if (r.status != 0) {
    fprintf(stderr, "store_bench: gangor ended with status %d:\n%s%s", r.status, r.out.c_str(), r.err.c_str());
    return -1;
  }
  return took;
}

int trays(const std::string &url, int runs, const std::string &gangor, const std::string &numeror,
          const std::string &file) {
  scratch_dir work;
  std::string numbers = work.path + "/parts.num";
  tool_options options;
  tool_result made = run_tool(numeror, {numbers, "1000", std::to_string(3 * runs), "0x3ff0", "4"}, options);
  store_handle s;
  number_series series = {.start = 100000, .count = static_cast<uint64_t>(3 * runs), .address = 0x3ff0, .words = 4,
                          .raw = false};
  store_load_counts counts;
  if (made.status != 0 || !ok(store_open(url, STORE_USE, "store_bench", &s), "open") ||
      !ok(store_generate(*s, series, &counts), "generate"))
    return 1;
  s.reset();
  std::vector<std::string> env = {"PIC17SIM=strict,ports=0x378,0x278,0x3bc", "XDG_STATE_HOME=" + work.path};
  if (const char *passwords = getenv("PGPASSFILE")) env.push_back(std::string("PGPASSFILE=") + passwords);
  for (int k = 0; k < runs; k++) {
    double with_store = tray(gangor, {"--store=" + url, file, "1,2,3", "0"}, env);
    double with_file = tray(gangor, {"--serial=" + numbers, file, "1,2,3", "0"}, env);
    if (with_store < 0 || with_file < 0) return 1;
    printf("tray %.3f %.3f\n", with_store, with_file);
    fflush(stdout);
  }
  return 0;
}

}  // namespace

int main(int argc, char *argv[]) {
  std::string what = argc > 1 ? argv[1] : "";
  if (!((what == "throughput" && argc == 4) || (what == "trays" && argc == 6))) {
    fprintf(stderr, "usage: store_bench throughput STATIONS TRAYS | trays RUNS GANGOR NUMEROR FILE\n");
    return 2;
  }
  postgres_server server;
  if (!server.running()) {
    fprintf(stderr, "store_bench: no server: %s\n", server.failure().c_str());
    return 1;
  }
  std::string url = server.create_database("bench");
  if (!server.failure().empty()) {
    fprintf(stderr, "store_bench: %s\n", server.failure().c_str());
    return 1;
  }
  if (what == "throughput") return throughput(url, atoi(argv[2]), atoi(argv[3]));
  return trays(url, atoi(argv[2]), argv[3], argv[4], argv[5]);
}
