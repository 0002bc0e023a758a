// The PostgreSQL engine's session: one server connection, shared by the
// data sets that use it, and the transaction its tables' cursors live in;
// the pool that shares one session per set of settings.
//
// Private to the engine (platform/data/postgres/).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/data/postgres/Connection.h"

namespace korvane::postgres {

// A query whose rows are in flight on a connection.
class StreamingQuery {
 public:
  // Reads the rest of the rows so that the connection is free.
  virtual void ReadRest() = 0;

 protected:
  ~StreamingQuery() = default;
};

// Sends Sql and collects every result: the last one with rows, or the
// first failure (which is raised after libpq has been read to the end).
Result RunAll(PGconn* Conn, const std::string& Sql, const std::string& Context);

// One server connection and the transaction its tables' cursors live in.
class Session : public TEngineConnection, public std::enable_shared_from_this<Session> {
 public:
  // ReadOnly: every transaction of the connection is read-only (trial
  // opens), so that nothing a query runs can change the database.
  Session(ConnHandle Conn, bool ReadOnly);
  ~Session() override;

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
  void SetStreaming(StreamingQuery* Query) noexcept { FStreaming = Query; }
  StreamingQuery* Streaming() const noexcept { return FStreaming; }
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
  StreamingQuery* FStreaming = nullptr;
  std::string FPendingClose;  // CLOSE statements for the next batch
};

}  // namespace korvane::postgres
