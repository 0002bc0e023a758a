// FormClasses: the class library's classes that form files may name.
#pragma once

namespace korvane::host {

// Initializes every unit of the class library (platform/core/Units.h), which
// registers the forms, data modules, every control and the data-access
// classes, so that any form file of the class library reads. Calling it
// again does nothing.
void RegisterPlatformClasses();

// Puts the platform's data-access components (TDatabase, TTable, TQuery) on
// the palette page "Data Access" of the current registry, as a designer
// host does at start-up.
void RegisterDataAccessComponents();

}  // namespace korvane::host
