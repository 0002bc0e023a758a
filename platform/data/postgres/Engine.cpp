#include "platform/data/postgres/Engine.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <optional>
#include <utility>
#include <vector>

namespace korvane::postgres {

namespace {

struct FreeMem {
  void operator()(void* P) const noexcept { PQfreemem(P); }
};

// libpq's texts end in a newline and may span lines; a message is one line.
std::string OneLine(const char* Text) {
  std::string out;
  for (const char* p = Text ? Text : ""; *p; ++p) {
    const bool blank = *p == '\n' || *p == '\r' || *p == '\t' || *p == ' ';
    if (blank && (out.empty() || out.back() == ' '))
      continue;
    out += blank ? ' ' : *p;
  }
  while (!out.empty() && out.back() == ' ')
    out.pop_back();
  return out;
}

bool Contains(const std::string& Text, const char* Part) {
  return Text.find(Part) != std::string::npos;
}

int& Counter() {
  static int count = 0;
  return count;
}

}  // namespace

int SqlStateCode(std::string_view State) noexcept {
  int code = 0;
  for (size_t i = 0; i < State.size() && i < 5; ++i)
    code += ((State[i] - '0') & 0x3F) << (6 * i);
  return code;
}

void RaiseError(std::string_view State, const std::string& Text, const std::string& Context) {
  throw EDBEngineError(std::string(State), SqlStateCode(State),
                       Format("%s: %s [SQLSTATE %s]", Context, Text, State));
}

namespace {

// The failure a result (or, without one, the connection) reports.
[[noreturn]] void RaiseResultError(PGconn* Conn, const PGresult* Res, const std::string& Context) {
  std::string state;
  std::string text;
  if (Res) {
    const char* s = PQresultErrorField(Res, PG_DIAG_SQLSTATE);
    state = s ? s : "";
    text = OneLine(PQresultErrorField(Res, PG_DIAG_MESSAGE_PRIMARY));
    const char* detail = PQresultErrorField(Res, PG_DIAG_MESSAGE_DETAIL);
    if (detail)
      text += " (" + OneLine(detail) + ")";
  }
  if (text.empty())
    text = OneLine(PQerrorMessage(Conn));
  if (text.empty())
    text = "the server gave no reason";
  // A connection that went away mid-way has no server reply to quote.
  if (state.empty())
    state = PQstatus(Conn) == CONNECTION_BAD ? "08006" : "XX000";
  if (PQstatus(Conn) == CONNECTION_BAD && !Contains(text, "connection"))
    text += " (the connection to the server is lost)";
  if (state == "55P03" && Contains(text, "lock timeout"))
    text += " (another session holds a lock, and the busy timeout ended the wait)";
  RaiseError(state, text, Context);
}

// The SQLSTATE of a failed connection attempt. libpq keeps the server's
// reply only as text, so the code is told from its wording; everything
// else is a connection that could not be made (08001).
const char* ConnectState(PGconn* Conn, const std::string& Text) {
  if (PQconnectionNeedsPassword(Conn) || Contains(Text, "password authentication failed") ||
      Contains(Text, "no password supplied"))
    return "28P01";
  if (Contains(Text, "database \"") && Contains(Text, "does not exist"))
    return "3D000";
  if ((Contains(Text, "role \"") && Contains(Text, "does not exist")) ||
      Contains(Text, "no pg_hba.conf entry"))
    return "28000";
  if (Contains(Text, "too many clients"))
    return "53300";
  if (Contains(Text, "is starting up") || Contains(Text, "is shutting down"))
    return "57P03";
  return "08001";
}

// The settings that go to libpq, in order: a default connect timeout first,
// so that everything given overrides it; the URI (as dbname, the only one
// that libpq expands) next; then the rest.
struct TConnectParams {
  std::vector<std::string> Keys;
  std::vector<std::string> Values;
  bool Expand = false;

