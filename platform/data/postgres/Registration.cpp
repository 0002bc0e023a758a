// Registers the PostgreSQL engine with the engine interface for database
// servers. Linked into every program that links the engine: the engine's
// target names the anchor below as a symbol the link must define, so this
// object is never left out of an archive.
#include "platform/data/postgres/Engine.h"

namespace {

bool Register() {
  korvane::RegisterEngine(korvane::TDatabaseLocation::lkServer,
                          {&korvane::postgres::ConnectServerDatabase, nullptr});
  return true;
}

}  // namespace

extern "C" {
extern const bool korvane_engine_postgres;
const bool korvane_engine_postgres = Register();
}
