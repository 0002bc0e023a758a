// DBTables: the data sets of a database (TDBDataSet, TTable, TQuery), the
// database component (TDatabase) and the session with its aliases
// (TSession, Session), on SQLite as the embedded engine or on a PostgreSQL
// server, both behind platform/data/DBEngine.h.
//
// A data set names its database with DatabaseName, which is resolved each
// time the data set opens (see korvane::ResolveDatabaseName and
// docs/databases.md): a TDatabase of that name, else an alias of the
// session, else a directory (one SQLite file per table) or a single SQLite
// file. Every failure of an engine raises EDBEngineError with the engine's
// code (SQLite's result code, a server's SQLSTATE); the message names the
// data set, the table or query, and the database.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/data/DB.h"
#include "platform/data/DBAliases.h"
#include "platform/data/DBEngine.h"

class TDBDataSet;
class TTable;

namespace korvane {

// Registers TTable, TQuery and TDatabase so that form files can name them.
// Calling it again does nothing.
void RegisterDBTablesClasses();

// Resolves a database name the way a data set owned by Context resolves
// it when it opens: the TDatabase of that name (on Context's owner, then on
// the open data modules and forms of platform/core/ModuleList.h, then one
// without an owner); else an alias of Session; else the name as a path
// (relative to the current directory): a directory, or else a file. Nothing is opened; a path that
// does not exist resolves to a file, which then fails to open. Raises
// EDatabaseError for an empty name, a TDatabase that names an unknown
// alias, and alias file errors.
TDatabaseLocation ResolveDatabaseName(const std::string& DatabaseName,
                                      const TComponent* Context = nullptr);

// The data sets that are about to be opened one after the other, in this
// order: an opener's list once its OnBeforeOpen has run. While the object
// lives, when the first table of the list reaches a connection that can
// open ahead (a server's), the connection is given the names of the list's
// tables on the same database, so that their first requests travel
// together and a round trip is paid once instead of once per table. Each
// Open still runs when it is called, as it would alone: its BeforeOpen
// first, and what that changes (a table name, a database name) is what
// opens; an answer sent ahead for a setting that changed is dropped, and
// the table asks again. Answers that no open took are freed when the
// object goes. Plans nest; the innermost counts.
class TOpenAhead {
 public:
  explicit TOpenAhead(const std::vector<TDataSet*>& DataSets);
  ~TOpenAhead();
  TOpenAhead(const TOpenAhead&) = delete;
  TOpenAhead& operator=(const TOpenAhead&) = delete;

 private:
  friend class ::TTable;
  friend class ::TDBDataSet;
  // Table opens now through Conn: the first of the plan's tables to reach
  // it tells it the others.
  static void Reached(TTable* Table, const std::shared_ptr<TEngineConnection>& Conn);
  // A data set going away leaves every plan.
  static void Forget(const TDBDataSet* DataSet) noexcept;

  std::vector<TTable*> FTables;
  std::vector<std::weak_ptr<TEngineConnection>> FTold;
  TOpenAhead* FOuter;
};

}  // namespace korvane

// ---------------------------------------------------------------------------

// A data set that belongs to a database, named by DatabaseName.
class TDBDataSet : public TDataSet {
  KORVANE_CLASS(TDBDataSet, TDataSet)
 public:
  explicit TDBDataSet(TComponent* AOwner);
  ~TDBDataSet() override;

  // DatabaseName, after the data set's own (platform/core/TypInfo.h).
  static void DeclareProperties(korvane::TPropertyList& P);

  const std::string& DatabaseName() const noexcept { return FDatabaseName; }
  // EDatabaseError while the data set is open.
  void SetDatabaseName(const std::string& Value);

  // The database component that the open data set goes through, or null.
  TDatabase* Database() const noexcept { return FDatabase; }
  // Where the open data set's database is (empty while closed).
  const korvane::TDatabaseLocation& Location() const noexcept { return FLocation; }

