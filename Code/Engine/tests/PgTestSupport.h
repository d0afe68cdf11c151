// The engine tests' view of the program's PostgreSQL server: accounts with passwords made for one test, and
// connections to it.
#pragma once

#include "PgConnection.h"

#include <TestSupport/PgServer.h>
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>

// A name no other test of this program uses ("<prefix>_<n>"); the server lives as long as the program.
inline std::string PgUniqueName(const std::string& prefix) {
  static std::atomic<int> next{0};
  return prefix + "_" + std::to_string(getpid()) + "_" + std::to_string(++next);
}

// A log-on role with a password, on the database "postgres", with a schema of its own name (first on its search
// path), so that tests never meet each other's tables. Cheaper than a database per test.
struct PgTestAccount {
  std::string name;
  std::string password;

  static PgTestAccount Make(const std::string& password = "pw-0'; --") {
    CvPgServer& server = CvPgServer::Shared();
    PgTestAccount account{PgUniqueName("acct"), password};
    // Set-up text of the test itself; the password holds a quote, doubled here for psql.
    std::string literal;
    for (char c : password) literal += c == '\'' ? std::string("''") : std::string(1, c);
    EXPECT_TRUE(server.RunSql("CREATE ROLE " + account.name + " LOGIN PASSWORD '" + literal + "'"));
    EXPECT_TRUE(server.RunSql("CREATE SCHEMA " + account.name + " AUTHORIZATION " + account.name));
    // A data store's account makes the store's schema.
    EXPECT_TRUE(server.RunSql("GRANT CREATE ON DATABASE postgres TO " + account.name));
    return account;
  }

  PgAccount Account() const {
    return PgAccount{CvPgServer::Shared().SocketFolder(), "postgres", name, password};
  }
};

// A connection as the account; fails the test when it cannot be made.
inline std::unique_ptr<PgConnection> PgConnect(const PgAccount& account) {
  std::unique_ptr<PgConnection> connection;
  EXPECT_EQ(PgConnection::Open(account, &connection), S_OK);
  return connection;
}

// The server's superuser (tests use it to end other connections).
inline PgAccount PgSuperuser(const std::string& database = "postgres") {
  return PgAccount{CvPgServer::Shared().SocketFolder(), database, "cvtest", ""};
}
