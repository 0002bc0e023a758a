// DesignerSession: what the designer window works on, without its widgets:
// the package loaded through the loader, the palette, the form files read
// as modules in the designing state, and the "Test open" of an opener.
//
//   TDesignerSession session("build/package/Korvane.so");  // loaded, registered
//   session.Load({"Orders.dfm"});                           // designing: nothing opens
//   ... the window edits the modules through their designers ...
//   // leaving: modules freed, package classes unregistered, package finalized
//
// The opener's classes come from the package, never from this program: the
// package's TVYXKorvane is the one its editors are registered for. So that
// form files can name them, the classes on the package's palette pages are
// registered for reading while the package is loaded.
//
// Thread model: the user-interface thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "host/OpenReport.h"
#include "platform/designtime/DesignIntf.h"
#include "platform/designtime/FormDesigner.h"
#include "platform/designtime/PackageLoader.h"

namespace korvane::designer {

// Whether the component is an opener: of the package's TCustomKorvane or a
// class derived from it (found by name: the class is the package's).
bool IsOpener(const TComponent* Component);

// The first opener of a module, in owned-component order, or null.
TComponent* FirstOpener(const TComponent* Root);

// The entries of an opener's Tables list, read through its published
// properties; an entry whose stored reference named nothing is given by
// the name the file stored, which the entry keeps.
std::vector<host::TListedDataSet> OpenerEntries(const TComponent* Opener);

// What a Test open adds when an alias was not found: the alias file that
// was read (or that none was), and how to give another.
std::string AliasHint();

// What a "Test open" shows.
struct TTestOpenResult {
  // The per-data-set report, as `korvane open` prints it.
  std::string Report;
  // The exception displays and message boxes of the open, one per line.
  std::string Messages;
  bool Faulty = false;
};

class TDesignerSession {
 public:
  // Loads the package module (EPackageError naming it when it cannot) and
  // puts the platform's data-access page on the palette.
  explicit TDesignerSession(const std::string& PackageFile);
  // Frees the modules first (their components run the package's code), then
  // takes the package's classes and registrations out and finalizes it.
  ~TDesignerSession();
  TDesignerSession(const TDesignerSession&) = delete;
  TDesignerSession& operator=(const TDesignerSession&) = delete;

  // Reads the form files as modules (see TFormModuleSet::Load).
  void Load(const std::vector<std::string>& FileNames, const std::string& Encoding = {});

  TFormModuleSet& Modules() noexcept { return *FModules; }
  const TPackageModule& Package() const noexcept { return *FPackage; }
  // The palette pages: the package's and the platform's, in registration order.
  std::vector<TPalettePage> PalettePages() const;
  // The module that owns Component (or whose root it is), or null.
  TFormModule* ModuleOf(const TComponent* Component) const;

  // A new, empty data module of that name, to be saved as FileName; raises
  // EInvalidOperation when a module of that name is open.
  TFormModule& NewDataModule(const std::string& Name, const std::string& FileName);
  // The names of the other modules whose components refer to a component of
  // Module (or to Module itself).
  std::vector<std::string> ModulesReferring(const TFormModule& Module) const;
  // Frees the module.
  void CloseModule(const TFormModule& Module);

  // Sets Active on the opener against the real databases (read-only, as
  // `korvane open` does), reports how each of its data sets ended and closes
  // them again. The opener's Active and the module are left as they were:
  // the designer is not told of any change.
  TTestOpenResult TestOpen(TComponent* Opener);

 private:
  // Frees the modules, takes the registrations out and releases the package.
  void Release() noexcept;

  std::unique_ptr<TPackageModule> FPackage;
  std::unique_ptr<TFormModuleSet> FModules;
  std::vector<TClass> FRegisteredClasses;
  int FPlatformGroup = 0;
};

}  // namespace korvane::designer
