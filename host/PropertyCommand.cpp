// korvane set and korvane get: any stored property of a form file, known to
// the program's classes or not, read and written through the designer core
// (TFormDesigner::Value and SetValue), with the value in the text form's
// syntax. set applies every assignment to the module first and saves once,
// with only what changed; any fault leaves the file as it was. set holds the
// file's lock while it edits, as korvane tables does.
#include <iostream>
#include <memory>

#include "host/Commands.h"
#include "host/Modules.h"

namespace korvane::host {

namespace {

struct TPropertyOptions {
  std::string Form;
  std::vector<std::string> Items;  // set: PATH=VALUE; get: PATH
  std::string Encoding;
};

// The form file read as a module in the designing state, and its designer,
// which goes first.
struct TDesignedForm {
  explicit TDesignedForm(const TPropertyOptions& Options) {
    LoadModules(Modules, {Options.Form},
                TFormModuleOptions{.Designing = true, .Encoding = Options.Encoding});
    Designer = Modules.DesignerOf(*Modules.Modules().front());
  }

  TFormModuleSet Modules;
  TInterfaceRef<TFormDesigner> Designer;
};

int SetProperties(const TPropertyOptions& Options, std::ostream& Err) {
  try {
    // Held from the reading to the save, so that another edit of the file
    // waits for this one and then reads what it saved.
    const TFileLock lock(Options.Form);
    TDesignedForm form(Options);
    for (const std::string& item : Options.Items) {
      const std::size_t eq = item.find('=');
      if (eq == std::string::npos)
        throw EReadError(Format("%s: expected COMPONENT.PROPERTY=VALUE", item));
      form.Designer->SetValue(std::string_view(item).substr(0, eq),
                              std::string_view(item).substr(eq + 1));
    }
    form.Designer->Save();
    return ExitSuccess;
  } catch (const Exception& e) {
    return CommandFailed(Err, "set", e.Message());
  }
}

int GetProperties(const TPropertyOptions& Options, std::ostream& Out, std::ostream& Err) {
  try {
    TDesignedForm form(Options);
    std::string values;
    for (const std::string& item : Options.Items)
      values += form.Designer->Value(item) + '\n';
    Out << values;
    return ExitSuccess;
  } catch (const Exception& e) {
    return CommandFailed(Err, "get", e.Message());
  }
}

void AddEncodingOption(CLI::App* Cmd, TPropertyOptions& Options) {
  Cmd->add_option("--encoding", Options.Encoding,
                  "the code page of a text file that is not UTF-8 (any name iconv knows, such as "
                  "CP1252 or GBK); characters set outside ASCII are written as escapes")
      ->type_name("NAME");
}

}  // namespace

void AddSetCommand(CLI::App& app, int& exitCode) {
  auto options = std::make_shared<TPropertyOptions>();
  CLI::App* cmd = app.add_subcommand(
      "set",
      "Set stored properties of components in a form file, whether or not this program has "
      "their classes, and save the file with only those lines changed.");
  cmd->footer(
      "NAME is a component of the file or the file's root, by name; a component inside a "
      "frame goes after the frame's name (Frame1.Button1.Caption). PROPERTY is dotted as the "
      "file nests it (Label1.Font.Size). VALUE is written as in the form file: 'text', 12, "
      "1.5, True, clBtnFace, [akLeft,akTop], ('row one' 'row two'); quote it for the shell.\n\n"
      "Exit status: 0 when every property was set and the file saved; 2 for bad usage, a "
      "value that does not parse or that the property refuses, a component or property that "
      "does not exist, or a file that cannot be read or written (the file is then left as it "
      "was).\n\n"
      "Examples:\n"
      "  korvane set Main.dfm Main.Tag=7\n"
      "  korvane set Data.dfm \"tblOrders.DatabaseName='Sales'\" tblOrders.ReadOnly=True");
  AddFormArgument(cmd, options->Form);
  cmd->add_option("NAME.PROPERTY=VALUE", options->Items, "the properties to set and their values")
      ->required();
  AddEncodingOption(cmd, *options);
  cmd->callback([options, &exitCode] { exitCode = SetProperties(*options, std::cerr); });
}

void AddGetCommand(CLI::App& app, int& exitCode) {
  auto options = std::make_shared<TPropertyOptions>();
  CLI::App* cmd = app.add_subcommand(
      "get",
      "Print stored properties of components in a form file, one value a line, as the form "
      "file writes them (a property left at its default gives its default value).");
  cmd->footer(
      "NAME and PROPERTY are as for korvane set. A value that takes several lines in the file "
      "(a list, a collection, binary data) prints on as many lines.\n\n"
      "Exit status: 0 when every property was found; 2 for bad usage, a component or "
      "property that does not exist, or a file that cannot be read.\n\n"
      "Example:\n"
      "  korvane get Data.dfm tblOrders.DatabaseName Data.Height");
  AddFormArgument(cmd, options->Form);
  cmd->add_option("NAME.PROPERTY", options->Items, "the properties to print")->required();
  AddEncodingOption(cmd, *options);
  cmd->callback([options, &exitCode] { exitCode = GetProperties(*options, std::cout, std::cerr); });
}

}  // namespace korvane::host
