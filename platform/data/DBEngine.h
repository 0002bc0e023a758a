// DBEngine: the small interface between the data sets of DBTables and the
// engines behind them (platform/data/sqlite, the embedded default, and
// platform/data/postgres, a database server). DBTables knows only this unit;
// each engine implements it and is chosen by where a database name leads.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/data/DB.h"

class TDatabase;

namespace korvane {

// A server's connection settings: libpq keywords ("host", "port",
// "dbname", "user", "service", "connect_timeout") with their values, in the
// order given; "dbname" may hold a postgresql:// URI. Never a password.
using TServerParams = std::vector<std::pair<std::string, std::string>>;

// Where a database name leads.
struct TDatabaseLocation {
  enum TKind {
    lkFile,       // one SQLite file holds every table
    lkDirectory,  // a directory; table T is the file T.db in it
    lkServer,     // a PostgreSQL server's database
  };
  TKind Kind = lkFile;
  // The file or directory (absolute); for a server, how the messages name
  // it: "postgresql://user@host:port/dbname", never with a password.
  std::string Path;
  TServerParams Server;           // lkServer: the connection settings
  TDatabase* Database = nullptr;  // the database component it went through
  std::string Alias;              // the alias it went through
};

// The driver names of alias files and of a TDatabase's DRIVER parameter.
inline constexpr const char* kDriverSQLite = "sqlite";
inline constexpr const char* kDriverPostgreSQL = "postgresql";

// The location of a server database from its settings (keys without
// regard to case; "path" is taken for a URI). Raises EDatabaseError for an
// unknown key, a password among the settings or in the URI, and a path
// that is no postgresql:// URI. Nothing is connected, and no engine is
// needed: the settings are read as libpq reads them (ServerLocation.h).
TDatabaseLocation ServerLocation(const TServerParams& Params);

// Asks a person for the user name and password of a database: true with
// both filled in, false when nobody can be asked or the person cancelled.
using TLoginPrompt = std::function<bool(std::string& UserName, std::string& Password)>;

// A result being read: its columns and a forward walk over its rows.
class TEngineCursor {
 public:
  TEngineCursor() = default;
  TEngineCursor(const TEngineCursor&) = delete;
  TEngineCursor& operator=(const TEngineCursor&) = delete;
  virtual ~TEngineCursor() = default;

  virtual int ColumnCount() const noexcept = 0;
  virtual std::string ColumnName(int Column) const = 0;
  virtual TFieldType ColumnType(int Column) const = 0;
  // Moves to the next row: true on a row, false at the end (and after).
  // The first call gives the first row. Failures raise EDBEngineError.
  virtual bool Step() = 0;
  // The value of a column in the current row.
  virtual TVariant Value(int Column) const = 0;
};

// An open table: its cursor, which can start again, and its size.
class TEngineTable : public TEngineCursor {
 public:
  // Back to before the first row.
  virtual void Rewind() = 0;
  virtual std::int64_t RecordCount() = 0;
};

// A connection to a database, shared by the data sets that use it; it
// closes when the last of them lets go.
class TEngineConnection {
 public:
  TEngineConnection() = default;
  TEngineConnection(const TEngineConnection&) = delete;
  TEngineConnection& operator=(const TEngineConnection&) = delete;
  virtual ~TEngineConnection() = default;

  // Opens a table by the name TableName takes; Context opens every message.
  virtual std::unique_ptr<TEngineTable> OpenTable(const std::string& TableName,
                                                  const std::string& Context) = 0;
  // Runs one statement that gives a result set, as written.
  virtual std::unique_ptr<TEngineCursor> OpenQuery(const std::string& Sql,
                                                   const std::string& Context) = 0;
  // The tables (and views) as TableName takes them, in name order.
  virtual std::vector<std::string> TableNames(const std::string& Context) = 0;

