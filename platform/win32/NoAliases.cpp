// The Windows package module reads no alias file: with no database engine
// registered (platform/data/DBEngine.cpp) an alias would lead nowhere. The alias list
// is empty, and a file named explicitly is refused with a clear error.
#include "platform/data/DBAliases.h"

namespace korvane {

namespace {

std::string& AliasFileSetting() {
  static std::string file;
  return file;
}

}  // namespace

void SetAliasFile(const std::string& FileName) {
  AliasFileSetting() = FileName;
}

std::string AliasFileName() {
  return AliasFileSetting();
}

std::vector<TAlias> ReadAliasFile(const std::string& FileName) {
  throw EAliasFileError(
      Format("%s: alias files are not read by this build of the package module", FileName));
}

void CheckAliasFile() {
  if (!AliasFileSetting().empty())
    (void)ReadAliasFile(AliasFileSetting());
}

const std::vector<TAlias>& Aliases() {
  static const std::vector<TAlias> none;
  CheckAliasFile();
  return none;
}

}  // namespace korvane
