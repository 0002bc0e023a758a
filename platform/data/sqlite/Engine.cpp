#include "platform/data/sqlite/Engine.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <new>
#include <optional>
#include <utility>

#include "platform/core/Files.h"
#include "platform/core/Scopes.h"

namespace korvane::sqlite {

const char* ResultCodeName(int Code) noexcept {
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

void RaiseEngineError(int Code, sqlite3* Db, const std::string& Context, std::string_view Note) {
  // The connection's text is more precise ("no such table: x") but only
  // while it still describes this failure.
  const char* text = Db && (sqlite3_extended_errcode(Db) == Code || sqlite3_errcode(Db) == Code)
                         ? sqlite3_errmsg(Db)
                         : sqlite3_errstr(Code);
  std::string message = Format("%s: %s", Context, text ? text : "");
  if (!Note.empty())
    message += Format(" %s", Note);
  throw EDBEngineError(Code & 0xff, Code, Format("%s [%s]", message, ResultCodeName(Code)));
}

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

// The open connections of one file, one for each mode; each expires with
// its last user.
struct TPooled {
  std::weak_ptr<Connection> ReadWrite;
  std::weak_ptr<Connection> ReadOnly;
  std::weak_ptr<Connection>& Of(bool IsReadOnly) noexcept {
    return IsReadOnly ? ReadOnly : ReadWrite;
  }
  bool Expired() const noexcept { return ReadWrite.expired() && ReadOnly.expired(); }
};

// The open connections by file. Looked up by the path as given, so that
// asking for a connection that is open builds no key.
std::map<std::string, TPooled, std::less<>>& Pool() {
  static std::map<std::string, TPooled, std::less<>> pool;
  return pool;
}

using Clock = std::chrono::steady_clock;

// The database files lately found locked, with when that was.
std::map<std::string, Clock::time_point, std::less<>>& LockedFiles() {
  static std::map<std::string, Clock::time_point, std::less<>> files;
  return files;
}

// How long ago Path was found locked, while that is recent enough to count.
std::optional<Clock::duration> LockedSince(const std::string& Path) {
  auto& files = LockedFiles();
  const auto it = files.find(Path);
  if (it == files.end())
    return std::nullopt;
  const Clock::duration age = Clock::now() - it->second;
  if (age > std::chrono::milliseconds(kLockedVerdictMs)) {
    files.erase(it);
    return std::nullopt;
  }
  return age;
}

// A file name as an SQLite URI path: everything but unreserved characters
// and slashes percent-encoded.
std::string UriPath(const std::string& Path) {
  std::string out = "file:";
  for (const char c : Path) {
    const auto u = static_cast<unsigned char>(c);
    if ((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') ||
        std::strchr("/-._~", c) != nullptr) {
      out += c;
    } else {
      out += Format("%%%02X", static_cast<unsigned>(u));
    }
  }
  return out;
}

// True when the file's header says it is in WAL mode.
bool IsWalDatabase(const std::string& Path) {
  std::ifstream in(Path, std::ios::binary);
  char header[20] = {};
  return in.read(header, sizeof header) && std::memcmp(header, "SQLite format 3", 16) == 0 &&
         header[18] == 2 && header[19] == 2;
}

// The size of a file, or -1 when it cannot be looked at.
long long FileSize(const std::string& Path) {
  struct stat st {};
  return ::stat(Path.c_str(), &st) == 0 ? static_cast<long long>(st.st_size) : -1;
}

bool IsReadOnlyFailure(int Code) {
  return Code == SQLITE_READONLY_DIRECTORY || Code == SQLITE_READONLY_CANTINIT ||
         Code == SQLITE_READONLY_RECOVERY || (Code & 0xff) == SQLITE_CANTOPEN;
}

}  // namespace

Connection::~Connection() {
  // Every statement holds the connection, and retired ones wait only while
  // a reading table holds it, so none is left to finalize.
  FReaders = 0;
  FinishRetired();
  sqlite3_close(FDb);
}

std::uint64_t Connection::StartReading() noexcept {
  FMostReaders = std::max(FMostReaders, ++FReaders);
  return ++FCursorsOpened;
}

void Connection::StopReading() noexcept {
  --FReaders;
}

bool Connection::Retire(sqlite3_stmt* Stmt, std::uint64_t Opened) {
  if (FReaders == 0 || static_cast<int>(FRetired.size()) >= FMostReaders)
    return false;
  try {
    FRetired.emplace_back(Opened, Stmt);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

void Connection::FinishRetired() noexcept {
  if (FReaders > 0)
    return;
  FMostReaders = 0;
  if (FRetired.empty())
    return;
  // The cursor opened last is at the front of SQLite's list.
  std::sort(FRetired.begin(), FRetired.end(),
            [](const auto& a, const auto& b) { return a.first > b.first; });
  for (const auto& [opened, stmt] : FRetired)
    sqlite3_finalize(stmt);
  FRetired.clear();
}

std::shared_ptr<Connection> Connection::Open(const std::string& Path, const std::string& Context,
                                             bool ReadOnly, bool Immutable) {
  sqlite3* db = nullptr;
  // Never SQLITE_OPEN_CREATE: a missing file is an error, not a new empty
  // database. Paths are absolute, so only the immutable open is a URI.
  const std::string name = Immutable ? UriPath(Path) + "?mode=ro&immutable=1" : Path;
  const int flags = (ReadOnly || Immutable ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE) |
                    SQLITE_OPEN_EXRESCODE | (Immutable ? SQLITE_OPEN_URI : 0);
  const int rc = sqlite3_open_v2(name.c_str(), &db, flags, nullptr);
  if (rc != SQLITE_OK) {
    // SQLite's text for a failed open is the same for every cause; the
    // system's error tells them apart (no such file, permission denied).
    const int systemError = db ? sqlite3_system_errno(db) : 0;
    sqlite3_close(db);
    std::string text = sqlite3_errstr(rc);
    if (systemError == EMFILE) {
      text += Format(" (%s: the limit of open files, %d, is reached)", std::strerror(systemError),
                     OpenFileLimit());
    } else if (systemError != 0) {
      text += Format(" (%s)", std::strerror(systemError));
    }
    throw EDBEngineError(rc & 0xff, rc, Format("%s: %s [%s]", Context, text, ResultCodeName(rc)));
  }
  sqlite3_extended_result_codes(db, 1);
  auto conn = std::make_shared<Connection>(Key(), db, Path, ReadOnly || Immutable);
  conn->FWaitMs = BusyTimeout();
  sqlite3_busy_timeout(db, conn->FWaitMs);
  return conn;
}

void Connection::Probe(const std::string& Context, bool Wait) {
  if (!Wait)
    sqlite3_busy_timeout(FDb, FWaitMs = 0);
  const int waitMs = BusyTimeout();
  const TScopeExit restore([this, waitMs] { sqlite3_busy_timeout(FDb, FWaitMs = waitMs); });
  Statement probe(shared_from_this(), "SELECT 1 FROM sqlite_schema LIMIT 1", Context);
  probe.Step();
}

void Connection::Fail(int Code, const std::string& Context) const {
  if ((Code & 0xff) == SQLITE_CANTOPEN && sqlite3_system_errno(FDb) == EMFILE) {
    RaiseEngineError(Code, FDb, Context,
                     Format("(%s: the limit of open files, %d, is reached)", std::strerror(EMFILE),
                            OpenFileLimit()));
  }
  if ((Code & 0xff) != SQLITE_BUSY || FPath == ":memory:")
    RaiseEngineError(Code, FDb, Context);
  std::string note;
  if (FWaitMs > 0) {
    note = Format("(waited %d ms)", FWaitMs);
  } else if (const auto since = LockedSince(FPath)) {
    note = Format(
        "(found locked %d ms ago by an earlier open; not waited for again)",
        static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(*since).count()));
  } else {
    note = "(the busy timeout is 0 ms)";
  }
  LockedFiles()[FPath] = Clock::now();
  RaiseEngineError(Code, FDb, Context, note);
}

std::shared_ptr<Connection> Connection::Acquire(const std::string& Path,
                                                const std::string& Context) {
  return Acquire(Path, Context, TrialOpens());
}

std::shared_ptr<Connection> Connection::Acquire(const std::string& Path, const std::string& Context,
                                                bool ReadOnly) {
  // A file found locked a moment ago is tried once, without the wait.
  const bool wait = !LockedSince(Path);
  auto& pool = Pool();
  auto it = pool.find(Path);
  if (it != pool.end()) {
    if (auto shared = it->second.Of(ReadOnly).lock()) {
      if (!wait) {
        shared->Probe(Context, false);
        LockedFiles().erase(Path);
      }
      return shared;
    }
  }
  std::shared_ptr<Connection> conn = Open(Path, Context, ReadOnly);
  // Read the schema now: a file that is no database, or a damaged one,
  // fails here rather than at some later statement.
  try {
    conn->Probe(Context, wait);
  } catch (const EDBEngineError& e) {
    if (!IsReadOnlyFailure(e.ExtendedCode()) || !IsWalDatabase(Path))
      throw;
    conn = OpenReadOnlyWal(Path, Context, e);
  }
  LockedFiles().erase(Path);
  for (auto i = pool.begin(); i != pool.end();) {
    i = i->second.Expired() && i->first != Path ? pool.erase(i) : std::next(i);
  }
  pool[Path].Of(ReadOnly) = conn;
  return conn;
}

std::shared_ptr<Connection> Connection::OpenReadOnlyWal(const std::string& Path,
                                                        const std::string& Context,
                                                        const EDBEngineError& Failure) {
  const std::string folder = std::filesystem::path(Path).parent_path().string();
  // Only a folder that cannot be written keeps SQLite from making the
  // log and its index; anything else is the failure it was.
  if (::access(folder.c_str(), W_OK) == 0)
    throw Failure;
  const std::string wal = Path + "-wal";
  const std::string shm = Path + "-shm";
  // An empty or missing log means every committed change is in the file:
  // read it as a file that nobody changes.
  if (FileSize(wal) <= 0) {
    std::shared_ptr<Connection> conn = Open(Path, Context, true, /*Immutable=*/true);
    conn->Probe(Context, true);
    return conn;
  }
  const bool shmThere = ::access(shm.c_str(), F_OK) == 0;
  const int readError = shmThere && ::access(shm.c_str(), R_OK) != 0 ? errno : 0;
  if (shmThere && readError == 0)
    throw Failure;  // SQLite reads a log through a read-only index itself
  const std::string why =
      shmThere ? Format("which cannot be read (%s)", std::strerror(readError))
               : Format("which is missing and cannot be made, as the folder %s cannot be written",
                        folder);
  throw EDBEngineError(
      Failure.ErrorCode(), Failure.ExtendedCode(),
      Format("%s: the database is in WAL mode and its log %s holds changes that are not yet in "
             "the file; reading them needs the log's index %s, %s (open the database once "
             "where it can be written, so that the log is folded into the file) [%s]",
             Context, wal, shm, why, ResultCodeName(Failure.ErrorCode())));
}

bool Connection::IsOpen(const std::string& Path) {
  const auto& pool = Pool();
  const auto it = pool.find(Path);
  return it != pool.end() && !it->second.Expired();
}

std::shared_ptr<Connection> Connection::OpenMemory(const std::string& Context) {
  return Open(":memory:", Context, TrialOpens());
}

// ---------------------------------------------------------------------------
// Statements

Statement::Statement(std::shared_ptr<Connection> Conn, std::string_view Sql,
                     const std::string& Context, std::string_view* Tail)
    : FConn(std::move(Conn)), FContext(Context) {
  const char* tail = nullptr;
  const int rc =
      sqlite3_prepare_v2(FConn->Handle(), Sql.data(), static_cast<int>(Sql.size()), &FStmt, &tail);
  if (rc != SQLITE_OK) {
    sqlite3_finalize(FStmt);
    FStmt = nullptr;
    FConn->Fail(rc, FContext);
  }
  if (Tail)
    *Tail = tail ? Sql.substr(static_cast<size_t>(tail - Sql.data())) : std::string_view();
}

Statement::~Statement() {
  sqlite3_finalize(FStmt);
}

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
  FConn->Fail(rc, FContext);
}

void Statement::Reset() noexcept {
  if (FStmt)
    sqlite3_reset(FStmt);
}

void Statement::BindText(int Index, std::string_view Value) {
  const int rc = sqlite3_bind_text(FStmt, Index, Value.data(), static_cast<int>(Value.size()),
                                   SQLITE_TRANSIENT);
  if (rc != SQLITE_OK)
    FConn->Fail(rc, FContext);
}

int Statement::ColumnCount() const noexcept {
  return FStmt ? sqlite3_column_count(FStmt) : 0;
}

std::string Statement::ColumnName(int Column) const {
  const char* name = sqlite3_column_name(FStmt, Column);
  return name ? name : "";
}

std::string Statement::ColumnDeclType(int Column) const {
  const char* type = sqlite3_column_decltype(FStmt, Column);
  return type ? type : "";
}

korvane::TVariant Statement::ColumnValue(int Column) const {
  switch (sqlite3_column_type(FStmt, Column)) {
    case SQLITE_INTEGER:
      return static_cast<std::int64_t>(sqlite3_column_int64(FStmt, Column));
    case SQLITE_FLOAT:
      return sqlite3_column_double(FStmt, Column);
    case SQLITE_TEXT: {
      const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(FStmt, Column));
      const int size = sqlite3_column_bytes(FStmt, Column);
      return std::string(text ? text : "", static_cast<size_t>(size));
    }
    case SQLITE_BLOB: {
      const auto* data = static_cast<const std::uint8_t*>(sqlite3_column_blob(FStmt, Column));
      const int size = sqlite3_column_bytes(FStmt, Column);
      return data ? korvane::TBytes(data, data + size) : korvane::TBytes();
    }
    default:
      return {};
  }
}

std::int64_t Statement::ColumnInt64(int Column) const {
  return sqlite3_column_int64(FStmt, Column);
}

// ---------------------------------------------------------------------------

TFieldType FieldTypeOfDecl(std::string_view DeclType) noexcept {
  if (DeclType.empty())
    return ftUnknown;
  // Parts are matched without regard to ASCII case, as SQLite matches
  // them. Declared types are short: they are upper-cased on the stack,
  // with the heap only for a long one.
  char buffer[64];
  std::string longType;
  char* upper = buffer;
  if (DeclType.size() > sizeof buffer) {
    longType.resize(DeclType.size());
    upper = longType.data();
  }
  for (size_t i = 0; i < DeclType.size(); ++i) {
    const char c = DeclType[i];
    upper[i] = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
  }
  const std::string_view type(upper, DeclType.size());
  const auto has = [type](std::string_view part) { return type.find(part) != type.npos; };
  // Names that say more than their SQLite affinity come first.
  if (has("BOOL"))
    return ftBoolean;
  if (has("DATETIME") || has("TIMESTAMP"))
    return ftDateTime;
  if (has("DATE"))
    return ftDate;
  if (has("TIME"))
    return ftTime;
  // Then SQLite's own affinity rules, in their order.
  if (has("INT"))
    return ftInteger;
  if (has("CHAR") || has("CLOB") || has("TEXT"))
    return ftString;
  if (has("BLOB"))
    return ftBlob;
  if (has("REAL") || has("FLOA") || has("DOUB") || has("NUMERIC") || has("DECIMAL"))
    return ftFloat;
  return ftUnknown;
}

}  // namespace korvane::sqlite