 protected:
  // Raises EDatabaseError if the data set is open.
  void CheckInactive() const;
  // Resolves DatabaseName and connects its TDatabase, if any. Engines call
  // it first in InternalOpen and call DetachDatabase when they close.
  const korvane::TDatabaseLocation& AttachDatabase();
  void DetachDatabase() noexcept;
  // "database 'orders' (/srv/orders.db)" for the messages.
  std::string DescribeDatabase() const;
  // Connects the data set's TDatabase, if it has one and it is not yet.
  void ConnectDatabase(const std::string& Context);
  // The connection to the data set's database: its TDatabase's own, else
  // the engine's shared one.
  std::shared_ptr<korvane::TEngineConnection> Connect(const std::string& Context);
  // "Table1: " when the data set has a name.
  std::string NamePrefix() const;
  // One field per result column of Cursor, named and typed after it.
  void AddFieldsOf(const korvane::TEngineCursor& Cursor);

 private:
  friend class TDatabase;

  std::string FDatabaseName;
  TDatabase* FDatabase = nullptr;
  korvane::TDatabaseLocation FLocation;
};

// A table of a database, named by TableName. Opening it checks that the
// table exists and reads its columns as the fields; the records come in
// the table's own order.
//
// In a file database the table name is an SQL identifier (quoted, never
// spliced). In a directory database it names the file: "customer" and
// "customer.db" are both the file customer.db, and the table read from it
// is the one named like the file's stem, or else the file's only table.
class TTable : public TDBDataSet {
  KORVANE_CLASS(TTable, TDBDataSet)
 public:
  explicit TTable(TComponent* AOwner);
  ~TTable() override;

  // TableName.
  static void DeclareProperties(korvane::TPropertyList& P);

  const std::string& TableName() const noexcept { return FTableName; }
  // EDatabaseError while the table is open.
  void SetTableName(const std::string& Value);

 protected:
  void InternalOpen() override;
  void InternalClose() override;
  bool InternalFirst() override;
  bool InternalNext() override;
  std::int64_t GetRecordCount() override;
  korvane::TVariant GetFieldData(int Index) const override;

 private:
  std::string Context() const;

  std::string FTableName;
  std::unique_ptr<korvane::TEngineTable> FCursor;
  bool FStepped = false;
};

// The result of an SQL statement. The SQL is run as written when the query
// opens and must give a result set (a statement without columns is
// refused before it runs). Rows are kept as they are read, so that First
// and RecordCount never run the statement again.
//
// On a directory database the query runs with every table file of the
// directory attached under its stem, so "SELECT * FROM customer" reads the
// table customer of customer.db.
class TQuery : public TDBDataSet {
  KORVANE_CLASS(TQuery, TDBDataSet)
 public:
  explicit TQuery(TComponent* AOwner);
  ~TQuery() override;

  // SQL (a string list).
  static void DeclareProperties(korvane::TPropertyList& P);

  // The statement's text, one line per row. Changing it while the query is
  // open raises EDatabaseError and leaves it as it was.
  TStrings* SQL() const noexcept;
  void SetSQL(TStrings* Value);

 protected:
  void InternalOpen() override;
  void InternalClose() override;
  bool InternalFirst() override;
  bool InternalNext() override;
  std::int64_t GetRecordCount() override;
  korvane::TVariant GetFieldData(int Index) const override;

 private:
  std::string Context() const;
  bool Fetch();
  void SQLChanging(TObject* Sender);

  std::unique_ptr<TStringList> FSQL;
  std::unique_ptr<korvane::TEngineCursor> FCursor;
  std::vector<std::vector<korvane::TVariant>> FRows;
  std::size_t FRecNo = 0;
  bool FFetchedAll = false;
};

// A database declared on a form or data module. Data sets whose
// DatabaseName equals its DatabaseName (without regard to case) go through
// it. It connects to, in this order: the alias AliasName; else, with the
// parameter DRIVER=postgresql, the server that the other parameters name
// (PATH=postgresql://..., HOST, PORT, DBNAME, USER, SERVICE,
// CONNECT_TIMEOUT; never a PASSWORD); else the path of the parameter
// PATH=... in Params; else DatabaseName itself taken as a path. A relative
// PATH or DatabaseName is taken from the current directory.
//
// A server connection is the component's own, shared by its data sets.
// When the server wants a password that libpq's own sources do not give,
// LoginPrompt asks for it through the user interface (platform/controls/Forms.h);
// the password is kept only for the connection attempt.
//
// Opening one of its data sets connects it; closing it closes its data
// sets first.
class TDatabase : public TComponent {
  KORVANE_CLASS(TDatabase, TComponent)
 public:
  explicit TDatabase(TComponent* AOwner);
  ~TDatabase() override;