  void Add(std::string Key, std::string Value) {
    Keys.push_back(std::move(Key));
    Values.push_back(std::move(Value));
  }
};

TConnectParams ConnectParams(const TServerParams& Server) {
  TConnectParams p;
  if (!std::getenv("PGCONNECT_TIMEOUT"))
    p.Add("connect_timeout", std::to_string(kDefaultConnectTimeout));
  for (const auto& [key, value] : Server) {
    if (key == "uri") {
      p.Add("dbname", value);
      p.Expand = true;
    }
  }
  for (const auto& [key, value] : Server) {
    if (key != "uri")
      p.Add(key, value);
  }
  p.Add("client_encoding", "UTF8");
  p.Add("fallback_application_name", "korvane");
  return p;
}

ConnHandle TryConnect(const TConnectParams& P, const std::string* Password) {
  std::vector<const char*> keys;
  std::vector<const char*> values;
  for (size_t i = 0; i < P.Keys.size(); ++i) {
    keys.push_back(P.Keys[i].c_str());
    values.push_back(P.Values[i].c_str());
  }
  if (Password) {
    keys.push_back("password");
    values.push_back(Password->c_str());
  }
  keys.push_back(nullptr);
  values.push_back(nullptr);
  return ConnHandle(PQconnectdbParams(keys.data(), values.data(), P.Expand ? 1 : 0));
}

// Overwrites a secret before its memory goes back.
void Wipe(std::string& Secret) noexcept {
  std::fill(Secret.begin(), Secret.end(), '\0');
  Secret.clear();
}

ConnHandle Connect(const TServerParams& Server, const std::string& Context,
                   const TLoginPrompt& Login, bool ReadOnly) {
  TConnectParams params = ConnectParams(Server);
  ConnHandle conn = TryConnect(params, nullptr);
  if (!conn)
    RaiseError("08001", "out of memory while connecting", Context);
  if (PQstatus(conn.get()) != CONNECTION_OK && PQconnectionNeedsPassword(conn.get()) && Login) {
    // Nothing of libpq's own gave a password: ask, and try once more.
    const char* user = PQuser(conn.get());
    std::string userName = user ? user : "";
    std::string password;
    bool given = false;
    try {
      given = Login(userName, password);
    } catch (const EDatabaseError& e) {
      Wipe(password);
      RaiseError("28P01", e.Message(), Context);
    }
    if (!given) {
      Wipe(password);
      RaiseError("28P01", "the server asks for a password and the login was cancelled", Context);
    }
    params.Add("user", userName);
    conn = TryConnect(params, &password);
    Wipe(password);
    if (!conn)
      RaiseError("08001", "out of memory while connecting", Context);
  }
  if (PQstatus(conn.get()) != CONNECTION_OK) {
    const std::string text = OneLine(PQerrorMessage(conn.get()));
    RaiseError(ConnectState(conn.get(), text), text, Context);
  }
  // The busy timeout is the server's lock wait: a statement that waits
  // longer for another session's lock (a table being altered, say) fails
  // with 55P03 instead of waiting for ever. The server's 0 means no limit,
  // so a busy timeout of 0 (fail at once) is its smallest wait, 1 ms.
  std::string settings = "SET lock_timeout = " + std::to_string(std::max(1, BusyTimeout()));
  // Besides each transaction of ours: statements outside them (none today)
  // are read-only too.
  if (ReadOnly)
    settings += "; SET default_transaction_read_only = on";
  Result res(PQexec(conn.get(), settings.c_str()));
  if (PQresultStatus(res.get()) != PGRES_COMMAND_OK)
    RaiseResultError(conn.get(), res.get(), Context);
  // Notices (a cursor's implicit close, say) are not the user's business.
  PQsetNoticeProcessor(
      conn.get(), [](void*, const char*) {}, nullptr);
  return conn;
}

class TableCursor;
class QueryCursor;

// One server connection and the transaction its tables' cursors live in.
class Session : public TEngineConnection, public std::enable_shared_from_this<Session> {
 public:
  // ReadOnly: every transaction of the connection is read-only (trial
  // opens), so that nothing a query runs can change the database.
  Session(ConnHandle Conn, bool ReadOnly) : FConn(std::move(Conn)), FReadOnly(ReadOnly) {
    ++Counter();
  }
  ~Session() override { --Counter(); }

  PGconn* Handle() const noexcept { return FConn.get(); }
  bool Broken() const noexcept { return PQstatus(FConn.get()) == CONNECTION_BAD; }

  std::unique_ptr<TEngineTable> OpenTable(const std::string& TableName,
                                          const std::string& Context) override;
  std::unique_ptr<TEngineCursor> OpenQuery(const std::string& Sql,
                                           const std::string& Context) override;
  std::vector<std::string> TableNames(const std::string& Context) override;

