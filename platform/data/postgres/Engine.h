// The PostgreSQL engine behind the data sets, through libpq: RAII over
// connections, results and libpq's own allocations, the pool that shares
// one connection per set of settings, and the translation of server
// failures into EDBEngineError with the SQLSTATE as its code.
//
// A table that fits in one chunk of rows is read whole when it opens. A
// bigger one is read through a server-side cursor, a chunk at a time, so
// that a table of any size opens in constant memory. Cursors live in a
// transaction that the connection holds while any of its tables is open;
// every step runs inside a savepoint, so that one failure (a missing
// table, say) leaves the other open tables of the connection readable.
// A query is sent as written and its rows stream in one at a time; when
// another data set needs the connection meanwhile, the query first reads
// the rest of its rows.
//
// Private to the engine: only platform/data/postgres/ and its tests include
// it; data sets reach it through the engine interface (DBEngine.h). Inside
// the engine: Connection (connecting, errors), Session (a connection's
// transaction, the pool) and Cursors (tables and queries).
#pragma once

#include <libpq-fe.h>

#include <memory>
#include <string>
#include <string_view>

#include "platform/data/DB.h"
#include "platform/data/DBEngine.h"

namespace korvane::postgres {

struct ConnDeleter {
  void operator()(PGconn* Conn) const noexcept { PQfinish(Conn); }
};
struct ResultDeleter {
  void operator()(PGresult* Res) const noexcept { PQclear(Res); }
};
using ConnHandle = std::unique_ptr<PGconn, ConnDeleter>;
using Result = std::unique_ptr<PGresult, ResultDeleter>;

// Rows fetched from a table's cursor at a time.
inline constexpr int kChunkRows = 256;
// Seconds a connection attempt may take unless the settings say otherwise.
inline constexpr int kDefaultConnectTimeout = 10;

// The server's own packing of an SQLSTATE into a number (six bits a
// character), so that ErrorCode() compares as the server's codes do.
int SqlStateCode(std::string_view State) noexcept;

// Raises EDBEngineError: "<Context>: <text> [SQLSTATE xxxxx]".
[[noreturn]] void RaiseError(std::string_view State, const std::string& Text,
                             const std::string& Context);

// "sales"."orders" for the table name sales.orders: each part quoted as an
// identifier by libpq; a part in double quotes may hold dots. Raises
// EDBEngineError (42602) for a malformed name.
std::string QuoteTableName(PGconn* Conn, std::string_view TableName, const std::string& Context);

// The field type of a column of the server's type Type.
TFieldType FieldTypeOfOid(Oid Type) noexcept;

std::shared_ptr<TEngineConnection> ConnectServerDatabase(const TDatabaseLocation& Location,
                                                         const std::string& Context,
                                                         const TLoginPrompt& Login, bool Private);

// How many server connections are open in this process (for the tests
// of sharing).
int OpenConnectionCount() noexcept;

}  // namespace korvane::postgres
