// korvane-designer: the designer window, the host of the package.
#include <CLI/CLI.hpp>
#include <QApplication>
#include <cstdlib>
#include <filesystem>
#include <iostream>

#include "host/BuildInfo.h"
#include "host/Commands.h"
#include "host/designer/DesignerWindow.h"
#include "host/designer/Screenshot.h"
#include "platform/controls/Forms.h"
#include "platform/core/Files.h"
#include "platform/data/DBAliases.h"
#include "platform/data/DBEngine.h"
#include "platform/qt/QtInterface.h"

namespace {

// Filled by the command-line parser through references to its fields. An empty string means the
// option was not given; only Package starts with a value.
struct TOptions {
  std::vector<std::string> Forms;
  std::string Package = "Korvane";
  std::string Aliases;
  std::string Encoding;
  std::string Screenshot;
  std::string Dialog;
};

// Builds the program in layers and takes them down in reverse: session, application, user
// interface, window. Loading faults and a missing display give ExitBadInput, a picture that could
// not be made gives ExitFailure, and otherwise the status is that of the event loop or success.
int Run(const TOptions& Options, int& argc, char** argv) {
  namespace host = korvane::host;
  using korvane::designer::TScreenshotOf;
  // The package and the files are read before any window exists, so that
  // their faults are reported with or without a display.
  if (!Options.Aliases.empty())
    korvane::SetAliasFile(Options.Aliases);
  // Declared outside the try block because the window below works on it by reference.
  std::unique_ptr<korvane::designer::TDesignerSession> session;
  try {
    // Comes after SetAliasFile, so that the file named on the command line is the one checked.
    korvane::CheckAliasFile();
    // The link leads to the running program itself, however it was started, so the package folders
    // can be searched relative to it; argv[0] might be a bare name.
    const std::string program = std::filesystem::read_symlink("/proc/self/exe").string();
    session = std::make_unique<korvane::designer::TDesignerSession>(
        host::FindPackage(Options.Package, host::PackageSearchPath(program)));
    session->Load(Options.Forms, Options.Encoding);
  } catch (const Exception& e) {
    std::cerr << "korvane-designer: " << e.Message() << '\n';
    return host::ExitBadInput;
  }
  // Without a display the pictures are rendered off screen.
  const bool display =
      std::getenv("QT_QPA_PLATFORM") || std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY");
  // Has to happen before QApplication is constructed, which picks its platform then. A picture is
  // rendered off screen even when DISPLAY is set; only a QT_QPA_PLATFORM already in the
  // environment is left to decide. Without --screenshot, one of the three variables must be set.
  if (!Options.Screenshot.empty() && !std::getenv("QT_QPA_PLATFORM")) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  } else if (!display) {
    std::cerr << "korvane-designer: no display (neither DISPLAY nor WAYLAND_DISPLAY is set); "
                 "--screenshot renders without one\n";
    return host::ExitBadInput;
  }
  QApplication app(argc, argv);
  // The recent files are kept in ~/.config/korvane/korvane-designer.conf.
  QApplication::setOrganizationName("korvane");
  QApplication::setApplicationName("korvane-designer");
  QApplication::setApplicationVersion(host::Version);
  // Made after the application and, as a later local, destroyed before it, so the Qt interface
  // does not outlive the QApplication it depends on.
  const korvane::TUserInterfaceScope ui(std::make_unique<korvane::qt::TQtInterface>());

