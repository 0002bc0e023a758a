// Any bytes read as a form file into live components, with the class
// library's and the opener's classes registered: either the module is read
// (and then freed), or the read raises an Exception and leaves nothing
// behind. A crash, a sanitizer report, a leak, a hang or any other
// exception is a fault.
//
// A form file may store Active = True on a TTable or TQuery and
// Connected = True on a TDatabase, which the read applies once the module
// has loaded; a TQuery then runs whatever SQL the input holds. So that no
// input can reach, create or change a database of this machine, start-up
//  - makes SQLite's default file system one that refuses to open or delete
//    any named file: only in-memory databases and the engine's anonymous
//    temporary files work (a query on a directory database runs on an
//    in-memory one, with every table file's attachment refused). Names
//    still resolve as usual, so a directory may be listed, but nothing in
//    it is opened;
//  - makes an empty file in a new temporary directory (removed at exit) the
//    alias file, so that no alias of the user's own configuration is used;
//  - gives every connection a budget of work and a small size limit, so
//    that SQL which would run for ever or build huge values is interrupted
//    with an engine error instead.
// Every refusal is an ordinary EDBEngineError, handled like any other.
#include <sqlite3.h>
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <ostream>
#include <streambuf>
#include <string>
#include <string_view>

#include "platform/controls/Forms.h"
#include "platform/core/Units.h"
#include "platform/data/DBAliases.h"
#include "platform/streaming/Streaming.h"
#include "runtime/VYXKorvane.h"

namespace {

namespace fs = std::filesystem;

// ---------------------------------------------------------------------------
// A file system for SQLite that opens nothing by name.

sqlite3_vfs RefusingVfs;
sqlite3_vfs* RealVfs = nullptr;

int RefuseOpen(sqlite3_vfs* /*Vfs*/, const char* Name, sqlite3_file* File, int Flags,
               int* OutFlags) {
  // Anonymous temporary files (sorting, sub-journals) are created and
  // removed by the engine itself and never named; everything else is refused.
  if (Name == nullptr)
    return RealVfs->xOpen(RealVfs, Name, File, Flags, OutFlags);
  File->pMethods = nullptr;
  return SQLITE_CANTOPEN;
}

int RefuseDelete(sqlite3_vfs* /*Vfs*/, const char* /*Name*/, int /*SyncDir*/) {
  return SQLITE_IOERR_DELETE;
}

void InstallRefusingVfs() {
  RealVfs = sqlite3_vfs_find(nullptr);
  if (!RealVfs) {
    std::fprintf(stderr, "fuzz_load: SQLite has no file system to wrap\n");
    std::abort();
  }
  RefusingVfs = *RealVfs;
  RefusingVfs.zName = "korvane-fuzz-refusing";
  RefusingVfs.pNext = nullptr;
  RefusingVfs.xOpen = RefuseOpen;
  RefusingVfs.xDelete = RefuseDelete;
  if (sqlite3_vfs_register(&RefusingVfs, 1) != SQLITE_OK) {
    std::fprintf(stderr, "fuzz_load: cannot register the refusing file system\n");
    std::abort();
  }
}

// ---------------------------------------------------------------------------
// Limits for every connection, set as it opens.

constexpr int kProgressSteps = 1000;     // virtual machine steps per callback
constexpr int kProgressBudget = 20000;   // callbacks per input
constexpr int kMaxValueBytes = 1 << 20;  // strings and blobs
int ProgressCalls = 0;

int OnProgress(void* /*Data*/) {
  return ++ProgressCalls > kProgressBudget ? 1 : 0;
}

int LimitConnection(sqlite3* Db, const char** /*ErrorText*/, const sqlite3_api_routines* /*Api*/) {
  sqlite3_limit(Db, SQLITE_LIMIT_LENGTH, kMaxValueBytes);
  sqlite3_progress_handler(Db, kProgressSteps, OnProgress, nullptr);
  return SQLITE_OK;
}

// ---------------------------------------------------------------------------

// Swallows the headless interface's displays.
class TNullBuffer : public std::streambuf {
 protected:
  int overflow(int c) override { return c; }
};
TNullBuffer NullBuffer;
std::ostream NullStream(&NullBuffer);

fs::path TempDir;

void RemoveTempDir() {
  std::error_code ec;
  if (!TempDir.empty())
    fs::remove_all(TempDir, ec);
}

void SetUp() {
  std::string pattern = (fs::temp_directory_path() / "korvane-fuzz-load-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) {
    std::perror("fuzz_load: mkdtemp");
    std::abort();
  }
  TempDir = pattern;
  std::atexit(RemoveTempDir);
  // The working directory stays as it is: libFuzzer takes the corpus,
  // inputs and artifact prefix relative to it.
  const fs::path aliases = TempDir / "aliases.ini";
  if (std::FILE* f = std::fopen(aliases.c_str(), "w")) {
    std::fclose(f);
  } else {
    std::perror("fuzz_load: aliases.ini");
    std::abort();
  }
  korvane::SetAliasFile(aliases.string());

  InstallRefusingVfs();
  sqlite3_auto_extension(reinterpret_cast<void (*)()>(LimitConnection));

  korvane::SetUserInterface(std::make_unique<korvane::THeadlessInterface>(NullStream));
  KORVANE_INITIALIZE_UNITS(KORVANE_PLATFORM_UNITS)
  korvane::RegisterKorvaneClasses();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
  SetUp();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view form(reinterpret_cast<const char*>(data), size);
  ProgressCalls = 0;
  korvane::TFormReadOptions options;
  options.SourceName = "fuzz.dfm";
  try {
    TComponent* root = korvane::ReadComponentResource(form, nullptr, options);
    delete root;
  } catch (const Exception&) {
  }
  return 0;
}
