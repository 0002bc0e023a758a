// The SQLite engine behind DBEngine's interface: a database file, and a
// directory whose table files are databases of their own.
#include <algorithm>
#include <filesystem>
#include <list>
#include <system_error>
#include <vector>

#include "platform/core/Scopes.h"
#include "platform/data/sqlite/Engine.h"

namespace fs = std::filesystem;

namespace korvane::sqlite {

namespace {

bool IsBlank(std::string_view s) {
  return s.find_first_not_of(" \t\r\n\f\v") == std::string_view::npos;
}

TFieldType ColumnFieldType(const Statement& Cursor, int Column) {
  return FieldTypeOfDecl(Cursor.ColumnDeclType(Column));
}

// A statement's rows, read as the data set walks.
class QueryCursor : public TEngineCursor {
 public:
  explicit QueryCursor(std::unique_ptr<Statement> Cursor) : FCursor(std::move(Cursor)) {}
  int ColumnCount() const noexcept override { return FCursor->ColumnCount(); }
  std::string ColumnName(int Column) const override { return FCursor->ColumnName(Column); }
  TFieldType ColumnType(int Column) const override { return ColumnFieldType(*FCursor, Column); }
  bool Step() override { return FCursor->Step(); }
  TVariant Value(int Column) const override { return FCursor->ColumnValue(Column); }

 private:
  std::unique_ptr<Statement> FCursor;
};

// SELECT * of one table; the count runs on the same connection. While its
// statement stands on a row the table counts as reading on the connection,
// and when it closes meanwhile the statement may wait there to be
// finalized with the others (Connection::Retire).
class TableCursor : public TEngineTable {
 public:
  TableCursor(const std::shared_ptr<Connection>& Conn, std::string SqlName,
              const std::string& Context)
      : FCursor(Conn, "SELECT * FROM " + QuoteIdentifier(SqlName), Context),
        FSqlName(std::move(SqlName)) {}
  ~TableCursor() override {
    Connection& conn = *FCursor.Conn();
    if (FReading) {
      conn.StopReading();
      if (FCursor.Busy() && conn.Retire(FCursor.Handle(), FOpened)) {
        FCursor.Release();
        return;
      }
    }
    FCursor.Finalize();
    conn.FinishRetired();
  }
  int ColumnCount() const noexcept override { return FCursor.ColumnCount(); }
  std::string ColumnName(int Column) const override { return FCursor.ColumnName(Column); }
  TFieldType ColumnType(int Column) const override { return ColumnFieldType(FCursor, Column); }
  bool Step() override {
    const TScopeExit track([this] { Track(); });
    return FCursor.Step();
  }
  TVariant Value(int Column) const override {
    if (Column < 0 || Column >= FCursor.ColumnCount())
      return {};
    return FCursor.ColumnValue(Column);
  }
  void Rewind() override {
    FCursor.Reset();
    Track();
  }
  std::int64_t RecordCount() override {
    Statement count(FCursor.Conn(), "SELECT count(*) FROM " + QuoteIdentifier(FSqlName),
                    FCursor.Context());
    count.Step();
    return count.ColumnInt64(0);
  }

 private:
  // Counts the table as reading while its statement stands on a row.
  void Track() noexcept {
    const bool reading = FCursor.Busy();
    if (reading == FReading)
      return;
    FReading = reading;
    Connection& conn = *FCursor.Conn();
    if (reading) {
      FOpened = conn.StartReading();
    } else {
      conn.StopReading();
      conn.FinishRetired();
    }
  }