  int status = host::ExitSuccess;
  {
    // The inner block ends the window's life before the session it refers to is dropped.
    korvane::designer::TDesignerWindow window(*session);
    if (Options.Screenshot.empty()) {
      window.show();
      status = QApplication::exec();
    } else {
      // A picture run may have no user to answer a message, so messages go to standard error.
      // SaveScreenshot puts its own handler in place of this one while the component editor runs.
      window.ShowError = [](const std::string& Message) {
        std::cerr << "korvane-designer: " << Message << '\n';
      };
      // The parser admits only "tables" and "find", so the last case is the option not given.
      const TScreenshotOf what = Options.Dialog == "tables" ? TScreenshotOf::TablesDialog
                                 : Options.Dialog == "find" ? TScreenshotOf::FindDialog
                                                            : TScreenshotOf::Window;
      try {
        korvane::designer::SaveScreenshot(window, what, Options.Screenshot);
      } catch (const Exception& e) {
        std::cerr << "korvane-designer: " << e.Message() << '\n';
        // Recorded rather than returned, so that a failed picture still passes through the same
        // teardown as a good one.
        status = host::ExitFailure;
      }
    }
  }
  // The session was declared before the application and would otherwise be destroyed after it;
  // dropping it here lets the modules go while Qt and the user interface still exist.
  session.reset();
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  // Each open table of a directory database holds a file open, so the limit is raised before any
  // module is loaded.
  korvane::RaiseOpenFileLimit();
  // A server's password, when asked for, is asked through the user interface.
  korvane::SetLoginDialog(&korvane::LoginThroughUserInterface);
  // Must outlive the parse, since each option below writes straight into one of its fields.
  TOptions options;
  CLI::App app{
      "Korvane Designer: form files opened as modules in the designing state, with the "
      "package's palette, component editors and property editors.",
      "korvane-designer"};
  app.set_version_flag("--version", std::string("korvane-designer ") + korvane::host::Version);
  app.footer(
      "Examples:\n"
      "  korvane-designer --aliases examples/aliases.ini examples/Orders.dfm\n"
      "  korvane-designer                 (an empty window: File -> New or Open)\n"
      "  korvane-designer Main.dfm Data.dfm\n"
      "  korvane-designer --screenshot designer.png examples/Orders.dfm\n"
      "  korvane-designer --screenshot tables.png --dialog tables examples/Orders.dfm\n\n"
      "Exit status: 0 on success, 1 when the picture could not be made, 2 for bad usage, a "
      "bad form file or a package that cannot be loaded.\n"
      "The manual: korvane-designer(1).");
  // The file check runs during the parse, so a path that does not exist is refused before the
  // package is looked for. The pointer is kept for --dialog, which depends on this option.
  CLI::Option* forms =
      app.add_option("FORM", options.Forms,
                     "form files (text or binary) to open as modules, all kept alive together so "
                     "that references across them resolve; with none, the window starts empty, "
                     "for File -> New data module and Open")
          ->check(CLI::ExistingFile);
  app.add_option("--package", options.Package,
                 "the package module to load: a path, or a name looked up in the package folders "
                 "(default: Korvane)")
      ->type_name("PATH");
  app.add_option("--aliases", options.Aliases,
                 "the alias file (default: $KORVANE_ALIASES, else "
                 "$XDG_CONFIG_HOME/korvane/aliases.ini)")
      ->type_name("FILE");
  app.add_option("--encoding", options.Encoding,
                 "the code page of text form files that are not UTF-8 (any name iconv knows)")
      ->type_name("NAME");
  CLI::Option* shot =
      app.add_option("--screenshot", options.Screenshot,
                     "render the window (or the --dialog) to this PNG file and exit; needs no "
                     "display")
          ->type_name("FILE.png");
  // The two needs calls refuse --dialog without a picture file or without a form, as there would
  // be nothing to write to or no module to find an opener in.
  app.add_option("--dialog", options.Dialog,
                 "with --screenshot: the Tables To Open dialog of the first module's first "
                 "TVYXKorvane (tables), or the Find Database dialog it opens for its first data "
                 "set (find)")
      ->check(CLI::IsMember({"tables", "find"}))
      ->needs(shot)
      ->needs(forms);
  // A value means the command line has already settled the outcome; it becomes the exit status and
  // nothing is loaded.
  if (const std::optional<int> done = korvane::host::ParseCommandLine(app, argc, argv))
    return *done;
  // Qt takes its own arguments; ours have been read.
  int qtArgc = 1;
  // With a count of 1, Qt sees the program name alone and does not trip over the designer's
  // options. QApplication keeps a reference to the count, so it is a local here, which outlives
  // the application made inside Run.
  return Run(options, qtArgc, argv);
}
