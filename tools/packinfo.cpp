// packinfo: the package tools' resources of a package, from its declaration.
//
//   packinfo DECLARATION OUTPUT-FOLDER
//
// writes PACKAGEINFO.bin, PACKAGEOPTIONS.bin and DESCRIPTION.bin (see
// platform/designtime/Packages.h), which the package's resource script names. The
// declaration has one statement a line ('#' starts a comment):
//
//   package NAME
//   description "TEXT"
//   designonly | runonly
//   unitaliases "ALIAS=UNIT;..."
//   requires PACKAGE...             in the stored order
//   contains UNIT [main] [package] [implicit] [weak]
//                                   one line per unit, in the stored order
//
// Errors name the file and line and leave the folder's files untouched.

#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/core/Files.h"
#include "platform/designtime/Packages.h"

namespace {

struct DeclarationError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The words of a line; a quoted word keeps its blanks.
std::vector<std::string> Words(const std::string& line, const std::string& where) {
  std::vector<std::string> words;
  std::size_t i = 0;
  while (i < line.size()) {
    if (line[i] == ' ' || line[i] == '\t' || line[i] == '\r') {
      ++i;
    } else if (line[i] == '#') {
      break;
    } else if (line[i] == '"') {
      const auto end = line.find('"', i + 1);
      if (end == std::string::npos)
        throw DeclarationError(where + ": unterminated string");
      words.push_back(line.substr(i + 1, end - i - 1));
      i = end + 1;
    } else {
      const auto end = line.find_first_of(" \t\r#", i);
      words.push_back(line.substr(i, end == std::string::npos ? std::string::npos : end - i));
      i = end == std::string::npos ? line.size() : end;
    }
  }
  return words;
}

struct Declaration {
  std::string name;
  korvane::TPackageInfo info;
  korvane::TPackageOptions options;
};

Declaration Read(const std::string& path) {
  Declaration d;
  d.info.Flags = korvane::pfPackage | korvane::KorvaneProducer << korvane::pfProducerShift;
  std::istringstream in(korvane::ReadWholeFile(path));
  std::string line;
  int lineNo = 0;
  while (std::getline(in, line)) {
    const std::string where = path + ":" + std::to_string(++lineNo);
    const std::vector<std::string> w = Words(line, where);
    if (w.empty())
      continue;
    const auto need = [&](std::size_t n) {
      if (w.size() != n)
        throw DeclarationError(where + ": " + w[0] + " takes " + std::to_string(n - 1) +
                               " argument(s)");
    };
    if (w[0] == "package") {
      need(2);
      d.name = w[1];
    } else if (w[0] == "description") {
      need(2);
      d.options.Description = w[1];
    } else if (w[0] == "designonly") {
      need(1);
      d.info.Flags |= korvane::pfDesignOnly;
    } else if (w[0] == "runonly") {
      need(1);
      d.info.Flags |= korvane::pfRunOnly;
    } else if (w[0] == "unitaliases") {
      need(2);
      d.options.UnitAliases = w[1];
    } else if (w[0] == "requires") {
      for (std::size_t i = 1; i < w.size(); ++i)
        d.info.Requires.push_back({w[i]});
    } else if (w[0] == "contains") {
      if (w.size() < 2)
        throw DeclarationError(where + ": contains takes a unit name");
      korvane::TPackageUnit unit{w[1]};
      for (std::size_t i = 2; i < w.size(); ++i) {
        if (w[i] == "main")
          unit.Flags |= korvane::ufMainUnit;
        else if (w[i] == "package")
          unit.Flags |= korvane::ufPackageUnit;
        else if (w[i] == "implicit")
          unit.Flags |= korvane::ufImplicitUnit;
        else if (w[i] == "weak")
          unit.Flags |= korvane::ufWeakUnit;
        else
          throw DeclarationError(where + ": unknown unit flag " + w[i]);
      }
      d.info.Contains.push_back(unit);
    } else {
      throw DeclarationError(where + ": unknown statement " + w[0]);
    }
  }
  if (d.name.empty())
    throw DeclarationError(path + ": no package statement");
  return d;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: packinfo DECLARATION OUTPUT-FOLDER\n";
    return 2;
  }
  try {
    const Declaration d = Read(argv[1]);
    const std::filesystem::path out(argv[2]);
    std::filesystem::create_directories(out);
    korvane::WriteFileAtomically((out / "PACKAGEINFO.bin").string(),
                                 korvane::WritePackageInfo(d.info));
    korvane::WriteFileAtomically((out / "PACKAGEOPTIONS.bin").string(),
                                 korvane::WritePackageOptions(d.options));
    korvane::WriteFileAtomically((out / "DESCRIPTION.bin").string(),
                                 korvane::WriteDescription(d.options.Description));
  } catch (const std::exception& e) {
    std::cerr << "packinfo: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
