// The resource-script reader of rc: scripts whose includes or definitions
// multiply on each level are refused at their file and line, not read until
// memory or time runs out; ordinary ones still compile.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "platform/core/Files.h"
#include "tools/RcScript.h"

namespace {

// Files held in memory, by name.
class TMemoryFiles final : public korvane::rc::TScriptFiles {
 public:
  explicit TMemoryFiles(std::map<std::string, std::string> Files) : FFiles(std::move(Files)) {}
  bool Exists(const std::filesystem::path& Path) const override {
    return FFiles.count(Path.lexically_normal().string()) != 0;
  }
  std::string Read(const std::filesystem::path& Path) const override {
    const auto it = FFiles.find(Path.lexically_normal().string());
    if (it == FFiles.end())
      throw korvane::EFOpenError(Path.string() + ": cannot open", Path.string(), "missing");
    return it->second;
  }

 private:
  std::map<std::string, std::string> FFiles;
};

std::string Repeat(const std::string& Line, int N) {
  std::string out;
  for (int i = 0; i < N; ++i)
    out += Line;
  return out;
}

TEST(RcScript, WorkThatMultipliesOnEachLevelIsRefusedAtItsPlace) {
  // Fourteen definitions, each using the one before four times: 4^14 uses.
  std::string defines = "#define A0 1\n";
  for (int i = 1; i < 15; ++i)
    defines += "#define A" + std::to_string(i) + Repeat(" A" + std::to_string(i - 1), 4) + "\n";
  defines += "STRINGTABLE BEGIN 1 A14 END\n";
  // Files that each include the next four times: 4^12 reads.
  std::map<std::string, std::string> includes{{"main.rc", "#include \"f0\"\n"}};
  for (int i = 0; i < 12; ++i)
    includes["f" + std::to_string(i)] = Repeat("#include \"f" + std::to_string(i + 1) + "\"\n", 4);
  includes["f12"] = "STRINGTABLE BEGIN END\n";

  struct Case {
    const char* name;
    std::map<std::string, std::string> files;
    std::string message;
  };
  const Case cases[] = {
      {"definitions",
       {{"main.rc", defines}},
       "main.rc:16: #define A14 expands to too much (more than 262144 uses or 262144 tokens)"},
      {"includes", includes, "more than 4096 files read; are files included over and over?"},
  };
  for (const Case& c : cases) {
    const TMemoryFiles files(c.files);
    try {
      korvane::rc::CompileScript("main.rc", {}, files);
      ADD_FAILURE() << c.name << ": compiled";
    } catch (const korvane::rc::ScriptError& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos)
          << c.name << ": " << e.what();
    }
  }
}

TEST(RcScript, IncludesDefinitionsAndFilesStillCompile) {
  const TMemoryFiles files({{"main.rc",
                             "#include \"common.rch\"\n"
                             "#define TWICE TEXT TEXT\n"
                             "STRINGTABLE BEGIN 1, TEXT 2, \"b\" END\n"
                             "RAW RCDATA \"raw.bin\"\n"},
                            {"inc/common.rch", "#define TEXT \"a\"\n"},
                            {"raw.bin", std::string("\0\1x", 3)}});
  const korvane::rc::TCompiledScript compiled =
      korvane::rc::CompileScript("main.rc", {{"inc"}, {}, true}, files);
  EXPECT_EQ(compiled.Strings, (std::map<int, std::string>{{1, "a"}, {2, "b"}}));
  ASSERT_EQ(compiled.Resources.size(), 2u);  // the data, then the string table's block
  EXPECT_EQ(compiled.Resources[0].data, std::string("\0\1x", 3));
}

}  // namespace
