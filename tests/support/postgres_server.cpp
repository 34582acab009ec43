/*
 * Runs a private PostgreSQL server for a test. Construction makes a temporary directory, has
 * initdb fill it and starts the server; a step that fails leaves its reason in failure_. The
 * server is a direct child, and pid_ is the state that start, stop and running share: above 0 from
 * the fork until the child has been reaped. The stations' role is made once, on the first start
 * that gets that far, and SQL run as the admin goes through admin_run, with a new connection for
 * each call.
 */
#include "tests/support/postgres_server.h"

#include <fcntl.h>
#include <grp.h>
#include <libpq-fe.h>
#include <pwd.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <thread>
#include <vector>

#include "tests/support/tool_process.h"

namespace {

// The server's user when the tests run as root: the package's own.
const char *const SERVER_USER = "postgres";

// Runs `args` as the server's user, its output to `log`; waits for it when `wait`. The pid.
pid_t run_as_server_user(const std::vector<std::string> &args, const std::string &log, bool wait, int *status) {
  struct passwd *user = geteuid() == 0 ? getpwnam(SERVER_USER) : nullptr;
  pid_t parent = getpid();
  pid_t pid = fork();
  if (pid == 0) {
    int out = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    if (out >= 0) {
      dup2(out, 1);
      dup2(out, 2);
    }
    int null = open("/dev/null", O_RDONLY);
    if (null >= 0) dup2(null, 0);
    // Groups go first: once the user id is changed, the process may no longer change them. The log
    // is opened before that, so its descriptor stays usable whoever owns the file.
    if (user != nullptr && (setgroups(0, nullptr) != 0 || setgid(user->pw_gid) != 0 || setuid(user->pw_uid) != 0))
      _exit(126);
    // After the change of user, which clears it: the server goes when the test does.
    prctl(PR_SET_PDEATHSIG, SIGQUIT);
    // If the parent died before prctl, its death sends no signal any more; the child then has
    // another parent, and ends here instead of running on.
    if (getppid() != parent) _exit(125);
    std::vector<char *> argv;
    for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    // PATH is not searched, so the first of args has to be the program's full path. execv returns
    // only when it fails.
    execv(argv[0], argv.data());
    _exit(127);
  }
  if (wait && pid > 0) {
    while (waitpid(pid, status, 0) < 0 && errno == EINTR) {
    }
  }
  return pid;
}

// Letters and digits only, as the password goes unescaped into an SQL literal and into a password
// file line, where a colon or backslash would need escaping.
std::string random_password() {
  std::random_device seed;
  std::mt19937_64 random(seed());
  const char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::string password;
  for (int k = 0; k < 24; k++) password += letters[random() % (sizeof letters - 1)];
  return password;
}

}  // namespace

std::string postgres_bin_dir() {
  std::string best;
  std::error_code ignored;
  for (const auto &entry : std::filesystem::directory_iterator("/usr/lib/postgresql", ignored)) {
    std::string bin = entry.path().string() + "/bin";
    // Versions compare as numbers, so 15 beats 9, which as text would sort last.
    if (access((bin + "/postgres").c_str(), X_OK) == 0 && access((bin + "/initdb").c_str(), X_OK) == 0 &&
        (best.empty() || std::stoi(entry.path().filename().string()) > std::stoi(std::filesystem::path(best).parent_path().filename().string())))
      best = bin;
  }
  return best;
}

postgres_server::postgres_server() {
  dir_ = make_temp_dir();
  if (initialise()) start();
}

postgres_server::~postgres_server() {
  stop();
  std::filesystem::remove_all(dir_);
}

