/*
 * Wraps SQLite's C interface in connections and prepared statements that turn failed result codes
 * into EDBEngineError. Acquire shares one connection per path through a pool of weak pointers, so
 * callers on the same file work on the same handle. A Statement keeps its connection alive by
 * shared ownership; it is prepared on construction, bound, stepped, and its columns are read after
 * a Step that returned true. The last function maps a column's declared type to a field type,
 * apart from the values stored there.
 */
#include "platform/sqlite/Engine.h"

#include <cstring>
#include <map>
#include <utility>

namespace korvane::sqlite {

const char* ResultCodeName(int Code) noexcept {
  // The low byte is the primary code and the higher bits refine it: 2067 (a unique constraint) &
  // 0xff is 19, SQLITE_CONSTRAINT.
  switch (Code & 0xff) {
    case SQLITE_OK:
      return "SQLITE_OK";
    case SQLITE_ERROR:
      return "SQLITE_ERROR";
    case SQLITE_INTERNAL:
      return "SQLITE_INTERNAL";
    case SQLITE_PERM:
      return "SQLITE_PERM";
    case SQLITE_ABORT:
      return "SQLITE_ABORT";
    case SQLITE_BUSY:
      return "SQLITE_BUSY";
    case SQLITE_LOCKED:
      return "SQLITE_LOCKED";
    case SQLITE_NOMEM:
      return "SQLITE_NOMEM";
    case SQLITE_READONLY:
      return "SQLITE_READONLY";
    case SQLITE_INTERRUPT:
      return "SQLITE_INTERRUPT";
    case SQLITE_IOERR:
      return "SQLITE_IOERR";
    case SQLITE_CORRUPT:
      return "SQLITE_CORRUPT";
    case SQLITE_NOTFOUND:
      return "SQLITE_NOTFOUND";
    case SQLITE_FULL:
      return "SQLITE_FULL";
    case SQLITE_CANTOPEN:
      return "SQLITE_CANTOPEN";
    case SQLITE_PROTOCOL:
      return "SQLITE_PROTOCOL";
    case SQLITE_EMPTY:
      return "SQLITE_EMPTY";
    case SQLITE_SCHEMA:
      return "SQLITE_SCHEMA";
    case SQLITE_TOOBIG:
      return "SQLITE_TOOBIG";
    case SQLITE_CONSTRAINT:
      return "SQLITE_CONSTRAINT";
    case SQLITE_MISMATCH:
      return "SQLITE_MISMATCH";
    case SQLITE_MISUSE:
      return "SQLITE_MISUSE";
    case SQLITE_NOLFS:
      return "SQLITE_NOLFS";
    case SQLITE_AUTH:
      return "SQLITE_AUTH";
    case SQLITE_FORMAT:
      return "SQLITE_FORMAT";
    case SQLITE_RANGE:
      return "SQLITE_RANGE";
    case SQLITE_NOTADB:
      return "SQLITE_NOTADB";
    case SQLITE_NOTICE:
      return "SQLITE_NOTICE";
    case SQLITE_WARNING:
      return "SQLITE_WARNING";
    case SQLITE_ROW:
      return "SQLITE_ROW";
    case SQLITE_DONE:
      return "SQLITE_DONE";
    default:
      return "SQLITE_UNKNOWN";
  }
}

// Never returns. Call it before anything else uses Db, as another SQLite call can replace the
// error text that is read here.
void RaiseEngineError(int Code, sqlite3* Db, const std::string& Context) {
  // The connection's text is more precise ("no such table: x") but only
  // while it still describes this failure.
  const char* text = Db && (sqlite3_extended_errcode(Db) == Code || sqlite3_errcode(Db) == Code)
                         ? sqlite3_errmsg(Db)
                         : sqlite3_errstr(Code);
  throw EDBEngineError(Code & 0xff, Code,
                       Format("%s: %s [%s]", Context, text ? text : "", ResultCodeName(Code)));
}

// Makes a name usable as an SQL identifier whatever characters it holds: a"b becomes "a""b".
std::string QuoteIdentifier(std::string_view Name) {
  std::string out;
  out.reserve(Name.size() + 2);
  out += '"';
  for (char c : Name) {
    if (c == '"')
      out += '"';
    out += c;
  }
  out += '"';
  return out;
}

// ---------------------------------------------------------------------------
// Connections

namespace {

// The open connections by file; an entry expires with its last user.
std::map<std::string, std::weak_ptr<Connection>, std::less<>>& Pool() {
  static std::map<std::string, std::weak_ptr<Connection>, std::less<>> pool;
  return pool;
}

}  // namespace

Connection::~Connection() {
  // Every statement holds the connection, so none is left to finalize.
  sqlite3_close(FDb);
}

std::shared_ptr<Connection> Connection::Open(const std::string& Path, const std::string& Context) {
  sqlite3* db = nullptr;
  // Never SQLITE_OPEN_CREATE: a missing file is an error, not a new empty
  // database. Paths are absolute, so they are never taken for URIs.
  const int rc =
      sqlite3_open_v2(Path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_EXRESCODE, nullptr);
  if (rc != SQLITE_OK) {
    // SQLite's text for a failed open is the same for every cause; the
    // system's error tells them apart (no such file, permission denied).
    const int systemError = db ? sqlite3_system_errno(db) : 0;
    // SQLite usually hands out a handle even when the open fails, so it must be closed here, after
    // its system error was read. Closing nullptr does nothing.
    sqlite3_close(db);
    std::string text = sqlite3_errstr(rc);
    if (systemError != 0)
      text += Format(" (%s)", std::strerror(systemError));
    throw EDBEngineError(rc & 0xff, rc, Format("%s: %s [%s]", Context, text, ResultCodeName(rc)));
  }
  sqlite3_extended_result_codes(db, 1);
  // A statement that meets another connection's lock retries for this long before it fails with
  // SQLITE_BUSY.
  sqlite3_busy_timeout(db, kBusyTimeoutMs);
  return std::make_shared<Connection>(Key(), db, Path);
}

// The path is compared as plain text, so two spellings of one file get two connections. Users of
// one connection also share its transaction.
std::shared_ptr<Connection> Connection::Acquire(const std::string& Path,
                                                const std::string& Context) {
  auto& pool = Pool();
  auto it = pool.find(Path);
  if (it != pool.end()) {
    // An entry whose last user has gone locks to nullptr, and the file is opened afresh below.
    if (auto shared = it->second.lock())
      return shared;
  }
  std::shared_ptr<Connection> conn = Open(Path, Context);
  // Read the schema now: a file that is no database, or a damaged one,
  // fails here rather than at some later statement.
  Statement probe(conn, "SELECT 1 FROM sqlite_schema LIMIT 1", Context);
  // An empty database gives no row, which is fine too. If this raises, the connection has not
  // entered the pool and closes on the way out.
  probe.Step();
  // Expired entries are swept only when a new connection is added, so until then IsOpen has to
  // test for expiry.
  for (auto i = pool.begin(); i != pool.end();) {
    i = i->second.expired() ? pool.erase(i) : std::next(i);
  }
  pool[Path] = conn;
  return conn;
}

bool Connection::IsOpen(const std::string& Path) {
  const auto& pool = Pool();
  const auto it = pool.find(Path);
  return it != pool.end() && !it->second.expired();
}

// Bypasses the pool: each call gets a private database, which vanishes with its last holder.
std::shared_ptr<Connection> Connection::OpenMemory(const std::string& Context) {
  return Open(":memory:", Context);
}

// ---------------------------------------------------------------------------
// Statements

Statement::Statement(std::shared_ptr<Connection> Conn, std::string_view Sql,
                     const std::string& Context, std::string_view* Tail)
    : FConn(std::move(Conn)), FContext(Context) {
  const char* tail = nullptr;
  // Compiles just the first statement of Sql. Text holding only blanks or comments succeeds with a
  // null FStmt, for which Step returns false and ColumnCount 0.
  const int rc =
      sqlite3_prepare_v2(FConn->Handle(), Sql.data(), static_cast<int>(Sql.size()), &FStmt, &tail);
  if (rc != SQLITE_OK) {
    // The destructor does not run when a constructor throws, so the cleanup happens here.
    sqlite3_finalize(FStmt);
    FStmt = nullptr;
    RaiseEngineError(rc, FConn->Handle(), FContext);
  }
  // For "SELECT 1; SELECT 2" the tail is " SELECT 2". It is a view into the caller's text, which
  // must outlive it.
  if (Tail)
    *Tail = tail ? Sql.substr(static_cast<size_t>(tail - Sql.data())) : std::string_view();
}

Statement::~Statement() {
  // Runs before the member FConn is released, so the connection is still open here.
  sqlite3_finalize(FStmt);
}

// True means a row is ready to read. Stepping again after false runs the statement from the start.
bool Statement::Step() {
  if (!FStmt)
    return false;
  const int rc = sqlite3_step(FStmt);
  if (rc == SQLITE_ROW)
    return true;
  if (rc == SQLITE_DONE)
    return false;
  // The statement stays prepared; reset it so that it holds no lock.
  sqlite3_reset(FStmt);
  RaiseEngineError(rc, FConn->Handle(), FContext);
}

// Bound values survive a reset. The ignored result would merely repeat the last step's error.
void Statement::Reset() noexcept {
  if (FStmt)
    sqlite3_reset(FStmt);
}

// Index counts from 1. SQLite copies the text, so Value may go afterwards. A statement that is
// mid-run must be Reset first, or the bind fails.
void Statement::BindText(int Index, std::string_view Value) {
  const int rc = sqlite3_bind_text(FStmt, Index, Value.data(), static_cast<int>(Value.size()),
                                   SQLITE_TRANSIENT);
  if (rc != SQLITE_OK)
    RaiseEngineError(rc, FConn->Handle(), FContext);
}

int Statement::ColumnCount() const noexcept {
  return FStmt ? sqlite3_column_count(FStmt) : 0;
}

std::string Statement::ColumnName(int Column) const {
  const char* name = sqlite3_column_name(FStmt, Column);
  return name ? name : "";
}

// Empty for an expression such as count(*), which has no declared type; FieldTypeOfDecl makes
// ftUnknown of that.
std::string Statement::ColumnDeclType(int Column) const {
  const char* type = sqlite3_column_decltype(FStmt, Column);
  return type ? type : "";
}

// Follows the type of the value in the current row, not the column's declaration, so one column
// can yield different types from row to row.
korvane::TVariant Statement::ColumnValue(int Column) const {
  switch (sqlite3_column_type(FStmt, Column)) {
    case SQLITE_INTEGER:
      return static_cast<std::int64_t>(sqlite3_column_int64(FStmt, Column));
    case SQLITE_FLOAT:
      return sqlite3_column_double(FStmt, Column);
    case SQLITE_TEXT: {
      const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(FStmt, Column));
      // Asked after the text, so that the size is that of the UTF-8 form; it also keeps text with
      // embedded zeros whole.
      const int size = sqlite3_column_bytes(FStmt, Column);
      return std::string(text ? text : "", static_cast<size_t>(size));
    }
    case SQLITE_BLOB: {
      const auto* data = static_cast<const std::uint8_t*>(sqlite3_column_blob(FStmt, Column));
      const int size = sqlite3_column_bytes(FStmt, Column);
      // SQLite returns nullptr for a blob of length zero; it becomes empty bytes, distinct from
      // the empty variant that NULL gives.
      return data ? korvane::TBytes(data, data + size) : korvane::TBytes();
    }
    default:
      return {};
  }
}