  // Runs statements of our own (Sql may hold several) in one trip and
  // returns the result of the last one that gave rows: inside the
  // connection's transaction, within a savepoint; with none open, in a
  // transaction begun for it (InTransaction, as a cursor needs) or on their own. A
  // failure rolls back to the savepoint (or the whole transaction when no
  // table needs it) and raises.
  Result Step(const std::string& Sql, const std::string& Context, bool InTransaction = true);
  // A table's cursor was declared or closed; the transaction ends with the
  // last one.
  void CursorOpened() noexcept { ++FCursors; }
  void CursorClosed(const std::string& Name) noexcept;
  std::string NextCursorName() { return "korvane_c" + std::to_string(++FCursorSerial); }

  // The query whose rows are in flight; anything else that needs the
  // connection lets it read the rest first.
  void SetStreaming(QueryCursor* Query) noexcept { FStreaming = Query; }
  QueryCursor* Streaming() const noexcept { return FStreaming; }
  void Settle();
  // True while the connection holds a transaction for its tables.
  bool InTransaction() const noexcept { return FCursors > 0; }
  bool ReadOnly() const noexcept { return FReadOnly; }
  // "BEGIN", read-only for a read-only connection.
  const char* Begin() const noexcept { return FReadOnly ? "BEGIN READ ONLY" : "BEGIN"; }

 private:
  ConnHandle FConn;
  bool FReadOnly;
  int FCursors = 0;
  unsigned long FCursorSerial = 0;
  QueryCursor* FStreaming = nullptr;
  std::string FPendingClose;  // CLOSE statements for the next batch
};

// Sends Sql and collects every result: the last one with rows, or the
// first failure (which is raised after libpq has been read to the end).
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

// ---------------------------------------------------------------------------
// Values

TVariant ValueOf(const PGresult* Res, int Row, int Column) {
  if (PQgetisnull(Res, Row, Column))
    return {};
  const char* text = PQgetvalue(Res, Row, Column);
  const size_t size = static_cast<size_t>(PQgetlength(Res, Row, Column));
  switch (PQftype(Res, Column)) {
    case 16:  // bool
      return static_cast<std::int64_t>(text[0] == 't' ? 1 : 0);
    case 20:
    case 21:
    case 23:
    case 26: {  // int8, int2, int4, oid
      std::int64_t value = 0;
      const auto [end, ec] = std::from_chars(text, text + size, value);
      if (ec == std::errc() && end == text + size)
        return value;
      return std::string(text, size);
    }
    case 700:
    case 701:  // float4, float8 (NaN and Infinity included)
      return std::strtod(text, nullptr);
    case 17: {  // bytea, in the hex text form
      size_t length = 0;
      std::unique_ptr<unsigned char, FreeMem> bytes(
          PQunescapeBytea(reinterpret_cast<const unsigned char*>(text), &length));
      if (!bytes)
        return TBytes();
      return TBytes(bytes.get(), bytes.get() + length);
    }
    default:
      // numeric stays text: a double would round it. Everything else is
      // the server's own text form.
      return std::string(text, size);
  }
}

// ---------------------------------------------------------------------------
// Tables

class TableCursor : public TEngineTable {
 public:
  TableCursor(std::shared_ptr<Session> S, std::string Quoted, std::string Context)
      : FSession(std::move(S)),
        FQuoted(std::move(Quoted)),
        FContext(std::move(Context)),
        FName(FSession->NextCursorName()) {
    // Most tables fit in one chunk: read on their own, they need no cursor,
    // and so neither a transaction nor locks held while they stay open. A
    // table with more rows starts again from a cursor, in constant memory.
    FChunk = FSession->Step("SELECT * FROM " + FQuoted + " LIMIT " + std::to_string(kChunkRows + 1),
                            FContext, false);
    if (PQntuples(FChunk.get()) > kChunkRows)
      Declare();
    else
      FAtEnd = true;
  }
  ~TableCursor() override {
    if (FDeclared)
      FSession->CursorClosed(FName);
  }

  int ColumnCount() const noexcept override { return PQnfields(FChunk.get()); }
  std::string ColumnName(int Column) const override { return PQfname(FChunk.get(), Column); }
  TFieldType ColumnType(int Column) const override {
    return FieldTypeOfOid(PQftype(FChunk.get(), Column));
  }

  bool Step() override {
    const int rows = PQntuples(FChunk.get());
    if (FRow + 1 < rows) {
      ++FRow;
      return true;
    }
    if (rows < kChunkRows || FAtEnd) {
      FRow = rows;
      FAtEnd = true;
      return false;
    }
    FChunk = FSession->Step(Fetch(), FContext);
    ++FChunks;
    FRow = 0;
    if (PQntuples(FChunk.get()) == 0) {
      FAtEnd = true;
      return false;
    }
    return true;
  }

