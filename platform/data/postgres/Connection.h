// The PostgreSQL engine's connections and its errors: connecting through
// libpq (with a login asked for when the server wants a password), and
// the translation of libpq's failures into EDBEngineError.
//
// Private to the engine (platform/data/postgres/).
#pragma once

#include <memory>
#include <string>

#include "platform/data/postgres/Engine.h"

namespace korvane::postgres {

// Memory that libpq allocated for us.
struct FreeMem {
  void operator()(void* P) const noexcept { PQfreemem(P); }
};

// TCP keepalives, so that a server whose host or network went away is
// found out (seconds idle before the first probe, between probes, probes),
// and how long sent data may stay unacknowledged; the settings' URI may
// give others.
inline constexpr int kKeepaliveIdle = 30;
inline constexpr int kKeepaliveInterval = 10;
inline constexpr int kKeepaliveCount = 3;
inline constexpr int kTcpUserTimeoutMs = 60000;
// A reply may take the statement timeout and then as much again, 1 to 5
// s, for the server's report of the timeout to arrive. A connection that
// stays silent longer is given up (SQLSTATE 08006): the socket is shut, so
// every data set on it fails at once.
inline constexpr int kReplyGraceMinMs = 1000;
inline constexpr int kReplyGraceMaxMs = 5000;
// A server that did not answer (a connection attempt's timeout, a host out
// of reach, a reply given up) is not tried again for this long: the other
// data sets on it fail at once with the same failure.
inline constexpr int kUnansweredVerdictSeconds = 30;
// Forgets the servers that did not answer (for the tests, which share one
// server in one process).
void ForgetUnansweredServers() noexcept;

// libpq's calls that wait for the server, each wait bounded by the
// connection's reply wait (the bound is set when Connect makes it; none on
// another connection). NextResult is PQgetResult; LastResult collects what
// Sent (the return of a PQsend* call) sent, as PQexec does (the last
// result, or the first failure; null when nothing was sent); Exec is
// PQexec. A wait given up closes the connection and the result is a
// failure that RaiseResultError reports as that.
PGresult* NextResult(PGconn* Conn) noexcept;
PGresult* LastResult(PGconn* Conn, int Sent) noexcept;
PGresult* Exec(PGconn* Conn, const char* Sql) noexcept;

// The longest name (in bytes) that the server keeps whole: its
// max_identifier_length, asked once per connection.
int MaxIdentifierLength(const PGconn* Conn) noexcept;

// Raises the failure a result (or, without one, the connection) reports.
[[noreturn]] void RaiseResultError(PGconn* Conn, const PGresult* Res, const std::string& Context);

// A connection to the server of the settings, ready for the engine's
// statements (the busy timeout as the lock wait, the statement timeout,
// read-only when asked). Refuses settings that hold a password, as libpq
// reads them, and fails at once for a server that did not answer lately.
// Login is asked for a password when libpq's own sources give none.
ConnHandle Connect(const TServerParams& Server, const std::string& Context,
                   const TLoginPrompt& Login, bool ReadOnly);

}  // namespace korvane::postgres
