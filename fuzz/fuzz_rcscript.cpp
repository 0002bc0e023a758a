// rc's resource-script reader and compiler on any bytes: the script either
// compiles or raises ScriptError naming the file and line (or, for a file it
// names, that file's own read error); anything else (a crash, a hang, a
// sanitizer report, another exception) is a fault. The files a script may
// include or name come with the input, on lines "--- NAME" after the script,
// each up to the next such line; nothing is read from the disk.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Files.h"
#include "platform/core/Resources.h"
#include "tools/RcScript.h"

namespace {

class TFuzzFiles final : public korvane::rc::TScriptFiles {
 public:
  explicit TFuzzFiles(std::string_view Input) {
    constexpr std::string_view kMark = "\n--- ";
    std::string name = "main.rc";
    for (;;) {
      const std::size_t at = Input.find(kMark);
      FFiles[name] = std::string(Input.substr(0, at));
      if (at == std::string_view::npos)
        break;
      Input.remove_prefix(at + kMark.size());
      const std::size_t end = Input.find('\n');
      name = Key(Input.substr(0, end));
      Input.remove_prefix(end == std::string_view::npos ? Input.size() : end + 1);
    }
  }
  bool Exists(const std::filesystem::path& Path) const override {
    return FFiles.count(Key(Path.string())) != 0;
  }
  std::string Read(const std::filesystem::path& Path) const override {
    const auto it = FFiles.find(Key(Path.string()));
    if (it == FFiles.end())
      throw korvane::EFOpenError(Path.string() + ": cannot open: No such file or directory",
                                 Path.string(), "No such file or directory");
    return it->second;
  }

 private:
  static std::string Key(std::string_view Path) {
    return std::filesystem::path(Path).lexically_normal().string();
  }
  std::map<std::string, std::string> FFiles;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const TFuzzFiles files(std::string_view(reinterpret_cast<const char*>(data), size));
  for (const bool readFiles : {true, false}) {
    try {
      const korvane::rc::TCompiledScript compiled =
          korvane::rc::CompileScript("main.rc", {{"inc"}, {"DEBUG"}, readFiles}, files);
      // What was compiled makes a resource image that reads back the same.
      std::vector<korvane::TResourceEntry> entries;
      for (const korvane::rc::Resource& r : compiled.Resources)
        entries.push_back({r.key, r.data});
      const std::string image = korvane::WriteResourceImage(entries);
      const std::vector<korvane::TResourceEntry> back =
          korvane::ReadResourceImage(image, "main.rc's image");
      if (back.size() != entries.size())
        std::abort();
      for (std::size_t i = 0; i < back.size(); ++i) {
        if (!(back[i].Key == entries[i].Key) || back[i].Data != entries[i].Data)
          std::abort();
      }
    } catch (const korvane::rc::ScriptError&) {
    } catch (const EReadError&) {  // a named file that cannot be read, or a bad form file
    }
  }
  return 0;
}
