// The PostgreSQL server of the server tests. scripts/with-postgres.sh starts
// one and sets KORVANE_PG_TESTS with libpq's PGHOST, PGPORT, PGUSER,
// PGDATABASE and PGPASSFILE; without it the server tests skip, and with it
// they must reach the server or fail.
#pragma once

#include <libpq-fe.h>

#include <optional>
#include <string>

#include "tests/support/TempDatabase.h"

namespace korvane::test {

// True when the test script's server stage runs.
bool ServerConfigured();
// The setting of the environment, or "".
std::string Setting(const char* Name);
// The password of the test user, read from the password file.
std::string ServerPassword();

// A raw connection for setting up and checking what the server holds.
class RawServer {
 public:
  // Connects to the test database (or DbName); check Error() after.
  explicit RawServer(const std::string& DbName = {});
  ~RawServer();
  RawServer(const RawServer&) = delete;
  RawServer& operator=(const RawServer&) = delete;
  // Why the connection failed, or "".
  std::string Error() const;
  // Runs Sql; returns "" or the server's error text.
  std::string Exec(const std::string& Sql);
  // The first column of the first row of Sql, as text ("" for none).
  std::string Scalar(const std::string& Sql);

 private:
  PGconn* FConn = nullptr;
};

// Skips the test when no server is configured, fails it when the
// configured one does not answer; otherwise gives a connection.
#define KORVANE_REQUIRE_SERVER(raw)                                                          \
  if (!::korvane::test::ServerConfigured())                                                  \
    GTEST_SKIP() << "no PostgreSQL server is configured: scripts/with-postgres.sh (the "     \
                    "server stage of scripts/test.sh) starts one and sets KORVANE_PG_TESTS"; \
  raw.emplace();                                                                             \
  ASSERT_EQ(raw->Error(), "") << "KORVANE_PG_TESTS is set, but the server does not answer"

}  // namespace korvane::test
