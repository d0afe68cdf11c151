// A private PostgreSQL server for the tests of one test program: a fresh cluster (initdb) in a temporary folder,
// listening only on a Unix socket in that folder (no TCP), fsync off. The server runs as an unprivileged account:
// the test's own user, or the package's "postgres" account when the tests run as root (the server refuses root).
// Its superuser is "cvtest", trusted on the socket; every other role logs on with a password, so that tests of
// password handling see real authentication.
//
// One server per test program: Shared() starts it on first use, and the environment that PgServer.cpp registers
// stops it (pg_ctl stop -m immediate) and removes the folder when the program ends. Programs that never ask for
// it start nothing. Where the test run has a cache (TestRunCache.h), the cluster is a copy of one made by initdb
// once per run.
#pragma once

#include <string>

class CvPgServer {
 public:
  // The program's server, started on first call. A failure to start is a fatal test failure (the message says
  // which step failed; scripts/setup installs the server).
  static CvPgServer& Shared();

  // True once started and until Stop.
  bool Running() const { return running_; }
  // The socket folder: the "host" of a libpq connection.
  const std::string& SocketFolder() const { return folder_; }
  // The folder of the server's programs (pg_dump, psql, ...), with a trailing '/'.
  const std::string& BinFolder() const { return bin_; }
  // The superuser's connection text for a database ("postgres" exists from the start).
  std::string ConnectionText(const std::string& database = "postgres") const;
  // Runs one SQL text as the superuser through psql; true when it succeeded. For test set-up only.
  bool RunSql(const std::string& sql, const std::string& database = "postgres") const;

  // Starts the server; empty string on success, else what failed.
  std::string Start();
  void Stop();
  ~CvPgServer();

 private:
  std::string folder_;
  std::string bin_;
  bool running_ = false;
};
