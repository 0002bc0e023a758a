// The SQLite engine behind the data sets: RAII over connections and
// statements, the pool that shares one connection per database file, and
// the translation of SQLite failures into EDBEngineError.
//
// Private to the platform: only platform/DBEngine.cpp and platform/sqlite
// include it.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/DB.h"
#include "platform/DBEngine.h"

namespace korvane::sqlite {

// How long a statement waits for another connection's lock before it gives
// up with SQLITE_BUSY.
inline constexpr int kBusyTimeoutMs = 300;

// "SQLITE_BUSY" for SQLITE_BUSY (and its extended codes).
const char* ResultCodeName(int Code) noexcept;

// Raises EDBEngineError for the result code: "<Context>: <engine text>
// [SQLITE_...]". The engine text comes from Db when it has one, else from
// the code itself.
[[noreturn]] void RaiseEngineError(int Code, sqlite3* Db, const std::string& Context);

// An identifier quoted for SQL: "..." with every embedded quote doubled.
std::string QuoteIdentifier(std::string_view Name);

// An open database. Files are opened read-write and never created; a
// file the process may not write is opened read-only by SQLite itself.
class Connection {
 public:
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // The shared connection to the database file at Path (an absolute path),
  // opened on first use and closed when its last user lets go. The schema
  // is read at once, so a file that is no database fails here. Context
  // opens every error message.
  static std::shared_ptr<Connection> Acquire(const std::string& Path, const std::string& Context);
  // True while a shared connection to the file at Path is open.
  static bool IsOpen(const std::string& Path);
  // A private connection to a new in-memory database.
  static std::shared_ptr<Connection> OpenMemory(const std::string& Context);

  sqlite3* Handle() const noexcept { return FDb; }
  const std::string& Path() const noexcept { return FPath; }

 private:
  // Only Open makes connections; the key lets it use make_shared.
  struct Key {
    explicit Key() = default;
  };

 public:
  Connection(Key, sqlite3* Db, std::string Path) : FDb(Db), FPath(std::move(Path)) {}

 private:
  static std::shared_ptr<Connection> Open(const std::string& Path, const std::string& Context);

  sqlite3* FDb;
  std::string FPath;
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
std::shared_ptr<TEngineConnection> ConnectFileDatabase(const std::string& Path,
                                                       const std::string& Context);
std::shared_ptr<TEngineConnection> ConnectDirectoryDatabase(const std::string& Directory,
                                                            const std::string& Context);

}  // namespace korvane::sqlite
