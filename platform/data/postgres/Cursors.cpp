#include "platform/data/postgres/Cursors.h"

#include <charconv>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <utility>

#include "platform/core/Scopes.h"

namespace korvane::postgres {

namespace {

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
  TableCursor(std::shared_ptr<Session> S, std::string Quoted, std::string Context, Result First)
      : FSession(std::move(S)),
        FQuoted(std::move(Quoted)),
        FContext(std::move(Context)),
        FName(FSession->NextCursorName()) {
    // Most tables fit in one chunk: read on their own, they need no cursor,
    // and so neither a transaction nor locks held while they stay open. A
    // table with more rows starts again from a cursor, in constant memory.
    if (First) {
      if (PQresultStatus(First.get()) != PGRES_TUPLES_OK)
        RaiseResultError(FSession->Handle(), First.get(), FContext);
      FChunk = std::move(First);
    } else {
      FChunk = FSession->Step(FirstChunkSql(FQuoted), FContext, false);
    }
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

class QueryCursor : public TEngineCursor, public StreamingQuery {
 public:
  QueryCursor(std::shared_ptr<Session> S, const std::string& Sql, std::string Context)
      : FSession(std::move(S)), FContext(std::move(Context)) {
    FSession->Settle();
    // A statement of the user's may change the tables whose answers were
    // read ahead: on a connection that can write, they are asked again.
    if (!FSession->ReadOnly())
      FSession->DropAhead();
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
    const TScopeFail undo([this] { Finish(false); });
    // The unnamed statement: one statement, sent as written, described
    // before it runs.
    Result prepared(LastResult(conn, PQsendPrepare(conn, "", Sql.c_str(), 0, nullptr)));
    if (PQresultStatus(prepared.get()) != PGRES_COMMAND_OK)
      RaiseResultError(conn, prepared.get(), FContext);
    FColumns.reset(LastResult(conn, PQsendDescribePrepared(conn, "")));
    if (PQresultStatus(FColumns.get()) != PGRES_COMMAND_OK)
      RaiseResultError(conn, FColumns.get(), FContext);
    if (PQnfields(FColumns.get()) == 0)
      throw EDatabaseError(Format("%s: the statement returns no result set", FContext));
    if (!PQsendQueryPrepared(conn, "", 0, nullptr, nullptr, nullptr, 0) ||
        !PQsetSingleRowMode(conn))
      RaiseResultError(conn, nullptr, FContext);
    FRunning = true;
    FSession->SetStreaming(this);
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
      while (PGresult* r = NextResult(conn))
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

  void ReadRest() override {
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
    Result res(NextResult(conn));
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
      while (PGresult* r = NextResult(conn))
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
      Result(Exec(FSession->Handle(), "ROLLBACK"));
    }
    if (!FSavepoint || FSession->Broken())
      return;
    FSavepoint = false;
    PGconn* conn = FSession->Handle();
    Result(Exec(conn, Keep ? "RELEASE SAVEPOINT korvane_query"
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

}  // namespace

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

std::string FirstChunkSql(const std::string& Quoted) {
  return "SELECT * FROM " + Quoted + " LIMIT " + std::to_string(kChunkRows + 1);
}

std::unique_ptr<TEngineTable> NewTableCursor(std::shared_ptr<Session> S, std::string Quoted,
                                             std::string Context, Result First) {
  return std::make_unique<TableCursor>(std::move(S), std::move(Quoted), std::move(Context),
                                       std::move(First));
}

std::unique_ptr<TEngineCursor> NewQueryCursor(std::shared_ptr<Session> S, const std::string& Sql,
                                              std::string Context) {
  return std::make_unique<QueryCursor>(std::move(S), Sql, std::move(Context));
}

}  // namespace korvane::postgres
