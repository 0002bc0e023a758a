// Chooses the engine for a location from the engines that registered; the
// engines themselves live in platform/data/sqlite and platform/data/postgres.
#include "platform/data/DBEngine.h"

namespace korvane {

namespace {
TLoginDialog TheLoginDialog = nullptr;
bool TheTrialOpens = false;
int TheBusyTimeout = kDefaultBusyTimeoutMs;

// Each kind's engine; a program without one gets a clear database error.
TEngineEntry& EngineOf(TDatabaseLocation::TKind Kind) {
  // A local static is built on the first call, so an engine that registers during static
  // initialization finds the table ready. There is one slot per kind, three in all, and no range
  // check here: callers test IsKnownKind first or pass a constant.
  static TEngineEntry engines[TDatabaseLocation::lkServer + 1];
  return engines[Kind];
}

const char* KindName(TDatabaseLocation::TKind Kind) noexcept {
  switch (Kind) {
    case TDatabaseLocation::lkFile:
      return "a database file";
    case TDatabaseLocation::lkDirectory:
      return "a database directory";
    case TDatabaseLocation::lkServer:
      return "a database server";
  }
  return "this kind of database";
}

// A cast can put other numbers into a kind, so the range is tested before it indexes the table.
// The test relies on lkFile being the first enumerator and lkServer the last, as does the size of
// the table.
bool IsKnownKind(TDatabaseLocation::TKind Kind) noexcept {
  return Kind >= TDatabaseLocation::lkFile && Kind <= TDatabaseLocation::lkServer;
}

}  // namespace

void RegisterEngine(TDatabaseLocation::TKind Kind, const TEngineEntry& Entry) {
  if (!IsKnownKind(Kind))
    throw EDatabaseError("An engine can only be registered for a known kind of database");
  EngineOf(Kind) = Entry;
}

std::shared_ptr<TEngineConnection> ConnectEngine(const TDatabaseLocation& Location,
                                                 const std::string& Context,
                                                 const TLoginPrompt& Login, bool Private) {
  if (!IsKnownKind(Location.Kind))
    throw EDatabaseError(Format("%s: unknown kind of database", Context));
  const TEngineEntry& engine = EngineOf(Location.Kind);
  // A kind nobody registered still has its default entry, whose Connect is null; it ends in an
  // error that names the kind instead of a call through a null pointer.
  if (!engine.Connect)
    throw EDBEngineError(0, Format("%s: no database engine in this build can open %s", Context,
                                   KindName(Location.Kind)));
  return engine.Connect(Location, Context, Login, Private);
}

bool IsDatabaseFileOpen(const std::string& Path) {
  // One engine usually serves both kinds: it is asked once.
  const auto fileOpen = EngineOf(TDatabaseLocation::lkFile).IsFileOpen;
  const auto directoryOpen = EngineOf(TDatabaseLocation::lkDirectory).IsFileOpen;
  return (fileOpen && fileOpen(Path)) ||
         (directoryOpen && directoryOpen != fileOpen && directoryOpen(Path));
}

void SetTrialOpens(bool Value) noexcept {
  TheTrialOpens = Value;
}

bool TrialOpens() noexcept {
  return TheTrialOpens;
}

void SetBusyTimeout(int Milliseconds) noexcept {
  // Negative values are clamped, so -5 is stored as 0.
  TheBusyTimeout = Milliseconds < 0 ? 0 : Milliseconds;
}

int BusyTimeout() noexcept {
  return TheBusyTimeout;
}

// The initializers save both settings before the body changes them. Nested scopes have to end in
// reverse order, since each puts back the values it found.
TEngineSettingsScope::TEngineSettingsScope(bool TrialOpens, int BusyTimeoutMs) noexcept
    : FTrialOpens(TheTrialOpens), FBusyTimeoutMs(TheBusyTimeout) {
  SetTrialOpens(TrialOpens);
  SetBusyTimeout(BusyTimeoutMs);
}

TEngineSettingsScope::~TEngineSettingsScope() {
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
