// Chooses the engine for a location; the engines themselves live in
// platform/sqlite and platform/postgres.
#include "platform/DBEngine.h"

#ifndef KORVANE_NO_ENGINES
#include "platform/postgres/Engine.h"
#include "platform/sqlite/Engine.h"
#endif

namespace korvane {

namespace {
// These three settings are process-wide and plain, with no lock around them. A change replaces the
// value for whoever reads it next.
TLoginDialog TheLoginDialog = nullptr;
bool TheTrialOpens = false;
int TheBusyTimeout = kDefaultBusyTimeoutMs;
}  // namespace

// A build without engines (the Windows package module) has its own
// versions of these two (platform/win32/NoEngines.cpp).
#ifndef KORVANE_NO_ENGINES
std::shared_ptr<TEngineConnection> ConnectEngine(const TDatabaseLocation& Location,
                                                 const std::string& Context,
                                                 const TLoginPrompt& Login, bool Private) {
  // Only the server branch receives Login and Private; for a file or directory both arguments have
  // no effect.
  switch (Location.Kind) {
    case TDatabaseLocation::lkFile:
      return sqlite::ConnectFileDatabase(Location.Path, Context);
    case TDatabaseLocation::lkDirectory:
      return sqlite::ConnectDirectoryDatabase(Location.Path, Context);
    case TDatabaseLocation::lkServer:
      return postgres::ConnectServerDatabase(Location, Context, Login, Private);
  }
  // Each enumerator returns above, so this is reached only when Kind holds a value outside the
  // enum.
  throw EDatabaseError(Format("%s: unknown kind of database", Context));
}

bool IsDatabaseFileOpen(const std::string& Path) {
  return sqlite::Connection::IsOpen(Path);
}
#endif

void SetTrialOpens(bool Value) noexcept {
  TheTrialOpens = Value;
}

bool TrialOpens() noexcept {
  return TheTrialOpens;
}

void SetBusyTimeout(int Milliseconds) noexcept {
  // A negative wait is stored as 0: -5 becomes 0, which on SQLite means failing at once.
  TheBusyTimeout = Milliseconds < 0 ? 0 : Milliseconds;
}

int BusyTimeout() noexcept {
  return TheBusyTimeout;
}

// The initializers copy the old values before the body overwrites them. Nested scopes must
// therefore end in reverse order, as block-scoped objects do.
TEngineSettingsScope::TEngineSettingsScope(bool TrialOpens, int BusyTimeoutMs) noexcept
    : FTrialOpens(TheTrialOpens), FBusyTimeoutMs(TheBusyTimeout) {
  SetTrialOpens(TrialOpens);
  SetBusyTimeout(BusyTimeoutMs);
}

TEngineSettingsScope::~TEngineSettingsScope() {
  // The saved timeout already went through the clamp, so the setter puts back exactly that value.
  SetTrialOpens(FTrialOpens);
  SetBusyTimeout(FBusyTimeoutMs);
}

void SetLoginDialog(TLoginDialog Dialog) noexcept {
  TheLoginDialog = Dialog;
}

TLoginDialog LoginDialog() noexcept {
  return TheLoginDialog;
}

}  // namespace korvane
