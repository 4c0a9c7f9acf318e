// The seeded test database the database benches measure on, made on the server the environment names
// (tests/dataserver/start-test-server). Without a server nothing can be measured, which is never a success.
#pragma once

#include <mysql.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "tests/support/TestDb.h"

namespace bench {

// The bench's database, or null with *exitCode set (2: no server configured, 1: the database could not be made).
inline std::unique_ptr<telvane::test::TestDb> OpenBenchDb(const char* program, const char* path, int* exitCode) {
  std::string missing;
  std::optional<telvane::test::TestDbServer> server = telvane::test::TestDbServer::FromEnvironment(&missing);
  if (!server) {
    std::fprintf(stderr,
                 "%s needs a database server; none is configured (missing %s).\n"
                 "Run it as:\n"
                 "  eval \"$(tests/dataserver/start-test-server /tmp/telvane-bench-db)\"\n"
                 "  <build>/bench/%s\n"
                 "  tests/dataserver/stop-test-server /tmp/telvane-bench-db\n",
                 program, missing.c_str(), path);
    *exitCode = 2;
    return nullptr;
  }
  mysql_library_init(0, nullptr, nullptr);
  telvane::test::TestDbOptions options;
  options.seed = true;
  auto db = std::make_unique<telvane::test::TestDb>(*server, options);
  if (!db->ok()) {
    std::fprintf(stderr, "%s: %s\n", program, db->error().c_str());
    *exitCode = 1;
    return nullptr;
  }
  return db;
}

}  // namespace bench
