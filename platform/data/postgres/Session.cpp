#include "platform/data/postgres/Session.h"

#include <map>
#include <utility>

#include "platform/data/postgres/Cursors.h"

namespace korvane::postgres {

namespace {

int& Counter() {
  static int count = 0;
  return count;
}

}  // namespace

Session::Session(ConnHandle Conn, bool ReadOnly) : FConn(std::move(Conn)), FReadOnly(ReadOnly) {
  ++Counter();
}

Session::~Session() {
  --Counter();
}

Result RunAll(PGconn* Conn, const std::string& Sql, const std::string& Context) {
  if (!PQsendQuery(Conn, Sql.c_str()))
    RaiseResultError(Conn, nullptr, Context);
  Result rows;
  Result failure;
  while (PGresult* r = PQgetResult(Conn)) {
    Result res(r);
    const ExecStatusType status = PQresultStatus(r);
    if (status == PGRES_TUPLES_OK) {
      rows = std::move(res);
    } else if (status != PGRES_COMMAND_OK && !failure) {
      failure = std::move(res);
    }
    if (PQstatus(Conn) == CONNECTION_BAD)
      break;
  }
  if (failure || PQstatus(Conn) == CONNECTION_BAD)
    RaiseResultError(Conn, failure.get(), Context);
  return rows;
}

Result Session::Step(const std::string& Sql, const std::string& Context, bool InTransaction) {
  Settle();
  PGconn* conn = FConn.get();
  const bool nested = FCursors > 0 || PQtransactionStatus(conn) == PQTRANS_INTRANS;
  try {
    if (nested)
      return RunAll(conn,
                    std::exchange(FPendingClose, {}) + "SAVEPOINT korvane_step; " + Sql +
                        "; RELEASE SAVEPOINT korvane_step",
                    Context);
    return RunAll(conn, InTransaction ? std::string(Begin()) + "; " + Sql : Sql, Context);
  } catch (const EDBEngineError&) {
    if (!Broken() && PQtransactionStatus(conn) != PQTRANS_IDLE) {
      const char* undo = nested
                             ? "ROLLBACK TO SAVEPOINT korvane_step; RELEASE SAVEPOINT korvane_step"
                             : "ROLLBACK";
      Result(PQexec(conn, undo));
    }
    throw;
  }
}

void Session::CursorClosed(const std::string& Name) noexcept {
  --FCursors;
  if (Broken()) {
    FPendingClose.clear();
    return;
  }
  // While other tables are open the cursor closes with the next batch, so
  // that closing costs no trip to the server.
  if (FCursors > 0) {
    FPendingClose += "CLOSE " + Name + "; ";
    return;
  }
  FPendingClose.clear();
  try {
    Settle();
  } catch (const EDatabaseError&) {
    // The query keeps its failure for its own next step.
  }
  // The last table ends the transaction, and with it every cursor; an
  // aborted one (which a savepoint never leaves behind) is rolled back.
  PGconn* conn = FConn.get();
  if (PQtransactionStatus(conn) == PQTRANS_INTRANS)
    Result(PQexec(conn, "COMMIT"));
  else if (PQtransactionStatus(conn) == PQTRANS_INERROR)
    Result(PQexec(conn, "ROLLBACK"));
}

void Session::Settle() {
  if (FStreaming)
    FStreaming->ReadRest();
}

std::unique_ptr<TEngineTable> Session::OpenTable(const std::string& TableName,
                                                 const std::string& Context) {
  return NewTableCursor(shared_from_this(), QuoteTableName(FConn.get(), TableName, Context),
                        Context);
}

std::unique_ptr<TEngineCursor> Session::OpenQuery(const std::string& Sql,
                                                  const std::string& Context) {
  return NewQueryCursor(shared_from_this(), Sql, Context);
}

std::vector<std::string> Session::TableNames(const std::string& Context) {
  // Tables the search path finds by their bare name; the others with their
  // schema. A name part holding a dot or a quote is quoted, as TableName
  // takes it.
  static const char* const kSql =
      "SELECT CASE WHEN pg_catalog.pg_table_is_visible(c.oid) THEN q.t "
      "ELSE q.s || '.' || q.t END FROM pg_catalog.pg_class c "
      "JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace, "
      "LATERAL (SELECT CASE WHEN c.relname ~ '[.\"]' THEN pg_catalog.quote_ident(c.relname) "
      "ELSE c.relname END AS t, CASE WHEN n.nspname ~ '[.\"]' THEN "
      "pg_catalog.quote_ident(n.nspname) ELSE n.nspname END AS s) q "
      "WHERE c.relkind IN ('r', 'v', 'm', 'p', 'f') "
      "AND n.nspname NOT IN ('pg_catalog', 'information_schema') "
      "AND n.nspname !~ '^pg_(toast|temp)' ORDER BY 1";
  Settle();
  Result res(PQexec(FConn.get(), kSql));
  if (PQresultStatus(res.get()) != PGRES_TUPLES_OK)
    RaiseResultError(FConn.get(), res.get(), Context);
  std::vector<std::string> names;
  for (int i = 0; i < PQntuples(res.get()); ++i)
    names.emplace_back(PQgetvalue(res.get(), i, 0));
  return names;
}

namespace {

// ---------------------------------------------------------------------------
// The pool

std::string PoolKey(const TServerParams& Server) {
  std::string key;
  for (const auto& [name, value] : Server)
    key += name + '\x1f' + value + '\x1e';
  return key;
}

std::map<std::string, std::weak_ptr<Session>>& Pool() {
  static std::map<std::string, std::weak_ptr<Session>> pool;
  return pool;
}

}  // namespace

std::string QuoteTableName(PGconn* Conn, std::string_view TableName, const std::string& Context) {
  const auto malformed = [&](const char* Why) -> std::string {
    RaiseError("42602", Format("the table name '%s' is malformed: %s", TableName, Why), Context);
  };
  std::vector<std::string> parts;
  size_t at = 0;
  while (true) {
    std::string part;
    if (at < TableName.size() && TableName[at] == '"') {
      ++at;
      while (true) {
        if (at >= TableName.size())
          return malformed("a quote is not closed");
        if (TableName[at] == '"') {
          if (at + 1 < TableName.size() && TableName[at + 1] == '"') {
            part += '"';
            at += 2;
            continue;
          }
          ++at;
          break;
        }
        part += TableName[at++];
      }
    } else {
      const size_t dot = TableName.find('.', at);
      part = std::string(TableName.substr(at, dot == std::string_view::npos ? dot : dot - at));
      at = dot == std::string_view::npos ? TableName.size() : dot;
      if (part.find('"') != std::string::npos)
        return malformed("a quote stands inside a name");
    }
    if (part.empty() || part.find('\0') != std::string::npos)
      return malformed("a part is empty");
    parts.push_back(std::move(part));
    if (at >= TableName.size())
      break;
    if (TableName[at] != '.')
      return malformed("a quoted part is followed by something other than a dot");
    ++at;
    if (at >= TableName.size())
      return malformed("it ends in a dot");
  }
  std::string quoted;
  for (const std::string& part : parts) {
    std::unique_ptr<char, FreeMem> q(PQescapeIdentifier(Conn, part.c_str(), part.size()));
    if (!q)
      RaiseResultError(Conn, nullptr, Context);
    quoted += (quoted.empty() ? "" : ".") + std::string(q.get());
  }
  return quoted;
}

std::shared_ptr<TEngineConnection> ConnectServerDatabase(const TDatabaseLocation& Location,
                                                         const std::string& Context,
                                                         const TLoginPrompt& Login, bool Private) {
  const bool readOnly = TrialOpens();
  if (Private)
    return std::make_shared<Session>(Connect(Location.Server, Context, Login, readOnly), readOnly);
  auto& pool = Pool();
  const std::string key = PoolKey(Location.Server) + (readOnly ? "\x1dro" : "");
  if (auto it = pool.find(key); it != pool.end()) {
    if (auto shared = it->second.lock(); shared && !shared->Broken())
      return shared;
  }
  auto session =
      std::make_shared<Session>(Connect(Location.Server, Context, Login, readOnly), readOnly);
  std::erase_if(pool, [](const auto& entry) { return entry.second.expired(); });
  pool[key] = session;
  return session;
}

int OpenConnectionCount() noexcept {
  return Counter();
}

}  // namespace korvane::postgres
