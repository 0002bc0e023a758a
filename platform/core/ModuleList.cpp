/*
 * Keeps two process-wide vectors of module pointers, one per kind, which the other functions add
 * to, search and prune. The pointers are not owned and lookups read through them, so a module must
 * be taken out before it is destroyed.
 */
#include "platform/core/ModuleList.h"

#include <algorithm>
#include <array>

namespace korvane {

namespace {

std::array<std::vector<TComponent*>, 2>& Lists() {
  static std::array<std::vector<TComponent*>, 2> lists;
  return lists;
}

std::vector<TComponent*>& ListOf(TModuleKind Kind) {
  return Lists()[Kind == TModuleKind::DataModule ? 0 : 1];
}

}  // namespace

void AddOpenModule(TComponent* Module, TModuleKind Kind) {
  if (!Module)
    return;
  std::vector<TComponent*>& list = ListOf(Kind);
  if (std::find(list.begin(), list.end(), Module) == list.end())
    list.push_back(Module);
}

void RemoveOpenModule(TComponent* Module) noexcept {
  // The caller names no kind, so both lists are searched.
  for (std::vector<TComponent*>& list : Lists())
    std::erase(list, Module);
}

const std::vector<TComponent*>& OpenModules(TModuleKind Kind) {
  // This is the live list: adding or removing a module while walking it invalidates the iterators.
  return ListOf(Kind);
}

void ClearOpenModules() noexcept {
  for (std::vector<TComponent*>& list : Lists())
    list.clear();
}

TComponent* FindOpenModule(std::string_view Name) {
  for (TModuleKind kind : {TModuleKind::DataModule, TModuleKind::Form}) {
    for (TComponent* module : ListOf(kind)) {
      if (SameText(module->Name(), Name))
        return module;
    }
  }
  return nullptr;
}

}  // namespace korvane
