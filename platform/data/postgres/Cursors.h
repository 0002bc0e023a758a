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

// The statement that opens a table: its first chunk of rows and one more,
// which tells whether it needs a cursor.
std::string FirstChunkSql(const std::string& Quoted);

// A table's cursor; Quoted is its name as an SQL identifier. First, when
// given, is the answer to FirstChunkSql sent ahead (Session::TakeAhead):
// rows, or the failure that the open raises.
std::unique_ptr<TEngineTable> NewTableCursor(std::shared_ptr<Session> S, std::string Quoted,
                                             std::string Context, Result First = nullptr);

// A query's cursor: Sql is sent as written.
std::unique_ptr<TEngineCursor> NewQueryCursor(std::shared_ptr<Session> S, const std::string& Sql,
                                              std::string Context);

}  // namespace korvane::postgres
