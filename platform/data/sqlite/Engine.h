// The SQLite engine behind the data sets: RAII over connections and
// statements, the pool that shares one connection per database file, and
// the translation of SQLite failures into EDBEngineError.
//
// Private to the engine: only platform/data/sqlite/ and its tests include
// it; data sets reach it through the engine interface (DBEngine.h).
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/data/DB.h"
#include "platform/data/DBEngine.h"

namespace korvane::sqlite {

// How long a database file stays known as locked after an open found it
// so: meanwhile, data sets that open on it try once without waiting and
// fail at once with the same reason, instead of each waiting the full busy
// timeout.
inline constexpr int kLockedVerdictMs = 2000;

// "SQLITE_BUSY" for SQLITE_BUSY (and its extended codes).
const char* ResultCodeName(int Code) noexcept;

// Raises EDBEngineError for the result code: "<Context>: <engine text>
// [SQLITE_...]", with Note, when given, after the engine text. The engine
// text comes from Db when it has one, else from the code itself.
[[noreturn]] void RaiseEngineError(int Code, sqlite3* Db, const std::string& Context,
                                   std::string_view Note = {});

// An identifier quoted for SQL: "..." with every embedded quote doubled.
std::string QuoteIdentifier(std::string_view Name);

// An open database. Files are opened read-write and never created; a
// file the process may not write is opened read-only by SQLite itself.
// While trial opens are on (korvane::TrialOpens) connections are opened
// read-only, and a query whose statement would write is refused.
//
// A database in WAL mode whose folder cannot be written, whose log is
// empty and whose index (-shm) is missing, is read as an immutable file:
// every committed change is then in the file itself. With a log that
// holds changes and no index to read them by, the open fails and says so.
class Connection : public std::enable_shared_from_this<Connection> {
 public:
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // The shared connection to the database file at Path (an absolute path),
  // opened on first use and closed when its last user lets go; data sets
  // share it only with others of the same mode (read-only or not). The
  // schema is read at once, so a file that is no database fails here.
  // Context opens every error message.
  static std::shared_ptr<Connection> Acquire(const std::string& Path, const std::string& Context);
  // The same in the mode given rather than the one trial opens set now, for
  // a data set that opens its file again in the mode it was opened in.
  static std::shared_ptr<Connection> Acquire(const std::string& Path, const std::string& Context,
                                             bool ReadOnly);
  // True while a shared connection to the file at Path is open.
  static bool IsOpen(const std::string& Path);
  // A private connection to a new in-memory database; read-only during
  // trial opens, and so are the files attached to it.
  static std::shared_ptr<Connection> OpenMemory(const std::string& Context);

  sqlite3* Handle() const noexcept { return FDb; }
  const std::string& Path() const noexcept { return FPath; }
  bool ReadOnly() const noexcept { return FReadOnly; }

  // Raises the failure Code of one of this connection's statements. A
  // locked database is remembered for kLockedVerdictMs, and the message
  // says whether the statement waited.
  [[noreturn]] void Fail(int Code, const std::string& Context) const;

  // Tables that read on this connection: a table's statement that stands
  // on a row holds the connection's read transaction, and so its cursor.
  //
  // SQLite keeps a connection's open cursors in one list, the one opened
  // last first, and finds a cursor in it to close it: closing a thousand
  // tables in the order they opened walks that list a thousand times. So
  // the statement of a table that closes while other tables still read
  // waits (Retire), and the waiting ones are finalized together, the
  // cursor opened last first, once no table reads (FinishRetired): the
  // read transaction they hold is held by the reading tables until then
  // in any case. No more wait than tables read at once since the last
  // time none did, so memory stays what those tables held open.
  //
  // StartReading returns the order in which the table's cursor opened.
  std::uint64_t StartReading() noexcept;
  void StopReading() noexcept;
  // Takes the busy statement of a closed table whose cursor opened as
  // Opened; false (and the caller finalizes it) when no other table reads
  // or enough statements wait already.
  bool Retire(sqlite3_stmt* Stmt, std::uint64_t Opened);
  // Finalizes the waiting statements once no table reads.
  void FinishRetired() noexcept;

