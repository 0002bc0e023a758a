#include "host/Modules.h"

#include "host/FormClasses.h"
#include "runtime/VYXKorvane.h"

namespace korvane::host {

void RegisterModuleClasses() {
  RegisterPlatformClasses();
  RegisterKorvaneClasses();
}

void LoadModules(TFormModuleSet& Modules, const std::vector<std::string>& FileNames,
                 const TFormModuleOptions& Options) {
  RegisterModuleClasses();
  Modules.Load(FileNames, Options);
}

std::vector<TOpenerOf> Openers(const TFormModuleSet& Modules) {
  std::vector<TOpenerOf> out;
  for (const auto& m : Modules.Modules()) {
    for (int i = 0; i < m->Root->ComponentCount(); ++i) {
      if (auto* opener = dynamic_cast<TVYXKorvane*>(m->Root->Components(i)))
        out.push_back({m.get(), opener});
    }
  }
  return out;
}

TComponent* NamedComponent(const TFormModuleSet& Modules, const TComponent* Module,
                           const std::string& Stored) {
  if (!Module || Stored.empty())
    return nullptr;
  const std::size_t dot = Stored.find('.');
  if (dot == std::string::npos)
    return Module->FindComponent(Stored);
  const TFormModule* other = Modules.FindModule(std::string_view(Stored).substr(0, dot));
  const TComponent* root = other ? other->Root.get() : nullptr;
  if (!root && SameText(std::string_view(Stored).substr(0, dot), Module->Name()))
    root = Module;
  return root ? root->FindComponent(std::string_view(Stored).substr(dot + 1)) : nullptr;
}

std::string UnavailableClass(const TComponent* Component) {
  if (const auto* stored = dynamic_cast<const TStoredComponent*>(Component))
    return "class " + stored->StoredClassName() + " is not available here";
  return {};
}

}  // namespace korvane::host
