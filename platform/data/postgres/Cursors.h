// The PostgreSQL engine's cursors: a table read whole or a chunk at a time
// through a server-side cursor, and a query whose rows stream in one at a
// time.
//
// Private to the engine (platform/data/postgres/).
#pragma once

#include <memory>
#include <string>

#include "platform/data/postgres/Session.h"

namespace korvane::postgres {

// A table's cursor; Quoted is its name as an SQL identifier.
std::unique_ptr<TEngineTable> NewTableCursor(std::shared_ptr<Session> S, std::string Quoted,
                                             std::string Context);

// A query's cursor: Sql is sent as written.
std::unique_ptr<TEngineCursor> NewQueryCursor(std::shared_ptr<Session> S, const std::string& Sql,
                                              std::string Context);

}  // namespace korvane::postgres
