#include "tests/support/Files.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace korvane::test {

std::filesystem::path Fixtures(const std::filesystem::path& Sub) {
  return std::filesystem::path(KORVANE_SOURCE_DIR) / "tests" / "fixtures" / Sub;
}

std::string ReadFile(const std::filesystem::path& Path) {
  std::ifstream in(Path, std::ios::binary);
  EXPECT_TRUE(in) << "cannot read " << Path;
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string ShellQuoted(const std::filesystem::path& Path) {
  std::string out = "'";
  for (const char c : Path.string()) {
    if (c == '\'') {
      out += "'\\''";
    } else {
      out += c;
    }
  }
  return out + "'";
}

}  // namespace korvane::test
