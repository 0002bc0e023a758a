// The subcommands of the korvane command. Each one lives in its own file and
// adds itself to the application with an Add...Command function; main()
// calls them all. A command reports its outcome through the exit code it
// stores.
#pragma once

#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <CLI/CLI.hpp>

#include "host/CheckReport.h"
#include "platform/data/DBEngine.h"

namespace korvane::host {

// Exit codes of every subcommand.
inline constexpr int ExitSuccess = 0;
// convert: the input was fine, but the output could not be written; open:
// some data set failed; check: something was found.
inline constexpr int ExitFailure = 1;
inline constexpr int ExitBadInput = 2;  // a bad file or bad usage

// Reads the command line into App's options. Gives the exit code when the
// program ends there (0 after --help or --version, ExitBadInput after the
// message on bad usage), nothing when it goes on.
inline std::optional<int> ParseCommandLine(CLI::App& App, int argc, char** argv) {
  try {
    App.parse(argc, argv);
  } catch (const CLI::Success& e) {
    return App.exit(e);
  } catch (const CLI::ParseError& e) {
    App.exit(e);
    return ExitBadInput;
  }
  return std::nullopt;
}

// korvane convert IN OUT [--to text|binary] [--style newer|older] [--encoding NAME]
//                 [--resource-header]
void AddConvertCommand(CLI::App& app, int& exitCode);

enum class TConvertTarget { Other, Text, Binary };
// The style of text output: a text input's own, or the one asked for.
enum class TConvertStyle { Input, Newer, Older };

struct TConvertOptions {
  std::string Input;
  std::string Output;
  TConvertTarget To = TConvertTarget::Other;   // Other: the form the input is not in
  std::string Encoding;                        // code page of a text input; empty: UTF-8
  bool ResourceHeader = false;                 // binary output with the resource header
  TConvertStyle Style = TConvertStyle::Input;  // text output; Input: newer for binary input
};

// Converts one form file. A bad input raises EReadError (with its position);
// a failure to write raises EWriteError, and the output is left as it was.
void ConvertFormFile(const TConvertOptions& options);

// korvane open [--aliases FILE] [--rows N] [--encoding NAME] [--writable]
//              [--busy-timeout MS] FORM...
void AddOpenCommand(CLI::App& app, int& exitCode);

struct TOpenOptions {
  std::vector<std::string> Forms;
  std::string Aliases;    // the alias file; empty: the environment's
  int Rows = 0;           // rows to print of each open data set
  std::string Encoding;   // code page of text form files that are not UTF-8
  bool Progress = false;  // show progress on the error stream (a terminal)
  // Open the databases read-write, not read-only.
  bool Writable = false;
  // The wait for a locked database, in milliseconds.
  int BusyTimeoutMs = kDefaultBusyTimeoutMs;
  // Add each data set's open time and each opener's total to the listing.
  bool Timings = false;
};

// Loads the form files as modules, sets Active on every TVYXKorvane in
// them and lists each data set and how it ended on Out; messages, the
// exception displays and message boxes go to Err. Returns the exit code.
int OpenForms(const TOpenOptions& options, std::ostream& out, std::ostream& err);

// korvane check [--encoding NAME] [--format text|json|sarif] FORM...
void AddCheckCommand(CLI::App& app, int& exitCode);

struct TCheckOptions {
  std::vector<std::string> Forms;
  std::string Encoding;  // code page of text form files that are not UTF-8
  TCheckFormat Format = TCheckFormat::Text;
};

// Reads the form files without opening anything and reports, per opener,
// its opening order and what is wrong with its list. Returns the exit code.
int CheckForms(const TCheckOptions& options, std::ostream& out, std::ostream& err);
int CheckForms(const std::vector<std::string>& forms, std::ostream& out, std::ostream& err);

// korvane tables FORM [--opener NAME] [ACTION [NAME...]] [--sorted on|off]
void AddTablesCommand(CLI::App& app, int& exitCode);

struct TTablesOptions {
  std::string Form;
  std::string Opener;               // empty: the file's only TVYXKorvane
  std::vector<std::string> Action;  // "set", "A", "B"; empty: list
  std::string Sorted;               // "on", "off" or empty: as it is
  std::string Encoding;             // code page of a text file; empty: UTF-8
};

// Shows or edits one opener's opening order through its component editor
// and saves the file; prints the order on Out, errors on Err. Returns the
// exit code.
int EditTables(const TTablesOptions& options, std::ostream& out, std::ostream& err);

// korvane package info MODULE
void AddPackageCommand(CLI::App& app, int& exitCode);

// The folders a package name is looked up in, in order: the build tree's
// package folder when Program (the running korvane) is the build tree's,
// then the installed package folder beside Program, then the configured one.
std::vector<std::string> PackageSearchPath(const std::string& Program);

// The module a name means: a path as given when it names a file or holds a
// '/', otherwise NAME or NAME.so in the search path. Raises EPackageError
// naming every folder looked in.
std::string FindPackage(const std::string& Name, const std::vector<std::string>& SearchPath);

// Loads the module and prints its package information, description, unit
// table, resources and registrations on Out. Returns the exit code.
int PrintPackageInfo(const std::string& Module, const std::vector<std::string>& SearchPath,
                     std::ostream& Out, std::ostream& Err);

}  // namespace korvane::host
