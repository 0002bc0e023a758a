// A fresh temporary directory per test, with real SQLite files made in it
// through the C API, and an environment in which no alias file of the
// person running the tests can leak in.
#pragma once

#include <sqlite3.h>

#include <filesystem>
#include <optional>
#include <string>

namespace korvane::test {

// Sets an environment variable (or unsets it, for nullopt) for the
// lifetime of the object.
class EnvVar {
 public:
  EnvVar(const char* Name, std::optional<std::string> Value);
  ~EnvVar();
  EnvVar(const EnvVar&) = delete;
  EnvVar& operator=(const EnvVar&) = delete;

 private:
  std::string FName;
  std::optional<std::string> FOld;
};

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& Path() const noexcept { return FPath; }
  // An absolute path inside the directory.
  std::string operator/(const std::string& Name) const { return (FPath / Name).string(); }

  // Creates (or extends) the SQLite file Name by running Sql on it.
  std::string CreateDatabase(const std::string& Name, const std::string& Sql) const;
  // Writes a file with exactly this content.
  std::string WriteFile(const std::string& Name, const std::string& Content) const;
  // Makes the directory current for the lifetime of the object.
  void EnterDirectory();

 private:
  std::filesystem::path FPath;
  std::optional<std::filesystem::path> FOldCwd;
  // No alias file from the environment; the default place is in here.
  std::optional<EnvVar> FAliasesVar;
  std::optional<EnvVar> FConfigVar;
};

// A raw connection for checking what the engine really holds.
class RawDb {
 public:
  explicit RawDb(const std::string& Path);
  ~RawDb();
  RawDb(const RawDb&) = delete;
  RawDb& operator=(const RawDb&) = delete;
  // Runs Sql; returns the SQLite result code.
  int Exec(const std::string& Sql);
  // The first column of the first row of Sql, as text ("" for none).
  std::string Scalar(const std::string& Sql);
  sqlite3* Handle() const noexcept { return FDb; }

 private:
  sqlite3* FDb = nullptr;
};

}  // namespace korvane::test
