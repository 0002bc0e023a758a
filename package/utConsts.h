// utConsts: the package's constants unit. It comes into the package because
// its units use it, and holds nothing that the package uses; only its unit
// routines (which keep its initialization count) are in the module.
#pragma once

namespace utConsts {

void Initialization();
void Finalization();

}  // namespace utConsts
