// Modules: form files loaded side by side, as the open, check and tables
// commands see them. The modules are the designer core's module set
// (platform/designtime/FormDesigner.h), which keeps every module alive until
// it is freed, so that "Module.Component" references and database components
// resolve across the files, whatever the order in which they were named;
// this unit adds what only the commands know: the run-time opener's class.
#pragma once

#include <string>
#include <vector>

#include "host/OpenerEntries.h"
#include "platform/designtime/FormDesigner.h"

class TVYXKorvane;

namespace korvane::host {

struct TOpenerOf {
  const TFormModule* Module = nullptr;
  TVYXKorvane* Opener = nullptr;
};

// Every TVYXKorvane of the modules: module order, then owned-component order.
std::vector<TOpenerOf> Openers(const TFormModuleSet& Modules);

// Registers the classes that the command's form files may name. Calling it
// again does nothing.
void RegisterModuleClasses();

// Registers those classes and reads the files into Modules (see
// TFormModuleSet::Load, whose errors it raises).
void LoadModules(TFormModuleSet& Modules, const std::vector<std::string>& FileNames,
                 const TFormModuleOptions& Options);

// "class TADOTable is not available here" for a component of a class the
// program lacks (read as it is stored), "" for any other or none.
std::string UnavailableClass(const TComponent* Component);

}  // namespace korvane::host
