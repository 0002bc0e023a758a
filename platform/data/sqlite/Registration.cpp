// Registers the SQLite engine with the engine interface for database files
// and directories. Linked into every program that links the engine: the
// engine's target names the anchor below as a symbol the link must define,
// so this object is never left out of an archive.
#include "platform/data/sqlite/Engine.h"

namespace {

std::shared_ptr<korvane::TEngineConnection> ConnectFile(const korvane::TDatabaseLocation& Location,
                                                        const std::string& Context,
                                                        const korvane::TLoginPrompt& /*Login*/,
                                                        bool /*Private*/) {
  return korvane::sqlite::ConnectFileDatabase(Location.Path, Context);
}

std::shared_ptr<korvane::TEngineConnection> ConnectDirectory(
    const korvane::TDatabaseLocation& Location, const std::string& Context,
    const korvane::TLoginPrompt& /*Login*/, bool /*Private*/) {
  return korvane::sqlite::ConnectDirectoryDatabase(Location.Path, Context);
}

bool IsFileOpen(const std::string& Path) {
  return korvane::sqlite::Connection::IsOpen(Path);
}

bool Register() {
  korvane::RegisterEngine(korvane::TDatabaseLocation::lkFile, {&ConnectFile, &IsFileOpen});
  korvane::RegisterEngine(korvane::TDatabaseLocation::lkDirectory,
                          {&ConnectDirectory, &IsFileOpen});
  return true;
}

}  // namespace

extern "C" {
extern const bool korvane_engine_sqlite;
const bool korvane_engine_sqlite = Register();
}
