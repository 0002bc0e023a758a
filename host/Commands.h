// The subcommands of the korvane command. Each one lives in its own file and
// adds itself to the application with an Add...Command function; main()
// calls them all. A command reports its outcome through the exit code it
// stores.
#pragma once

#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <CLI/CLI.hpp>

#include "host/CheckReport.h"
#include "host/TextTable.h"
#include "platform/data/DBEngine.h"

namespace korvane::host {

// Exit codes of every subcommand.
inline constexpr int ExitSuccess = 0;
// convert: the input was fine, but the output could not be written; open:
// some data set failed; check: something was found.
inline constexpr int ExitFailure = 1;
inline constexpr int ExitBadInput = 2;  // a bad file or bad usage

// Shows a command's failure on Err as "korvane COMMAND: MESSAGE", the
// message escaped as every other one is (it quotes names, values and paths
// from the files and the command line), and gives Status as its exit code.
inline int CommandFailed(std::ostream& Err, std::string_view Command, std::string_view Message,
                         int Status = ExitBadInput) {
  Err << "korvane " << Command << ": " << Printable(Message) << '\n';
  return Status;
}

// The subcommand that the first word at each level of App names, checked
// before CLI11 reads the line: it would take an unknown name for an extra
// argument and let a --help after it print the level's help with exit 0, so
// that a script could not tell a missing command from a present one. Only
// levels whose options are all flags are checked, where no word can be an
// option's value. Gives ExitBadInput after the message for an unknown name.
inline std::optional<int> RefuseUnknownSubcommand(CLI::App& App, int argc, char** argv) {
  CLI::App* level = &App;
  std::string command = App.get_name();
  for (int i = 1; i < argc; ++i) {
    const std::string word = argv[i];
    if (word == "--")
      break;
    if (word.starts_with('-'))
      continue;
    const std::vector<CLI::App*> subcommands =
        level->get_subcommands([](CLI::App*) { return true; });
    const bool onlyFlags = level
                               ->get_options([](const CLI::Option* o) {
                                 return o->get_positional() || o->get_items_expected_max() > 0;
                               })
                               .empty();
    if (subcommands.empty() || !onlyFlags)
      break;
    CLI::App* next = nullptr;
    std::string names;
    for (CLI::App* sub : subcommands) {
      if (sub->check_name(word))
        next = sub;
      names += (names.empty() ? "" : ", ") + sub->get_name();
    }
    if (!next) {
      std::cerr << command << ": unknown subcommand '" << Printable(word) << "' (" << names
                << ")\nRun '" << command << " --help' for the subcommands.\n";
      return ExitBadInput;
    }
    level = next;
    command += ' ' + next->get_name();
  }
  return std::nullopt;
}

// Reads the command line into App's options. Gives the exit code when the
// program ends there (0 after --help or --version, ExitBadInput after the
// message on bad usage), nothing when it goes on. Usage messages quote the
// arguments, so they are shown escaped as every other message is.
inline std::optional<int> ParseCommandLine(CLI::App& App, int argc, char** argv) {
  if (const std::optional<int> refused = RefuseUnknownSubcommand(App, argc, argv))
    return refused;
  try {
    App.parse(argc, argv);
  } catch (const CLI::Success& e) {
    return App.exit(e);
  } catch (const CLI::ParseError& e) {
    std::ostringstream message;
    App.exit(e, std::cout, message);
    std::istringstream lines(message.str());
    for (std::string line; std::getline(lines, line);)
      std::cerr << Printable(line) << '\n';
    return ExitBadInput;
  }
  return std::nullopt;
}

// The FORM argument of a command that reads or edits one form file.
inline CLI::Option* AddFormArgument(CLI::App* Command, std::string& Form) {
  return Command->add_option("FORM", Form, "the form file (text or binary)")
      ->required()
      ->check(CLI::ExistingFile);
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

// korvane set FORM NAME.PROPERTY=VALUE... [--encoding NAME] and
// korvane get FORM NAME.PROPERTY... [--encoding NAME]
void AddSetCommand(CLI::App& app, int& exitCode);
void AddGetCommand(CLI::App& app, int& exitCode);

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
