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

// Raises the failure a result (or, without one, the connection) reports.
[[noreturn]] void RaiseResultError(PGconn* Conn, const PGresult* Res, const std::string& Context);

// A connection to the server of the settings, ready for the engine's
// statements (the busy timeout as the lock wait, read-only when asked).
// Login is asked for a password when libpq's own sources give none.
ConnHandle Connect(const TServerParams& Server, const std::string& Context,
                   const TLoginPrompt& Login, bool ReadOnly);

}  // namespace korvane::postgres