  // Opening ahead (DBTables.h, TOpenAhead). A connection that can send the
  // first requests of several tables together says so with OpensAhead;
  // OpenAhead then gets the names of the tables about to open through it,
  // in their order, the first being the one opening now. A later OpenTable
  // of one of these names may take the answer sent for it instead of a
  // trip of its own, and returns or raises exactly what it would have
  // without. DropAhead frees the answers that no open took. By default a
  // connection opens one table at a time.
  virtual bool OpensAhead() const noexcept { return false; }
  virtual void OpenAhead(const std::vector<std::string>& /*TableNames*/) {}
  virtual void DropAhead() noexcept {}
};

// An engine: what it offers for the kinds of location it serves. Engines
// are targets of their own (platform/data/sqlite, platform/data/postgres)
// that register here when they are linked into a program; this unit
// includes neither.
struct TEngineEntry {
  // Connects to a location of a served kind (see ConnectEngine).
  std::shared_ptr<TEngineConnection> (*Connect)(const TDatabaseLocation& Location,
                                                const std::string& Context,
                                                const TLoginPrompt& Login, bool Private) = nullptr;
  // True while the engine holds a connection to the database file at Path;
  // null for an engine that opens no files.
  bool (*IsFileOpen)(const std::string& Path) = nullptr;
};
// Makes Entry the engine of locations of Kind (replacing the one before).
void RegisterEngine(TDatabaseLocation::TKind Kind, const TEngineEntry& Entry);

// The shared connection to a location, opened on first use. Login, when
// set, is asked for a password when the server wants one that libpq's own
// sources (the password file, PGPASSWORD, a service file) do not give;
// Private makes a connection of the caller's own (a TDatabase's). Failures
// raise EDBEngineError with Context first; so does a location whose kind no
// engine of this build serves.
std::shared_ptr<TEngineConnection> ConnectEngine(const TDatabaseLocation& Location,
                                                 const std::string& Context,
                                                 const TLoginPrompt& Login = {},
                                                 bool Private = false);

// True while an engine holds a connection to the database file at Path.
bool IsDatabaseFileOpen(const std::string& Path);

// Trial opens: while on, the engines open every new connection read-only
// and refuse a statement that would change a database (a query's DELETE
// ... RETURNING, a PRAGMA that converts the file), so that trying a module
// against real databases never changes them. Off by default: a program
// that uses the data sets from code reads and writes as usual. The host
// turns it on for its trial opens (korvane open without --writable).
// Connections opened before a change keep their mode; the engines share a
// connection only with data sets of the same mode.
void SetTrialOpens(bool Value) noexcept;
bool TrialOpens() noexcept;

// How long an SQLite statement waits for another connection's lock, in
// milliseconds, before it fails with SQLITE_BUSY (300 unless set; 0 fails
// at once); on a server, the lock wait (lock_timeout; 0 waits 1 ms) after
// which a statement fails with 55P03. Taken by connections opened after
// the change.
inline constexpr int kDefaultBusyTimeoutMs = 300;
void SetBusyTimeout(int Milliseconds) noexcept;
int BusyTimeout() noexcept;

// Sets trial opens and the busy timeout for the lifetime of the object and
// then puts back what was set before.
class TEngineSettingsScope {
 public:
  TEngineSettingsScope(bool TrialOpens, int BusyTimeoutMs) noexcept;
  ~TEngineSettingsScope();
  TEngineSettingsScope(const TEngineSettingsScope&) = delete;
  TEngineSettingsScope& operator=(const TEngineSettingsScope&) = delete;

 private:
  bool FTrialOpens;
  int FBusyTimeoutMs;
};

// The login dialog that a TDatabase with LoginPrompt asks through. A program
// sets it (the host programs to the user interface's,
// LoginThroughUserInterface of platform/controls/Forms.h); unset, nobody
// can be asked.
using TLoginDialog = bool (*)(const std::string& DatabaseName, std::string& UserName,
                              std::string& Password);
void SetLoginDialog(TLoginDialog Dialog) noexcept;
TLoginDialog LoginDialog() noexcept;

}  // namespace korvane
