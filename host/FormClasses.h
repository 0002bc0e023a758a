// FormClasses: the class library's classes that form files may name.
#pragma once

namespace korvane::host {

// Registers the forms, data modules, every control unit's classes and the
// data-access classes, so that any form file of the class library reads.
// Calling it again does nothing.
void RegisterPlatformClasses();

}  // namespace korvane::host
