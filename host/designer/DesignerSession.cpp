#include "host/designer/DesignerSession.h"

#include <sstream>

#include "host/FormClasses.h"
#include "host/OpenerEntries.h"
#include "platform/controls/Forms.h"
#include "platform/core/Scopes.h"
#include "platform/core/TypInfo.h"
#include "platform/data/DBAliases.h"
#include "platform/data/DBEngine.h"
#include "platform/designtime/DesignEditors.h"

namespace korvane::designer {

namespace {

// The group under which the platform's own palette page is merged into the
// host's registry; packages get positive groups from the loader.
constexpr int kPlatformGroup = -1;

const TPropInfo* PropOf(const TObject* Object, std::string_view Name, TPropKind Kind) {
  const TPropInfo* p = GetPropInfo(Object, Name);
  return p && p->Kind() == Kind ? p : nullptr;
}

}  // namespace

bool IsOpener(const TComponent* Component) {
  for (TClass c = Component ? Component->ClassType() : nullptr; c; c = c->Parent) {
    if (std::string_view(c->Name) == "TCustomKorvane")
      return true;
  }
  return false;
}

TComponent* FirstOpener(const TComponent* Root) {
  for (int i = 0; Root && i < Root->ComponentCount(); ++i) {
    if (IsOpener(Root->Components(i)))
      return Root->Components(i);
  }
  return nullptr;
}

std::vector<host::TListedDataSet> OpenerEntries(const TComponent* Opener) {
  std::vector<host::TListedDataSet> entries;
  const TPropInfo* tables = PropOf(Opener, "Tables", TPropKind::Collection);
  auto* list = tables ? dynamic_cast<TCollection*>(tables->GetObject(Opener)) : nullptr;
  for (int i = 0; list && i < list->Count(); ++i) {
    TCollectionItem* item = list->GetItem(i);
    host::TListedDataSet entry;
    if (const TPropInfo* p = PropOf(item, "TableToOpen", TPropKind::Component))
      entry.DataSet = dynamic_cast<TDataSet*>(p->GetObject(item));
    if (!entry.DataSet)
      if (const TStoredProperty* stored = host::StoredReference(item))
        entry.StoredName = stored->Value;
    entries.push_back(std::move(entry));
  }
  return entries;
}

TDesignerSession::TDesignerSession(const std::string& PackageFile)
    : FPackage(TPackageModule::Load(PackageFile)), FModules(std::make_unique<TFormModuleSet>()) {
  host::RegisterPlatformClasses();
  // No class of the package may stay registered once it is released.
  const TScopeFail release([this] { Release(); });
  // Form files name the package's components: its palette classes are
  // the ones they read into, for as long as the package is loaded.
  for (const TPalettePage& page : FPackage->Registrations().PalettePages()) {
    for (TClass c : page.Classes) {
      if (!GetClass(c->Name)) {
        RegisterClass(c);
        FRegisteredClasses.push_back(c);
      }
    }
  }
  TDesignRegistry platform;
  {
    TRegistrationScope scope(platform);
    host::RegisterDataAccessComponents();
  }
  DesignRegistry().Merge(std::move(platform), kPlatformGroup);
  FPlatformGroup = kPlatformGroup;
}

TDesignerSession::~TDesignerSession() {
  Release();
}

void TDesignerSession::Release() noexcept {
  FModules.reset();
  for (TClass c : FRegisteredClasses)
    UnRegisterClass(c);
  FRegisteredClasses.clear();
  if (FPlatformGroup != 0)
    DesignRegistry().Remove(FPlatformGroup);
  FPlatformGroup = 0;
  FPackage.reset();
}

void TDesignerSession::Load(const std::vector<std::string>& FileNames,
                            const std::string& Encoding) {
  FModules->Load(FileNames, TFormModuleOptions{.Designing = true, .Encoding = Encoding});
}

std::vector<TPalettePage> TDesignerSession::PalettePages() const {
  return DesignRegistry().PalettePages();
}

TFormModule* TDesignerSession::ModuleOf(const TComponent* Component) const {
  return FModules->ModuleOf(Component);
}

std::string AliasHint() {
  const std::string file = AliasFileName();
  if (file.empty())
    return "No alias file was found ($KORVANE_ALIASES, else "
           "$XDG_CONFIG_HOME/korvane/aliases.ini); start the designer with --aliases FILE to "
           "give one.\n";
  return "Aliases were read from " + file +
         "; start the designer with --aliases FILE (or set $KORVANE_ALIASES) to read "
         "another.\n";
}

TFormModule& TDesignerSession::NewDataModule(const std::string& Name, const std::string& FileName) {
  auto module = std::make_unique<TFormModule>();
  module->FileName = FileName;
  module->StoredClassName = "TDataModule";
  module->Root = std::make_unique<TDataModule>(nullptr);
  module->Root->SetDesigning(true);
  module->Root->SetName(Name);
  return FModules->Add(std::move(module));
}

namespace {

// Whether Object or what it holds (sub-objects, collection items) refers
// to a component of Root.
bool RefersTo(const TObject* Object, const TComponent* Root, int Depth = 0) {
  if (!Object || Depth > 8)
    return false;
  for (const TPropInfo* p : GetPropList(Object->ClassType())) {
    switch (p->Kind()) {
      case TPropKind::Component: {
        const auto* c = dynamic_cast<const TComponent*>(p->GetObject(Object));
        if (c && (c == Root || c->Owner() == Root))
          return true;
        break;
      }
      case TPropKind::Object:
        if (RefersTo(p->GetObject(Object), Root, Depth + 1))
          return true;
        break;
      case TPropKind::Collection:
        if (const auto* list = dynamic_cast<const TCollection*>(p->GetObject(Object))) {
          for (int i = 0; i < list->Count(); ++i) {
            if (RefersTo(list->GetItem(i), Root, Depth + 1))
              return true;
          }
        }
        break;
      default:
        break;
    }
  }
  return false;
}

}  // namespace

std::vector<std::string> TDesignerSession::ModulesReferring(const TFormModule& Module) const {
  std::vector<std::string> names;
  for (const auto& m : FModules->Modules()) {
    if (m.get() == &Module)
      continue;
    const TComponent* root = m->Root.get();
    bool refers = RefersTo(root, Module.Root.get());
    for (int i = 0; i < root->ComponentCount() && !refers; ++i)
      refers = RefersTo(root->Components(i), Module.Root.get());
    if (refers)
      names.push_back(root->Name() + " (" + m->FileName + ")");
  }
  return names;
}

void TDesignerSession::CloseModule(const TFormModule& Module) {
  FModules->Remove(Module);
}

TTestOpenResult TDesignerSession::TestOpen(TComponent* Opener) {
  TFormModule* module = ModuleOf(Opener);
  const TPropInfo* active = PropOf(Opener, "Active", TPropKind::Boolean);
  if (!module || !active || !IsOpener(Opener))
    throw EInvalidOperation("Test open needs an opener (TVYXKorvane) of an open module");
  const std::vector<host::TListedDataSet> entries = OpenerEntries(Opener);

  TTestOpenResult result;
  std::ostringstream messages;
  std::ostringstream report;
  {
    // Read-only, as `korvane open` opens; the displays of the open are
    // collected for the report instead of a message box per data set.
    const TEngineSettingsScope engine(true, kDefaultBusyTimeoutMs);
    const TUserInterfaceScope ui(std::make_unique<THeadlessInterface>(messages));
    host::TOpenAttempts attempts;
    std::vector<TDataSet*> stored;  // read as open, kept closed while designing
    for (const host::TListedDataSet& e : entries) {
      attempts.Watch(e.DataSet);
      if (e.DataSet && e.DataSet->StoredActive() && !e.DataSet->Active())
        stored.push_back(e.DataSet);
    }
    const bool wasActive = active->GetOrd(Opener) != 0;
    // However the report ends, the module is left as it was designed.
    const korvane::TScopeExit restore([&] {
      if (wasActive) {
        // The opener stays active as it was stored; only its data sets close.
        for (const host::TListedDataSet& e : entries) {
          if (e.DataSet)
            e.DataSet->Close();
        }
      } else {
        active->SetOrd(Opener, 0);
      }
      // Closing forgets the open state that a designed data set was read
      // with; it is given back the way reading gives it, so that saving
      // writes what the file held.
      for (TDataSet* ds : stored)
        ds->KeepStoredActive(true);
    });
    const auto started = host::TOpenAttempts::TClock::now();
    active->SetOrd(Opener, 1);
    attempts.Finish();
    const auto total = host::TOpenAttempts::TClock::now() - started;
    const host::TOpenerOutcome outcome = host::PrintOpenerReport(
        report, messages, "",
        module->Root->Name() + '.' + Opener->Name() + " (" + module->FileName + ')',
        module->Root.get(), entries, attempts, total);
    result.Faulty = outcome.Faulty();
  }
  result.Report = report.str();
  result.Messages = messages.str();
  if (result.Messages.find("Unknown alias") != std::string::npos ||
      result.Report.find("Unknown alias") != std::string::npos)
    result.Messages += AliasHint();
  return result;
}

}  // namespace korvane::designer
