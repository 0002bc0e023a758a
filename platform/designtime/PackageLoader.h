// PackageLoader: loads a package module into a designer host.
//
//   auto package = korvane::TPackageModule::Load("Korvane.so");
//   // the package's registrations are in korvane::DesignRegistry() now
//   package.reset();  // registrations out, units finalized, module released
//
// Loading reads the module's file first and runs no code of the module for
// that: it checks that the file is a module the system's dynamic loader can
// open without following anything outside it (PackageLoaderPort.h), reads
// its resources and checks its package information (a package module,
// design-only, requiring only packages the host provides). A module not
// seen before is then tried in a probe process of its own, which opens,
// initializes, registers and releases it as a host would: a module that
// crashes or hangs there is refused with the reason ("the module crashed
// while loading: SIGSEGV"), and the host never opens it. A module that came
// through is remembered by its file's identity and a hash of its contents
// (the probe cache), so loading it again, unchanged, costs no process. Then
// loading opens the module in the host, calls
// its Initialize, then the Register routine of each contained unit that has
// one, with the registrations going into a scratch registry that is merged
// into the host's only when every Register has returned. Any failure is an
// EPackageError naming the module and what was wrong, and leaves the host's
// registries as they were. Where the failure is an exception of its own (the
// file could not be read, Initialize or a Register raised), the EPackageError
// carries it as its nested exception (std::rethrow_if_nested gets it back);
// its message already holds the cause's text.
//
// Registers are found by their names in this tool chain: a unit U's
// Register is the routine U::Register() (mangled _ZN<length>U8RegisterEv).
//
// Everything here runs on the user-interface thread.
#pragma once

#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Resources.h"
#include "platform/designtime/DesignIntf.h"
#include "platform/designtime/PackageLoaderPort.h"
#include "platform/designtime/Packages.h"

namespace korvane {

// The section of a package module that holds its resource image.
inline constexpr std::string_view ResourceSectionName = ".korvane.resources";

// The bytes of a section of an ELF module (64-bit, little-endian, as this
// tool chain writes), or nothing when it has no such section. Raises
// EPackageError naming Where for a file that is no such module or whose
// headers point outside it.
std::optional<std::string_view> FindModuleSection(std::string_view File, std::string_view Name,
                                                  const std::string& Where);

struct TPackageLoadOptions {
  // The packages the host provides; a package requiring another is refused.
  std::vector<std::string> HostPackages = PlatformPackages();
  // Call the Register routines (false: load and initialize only).
  bool Register = true;
  // The program that tries a module in a process of its own before the host
  // opens it; empty for none (the probe itself, which is such a process).
  // A module is refused when the program is missing.
  std::string ProbeProgram = port::DefaultProbeProgram();
  // The file that remembers the modules that came through the probe; empty
  // to probe every time.
  std::string ProbeCache = port::DefaultProbeCache();
  // How long the probe may take before the module is refused as hanging.
  std::chrono::milliseconds ProbeTimeout{30'000};
};

class TPackageModule {
 public:
  static std::unique_ptr<TPackageModule> Load(const std::string& FileName,
                                              const TPackageLoadOptions& Options = {});
  // Takes the package's registrations out of the host's registry, finalizes
  // its units and releases the module. A failure of Finalize is shown
  // through the user-interface seam (UserInterface().ShowException) as the
  // EPackageError that Unload would raise; use Unload to get it instead.
  ~TPackageModule();
  TPackageModule(const TPackageModule&) = delete;
  TPackageModule& operator=(const TPackageModule&) = delete;

  // As the destructor, but raises EPackageError (with Finalize's exception
  // nested) when Finalize fails; the module is released either way.
  void Unload();

  const std::string& FileName() const noexcept { return FFileName; }
  const TPackageInfo& Info() const noexcept { return FInfo; }
  const std::string& Description() const noexcept { return FDescription; }
  // The module's resources, in the order of its resource image.
  const std::vector<TResourceEntry>& Resources() const noexcept { return FResources; }
  const TPackageInfoTable* UnitTable() const noexcept { return FUnitTable; }
  // The name of the routine at Address (a unit routine of the table) as the
  // system knows it ("VYXKorvane::Initialization()"), or empty.
  static std::string RoutineName(const void* Address);
  // What the package's Register routines registered.
  const TDesignRegistry& Registrations() const noexcept { return FRegistrations; }
  // The units whose Register was called, in order.
  const std::vector<std::string>& RegisteredUnits() const noexcept { return FRegisteredUnits; }

 private:
  // Closes the module when its holder goes.
  struct TModuleClose {
    void operator()(void* Handle) const noexcept;
  };
  using TModuleHandle = std::unique_ptr<void, TModuleClose>;

  TPackageModule() = default;
  // Releases the module; the exception of a failed Finalize, or null.
  std::exception_ptr Release();

  std::string FFileName;
  std::string FFile;  // the file's bytes, which FResources views
  TPackageInfo FInfo;
  std::string FDescription;
  std::vector<TResourceEntry> FResources;
  TModuleHandle FHandle;
  const TPackageInfoTable* FUnitTable = nullptr;
  void (*FFinalize)() = nullptr;
  bool FInitialized = false;
  TDesignRegistry FRegistrations;
  std::vector<std::string> FRegisteredUnits;
  int FGroup = 0;
};

}  // namespace korvane