  Statement FCursor;
  std::string FSqlName;
  bool FReading = false;
  std::uint64_t FOpened = 0;  // when the statement's cursor opened, among the connection's
};

std::vector<std::string> SchemaTables(const std::shared_ptr<Connection>& Conn,
                                      const std::string& Context) {
  Statement query(Conn,
                  "SELECT name FROM sqlite_schema WHERE type IN ('table', 'view') "
                  "AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\' ORDER BY name",
                  Context);
  std::vector<std::string> names;
  while (query.Step())
    names.push_back(std::get<std::string>(query.ColumnValue(0)));
  return names;
}

// Prepares Sql as a query's one statement with a result set.
std::unique_ptr<TEngineCursor> PrepareQuery(const std::shared_ptr<Connection>& Conn,
                                            const std::string& Sql, const std::string& Context) {
  std::string_view tail;
  auto cursor = std::make_unique<Statement>(Conn, Sql, Context, &tail);
  if (cursor->Empty())
    throw EDatabaseError(Format("%s: the SQL holds no statement", Context));
  // Whatever follows is compiled, never run: only to tell a comment from a
  // second statement.
  if (!IsBlank(tail) && !Statement(Conn, tail, Context).Empty())
    throw EDatabaseError(Format("%s: the SQL holds more than one statement", Context));
  // Refused before it runs: a statement without columns is no result set.
  if (cursor->ColumnCount() == 0)
    throw EDatabaseError(Format("%s: the statement returns no result set", Context));
  // A read-only connection would refuse the write itself, but only once
  // it runs, and some statements (a PRAGMA) give no error at all.
  if (Conn->ReadOnly() && !cursor->ReadOnly()) {
    throw EDBEngineError(
        SQLITE_READONLY,
        Format("%s: the statement would change the database, and trial opens only read "
               "[SQLITE_READONLY]",
               Context));
  }
  return std::make_unique<QueryCursor>(std::move(cursor));
}

class FileDatabase : public TEngineConnection {
 public:
  explicit FileDatabase(std::shared_ptr<Connection> Conn) : FConn(std::move(Conn)) {}

  std::unique_ptr<TEngineTable> OpenTable(const std::string& TableName,
                                          const std::string& Context) override {
    // SQLite's tokenizer would stop at the NUL and read a name other than
    // the one given.
    if (TableName.find('\0') != std::string::npos) {
      throw EDBEngineError(
          SQLITE_ERROR,
          Format("%s: a table name cannot hold a NUL character [SQLITE_ERROR]", Context));
    }
    return std::make_unique<TableCursor>(FConn, TableName, Context);
  }
  std::unique_ptr<TEngineCursor> OpenQuery(const std::string& Sql,
                                           const std::string& Context) override {
    return PrepareQuery(FConn, Sql, Context);
  }
  std::vector<std::string> TableNames(const std::string& Context) override {
    return SchemaTables(FConn, Context);
  }