  TVariant Value(int Column) const override {
    if (FRow < 0 || FRow >= PQntuples(FChunk.get()) || Column < 0 || Column >= ColumnCount())
      return {};
    return ValueOf(FChunk.get(), FRow, Column);
  }

  void Rewind() override {
    FRow = -1;
    FAtEnd = false;
    // Only the first chunk was read (or the whole table): it is still here.
    if (FChunks == 0 || !FDeclared) {
      FAtEnd = !FDeclared;
      return;
    }
    FChunk = FSession->Step("CLOSE " + FName + "; " + DeclareSql() + "; " + Fetch(), FContext);
    FChunks = 0;
  }

  std::int64_t RecordCount() override {
    if (!FDeclared)
      return PQntuples(FChunk.get());
    Result count = FSession->Step("SELECT count(*) FROM " + FQuoted, FContext);
    std::int64_t n = 0;
    const char* text = count ? PQgetvalue(count.get(), 0, 0) : "0";
    std::from_chars(text, text + std::strlen(text), n);
    return n;
  }

 private:
  std::string DeclareSql() const {
    return "DECLARE " + FName + " NO SCROLL CURSOR FOR SELECT * FROM " + FQuoted;
  }
  std::string Fetch() const {
    return "FETCH FORWARD " + std::to_string(kChunkRows) + " FROM " + FName;
  }
  void Declare() {
    FChunk = FSession->Step(DeclareSql() + "; " + Fetch(), FContext);
    FDeclared = true;
    FSession->CursorOpened();
  }

  std::shared_ptr<Session> FSession;  // declared first: it outlives the cursor
  std::string FQuoted;
  std::string FContext;
  std::string FName;
  Result FChunk;
  int FRow = -1;
  int FChunks = 0;
  bool FAtEnd = false;
  bool FDeclared = false;
};

// ---------------------------------------------------------------------------
// Queries

class QueryCursor : public TEngineCursor {
 public:
  QueryCursor(std::shared_ptr<Session> S, const std::string& Sql, std::string Context)
      : FSession(std::move(S)), FContext(std::move(Context)) {
    FSession->Settle();
    PGconn* conn = FSession->Handle();
    // Inside the tables' transaction a failing query must not take their
    // cursors with it.
    if (FSession->InTransaction()) {
      RunAll(conn, "SAVEPOINT korvane_query", FContext);
      FSavepoint = true;
    } else if (FSession->ReadOnly()) {
      // Read-only in a transaction of its own: the session's default
      // could be switched off by a query (set_config), a transaction's
      // mode cannot once it has run a statement.
      RunAll(conn, FSession->Begin(), FContext);
      FTransaction = true;
    }
    try {
      // The unnamed statement: one statement, sent as written, described
      // before it runs.
      Result prepared(PQprepare(conn, "", Sql.c_str(), 0, nullptr));
      if (PQresultStatus(prepared.get()) != PGRES_COMMAND_OK)
        RaiseResultError(conn, prepared.get(), FContext);
      FColumns.reset(PQdescribePrepared(conn, ""));
      if (PQresultStatus(FColumns.get()) != PGRES_COMMAND_OK)
        RaiseResultError(conn, FColumns.get(), FContext);
      if (PQnfields(FColumns.get()) == 0)
        throw EDatabaseError(Format("%s: the statement returns no result set", FContext));
      if (!PQsendQueryPrepared(conn, "", 0, nullptr, nullptr, nullptr, 0) ||
          !PQsetSingleRowMode(conn))
        RaiseResultError(conn, nullptr, FContext);
      FRunning = true;
      FSession->SetStreaming(this);
    } catch (...) {
      Finish(false);
      throw;
    }
  }

  ~QueryCursor() override {
    if (FRunning) {
      // Stopped before its end: the server stops too.
      PGconn* conn = FSession->Handle();
      if (std::unique_ptr<PGcancel, void (*)(PGcancel*)> cancel(PQgetCancel(conn), PQfreeCancel);
          cancel) {
        char reason[256];
        PQcancel(cancel.get(), reason, sizeof reason);
      }
      while (PGresult* r = PQgetResult(conn))
        PQclear(r);
      FRunning = false;
      Finish(false);
    } else if (FSavepoint || FTransaction) {
      Finish(FFailure.empty());
    }
  }

