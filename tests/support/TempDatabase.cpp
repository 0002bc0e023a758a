/*
 * Gives a test its own directory, environment settings and SQLite files, and cleans up on
 * destruction. TempDir changes two environment variables through EnvVar members, which restore the
 * old values after the destructor body has removed the files. RawDb opens a connection of its own,
 * so that a test can look at a database independently of the code under test.
 */
#include "tests/support/TempDatabase.h"

#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <stdexcept>
#include <vector>

#include "platform/data/DBTables.h"

namespace fs = std::filesystem;

namespace korvane::test {

EnvVar::EnvVar(const char* Name, std::optional<std::string> Value) : FName(Name) {
  // The old value is copied before setenv or unsetenv can invalidate the pointer that getenv
  // returned.
  if (const char* old = std::getenv(Name))
    FOld = old;
  if (Value) {
    ::setenv(Name, Value->c_str(), 1);
  } else {
    ::unsetenv(Name);
  }
}

EnvVar::~EnvVar() {
  if (FOld) {
    ::setenv(FName.c_str(), FOld->c_str(), 1);
  } else {
    ::unsetenv(FName.c_str());
  }
}

TempDir::TempDir() {
  std::string pattern = (fs::temp_directory_path() / "korvane-test-XXXXXX").string();
  // mkdtemp replaces the X's in place, so it needs a writable, null-terminated buffer.
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (!::mkdtemp(buffer.data()))
    throw std::runtime_error("mkdtemp failed");
  FPath = fs::path(buffer.data());
  FAliasesVar.emplace("KORVANE_ALIASES", std::nullopt);
  FConfigVar.emplace("XDG_CONFIG_HOME", (FPath / "config").string());
  korvane::SetAliasFile("");
}

TempDir::~TempDir() {
  korvane::SetAliasFile("");
  // The directory is left before it is deleted; the error code overload keeps the destructor from
  // throwing here.
  if (FOldCwd) {
    std::error_code ec;
    fs::current_path(*FOldCwd, ec);
  }
  // Tests take permissions away; give them back so that all can go.
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(FPath, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    // The owner's rights are added before the increment steps into a folder; otherwise a folder
    // without read permission could not be walked.
    fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
  }
  fs::remove_all(FPath, ec);
}

std::string TempDir::CreateDatabase(const std::string& Name, const std::string& Sql) const {
  const std::string path = *this / Name;
  fs::create_directories(fs::path(path).parent_path());
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
      SQLITE_OK) {
    // SQLite can hand out a connection even when opening fails, and it must still be closed.
    sqlite3_close(db);
    throw std::runtime_error("cannot create " + path);
  }
  char* error = nullptr;
  const int rc = sqlite3_exec(db, Sql.c_str(), nullptr, nullptr, &error);
  const std::string message = error ? error : "";
  sqlite3_free(error);
  sqlite3_close(db);
  if (rc != SQLITE_OK)
    throw std::runtime_error("cannot set up " + path + ": " + message);
  return path;
}

std::string TempDir::WriteFile(const std::string& Name, const std::string& Content) const {
  const std::string path = *this / Name;
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << Content;
  return path;
}

void TempDir::EnterDirectory() {
  // Only the first call saves the folder, so a second call does not record this directory as the
  // one to return to.
  if (!FOldCwd)
    FOldCwd = fs::current_path();
  fs::current_path(FPath);
}

RawDb::RawDb(const std::string& Path) {
  if (sqlite3_open_v2(Path.c_str(), &FDb, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
    throw std::runtime_error("cannot open " + Path);
}

RawDb::~RawDb() {
  sqlite3_close(FDb);
}

int RawDb::Exec(const std::string& Sql) {
  return sqlite3_exec(FDb, Sql.c_str(), nullptr, nullptr, nullptr);
}

std::string RawDb::Scalar(const std::string& Sql) {
  sqlite3_stmt* stmt = nullptr;
  std::string out;
  if (sqlite3_prepare_v2(FDb, Sql.c_str(), -1, &stmt, nullptr) == SQLITE_OK &&
      sqlite3_step(stmt) == SQLITE_ROW) {
    const auto* text = sqlite3_column_text(stmt, 0);
    out = text ? reinterpret_cast<const char*>(text) : "";
  }
  sqlite3_finalize(stmt);
  return out;
}

}  // namespace korvane::test
