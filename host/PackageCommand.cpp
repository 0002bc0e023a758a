// korvane package info: what a package module declares, holds and
// registers, found by loading it as the designer would.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <memory>

#include "host/BuildInfo.h"
#include "host/Commands.h"
#include "host/TextTable.h"
#include "platform/designtime/PackageLoader.h"

namespace korvane::host {

namespace {

// Pads with zeros to the given width, so Hex(0x1F, 8) gives "0000001F". A 32-bit value needs at
// most 8 digits, and the buffer holds widths up to 15.
std::string Hex(std::uint32_t value, int digits) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%0*X", digits, value);
  return buf;
}

std::string Flags(std::uint32_t flags) {
  std::string text;
  const auto add = [&](bool on, const char* name) {
    if (on)
      text += (text.empty() ? "" : ", ") + std::string(name);
  };
  add(flags & pfPackage, "package");
  add(flags & pfDesignOnly, "design-only");
  add(flags & pfRunOnly, "run-only");
  add(flags & pfNeverBuild, "never-build");
  // The producer is a number inside the flags, not a single bit: the mask isolates it and the
  // shift brings it down to its value. It is added even when 0, so the brackets are not left
  // empty.
  text += (text.empty() ? "" : ", ") +
          Format("producer %d", (flags & pfProducerMask) >> pfProducerShift);
  return Format("0x%s (%s)", Hex(flags, 8), text);
}

// A bit without a name here still shows in the hex number; with no named bit set the brackets are
// left out, so 0 prints as "0x00".
std::string UnitFlags(std::uint8_t flags) {
  std::string text;
  const std::pair<std::uint8_t, const char*> names[] = {{ufMainUnit, "main"},
                                                        {ufPackageUnit, "package"},
                                                        {ufWeakUnit, "weak"},
                                                        {ufOrgWeakUnit, "original weak"},
                                                        {ufImplicitUnit, "implicit"}};
  for (const auto& [bit, name] : names) {
    if (flags & bit)
      text += (text.empty() ? "" : ", ") + std::string(name);
  }
  return Format("0x%s%s", Hex(flags, 2), text.empty() ? "" : " (" + text + ")");
}

// The name is looked up by address; a routine for which none is found gets the fixed text instead.
std::string Routine(void (*routine)()) {
  const std::string name = TPackageModule::RoutineName(reinterpret_cast<const void*>(routine));
  return name.empty() ? "(inside the module)" : name;
}

void PrintRegistrations(const TDesignRegistry& r, std::ostream& Out) {
  Out << "Registrations:\n";
  if (r.Empty()) {
    Out << "  none\n";
    return;
  }
  for (const TPalettePage& page : r.PalettePages()) {
    Out << "  palette page \"" << page.Name << "\":";
    for (const TClass c : page.Classes)
      Out << ' ' << c->Name;
    Out << '\n';
  }
  for (const auto& c : r.ComponentEditors())
    Out << "  component editor " << c.EditorClass->Class->Name << " for " << c.ComponentClass->Name
        << " and its descendants\n";
  // An empty PropertyName and a null ComponentClass are wildcards, so they are spelled out as
  // "every property" and "every class" and the null class is not dereferenced.
  for (const auto& p : r.PropertyEditors()) {
    Out << "  property editor " << p.EditorClass->Class->Name << " for "
        << (p.PropertyName.empty() ? std::string("every property") : "property " + p.PropertyName)
        << " of type " << p.PropertyType.ToString() << " of "
        << (p.ComponentClass ? std::string(p.ComponentClass->Name) + " and its descendants"
                             : std::string("every class"))
        << '\n';
  }
}

}  // namespace

// The order of the result is the precedence, since FindPackage takes the first hit: the build
// tree's folder, the one relative to the program, then the installed one.
std::vector<std::string> PackageSearchPath(const std::string& Program) {
  namespace fs = std::filesystem;
  std::vector<std::string> path;
  std::error_code ec;
  // The error code overloads keep a path that cannot be resolved from throwing. The folder then
  // comes out empty, and both steps that depend on it are skipped.
  const fs::path programDir = fs::weakly_canonical(fs::path(Program), ec).parent_path();
  if (!ec && fs::equivalent(programDir, fs::path(BuildProgramDir), ec))
    path.emplace_back(BuildPackageDir);
  // Normalising folds any ".." away, as /usr/bin/../lib becomes /usr/lib, so that the textual
  // comparison below can recognise the installed folder and not list it twice.
  if (!programDir.empty())
    path.push_back((programDir / PackageDirFromProgram).lexically_normal().string());
  if (std::find(path.begin(), path.end(), PackageDir) == path.end())
    path.emplace_back(PackageDir);
  return path;
}

