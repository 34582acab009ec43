// A PostgreSQL server of the test's own: initdb into a fresh temporary directory, run as an
// unprivileged user when the test runs as root (the server refuses root), listening on a
// Unix socket in that directory only, with a role for the stations whose password is in a
// password file there (PGPASSFILE is set to it). Stopped, and the directory removed, with
// the object; a test process that dies takes its server with it.
#ifndef TESTS_SUPPORT_POSTGRES_SERVER_H
#define TESTS_SUPPORT_POSTGRES_SERVER_H

#include <sys/types.h>

#include <string>

class postgres_server {
 public:
  postgres_server();
  ~postgres_server();
  postgres_server(const postgres_server &) = delete;
  postgres_server &operator=(const postgres_server &) = delete;

  // Whether it runs; else why not.
  bool running() const { return pid_ > 0; }
  const std::string &failure() const { return failure_; }

  // A fast shutdown (every connection ended) or an immediate one (as a crash leaves it: the
  // next start recovers from the WAL), then start again on the same data.
  void stop(bool immediate = false);
  bool start();

  // A new database owned by the stations' role, and its URL for that role (no password in
  // it: the password file gives it); the admin's, which needs none.
  std::string create_database(const std::string &name);
  std::string station_url(const std::string &database) const;
  std::string admin_url(const std::string &database) const;
  // One SQL statement as the admin: "" or the error.
  std::string admin_run(const std::string &database, const std::string &sql) const;

  const std::string &socket_dir() const { return dir_; }

 private:
  bool initialise();
  std::string dir_, failure_;
  pid_t pid_ = -1;
  bool role_made_ = false;
};

// Where the server's programs are, or "" when PostgreSQL's server is not installed.
std::string postgres_bin_dir();

#endif
