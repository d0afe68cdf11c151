// The private PostgreSQL server of the benchmark program (a temporary cluster on a Unix socket, as the tests use),
// shared by every server benchmark and stopped when the program ends. The cluster runs with fsync,
// synchronous_commit and full_page_writes off, for the engine and for its plain libpq baselines alike: no figure
// of a server benchmark includes durable writes on either side.
#pragma once

#include "PgConnection.h"

#include <TestSupport/PgServer.h>

#include <cstdio>
#include <string>

inline CvPgServer& BenchPgServer() {
  static CvPgServer server;  // stopped by its destructor
  if (!server.Running()) {
    const std::string failure = server.Start();
    if (!failure.empty()) std::fprintf(stderr, "no PostgreSQL server: %s\n", failure.c_str());
  }
  return server;
}

inline PgAccount BenchPgSuperuser() { return PgAccount{BenchPgServer().SocketFolder(), "postgres", "cvtest", ""}; }
