#include "host/Modules.h"

#include "host/Commands.h"
#include "host/FormClasses.h"
#include "platform/data/DBTables.h"
#include "runtime/VYXKorvane.h"

namespace korvane::host {

void RegisterModuleClasses() {
  RegisterPlatformClasses();
  RegisterKorvaneClasses();
}

TModuleSet::TModuleSet() = default;

TModuleSet::~TModuleSet() = default;

void TModuleSet::Load(const std::vector<std::string>& FileNames, const TModuleOptions& Options) {
  RegisterModuleClasses();
  try {
    FSet.Load(FileNames,
              TFormModuleOptions{.Designing = Options.Designing, .Encoding = Options.Encoding});
  } catch (...) {
    Sync();
    throw;
  }
  Sync();
}

void TModuleSet::Sync() {
  const auto& read = FSet.Modules();
  for (std::size_t i = FModules.size(); i < read.size(); ++i) {
    auto module = std::make_unique<TModule>();
    module->FileName = read[i]->FileName;
    module->Root = read[i]->Root;
    FModules.push_back(std::move(module));
  }
  for (std::size_t i = 0; i < read.size(); ++i)
    FModules[i]->Unresolved = read[i]->Unresolved;
}

const TModule* TModuleSet::FindModule(std::string_view RootName) const {
  for (const auto& m : FModules) {
    if (SameText(m->Root->Name(), RootName))
      return m.get();
  }
  return nullptr;
}

std::vector<TOpenerOf> TModuleSet::Openers() const {
  std::vector<TOpenerOf> out;
  for (const auto& m : FModules) {
    for (int i = 0; i < m->Root->ComponentCount(); ++i) {
      if (auto* opener = dynamic_cast<TVYXKorvane*>(m->Root->Components(i)))
        out.push_back({m.get(), opener});
    }
  }
  return out;
}

std::string TModuleSet::UnresolvedName(const TObject* Instance) const {
  for (const auto& m : FModules) {
    for (const TUnresolvedReference& ref : m->Unresolved) {
      if (ref.Instance == Instance)
        return ref.Name;
    }
  }
  return {};
}

}  // namespace korvane::host
