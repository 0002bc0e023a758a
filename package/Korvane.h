// Korvane: the package unit. The module's entry points, and the unit
// routines of the package's own units, which the unit table names.
//
// The module exports Initialize, Finalize and GetPackageInfoTable both
// plain (extern "C", as a loader looks them up) and qualified with the
// package name (Korvane::Initialize, ...); both names are one routine.
//
// The unit table, in initialization order, each unit after those it uses:
// SysInit, System, utConsts, then the platform's units (platform/core/Units.h)
// in their layer order, VYXKorvane, and fmFindDatabase, fmTablesToOpen,
// KorvaneEditors and RegKorvane last. Its count follows from our platform:
// the class library is one small library split into the units that the
// package's units use (SysUtils, Classes, TypInfo, ... Forms, DesignIntf),
// not the dozens of units of the four packages the package declares it
// requires, so the table is shorter than theirs would be; the package's own
// units stand in the same places.
#pragma once

#include "platform/designtime/Packages.h"

namespace Korvane {

// Runs the units' initialization routines in table order.
void Initialize();
// Runs their finalization routines in reverse order.
void Finalize();
const korvane::TPackageInfoTable* GetPackageInfoTable();
// The package unit's own initialization, the module's entry routine: it
// runs none of the package's units (the host calls Initialize for that).
void Initialization();

}  // namespace Korvane

extern "C" {
void Initialize();
void Finalize();
const korvane::TPackageInfoTable* GetPackageInfoTable();
}

// The package's own units: their routines only keep each unit's
// initialization count.
namespace VYXKorvane {
void Initialization();
void Finalization();
}  // namespace VYXKorvane
namespace fmFindDatabase {
void Initialization();
void Finalization();
}  // namespace fmFindDatabase
namespace fmTablesToOpen {
void Initialization();
void Finalization();
}  // namespace fmTablesToOpen