std::int64_t Statement::ColumnInt64(int Column) const {
  // SQLite converts other types here, and NULL reads as 0.
  return sqlite3_column_int64(FStmt, Column);
}

// ---------------------------------------------------------------------------

TFieldType FieldTypeOfDecl(std::string_view DeclType) noexcept {
  const std::string type = UpperCase(DeclType);
  const auto has = [&type](const char* part) { return type.find(part) != std::string::npos; };
  if (type.empty())
    return ftUnknown;
  // Names that say more than their SQLite affinity come first.
  if (has("BOOL"))
    return ftBoolean;
  // Must precede the next two tests, since DATETIME contains both DATE and TIME, and TIMESTAMP
  // contains TIME.
  if (has("DATETIME") || has("TIMESTAMP"))
    return ftDateTime;
  if (has("DATE"))
    return ftDate;
  if (has("TIME"))
    return ftTime;
  // Then SQLite's own affinity rules, in their order.
  if (has("INT"))
    return ftInteger;
  // Matches parts of the name, so VARCHAR(20) is a string by its CHAR.
  if (has("CHAR") || has("CLOB") || has("TEXT"))
    return ftString;
  if (has("BLOB"))
    return ftBlob;
  if (has("REAL") || has("FLOA") || has("DOUB") || has("NUMERIC") || has("DECIMAL"))
    return ftFloat;
  // SQLite would give such a name numeric affinity; here it stays unknown.
  return ftUnknown;
}

}  // namespace korvane::sqlite
