// RcScript: the reader and compiler of the resource scripts that rc (rc.cpp,
// which describes the language) turns into sources and resource images. A
// script is outside input: every error is a ScriptError naming the file and
// line, and nothing else escapes but the errors of the files it names (a
// form file's EReadError, a file that cannot be read).
#pragma once

#include <filesystem>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/core/Resources.h"

namespace korvane::rc {

struct ScriptError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// How the files a script names are found and read: the disk, unless a
// caller (a test, a fuzz target) puts files of its own.
class TScriptFiles {
 public:
  virtual ~TScriptFiles() = default;
  virtual bool Exists(const std::filesystem::path& Path) const;
  virtual std::string Read(const std::filesystem::path& Path) const;
};

struct TScriptOptions {
  std::vector<std::filesystem::path> Includes;  // the -I folders
  std::set<std::string> Defines;                // the -D names
  // Without it the files that resources name are not read (the string
  // tables alone are wanted).
  bool ReadFiles = true;
};

struct Resource {
  korvane::TResourceKey key;
  std::string data;
};

struct TCompiledScript {
  std::vector<Resource> Resources;  // in script order, the string tables last
  std::map<int, std::string> Strings;
};

// Reads the script at Path with its includes, defines and conditionals and
// compiles its statements.
TCompiledScript CompileScript(const std::filesystem::path& Path, const TScriptOptions& Options,
                              const TScriptFiles& Files);

}  // namespace korvane::rc