std::string FindPackage(const std::string& Name, const std::vector<std::string>& SearchPath) {
  namespace fs = std::filesystem;
  std::error_code ec;
  // A name with a slash is taken as a path and returned unchecked, leaving a missing file for the
  // loader to report. A plain file of that name in the current folder also wins over the search
  // path.
  if (Name.find('/') != std::string::npos || fs::is_regular_file(Name, ec))
    return Name;
  // "Foo" is tried as "Foo.so" and then as "Foo". Only a final ".so" counts as the suffix, so
  // "Foo.bar" becomes "Foo.bar.so".
  const std::string withSuffix = fs::path(Name).extension() == ".so" ? Name : Name + ".so";
  std::string looked;
  for (const std::string& dir : SearchPath) {
    // Both spellings are tried in one folder before the next, so an earlier folder wins whichever
    // spelling it holds.
    for (const std::string& candidate : {withSuffix, Name}) {
      const fs::path p = fs::path(dir) / candidate;
      if (fs::is_regular_file(p, ec))
        return p.string();
    }
    looked += (looked.empty() ? "" : ", ") + dir;
  }
  throw EPackageError(Format("No package %s in %s", Name, looked.empty() ? "no folder" : looked));
}

// A package that cannot be found or loaded gives ExitBadInput before anything is written to Out; a
// failing unload gives ExitFailure after the whole report.
int PrintPackageInfo(const std::string& Module, const std::vector<std::string>& SearchPath,
                     std::ostream& Out, std::ostream& Err) {
  std::unique_ptr<TPackageModule> package;
  try {
    package = TPackageModule::Load(FindPackage(Module, SearchPath));
  } catch (const Exception& e) {
    Err << "korvane: " << e.Message() << '\n';
    return ExitBadInput;
  }
  // This reference and the unit table below belong to the loaded package, so everything that reads
  // them has to come before Unload.
  const TPackageInfo& info = package->Info();
  Out << "Package " << package->FileName() << '\n'
      << "Description: " << package->Description() << '\n'
      << "Flags: " << Flags(info.Flags) << '\n'
      << "Requires:";
  for (const TRequiredPackage& p : info.Requires)
    Out << ' ' << p.Name;
  Out << "\nContains:\n";
  TTextTable units({"UNIT", "FLAGS"});
  for (const TPackageUnit& u : info.Contains)
    units.AddRow({u.Name, UnitFlags(u.Flags)});
  units.Print(Out, "  ");

  const TPackageInfoTable* table = package->UnitTable();
  Out << "Unit table: " << table->UnitCount << " units, initialized in this order\n";
  TTextTable routines({"#", "INITIALIZATION", "FINALIZATION"}, {true});
  // The rows keep the table's own order, numbered from 1.
  for (int i = 0; i < table->UnitCount; ++i)
    routines.AddRow({std::to_string(i + 1), Routine(table->UnitInfo[i].Initialization),
                     Routine(table->UnitInfo[i].Finalization)});
  routines.Print(Out, "  ");

  Out << "Resources:\n";
  TTextTable resources({"TYPE", "NAME", "LANGUAGE", "SIZE"}, {false, false, true, true});
  for (const TResourceEntry& r : package->Resources())
    resources.AddRow({ResourceTypeName(r.Key.Type), r.Key.Name.ToString(),
                      std::to_string(r.Key.Language), std::to_string(r.Data.size())});
  resources.Print(Out, "  ");

  PrintRegistrations(package->Registrations(), Out);
  // Unloaded explicitly, so that an exception from it becomes a message and an exit code.
  try {
    package->Unload();
  } catch (const Exception& e) {
    Err << "korvane: " << e.Message() << '\n';
    return ExitFailure;
  }
  return ExitSuccess;
}

void AddPackageCommand(CLI::App& app, int& exitCode) {
  CLI::App* package = app.add_subcommand("package", "Package modules the designer loads.");
  package->require_subcommand(1);
  CLI::App* info = package->add_subcommand(
      "info",
      "Load a package module and show its package information, description, unit "
      "table, resources and registrations.");
  // The callback runs during parsing, after this function has returned. Its shared copy keeps the
  // string alive that the option writes into, while exitCode is held by reference and must outlive
  // the parsing.
  auto module = std::make_shared<std::string>();
  info->add_option("MODULE", *module,
                   "The module: a path, or a package name looked up in the package folders")
      ->required();
  info->footer(
      "A name without a folder is looked up in the build tree's package folder (when "
      "korvane runs from the build tree), then in the installed package folder.");
  info->callback([module, &exitCode] {
    // The link names the running executable itself, however the command was typed or found, which
    // the search path needs to tell a build tree from an installation.
    const std::string program = std::filesystem::read_symlink("/proc/self/exe").string();
    exitCode = PrintPackageInfo(*module, PackageSearchPath(program), std::cout, std::cerr);
  });
}

}  // namespace korvane::host
