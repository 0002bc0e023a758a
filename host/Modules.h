// Modules: form files loaded side by side, as the open and check commands
// see them: the designer core's module set (platform/designtime/FormDesigner.h) with
// what the commands report about it. Every module stays alive until the set
// is freed, so that "Module.Component" references and database components
// resolve across the files, whatever the order in which they were named.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "host/OpenReport.h"
#include "platform/core/Classes.h"
#include "platform/designtime/FormDesigner.h"
#include "platform/streaming/Streaming.h"

class TDataSet;
class TVYXKorvane;

namespace korvane::host {

struct TModuleOptions {
  // Read as the designer reads: handler names are kept without code, and a
  // data set or database stored as open is read as closed, so that reading
  // opens nothing.
  bool Designing = false;
  // The code page of text form files written in an 8-bit code page (any
  // name iconv knows); empty for UTF-8.
  std::string Encoding;
};

struct TModule {
  std::string FileName;
  TComponent* Root = nullptr;  // owned by the set
  // References that named nothing, once every module has been read.
  std::vector<TUnresolvedReference> Unresolved;
};

struct TOpenerOf {
  const TModule* Module = nullptr;
  TVYXKorvane* Opener = nullptr;
};

class TModuleSet {
 public:
  TModuleSet();
  // Frees the modules, the last read first.
  ~TModuleSet();
  TModuleSet(const TModuleSet&) = delete;
  TModuleSet& operator=(const TModuleSet&) = delete;

  // Reads each file as a module, in order. A reference of the form
  // "Module.Component" that names a module read later is bound once all
  // are read. A bad file raises EReadError (or the exception a property
  // raised) with the file's name and the position; the modules read before
  // it stay in the set.
  void Load(const std::vector<std::string>& FileNames, const TModuleOptions& Options = {});

  const std::vector<std::unique_ptr<TModule>>& Modules() const noexcept { return FModules; }

  // Every TVYXKorvane of the modules: module order, then owned-component order.
  std::vector<TOpenerOf> Openers() const;

  // The stored name of a reference of Instance that named nothing, or ""
  // when Instance has none.
  std::string UnresolvedName(const TObject* Instance) const;

  // The module whose root has this name (without regard to case), or null.
  const TModule* FindModule(std::string_view RootName) const;

  // The modules as the designer core holds them: their designers, saving.
  korvane::TFormModuleSet& FormModules() noexcept { return FSet; }

 private:
  // Mirrors the modules of FSet, those read since the last call appended.
  void Sync();

  korvane::TFormModuleSet FSet;
  std::vector<std::unique_ptr<TModule>> FModules;
};

// Registers the classes that the command's form files may name.
void RegisterModuleClasses();

}  // namespace korvane::host
