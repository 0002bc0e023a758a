// korvane: the command-line host. Subcommands register themselves (see
// Commands.h); this file only builds the application and maps its outcome to
// the exit code.
#include <CLI/CLI.hpp>

#include "host/BuildInfo.h"
#include "host/Commands.h"
#include "platform/controls/Forms.h"
#include "platform/core/Files.h"
#include "platform/data/DBEngine.h"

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
  korvane::host::AddPackageCommand(app, exitCode);
  if (const std::optional<int> done = korvane::host::ParseCommandLine(app, argc, argv))
    return *done;
  return exitCode;
}