  // AliasName, Connected, DatabaseName, LoginPrompt, Params
  // (platform/core/TypInfo.h).
  static void DeclareProperties(korvane::TPropertyList& P);

  // The name that data sets use. The three settings below raise
  // EDatabaseError while the database is connected.
  const std::string& DatabaseName() const noexcept { return FDatabaseName; }
  void SetDatabaseName(const std::string& Value);
  const std::string& AliasName() const noexcept { return FAliasName; }
  void SetAliasName(const std::string& Value);
  TStrings* Params() const noexcept;
  void SetParams(TStrings* Value);
  // Whether connecting may ask a person for a password (default true).
  bool LoginPrompt() const noexcept { return FLoginPrompt; }
  void SetLoginPrompt(bool Value) { FLoginPrompt = Value; }

  // Connecting checks that the database is there: a file or a server
  // connection is opened (and kept open while connected), a directory must
  // exist. While the
  // database is read from a form file the value is only remembered; one
  // read while designing (csDesigning) keeps it without connecting.
  bool Connected() const noexcept { return FConnected; }
  void SetConnected(bool Value);
  // What a form file stores as Connected (see TDataSet::StoredActive).
  bool StoredConnected() const noexcept { return FConnected || FStreamedConnected; }
  void Open() { SetConnected(true); }
  void Close() { SetConnected(false); }

  // Where it connects to; raises as ResolveDatabaseName.
  korvane::TDatabaseLocation Target() const;

  // The open data sets that go through it.
  int DataSetCount() const noexcept { return static_cast<int>(FDataSets.size()); }
  TDBDataSet* DataSets(int Index) const;

  void Loaded() override;

 protected:
  void BeforeDestruction() noexcept override;

 private:
  friend class TDBDataSet;
  friend class TSession;
  void CheckInactive() const;
  void ParamsChanging(TObject* Sender);
  void DoConnect();
  void ConnectTo(const korvane::TDatabaseLocation& Location, const std::string& Context);
  void DoDisconnect() noexcept;

  std::string FDatabaseName;
  std::string FAliasName;
  std::unique_ptr<TStringList> FParams;
  bool FConnected = false;
  bool FStreamedConnected = false;
  korvane::TDatabaseLocation FLocation;
  bool FLoginPrompt = true;
  std::shared_ptr<korvane::TEngineConnection> FConnection;
  std::vector<TDBDataSet*> FDataSets;
};

// The data-access session: the aliases of the alias file.
class TSession : public TComponent {
  KORVANE_CLASS(TSession, TComponent)
 public:
  explicit TSession(TComponent* AOwner) : TComponent(AOwner) {}

  // Clears List and fills it with the alias names, in the file's order.
  // An unreadable or malformed alias file raises EAliasFileError (List is
  // then left empty).
  void GetAliasNames(TStrings* List);
  // Clears List and fills it with the alias's parameters ("PATH=...").
  // EDatabaseError for an unknown alias.
  void GetAliasParams(const std::string& AliasName, TStrings* List);
  // True when the alias file defines the name (without regard to case).
  bool IsAlias(const std::string& Name);
  // Clears List and fills it with the tables of a database, as TableName
  // takes them: a file database's tables and views, a directory's table
  // files (stem only), in name order.
  void GetTableNames(const std::string& DatabaseName, TStrings* List);
};

// The default session; it lives as long as the program (it may be null).
// Thread model: the session, the data sets and databases, the list of
// database components and the engine's shared connections are used on the
// user-interface thread only (Forms.h); nothing here takes a lock.
extern TSession* Session;
