// The PostgreSQL engine's session: one server connection, shared by the
// data sets that use it, and the transaction its tables' cursors live in;
// the pool that shares one session per set of settings.
//
// Private to the engine (platform/data/postgres/).
#pragma once

#include <deque>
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

  // Opening ahead: the first chunks of the tables are asked for in one go,
  // in the connection's pipeline mode, each request in a sync segment of
  // its own so that one failing table leaves the others' answers whole.
  // Only a connection at rest sends ahead (inside the tables' transaction
  // every open runs in a savepoint, which a failure in a pipeline would
  // leave aborted); a server that refuses the pipeline's messages (a
  // replication connection, say) is noted, and its tables open one at a
  // time.
  bool OpensAhead() const noexcept override { return !FCannotPipeline && !Broken(); }
  void OpenAhead(const std::vector<std::string>& TableNames) override;
  void DropAhead() noexcept override;
  // The answer sent ahead for the table of this quoted name, or null: none
  // was sent, or it was lost with the connection.
  Result TakeAhead(const std::string& Quoted);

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
  // connection lets it read the rest first. Settle also reads the answers
  // still on the way for the tables sent ahead (they are kept for their
  // opens) and leaves pipeline mode.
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

  // Reads the answers on the way up to the entry at Index (all of them
  // with SIZE_MAX); pipeline mode ends with the last.
  void ReadAhead(size_t Index) noexcept;

  struct TAhead {
    std::string Quoted;
    Result Answer;  // null while on the way
  };
  std::deque<TAhead> FAhead;  // in the order sent
  size_t FAnswered = 0;       // the entries at the front whose answers are read
  bool FPipeline = false;
  bool FCannotPipeline = false;
};

}  // namespace korvane::postgres
