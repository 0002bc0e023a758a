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
      // Only components owned directly by the root are looked at. The pointers are borrowed and
      // stay valid only while the module set keeps its modules.
      if (auto* opener = dynamic_cast<TVYXKorvane*>(m->Root->Components(i)))
        out.push_back({m.get(), opener});
    }
  }
  return out;
}

std::string UnavailableClass(const TComponent* Component) {
  if (const auto* stored = dynamic_cast<const TStoredComponent*>(Component))
    return "class " + stored->StoredClassName() + " is not available here";
  return {};
}

}  // namespace korvane::host
