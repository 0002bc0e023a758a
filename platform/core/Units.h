// Units: the class library's units, listed once, and what each does when a
// program or a package module initializes it.
//
// A unit's initialization registers the classes it publishes (the units
// without classes only count); its finalization undoes nothing a program
// could notice, so a unit initialized by several modules does its work
// once. The list below is in initialization order, layer by layer and,
// inside a layer, each unit after the units it uses. Every table of units
// is made from it: a package module's unit table (package/Korvane.cpp), the
// classes the host programs read (InitializePlatformUnits), the dialogs'
// and the fuzzers' registrations, the Windows test host's count.
//
// Each unit defines its two routines in its own source with
// KORVANE_DEFINE_PLATFORM_UNIT.
#pragma once

namespace korvane {

// The initialization count of one unit: a unit's routines are
//   void Initialization() { if (Count.Enter()) { ...work... } }
//   void Finalization() { if (Count.Leave()) { ...undo... } }
class TUnitInitCount {
 public:
  // True for the first initialization.
  bool Enter() noexcept { return FCount++ == 0; }
  // True for the last finalization; nothing for a unit never initialized.
  bool Leave() noexcept { return FCount > 0 && --FCount == 0; }
  int Count() const noexcept { return FCount; }

 private:
  int FCount = 0;
};

}  // namespace korvane

// The units of each layer, X(Unit) each; System, the start of every unit
// table, stands apart (see package/Korvane.cpp).
// clang-format off
#define KORVANE_CORE_UNITS(X) \
  X(SysUtils) X(Classes) X(TypInfo) X(Files) X(Resources) X(ModuleList)
#define KORVANE_STREAMING_UNITS(X) \
  X(FormStream) X(Streaming)
#define KORVANE_DATA_UNITS(X) \
  X(DB) X(DBAliases) X(DBTables)
#define KORVANE_CONTROLS_UNITS(X) \
  X(Graphics) X(Menus) X(Controls) X(ListBox) X(StdCtrls) X(ExtCtrls) \
  X(Buttons) X(ComCtrls) X(FileCtrl) X(Forms) X(Dialogs)
#define KORVANE_DESIGNTIME_UNITS(X) \
  X(DesignIntf) X(DesignEditors) X(Packages)

// Every unit of the class library, in initialization order.
#define KORVANE_PLATFORM_UNITS(X) \
  KORVANE_CORE_UNITS(X) \
  KORVANE_STREAMING_UNITS(X) \
  KORVANE_DATA_UNITS(X) \
  KORVANE_CONTROLS_UNITS(X) \
  KORVANE_DESIGNTIME_UNITS(X)
// clang-format on

#define KORVANE_DECLARE_PLATFORM_UNIT(Unit) \
  namespace korvane::units::Unit {          \
  void Initialization();                    \
  void Finalization();                      \
  }

KORVANE_DECLARE_PLATFORM_UNIT(System)
KORVANE_PLATFORM_UNITS(KORVANE_DECLARE_PLATFORM_UNIT)

// A unit's two routines, inside the unit's namespace; Work is what its
// first initialization does (registering its classes), (void)0 for nothing.
#define KORVANE_UNIT_ROUTINES(Work)  \
  namespace {                        \
  korvane::TUnitInitCount InitCount; \
  }                                  \
  void Initialization() {            \
    if (InitCount.Enter()) {         \
      Work;                          \
    }                                \
  }                                  \
  void Finalization() {              \
    InitCount.Leave();               \
  }

// Defines a platform unit's routines in its source.
#define KORVANE_DEFINE_PLATFORM_UNIT(Unit, Work) \
  namespace korvane::units::Unit {               \
  KORVANE_UNIT_ROUTINES(Work)                    \
  }                                              \
  static_assert(true, "ends like a definition")

// Defines the routines of each unit of a list that publishes no classes:
// their initializations only count.
#define KORVANE_DEFINE_UNIT_WITHOUT_CLASSES(Unit) KORVANE_DEFINE_PLATFORM_UNIT(Unit, (void)0);

// Initializes each unit of a list, in its order:
// KORVANE_INITIALIZE_UNITS(KORVANE_PLATFORM_UNITS).
#define KORVANE_INITIALIZE_ONE_UNIT(Unit) korvane::units::Unit::Initialization();
#define KORVANE_INITIALIZE_UNITS(List) List(KORVANE_INITIALIZE_ONE_UNIT)

// The number of units in a list: KORVANE_UNIT_COUNT(KORVANE_PLATFORM_UNITS).
#define KORVANE_COUNT_ONE_UNIT(Unit) +1
#define KORVANE_UNIT_COUNT(List) (0 List(KORVANE_COUNT_ONE_UNIT))
