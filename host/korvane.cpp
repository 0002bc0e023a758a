// korvane: the command-line host. Subcommands register themselves (see
// Commands.h); this file only builds the application and maps its outcome to
// the exit code.
#include <cstdio>
#include <new>

#include <CLI/CLI.hpp>

#include "host/BuildInfo.h"
#include "host/Commands.h"
#include "platform/controls/Forms.h"
#include "platform/core/Files.h"
#include "platform/data/DBEngine.h"

namespace {

// "korvane check: out of memory while reading A.dfm and B.dfm": the command
// that ran and the files it was given to read (the values of its first
// positional argument: FORM, IN or MODULE; OUT is written, not read). The
// work has unwound by now, which gave back what it held; a file being
// written was dropped on the way, so the message can say nothing was.
void ReportOutOfMemory(const CLI::App& App) {
  try {
    std::string command = App.get_name();
    const CLI::App* level = &App;
    while (!level->get_subcommands().empty()) {
      level = level->get_subcommands().front();
      command += ' ' + level->get_name();
    }
    std::vector<std::string> files;
    for (const CLI::Option* o : level->get_options()) {
      if (o->get_positional()) {
        files = o->results();
        break;
      }
    }
    std::string read;
    for (std::size_t i = 0; i < files.size(); ++i)
      read += (i == 0                  ? ""
               : i + 1 == files.size() ? " and "
                                       : ", ") +
              korvane::host::Printable(files[i]);
    std::cerr << command << ": out of memory" << (read.empty() ? "" : " while reading " + read)
              << "; nothing was written\n"
              << std::flush;
  } catch (const std::bad_alloc&) {
    std::fputs("korvane: out of memory; nothing was written\n", stderr);
  }
}

}  // namespace

int main(int argc, char** argv) {
  // A directory database holds one file open per open table.
  korvane::RaiseOpenFileLimit();
  // A server's password, when asked for, is asked through the user interface.
  korvane::SetLoginDialog(&korvane::LoginThroughUserInterface);
  CLI::App app{"Korvane: form files and the components they hold.", "korvane"};
  app.set_version_flag("--version", std::string("korvane ") + korvane::host::Version);
  app.footer("The manual: korvane(1); the alias file: korvane-aliases(5).");
  app.require_subcommand(1);
  int exitCode = korvane::host::ExitSuccess;
  korvane::host::AddConvertCommand(app, exitCode);
  korvane::host::AddOpenCommand(app, exitCode);
  korvane::host::AddCheckCommand(app, exitCode);
  korvane::host::AddTablesCommand(app, exitCode);
  korvane::host::AddSetCommand(app, exitCode);
  korvane::host::AddGetCommand(app, exitCode);
  korvane::host::AddPackageCommand(app, exitCode);
  // The commands run inside the parse, from their callbacks. Running out of
  // memory is a bad input too (a file too large for the memory at hand), and
  // catching it here unwinds the command, which removes a half-written file.
  try {
    if (const std::optional<int> done = korvane::host::ParseCommandLine(app, argc, argv))
      return *done;
  } catch (const std::bad_alloc&) {
    ReportOutOfMemory(app);
    return korvane::host::ExitBadInput;
  }
  return exitCode;
}