 private:
  std::shared_ptr<Connection> FConn;
};

// A directory database's table files: regular files named *.db, by name.
std::vector<fs::path> TableFiles(const std::string& Directory, const std::string& Context) {
  std::vector<fs::path> files;
  std::error_code ec;
  for (fs::directory_iterator it(Directory, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code typeError;
    if (it->path().extension() == ".db" && it->is_regular_file(typeError))
      files.push_back(it->path());
  }
  if (ec) {
    throw EDBEngineError(
        SQLITE_CANTOPEN,
        Format("%s: cannot read the directory: %s [SQLITE_CANTOPEN]", Context, ec.message()));
  }
  std::sort(files.begin(), files.end());
  return files;
}

// The table of a directory database's file that the table name stands for:
// the one named like the file's stem, or else the file's only table.
std::string TableOfFile(const std::shared_ptr<Connection>& Conn, const std::string& Stem,
                        const std::string& Context) {
  const std::vector<std::string> names = SchemaTables(Conn, Context);
  for (const std::string& name : names) {
    if (SameText(name, Stem))
      return name;
  }
  if (names.size() == 1)
    return names.front();
  throw EDBEngineError(SQLITE_ERROR,
                       Format("%s: the file holds no table '%s' %s [SQLITE_ERROR]", Context, Stem,
                              names.empty() ? std::string("(it holds no table at all)")
                                            : Format("(it holds %d other tables)", names.size())));
}

// A table of a directory database. Each table is a file of its own, and a
// module may open a thousand of them: holding each file open would use up
// the process's open files. So only the tables read most recently keep
// their file open (at most kOpenTableFiles at a time, for every directory
// database together); a table that is open but idle lets go of its file,
// and opens it again when it is read on. One that was read to its end holds
// none.
//
// A table opened again reads from its start and skips the rows it gave
// before; the row it stands on is kept, so its values read as before. A
// file changed meanwhile by someone else may show the change, as a
// file read in parts by any program would.
class DirectoryTableCursor final : public TEngineTable {
 public:
  DirectoryTableCursor(std::string Path, const std::string& Stem, std::string FileContext,
                       std::string Context)
      : FPath(std::move(Path)),
        FFileContext(std::move(FileContext)),
        FContext(std::move(Context)),
        FReadOnly(TrialOpens()) {
    std::shared_ptr<Connection> conn = Connection::Acquire(FPath, FFileContext, FReadOnly);
    FSqlName = TableOfFile(conn, Stem, FFileContext);
    FSql = "SELECT * FROM " + QuoteIdentifier(FSqlName);
    FCursor = std::make_unique<Statement>(conn, FSql, FContext);
    for (int i = 0; i < FCursor->ColumnCount(); ++i) {
      FNames.push_back(FCursor->ColumnName(i));
      FTypes.push_back(ColumnFieldType(*FCursor, i));
    }
    Touch();
  }
  ~DirectoryTableCursor() override { Forget(); }

  int ColumnCount() const noexcept override { return static_cast<int>(FNames.size()); }
  std::string ColumnName(int Column) const override {
    return FNames.at(static_cast<std::size_t>(Column));
  }
  TFieldType ColumnType(int Column) const override {
    return FTypes.at(static_cast<std::size_t>(Column));
  }

  bool Step() override {
    if (FEnded)
      return false;
    if (!FCursor)
      Resume();
    else
      Touch();
    FKept.clear();
    if (!FCursor->Step()) {
      // Read to the end: nothing more is needed from the file.
      FEnded = true;
      Park();
      return false;
    }
    ++FRow;
    return true;
  }

  TVariant Value(int Column) const override {
    if (Column < 0 || Column >= ColumnCount() || FRow == 0 || FEnded)
      return {};
    if (!FCursor)
      return FKept[static_cast<std::size_t>(Column)];
    return FCursor->ColumnValue(Column);
  }

  void Rewind() override {
    FRow = 0;
    FEnded = false;
    FKept.clear();
    if (FCursor)
      FCursor->Reset();
  }

  std::int64_t RecordCount() override {
    const std::shared_ptr<Connection> conn =
        FCursor ? FCursor->Conn() : Connection::Acquire(FPath, FFileContext, FReadOnly);
    Statement count(conn, "SELECT count(*) FROM " + QuoteIdentifier(FSqlName), FContext);
    count.Step();
    return count.ColumnInt64(0);
  }

 private:
  // The tables that hold their file open, the one read last at the back.
  static std::list<DirectoryTableCursor*>& Holding() {
    static std::list<DirectoryTableCursor*> holding;
    return holding;
  }

  // This table was read: it keeps its file, and the one read longest ago
  // lets go of its own when there are too many.
  void Touch() {
    auto& holding = Holding();
    if (FHolding) {
      holding.splice(holding.end(), holding, FPlace);
      return;
    }
    FPlace = holding.insert(holding.end(), this);
    FHolding = true;
    while (holding.size() > kOpenTableFiles)
      holding.front()->Park();
  }

  void Forget() noexcept {
    if (FHolding)
      Holding().erase(FPlace);
    FHolding = false;
  }

  // Lets go of the file, keeping the current row's values.
  void Park() {
    if (FCursor && FRow > 0 && !FEnded) {
      FKept.reserve(FNames.size());
      for (int i = 0; i < ColumnCount(); ++i)
        FKept.push_back(FCursor->ColumnValue(i));
    }
    FCursor.reset();  // the statement, then the connection when it was the last user
    Forget();
  }

  // Opens the file again and skips the rows given before.
  void Resume() {
    auto cursor = std::make_unique<Statement>(Connection::Acquire(FPath, FFileContext, FReadOnly),
                                              FSql, FContext);
    if (cursor->ColumnCount() != ColumnCount()) {
      throw EDBEngineError(
          SQLITE_SCHEMA,
          Format("%s: the table's columns changed while it was open [SQLITE_SCHEMA]", FContext));
    }
    for (std::int64_t i = 0; i < FRow; ++i) {
      if (!cursor->Step()) {
        FRow = i;  // rows went meanwhile: the walk ends where the table does
        break;
      }
    }
    FCursor = std::move(cursor);
    Touch();
  }

  std::string FPath;
  std::string FFileContext;
  std::string FContext;
  bool FReadOnly;  // the mode it was opened in, kept for opening it again
  std::string FSqlName;
  std::string FSql;
  std::vector<std::string> FNames;
  std::vector<TFieldType> FTypes;
  std::unique_ptr<Statement> FCursor;  // while it holds its file
  std::int64_t FRow = 0;               // rows given since the start; the current one last
  bool FEnded = false;
  std::vector<TVariant> FKept;  // the current row, while the file is let go
  std::list<DirectoryTableCursor*>::iterator FPlace;
  bool FHolding = false;
};

class DirectoryDatabase : public TEngineConnection {
 public:
  explicit DirectoryDatabase(std::string Directory) : FDirectory(std::move(Directory)) {}

  std::unique_ptr<TEngineTable> OpenTable(const std::string& TableName,
                                          const std::string& Context) override {
    // In a directory the table name is a file name, never a path.
    if (TableName.find('/') != std::string::npos || TableName.find('\0') != std::string::npos ||
        TableName == "." || TableName == "..") {
      throw EDBEngineError(
          SQLITE_CANTOPEN,
          Format("%s: a table of a directory is a file name, not a path [SQLITE_CANTOPEN]",
                 Context));
    }
    fs::path file = TableName;
    if (file.extension() != ".db")
      file += ".db";
    const std::string path = (fs::path(FDirectory) / file).string();
    return std::make_unique<DirectoryTableCursor>(path, file.stem().string(),
                                                  Format("%s, file %s", Context, path), Context);
  }

  // The query runs on a fresh in-memory database with every table file
  // attached under its stem.
  std::unique_ptr<TEngineCursor> OpenQuery(const std::string& Sql,
                                           const std::string& Context) override {
    const std::vector<fs::path> files = TableFiles(FDirectory, Context);
    std::shared_ptr<Connection> conn = Connection::OpenMemory(Context);
    const int limit = sqlite3_limit(conn->Handle(), SQLITE_LIMIT_ATTACHED, -1);
    if (files.size() > static_cast<size_t>(limit)) {
      throw EDBEngineError(SQLITE_ERROR,
                           Format("%s: the directory holds %d table files; a query can use at most "
                                  "%d [SQLITE_ERROR]",
                                  Context, files.size(), limit));
    }
    for (const fs::path& file : files) {
      Statement attach(conn, "ATTACH DATABASE ?1 AS " + QuoteIdentifier(file.stem().string()),
                       Context);
      attach.BindText(1, file.string());
      attach.Step();
    }
    return PrepareQuery(conn, Sql, Context);
  }

  std::vector<std::string> TableNames(const std::string& Context) override {
    std::vector<std::string> names;
    for (const fs::path& file : TableFiles(FDirectory, Context))
      names.push_back(file.stem().string());
    return names;
  }

 private:
  std::string FDirectory;
};

}  // namespace

std::shared_ptr<TEngineConnection> ConnectFileDatabase(const std::string& Path,
                                                       const std::string& Context) {
  return std::make_shared<FileDatabase>(Connection::Acquire(Path, Context));
}

std::shared_ptr<TEngineConnection> ConnectDirectoryDatabase(const std::string& Directory,
                                                            const std::string& /*Context*/) {
  return std::make_shared<DirectoryDatabase>(Directory);
}

}  // namespace korvane::sqlite
