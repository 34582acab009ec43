// A line of stations on one store: separate gangor processes, each with three virtual
// PIC17C752s under strict, take trays of parts from one store at once, while stations are
// killed outright (SIGKILL of gangor), runs are killed (kill=N: SIGKILL of etchor at a point
// of its run), parts fail, and the PostgreSQL server is stopped and started under them. A
// part a run did not finish stays in its socket for the next tray; at the end every station
// runs its unfinished parts once more, and every chip file is read: the numbers used, the
// records and the verified parts must agree exactly. LINE_LOAD_SEED repeats a run's events.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <random>
#include <sstream>

#include "tests/gangor/line_bench.h"
#include "tests/support/store_bench.h"

namespace {

using clock_type = std::chrono::steady_clock;

struct line_plan {
  int stations;
  int trays;      // each station's, before the last round
  int restarts;   // of the server (PostgreSQL only)
};

// Three stations on PostgreSQL (server restarts too), two sharing a SQLite file; a few trays
// each, to stay within CI's time on two processors.
line_plan plan_for(database db) { return db == database::postgresql ? line_plan{3, 4, 3} : line_plan{2, 4, 0}; }

// The increment-address commands of a run of line_program(32) on a PIC17C752 end near 8290;
// kills from the check's last reads to the serial number's words.
const int KILL_FROM = 8150, KILL_TO = 8290;

struct figures {
  int trays = 0, station_kills = 0, restarts = 0, refused_starts = 0;
};

struct station {
  int index = 0;
  std::string dir, state;
  std::string socket[4];  // the chip in each port's socket, by LPT number
  int chips_made = 0;
  std::vector<std::string> chips;  // every chip file a socket ever had
  int trays_left = 0;
  // The tray going on.
  pid_t pid = -1;
  int out = -1;
  std::string output;
  int status = 0;
  bool killed = false;
  clock_type::time_point kill_at = clock_type::time_point::max();
  clock_type::time_point next_start = clock_type::now();
  std::vector<int> ports;  // of this tray
  bool draining = false;   // killed: waiting for its runs to let their chips go
  bool finishing = false;  // the last round: only the unfinished parts
  int tray_logs = 0;
  std::vector<std::string> clean_logs;  // of trays no kill of the station stopped
  std::vector<std::string> tray_log;    // this tray's, a port's each
};

std::string new_chip(station &s, int lpt) {
  s.socket[lpt] = s.dir + "/part" + std::to_string(++s.chips_made) + ".hex";
  s.chips.push_back(s.socket[lpt]);
  return s.socket[lpt];
}

class line_load : public ::testing::TestWithParam<database> {};

TEST_P(line_load, NumbersRecordsAndPartsAgreeWhateverIsKilled) {
  const database db = GetParam();
  const line_plan plan = plan_for(db);
  postgres_server *server = db == database::postgresql ? &test_server() : nullptr;
  scratch_dir scratch;
  std::string url;
  ASSERT_NO_FATAL_FAILURE(url = store_url_for(db, scratch.path));
  line_bench bench(line_program(32), url);
  bench.generate(1000, 500);

  unsigned seed = getenv("LINE_LOAD_SEED") != nullptr ? static_cast<unsigned>(atoi(getenv("LINE_LOAD_SEED")))
                                                      : std::random_device{}();
  std::mt19937 random(seed);
  auto chance = [&random](double p) { return std::uniform_real_distribution<double>(0, 1)(random) < p; };
  RecordProperty("seed", static_cast<int>(seed));
  SCOPED_TRACE("LINE_LOAD_SEED=" + std::to_string(seed));

  std::vector<station> stations(static_cast<size_t>(plan.stations));
  for (int k = 0; k < plan.stations; k++) {
    station &s = stations[static_cast<size_t>(k)];
    s.index = k + 1;
    s.dir = scratch.path + "/station" + std::to_string(s.index);
    s.state = s.dir + "/state";
    mkdir(s.dir.c_str(), 0700);
    mkdir(s.state.c_str(), 0700);
    for (int lpt = 1; lpt <= 3; lpt++) new_chip(s, lpt);
    s.trays_left = plan.trays;
  }
  figures f;

  auto start_tray = [&](station &s) {
    std::vector<std::string> env = {"PIC17SIM=strict,type=752," + PORTS, "XDG_STATE_HOME=" + s.state};
    if (const char *passwords = getenv("PGPASSFILE")) env.push_back(std::string("PGPASSFILE=") + passwords);
    std::string ports;
    s.tray_log.clear();
    s.tray_logs++;
    for (int lpt : s.ports) {
      s.tray_log.push_back(s.dir + "/sim" + std::to_string(lpt) + "-" + std::to_string(s.tray_logs) + ".log");
      std::string settings = "chip=" + s.socket[lpt] + ",log=" + s.tray_log.back();
      if (!s.finishing && chance(0.15))
        settings += ",kill=" + std::to_string(std::uniform_int_distribution<int>(KILL_FROM, KILL_TO)(random));
      else if (!s.finishing && chance(0.08))
        settings += ",hard=" + std::to_string(std::uniform_int_distribution<int>(0, 31)(random)) + ":30";
      env.push_back("PIC17SIM_LPT" + std::to_string(lpt) + "=" + settings);
      ports += (ports.empty() ? "" : ",") + std::to_string(lpt);
    }
    std::vector<std::string> args = {sim_tool("gangor"), "--store=" + url, "--log=" + s.dir + "/session.log",
                                     bench.program, ports, "0"};
    int fds[2];
    ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
    s.pid = fork();
    if (s.pid == 0) {
      dup2(fds[1], 1);
      int null = open("/dev/null", O_RDWR);
      dup2(null, 0);
      dup2(null, 2);
      std::vector<std::string> full = tool_environment(env);
      std::vector<char *> argv, envp;
      for (std::string &a : args) argv.push_back(a.data());
      for (std::string &e : full) envp.push_back(e.data());
      argv.push_back(nullptr);
      envp.push_back(nullptr);
      execve(argv[0], argv.data(), envp.data());
      _exit(127);
    }
    close(fds[1]);
    s.out = fds[0];
    fcntl(s.out, F_SETFL, O_NONBLOCK);
    s.output.clear();
    s.killed = false;
    s.kill_at = !s.finishing && chance(0.3)
                    ? clock_type::now() + std::chrono::milliseconds(std::uniform_int_distribution<int>(50, 2500)(random))
                    : clock_type::time_point::max();
  };

  // What a tray's end leaves in the sockets: a finished part taken out, a new one put in.
  auto end_tray = [&](station &s) {
    if (s.killed) {
      s.draining = true;
      return;
    }
    s.clean_logs.insert(s.clean_logs.end(), s.tray_log.begin(), s.tray_log.end());
    if (s.status == 9 && s.output.find("LPT") == std::string::npos) {
      // The store away at the start: nothing was started, the same tray again soon.
      f.refused_starts++;
      s.next_start = clock_type::now() + std::chrono::milliseconds(200);
      return;
    }
    f.trays++;
    // A part not started for want of its number, the store away: 9.
    EXPECT_TRUE(s.status <= 3 || s.status == 6 || s.status == 7 || s.status == 9)
        << "station " << s.index << ": " << s.output;
    for (int lpt : s.ports) {
      std::string outcome = outcome_of_port(s.output, lpt);
      if (outcome == "programmed" || outcome == "rejected") new_chip(s, lpt);
    }
    s.trays_left--;
  };

  // The server's stops, spread over the trays.
  std::vector<clock_type::time_point> stops;
  auto begun = clock_type::now();
  for (int k = 0; k < plan.restarts; k++)
    stops.push_back(begun + std::chrono::milliseconds(std::uniform_int_distribution<int>(1000, 12000)(random)));
  std::sort(stops.begin(), stops.end());
  clock_type::time_point back_at = clock_type::time_point::max();

  auto deadline = clock_type::now() + std::chrono::minutes(15);
  bool finishing = false;
  for (;;) {
    ASSERT_LT(clock_type::now(), deadline) << "the line did not end";
    auto now = clock_type::now();
    if (server && !stops.empty() && now >= stops.front() && back_at == clock_type::time_point::max()) {
      stops.erase(stops.begin());
      server->stop(chance(0.5));
      f.restarts++;
      back_at = now + std::chrono::milliseconds(std::uniform_int_distribution<int>(300, 1500)(random));
    }
    if (server && now >= back_at) {
      ASSERT_TRUE(server->start()) << server->failure();
      back_at = clock_type::time_point::max();
    }
    bool all_done = true;
    for (station &s : stations) {
      if (s.pid > 0 && now >= s.kill_at && !s.killed) {
        kill(s.pid, SIGKILL);
        s.killed = true;
        f.station_kills++;
      }
      if (s.draining && chip_free(s.socket[1]) && chip_free(s.socket[2]) && chip_free(s.socket[3])) {
        s.draining = false;
        s.trays_left--;
      }
      bool wants = finishing ? s.finishing && s.trays_left > 0 : s.trays_left > 0;
      if (s.pid < 0 && !s.draining && wants && now >= s.next_start) {
        if (!finishing) s.ports = {1, 2, 3};
        start_tray(s);
      }
      all_done = all_done && s.pid < 0 && !s.draining && !wants;
    }
    if (all_done && !finishing && (!server || (stops.empty() && back_at == clock_type::time_point::max()))) {
      // The last round: each station once more, on the parts it has not finished (on LPT1 if
      // it has none, so that it writes what it keeps into the store).
      finishing = true;
      for (station &s : stations) {
        s.finishing = true;
        s.trays_left = 1;
        s.ports.clear();
        for (int lpt = 1; lpt <= 3; lpt++)
          if (file_exists(s.socket[lpt])) s.ports.push_back(lpt);
        if (s.ports.empty()) s.ports = {1};
      }
      continue;
    }
    if (all_done && finishing) break;

    std::vector<pollfd> fds;
    for (station &s : stations)
      if (s.out >= 0) fds.push_back({.fd = s.out, .events = POLLIN, .revents = 0});
    poll(fds.data(), fds.size(), 20);
    for (station &s : stations) {
      char block[4096];
      ssize_t got;
      while (s.out >= 0 && (got = read(s.out, block, sizeof block)) > 0) s.output.append(block, static_cast<size_t>(got));
      int wait_status = 0;
      if (s.pid > 0 && waitpid(s.pid, &wait_status, WNOHANG) == s.pid) {
        while ((got = read(s.out, block, sizeof block)) > 0) s.output.append(block, static_cast<size_t>(got));
        close(s.out);
        s.out = -1;
        s.pid = -1;
        s.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : 128 + WTERMSIG(wait_status);
        end_tray(s);
      }
    }
  }

  std::vector<std::string> chips;
  int kept = 0;
  for (const station &s : stations) {
    std::string session = read_file(s.dir + "/session.log");
    for (size_t at = session.find("the store did not answer"); at != std::string::npos;
         at = session.find("the store did not answer", at + 1))
      kept++;
    for (const std::string &chip : s.chips)
      if (file_exists(chip)) chips.push_back(chip);
    // A run stopped as its station is killed may cut a clock phase short as it powers down
    // (a stop of etchor's at any moment does); every other run keeps every wait.
    for (const std::string &log : s.clean_logs) {
      std::string text = file_exists(log) ? read_file(log) : "";
      EXPECT_EQ(text.find("PIC17SIM violation"), std::string::npos) << log << ":\n" << text;
    }
  }
  // The last round had no faults: every part is finished.
  line_agreement a = check_agreement(url, chips, read_file(bench.program), true);
  for (const std::string &m : a.mismatches) ADD_FAILURE() << m;
  store_counts counts = bench.counts();
  EXPECT_EQ(counts.reserved, 0);
  std::string run_kills = bench.value("SELECT count(*) FROM run_records WHERE line LIKE '%ended by SIGKILL%'");
  std::string rejected = bench.value("SELECT count(*) FROM run_records WHERE outcome = 'rejected'");
  printf("line of stations (%s, seed %u): %d stations x 3 ports, %d trays run to their end, %d runs (each with its "
         "record), %d parts verified, %d numbers used, %lld taken, %s parts rejected, %d station kills, %s run kills, "
         "%d server restarts (%d starts refused meanwhile, %d runs' records kept on their station until it "
         "answered), %zu mismatches\n",
         db == database::sqlite ? "SQLite" : "PostgreSQL", seed, plan.stations, f.trays, a.records, a.verified, a.used,
         static_cast<long long>(counts.taken), rejected.c_str(), f.station_kills, run_kills.c_str(), f.restarts,
         f.refused_starts, kept, a.mismatches.size());
}

INSTANTIATE_TEST_SUITE_P(, line_load, ::testing::Values(database::sqlite, database::postgresql),
                         database_name);

}  // namespace