 private:
  // Only Open makes connections; the key lets it use make_shared.
  struct Key {
    explicit Key() = default;
  };

 public:
  Connection(Key, sqlite3* Db, std::string Path, bool ReadOnly)
      : FDb(Db), FPath(std::move(Path)), FReadOnly(ReadOnly) {}

 private:
  // Opens Path (never creating it); Immutable reads it as a file nobody
  // changes, without locks, log or index.
  static std::shared_ptr<Connection> Open(const std::string& Path, const std::string& Context,
                                          bool ReadOnly, bool Immutable = false);
  // After Failure to read a WAL database: reads it as immutable when its
  // log is empty and its folder cannot be written, else says why not.
  static std::shared_ptr<Connection> OpenReadOnlyWal(const std::string& Path,
                                                     const std::string& Context,
                                                     const EDBEngineError& Failure);
  // Reads the schema; Wait false tries once without the busy wait.
  void Probe(const std::string& Context, bool Wait);
  sqlite3* FDb;
  std::string FPath;
  bool FReadOnly;
  int FWaitMs = 0;  // the busy timeout in force on the connection now
  int FReaders = 0;
  int FMostReaders = 0;  // since no table last read
  std::uint64_t FCursorsOpened = 0;
  std::vector<std::pair<std::uint64_t, sqlite3_stmt*>> FRetired;  // by when the cursor opened
};

// A prepared statement. It keeps its connection alive and is finalized
// before the connection can close.
class Statement {
 public:
  // Prepares the first statement of Sql; a failure raises with Context.
  // Tail, when given, receives what follows the first statement.
  Statement(std::shared_ptr<Connection> Conn, std::string_view Sql, const std::string& Context,
            std::string_view* Tail = nullptr);
  ~Statement();
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  // True when the statement prepared to nothing (only blanks or comments).
  bool Empty() const noexcept { return FStmt == nullptr; }
  // True while the statement stands on a row: stepped, and neither reset
  // nor run to its end.
  bool Busy() const noexcept { return FStmt && sqlite3_stmt_busy(FStmt) != 0; }
  sqlite3_stmt* Handle() const noexcept { return FStmt; }
  // Hands the prepared statement over, to be finalized by the taker.
  sqlite3_stmt* Release() noexcept { return std::exchange(FStmt, nullptr); }
  // Finalizes the statement now; the connection stays held.
  void Finalize() noexcept { sqlite3_finalize(Release()); }
  // True when running the statement cannot change a database.
  bool ReadOnly() const noexcept { return !FStmt || sqlite3_stmt_readonly(FStmt) != 0; }
  // Runs to the next row: true on a row, false when done; errors raise.
  bool Step();
  // Back to before the first row.
  void Reset() noexcept;
  void BindText(int Index, std::string_view Value);

  int ColumnCount() const noexcept;
  std::string ColumnName(int Column) const;
  // The declared type of a column of a table; empty for an expression.
  std::string ColumnDeclType(int Column) const;
  korvane::TVariant ColumnValue(int Column) const;
  std::int64_t ColumnInt64(int Column) const;

  const std::shared_ptr<Connection>& Conn() const noexcept { return FConn; }
  const std::string& Context() const noexcept { return FContext; }

 private:
  std::shared_ptr<Connection> FConn;  // declared first: it outlives FStmt
  sqlite3_stmt* FStmt = nullptr;
  std::string FContext;
};

// The field type that a column's declared type stands for.
TFieldType FieldTypeOfDecl(std::string_view DeclType) noexcept;

}  // namespace korvane::sqlite

namespace korvane::sqlite {

// The engine's side of DBEngine: the shared connection to one database
// file, and a directory of table files (each table its own file; a query
// sees them all attached under their stems).

// How many table files of directory databases stay open at most: the
// tables read last keep theirs, the others let go until they are read on.
inline constexpr std::size_t kOpenTableFiles = 16;
std::shared_ptr<TEngineConnection> ConnectFileDatabase(const std::string& Path,
                                                       const std::string& Context);
std::shared_ptr<TEngineConnection> ConnectDirectoryDatabase(const std::string& Directory,
                                                            const std::string& Context);

}  // namespace korvane::sqlite