bool postgres_server::initialise() {
  std::string bin = postgres_bin_dir();
  if (bin.empty()) {
    failure_ = "PostgreSQL's server is not installed (package postgresql)";
    return false;
  }
  struct passwd *user = geteuid() == 0 ? getpwnam(SERVER_USER) : nullptr;
  if (geteuid() == 0 && user == nullptr) {
    failure_ = "no user postgres to run the server as";
    return false;
  }
  // The server's user has to create the data directory and the socket in here, which a directory
  // owned by root would not let it do.
  if (user != nullptr && chown(dir_.c_str(), user->pw_uid, user->pw_gid) != 0) {
    failure_ = "cannot give " + dir_ + " to postgres";
    return false;
  }
  int status = -1;
  run_as_server_user({bin + "/initdb", "-D", dir_ + "/data", "-U", "admin", "-A", "trust", "-E", "UTF8", "--locale=C",
                      "--no-sync", "--no-instructions"},
                     dir_ + "/log", true, &status);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    failure_ = "initdb failed: " + read_file(dir_ + "/log");
    return false;
  }
  // The admin needs nothing; the stations' role its password, from the password file alone.
  std::ofstream(dir_ + "/data/pg_hba.conf") << "local all admin trust\nlocal all all scram-sha-256\n";
  return true;
}

bool postgres_server::start() {
  if (pid_ > 0) return true;
  std::string bin = postgres_bin_dir();
  pid_ = run_as_server_user({bin + "/postgres", "-D", dir_ + "/data", "-k", dir_, "-c", "listen_addresses=",
                             "-c", "shared_buffers=16MB", "-c", "max_connections=60", "-c", "log_min_messages=warning"},
                            dir_ + "/log", false, nullptr);
  std::string conninfo = admin_url("postgres");
  // 3000 tries 20 ms apart give about a minute. A server that ends sooner is reaped inside the
  // loop, and its log becomes the reason.
  for (int tries = 0; tries < 3000; tries++) {
    if (PQping(conninfo.c_str()) == PQPING_OK) break;
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      failure_ = "the server ended: " + read_file(dir_ + "/log");
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  if (PQping(conninfo.c_str()) != PQPING_OK) {
    failure_ = "the server does not answer: " + read_file(dir_ + "/log");
    stop(true);
    return false;
  }
  // A later start finds the role in the data and the password file still in place.
  if (!role_made_) {
    std::string password = random_password();
    std::string made = admin_run("postgres", "CREATE ROLE station LOGIN PASSWORD '" + password + "'");
    if (!made.empty()) {
      failure_ = made;
      return false;
    }
    std::string passfile = dir_ + "/pgpass";
    std::ofstream(passfile) << "*:*:*:station:" << password << "\n";
    // libpq ignores a password file that group or others can read.
    chmod(passfile.c_str(), 0600);
    setenv("PGPASSFILE", passfile.c_str(), 1);
    role_made_ = true;
  }
  return true;
}

void postgres_server::stop(bool immediate) {
  if (pid_ <= 0) return;
  // To the server SIGINT means a fast shutdown and SIGQUIT an immediate one.
  kill(pid_, immediate ? SIGQUIT : SIGINT);
  int status = 0;
  while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  pid_ = -1;
}

// The name goes into the SQL unquoted, which folds it to lower case, while the URL keeps it as
// given: Jobs would create jobs and then ask for Jobs. The URL comes back even when creation
// failed; failure_ then says why.
std::string postgres_server::create_database(const std::string &name) {
  std::string made = admin_run("postgres", "CREATE DATABASE " + name + " OWNER station TEMPLATE template0 ENCODING 'UTF8'");
  if (!made.empty()) failure_ = made;
  return station_url(name);
}

std::string postgres_server::station_url(const std::string &database) const {
  return "host=" + dir_ + " dbname=" + database + " user=station";
}

std::string postgres_server::admin_url(const std::string &database) const {
  return "host=" + dir_ + " dbname=" + database + " user=admin";
}

// The error text belongs to the connection or the result, so it is copied before either is freed.
// PQfinish is due even for a connection that failed.
std::string postgres_server::admin_run(const std::string &database, const std::string &sql) const {
  PGconn *conn = PQconnectdb(admin_url(database).c_str());
  std::string error;
  if (PQstatus(conn) != CONNECTION_OK) {
    error = PQerrorMessage(conn);
  } else {
    PGresult *result = PQexec(conn, sql.c_str());
    if (PQresultStatus(result) != PGRES_COMMAND_OK && PQresultStatus(result) != PGRES_TUPLES_OK)
      error = PQresultErrorMessage(result);
    PQclear(result);
  }
  PQfinish(conn);
  return error;
}