  int ColumnCount() const noexcept override { return PQnfields(FColumns.get()); }
  std::string ColumnName(int Column) const override { return PQfname(FColumns.get(), Column); }
  TFieldType ColumnType(int Column) const override {
    return FieldTypeOfOid(PQftype(FColumns.get(), Column));
  }

  bool Step() override {
    FRow.reset();
    if (!FBuffered.empty()) {
      FRow = std::move(FBuffered.front());
      FBuffered.pop_front();
      return true;
    }
    if (FRunning)
      ReadRow();
    if (FRow)
      return true;
    if (!FFailure.empty()) {
      const std::string state = std::exchange(FFailureState, {});
      RaiseError(state, std::exchange(FFailure, {}), FContext);
    }
    return false;
  }

  TVariant Value(int Column) const override {
    if (!FRow || Column < 0 || Column >= PQnfields(FRow.get()))
      return {};
    return ValueOf(FRow.get(), 0, Column);
  }

  // Reads the rest of the rows so that the connection is free.
  void ReadRest() {
    while (FRunning) {
      ReadRow();
      if (FRow)
        FBuffered.push_back(std::move(FRow));
    }
  }

 private:
  // The next row into FRow; at the end (or a failure, kept for Step) the
  // query is finished.
  void ReadRow() {
    PGconn* conn = FSession->Handle();
    Result res(PQgetResult(conn));
    const ExecStatusType status = res ? PQresultStatus(res.get()) : PGRES_FATAL_ERROR;
    if (status == PGRES_SINGLE_TUPLE) {
      FRow = std::move(res);
      return;
    }
    bool ok = status == PGRES_TUPLES_OK;
    if (!ok) {
      try {
        RaiseResultError(conn, res.get(), FContext);
      } catch (const EDBEngineError& e) {
        FFailureState = e.SQLState();
        const std::string prefix = FContext + ": ";
        FFailure = e.Message().substr(prefix.size());
        FFailure = FFailure.substr(0, FFailure.rfind(" [SQLSTATE"));
        if (FFailureState == "25006" && FSession->ReadOnly())
          FFailure += " (trial opens only read)";
      }
    }
    if (res)
      while (PGresult* r = PQgetResult(conn))
        PQclear(r);
    FRunning = false;
    Finish(ok);
  }

  // The query is done: the connection is free, and its savepoint kept
  // (Keep) or undone.
  void Finish(bool Keep) noexcept {
    if (FSession->Streaming() == this)
      FSession->SetStreaming(nullptr);
    if (FTransaction && !FSession->Broken()) {
      // Read-only: there is nothing to keep.
      FTransaction = false;
      Result(PQexec(FSession->Handle(), "ROLLBACK"));
    }
    if (!FSavepoint || FSession->Broken())
      return;
    FSavepoint = false;
    PGconn* conn = FSession->Handle();
    Result(PQexec(conn, Keep ? "RELEASE SAVEPOINT korvane_query"
                             : "ROLLBACK TO SAVEPOINT korvane_query; "
                               "RELEASE SAVEPOINT korvane_query"));
  }

  std::shared_ptr<Session> FSession;  // declared first: it outlives the query
  std::string FContext;
  Result FColumns;
  Result FRow;
  std::deque<Result> FBuffered;
  std::string FFailure;
  std::string FFailureState;
  bool FRunning = false;
  bool FSavepoint = false;
  bool FTransaction = false;  // the query's own read-only transaction
};

void Session::Settle() {
  if (FStreaming)
    FStreaming->ReadRest();
}

std::unique_ptr<TEngineTable> Session::OpenTable(const std::string& TableName,
                                                 const std::string& Context) {
  return std::make_unique<TableCursor>(shared_from_this(),
                                       QuoteTableName(FConn.get(), TableName, Context), Context);
}

std::unique_ptr<TEngineCursor> Session::OpenQuery(const std::string& Sql,
                                                  const std::string& Context) {
  return std::make_unique<QueryCursor>(shared_from_this(), Sql, Context);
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

TFieldType FieldTypeOfOid(Oid Type) noexcept {
  switch (Type) {
    case 16:
      return ftBoolean;
    case 20:
    case 21:
    case 23:
    case 26:
      return ftInteger;
    case 700:
    case 701:
    case 1700:
      return ftFloat;
    case 1082:
      return ftDate;
    case 1083:
    case 1266:
      return ftTime;
    case 1114:
    case 1184:
      return ftDateTime;
    case 17:
      return ftBlob;
    default:
      return ftString;
  }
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
