/*
 * Reads the test server's settings from the environment and wraps one libpq connection for
 * preparing and inspecting its databases. Connection and statement errors come back as text, with
 * "" for success, so tests can compare them directly.
 */
#include "tests/support/PostgresServer.h"

#include <cstdlib>
#include <fstream>
#include <memory>

namespace korvane::test {

bool ServerConfigured() {
  return !Setting("KORVANE_PG_TESTS").empty();
}

std::string Setting(const char* Name) {
  const char* value = std::getenv(Name);
  return value ? value : "";
}

std::string ServerPassword() {
  std::ifstream in(Setting("PGPASSFILE"));
  std::string line;
  std::getline(in, line);
  // The password is what follows the last colon of the first line: "h:5432:db:u:pw" gives "pw". A
  // missing file leaves the line empty and gives "".
  const size_t colon = line.rfind(':');
  return colon == std::string::npos ? "" : line.substr(colon + 1);
}

RawServer::RawServer(const std::string& DbName) {
  const std::string db = DbName.empty() ? Setting("PGDATABASE") : DbName;
  const char* keys[] = {"dbname", "connect_timeout", nullptr};
  const char* values[] = {db.c_str(), "10", nullptr};
  // Host, port and user aren't passed, so libpq takes them from its PG* variables.
  FConn = PQconnectdbParams(keys, values, 0);
  if (FConn)
    PQsetNoticeProcessor(
        FConn, [](void*, const char*) {}, nullptr);
}

RawServer::~RawServer() {
  PQfinish(FConn);
}

std::string RawServer::Error() const {
  if (!FConn)
    return "out of memory";
  return PQstatus(FConn) == CONNECTION_OK ? "" : PQerrorMessage(FConn);
}

std::string RawServer::Exec(const std::string& Sql) {
  std::unique_ptr<PGresult, void (*)(PGresult*)> res(PQexec(FConn, Sql.c_str()), PQclear);
  const ExecStatusType status = PQresultStatus(res.get());
  if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK)
    return "";
  return PQerrorMessage(FConn);
}

// A failed query, no rows and an SQL NULL all give ""; Exec tells a failure apart.
std::string RawServer::Scalar(const std::string& Sql) {
  std::unique_ptr<PGresult, void (*)(PGresult*)> res(PQexec(FConn, Sql.c_str()), PQclear);
  if (PQresultStatus(res.get()) != PGRES_TUPLES_OK || PQntuples(res.get()) == 0)
    return "";
  return PQgetvalue(res.get(), 0, 0);
}

}  // namespace korvane::test
