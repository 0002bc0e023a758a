/*
 * Lets several open tables and a streaming query take turns on a single server connection, and
 * hands that connection to callers whose settings match. Before new work uses the connection, rows
 * and answers still in flight are read out, because libpq takes the next command only after that.
 * The cursor count, together with libpq's transaction state, decides whether a statement runs
 * under a savepoint, and the count reaching zero ends the transaction. Requests sent ahead wait in
 * a queue with the answered ones at the front, and opening a table looks there by quoted name
 * before it asks the server itself.
 */
#include "platform/data/postgres/Session.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <string_view>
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

// Sql may hold several statements, so results are read until libpq has no more. The return is null
// when no statement gave rows.
Result RunAll(PGconn* Conn, const std::string& Sql, const std::string& Context) {
  if (!PQsendQuery(Conn, Sql.c_str()))
    RaiseResultError(Conn, nullptr, Context);
  Result rows;
  Result failure;
  while (PGresult* r = NextResult(Conn)) {
    Result res(r);
    const ExecStatusType status = PQresultStatus(r);
    if (status == PGRES_TUPLES_OK) {
      rows = std::move(res);
    } else if (status != PGRES_COMMAND_OK && !failure) {
      failure = std::move(res);
    }
    // A lost connection ends the loop here instead of relying on a null result to end it.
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
  // With no cursor and an idle connection the first step is not nested and may begin the
  // transaction; a step after that finds it open and uses a savepoint.
  const bool nested = FCursors > 0 || PQtransactionStatus(conn) == PQTRANS_INTRANS;
  try {
    // The pending CLOSE statements go ahead of the savepoint, outside what a rollback to it
    // undoes, and the exchange empties the list so that they are sent once.
    if (nested)
      return RunAll(conn,
                    std::exchange(FPendingClose, {}) + "SAVEPOINT korvane_step; " + Sql +
                        "; RELEASE SAVEPOINT korvane_step",
                    Context);
    // A BEGIN sent here has no matching COMMIT: on success the transaction stays open for the
    // cursor, and CursorClosed ends it.
    return RunAll(conn, InTransaction ? std::string(Begin()) + "; " + Sql : Sql, Context);
  } catch (const EDBEngineError&) {
    // An idle connection has nothing to undo. Otherwise the undo must run before the error goes
    // on, or the server would refuse further statements in the aborted transaction.
    if (!Broken() && PQtransactionStatus(conn) != PQTRANS_IDLE) {
      const char* undo = nested
                             ? "ROLLBACK TO SAVEPOINT korvane_step; RELEASE SAVEPOINT korvane_step"
                             : "ROLLBACK";
      Result(Exec(conn, undo));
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
    // With korvane_c1 and korvane_c2 open, closing the first only stores "CLOSE korvane_c1; ",
    // which the next nested Step sends in front of its own statements.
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
    Result(Exec(conn, "COMMIT"));
  else if (PQtransactionStatus(conn) == PQTRANS_INERROR)
    Result(Exec(conn, "ROLLBACK"));
}

void Session::Settle() {
  if (FStreaming)
    FStreaming->ReadRest();
  if (FPipeline)
    ReadAhead(SIZE_MAX);
}

void Session::OpenAhead(const std::vector<std::string>& TableNames) {
  if (!OpensAhead())
    return;
  Settle();
  PGconn* conn = FConn.get();
  // Checked after Settle, since a query still streaming would make the connection look active
  // rather than idle.
  if (FCursors > 0 || PQtransactionStatus(conn) != PQTRANS_IDLE)
    return;
  if (!FPipeline) {
    if (!PQenterPipelineMode(conn)) {
      FCannotPipeline = true;
      return;
    }
    FPipeline = true;
  }
  for (const std::string& name : TableNames) {
    std::string quoted;
    try {
      // The quoted text becomes the key that TakeAhead compares, so it has to come from the same
      // function that OpenTable uses.
      quoted = QuoteTableName(conn, name, {});
    } catch (const EDatabaseError&) {
      continue;  // its open reports the name
    }
    const std::string sql = FirstChunkSql(quoted);
    if (!PQsendQueryParams(conn, sql.c_str(), 0, nullptr, nullptr, nullptr, nullptr, 0) ||
        !PQpipelineSync(conn))
      break;  // what was sent is answered; the rest ask on their own
    // Answers left from an earlier call stay at the front of the queue; new requests join behind
    // them, so FAnswered still marks the boundary.
    FAhead.push_back({std::move(quoted), nullptr});
  }
  // When nothing was sent, this call has no answers to read and just takes the connection out of
  // pipeline mode.
  if (FAnswered == FAhead.size())
    ReadAhead(SIZE_MAX);
}

void Session::ReadAhead(size_t Index) noexcept {
  PGconn* conn = FConn.get();
  // With three requests sent and Index 1, the loop reads entries 0 and 1 and leaves the third on
  // the way. Once the pipeline is refused, Index no longer counts and everything is drained.
  while (FAnswered < FAhead.size() && (FAnswered <= Index || FCannotPipeline)) {
    // Each request's segment: its result, the end of it, then the sync.
    Result answer(NextResult(conn));
    if (!answer) {
      FAhead.erase(FAhead.begin() + static_cast<std::ptrdiff_t>(FAnswered), FAhead.end());
      break;
    }
    // Reads up to the null that ends this request's results; the sync result comes only after that
    // null.
    while (PGresult* extra = NextResult(conn))
      PQclear(extra);
    const Result sync(NextResult(conn));
    const bool synced = sync && PQresultStatus(sync.get()) == PGRES_PIPELINE_SYNC;
    const char* state = PQresultErrorField(answer.get(), PG_DIAG_SQLSTATE);
    if (!Broken() && state && std::string_view(state) == "08P01") {
      // The server does not take the pipeline's messages: nothing sent
      // ahead counts, and the tables open one at a time from now on.
      FCannotPipeline = true;
      if (synced) {
        ++FAnswered;
        continue;
      }
    }
    // An error result is stored like rows are, so a failing table's error reaches the open that
    // asked for it.
    FAhead[FAnswered++].Answer = std::move(answer);
    if (!synced) {
      // The connection went away: the answers after this one are lost,
      // and their opens fail as they would have alone.
      FAhead.erase(FAhead.begin() + static_cast<std::ptrdiff_t>(FAnswered), FAhead.end());
      break;
    }
  }
  if (FAnswered < FAhead.size())
    return;
  // libpq leaves pipeline mode only when no results are pending, hence the return above while
  // answers are outstanding.
  PQexitPipelineMode(conn);
  FPipeline = false;
  if (FCannotPipeline) {
    FAhead.clear();
    FAnswered = 0;
  }
}

Result Session::TakeAhead(const std::string& Quoted) {
  const auto at = std::find_if(FAhead.begin(), FAhead.end(),
                               [&](const TAhead& e) { return e.Quoted == Quoted; });
  if (at == FAhead.end())
    return nullptr;
  // An index is kept instead of the iterator because ReadAhead may erase entries and make the
  // iterator invalid.
  const size_t index = static_cast<size_t>(at - FAhead.begin());
  // A query's rows in flight are read first, as an open of its own would.
  if (FStreaming)
    FStreaming->ReadRest();
  if (index >= FAnswered)
    ReadAhead(index);
  // Looked up afresh because ReadAhead may have shortened or cleared the queue. With null
  // returned, the table is opened by a request of its own.
  if (index >= FAnswered || index >= FAhead.size() || FAhead[index].Quoted != Quoted)
    return nullptr;
  Result answer = std::move(FAhead[index].Answer);
  FAhead.erase(FAhead.begin() + static_cast<std::ptrdiff_t>(index));
  // The entry taken was in the answered front, so the boundary moves with it: three entries with
  // two answered become two with one answered.
  --FAnswered;
  return answer;
}

// Answers on the way are read before being thrown away, since the connection cannot leave pipeline
// mode with results pending.
void Session::DropAhead() noexcept {
  if (FPipeline)
    ReadAhead(SIZE_MAX);
  FAhead.clear();
  FAnswered = 0;
}

std::unique_ptr<TEngineTable> Session::OpenTable(const std::string& TableName,
                                                 const std::string& Context) {
  // The match is on text: a table sent ahead as sales and opened as public.sales is not found in
  // the queue and is asked for again.
  std::string quoted = QuoteTableName(FConn.get(), TableName, Context);
  Result ahead = FAhead.empty() ? nullptr : TakeAhead(quoted);
  return NewTableCursor(shared_from_this(), std::move(quoted), Context, std::move(ahead));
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
  // The query goes straight to the connection, not through Step, so the connection has to be freed
  // here first. A table a.b in a schema s off the search path is listed as s."a.b".
  Settle();
  Result res(Exec(FConn.get(), kSql));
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
  // The separators keep the pairs ("ab", "c") and ("a", "bc") from giving the same key.
  std::string key;
  for (const auto& [name, value] : Server)
    key += name + '\x1f' + value + '\x1e';
  return key;
}

// Weak pointers let a connection close with its last user; the pool alone does not keep one open.
std::map<std::string, std::weak_ptr<Session>>& Pool() {
  static std::map<std::string, std::weak_ptr<Session>> pool;
  return pool;
}

}  // namespace

// Splits the name at dots outside quotes, checks the parts, then quotes each: sales."a.b" gives
// the parts sales and a.b, and the result "sales"."a.b".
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
          // A doubled quote inside a quoted part stands for one: "a""b" yields a"b.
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
    // An empty TableName ends here too, as a single empty part. A zero byte is refused because C
    // strings end at it.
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
  // The server cuts a longer name to its limit, and would open another
  // table. The limit counts bytes of the server's encoding; outside UTF-8
  // a character counts one (the least it can take).
  const char* encoding = PQparameterStatus(Conn, "server_encoding");
  const bool bytes = !encoding || std::string_view(encoding) == "UTF8" ||
                     std::string_view(encoding) == "SQL_ASCII";
  for (const std::string& part : parts) {
    const size_t length =
        bytes ? part.size()
              : static_cast<size_t>(std::count_if(part.begin(), part.end(), [](char C) {
                  // Counts the bytes that begin a UTF-8 character: é is C3 A9, and only C3 passes
                  // the mask, so it counts one.
                  return (static_cast<unsigned char>(C) & 0xC0) != 0x80;
                }));
    if (length > static_cast<size_t>(MaxIdentifierLength(Conn)))
      RaiseError("42622",
                 Format("the name '%s' is longer than the server's limit of %d bytes "
                        "(max_identifier_length)",
                        ShownName(part), MaxIdentifierLength(Conn)),
                 Context);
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
  // Read-only sessions get a key of their own, so a trial open never shares a connection that can
  // write, nor the reverse.
  const std::string key = PoolKey(Location.Server) + (readOnly ? "\x1dro" : "");
  if (auto it = pool.find(key); it != pool.end()) {
    // A broken session is passed over and its entry replaced below, while data sets still holding
    // it keep their own pointer.
    if (auto shared = it->second.lock(); shared && !shared->Broken())
      return shared;
  }
  auto session =
      std::make_shared<Session>(Connect(Location.Server, Context, Login, readOnly), readOnly);
  std::erase_if(pool, [](const auto& entry) { return entry.second.expired(); });
  // Stored only after Connect has succeeded; a failed attempt raises earlier and leaves the pool
  // as it was.
  pool[key] = session;
  return session;
}

int OpenConnectionCount() noexcept {
  return Counter();
}

}  // namespace korvane::postgres
