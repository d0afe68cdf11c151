// PgClientTool: runs one of the database server's client programs (pg_dump, pg_restore) for the server back end's
// backups, as a child process without a shell.
//
// The account's password reaches the program only through a password file written 0600 into a private folder
// (mkdtemp, 0700) that is removed when the run ends: never on the command line (which every user of the machine can
// read) and never in an environment variable (which the program's children inherit). The child's environment is
// the caller's without any "PG..." variable, so nothing outside the data store's values redirects the connection,
// plus PGPASSFILE when there is a password. Error texts carry the program's own message (it never prints the
// password).
//
// Programs are taken from the newest /usr/lib/postgresql/<major>/bin (a client program must not be older than the
// server it reads), else from PATH. Errors (with error information): the program missing ->
// KSCI_E_ENGINE_NOT_AVAILABLE; it failing -> KSCI_E_ENGINE_NOT_AVAILABLE when it could not connect, else
// KSCI_E_SQL_ERROR; a failure of the output consumer ends the child and is returned as it is.
#pragma once

#include "PgConnection.h"

#include <Base/Errors.h>

#include <functional>
#include <string>
#include <vector>

class PgClientTool {
 public:
  // Consumes the child's standard output as it comes; a failure stops the run.
  using Output = std::function<HRESULT(const char* data, size_t size)>;

  // The command-line options that name the account's server, database and user (no password; the program is told
  // never to ask for one).
  static std::vector<std::string> ConnectionOptions(const PgAccount& account);

  // Runs program (a bare name: "pg_dump") with args. password: empty = none. output: null = the standard output is
  // discarded.
  static HRESULT Run(const std::string& program, const std::vector<std::string>& args, const std::string& password,
                     const Output& output);
};
