// Form files as the host's own tools write them (forms, data modules,
// frames, inherited forms; menus, grids, bitmaps, fields, collections,
// floats, non-ASCII text): each one converts to the binary form stream and
// back without a byte changing, written in the style it was read in. Every
// .dfm file in the corpus folder (today's style) and in its older/ folder
// (the style of older versions of the host) is a case, so adding a file adds
// the checks. No classes are needed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/streaming/FormStream.h"
#include "tests/support/Files.h"

using namespace korvane;

namespace {

using korvane::test::ReadFile;

const std::filesystem::path kCorpus =
    std::filesystem::path(KORVANE_SOURCE_DIR) / "tests" / "fixtures" / "forms" / "corpus";

// The files of today's style folder, or of the older style's: paths
// relative to the corpus folder.
std::vector<std::string> CorpusFiles(const char* folder = "") {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(kCorpus / folder, ec)) {
    if (e.is_regular_file() && e.path().extension() == ".dfm")
      names.push_back((std::filesystem::path(folder) / e.path().filename()).string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<std::string> AllCorpusFiles() {
  std::vector<std::string> names = CorpusFiles();
  for (std::string& older : CorpusFiles("older"))
    names.push_back(std::move(older));
  return names;
}

bool InOlderStyle(const std::string& name) {
  return name.starts_with("older/");
}

// The line where two texts first part, with both versions of it, so that a
// failure points at the fault instead of printing two whole forms.
std::string FirstDifference(std::string_view expected, std::string_view actual) {
  std::size_t line = 1;
  std::size_t lineStart = 0;
  std::size_t i = 0;
  while (i < expected.size() && i < actual.size() && expected[i] == actual[i]) {
    if (expected[i] == '\n') {
      ++line;
      lineStart = i + 1;
    }
    ++i;
  }
  auto lines = [&](std::string_view s) {
    // The line that differs and the one after it: a line break that one side
    // lacks shows up in the second.
    std::size_t end = s.find('\n', std::min(i, s.size()));
    if (end != std::string_view::npos)
      end = s.find('\n', end + 1);
    return std::string(
        s.substr(lineStart, end == std::string_view::npos ? s.npos : end - lineStart));
  };
  return "first difference at line " + std::to_string(line) + ", column " +
         std::to_string(i - lineStart + 1) + "\n--- the file:\n" + lines(expected) +
         "\n--- written back:\n" + lines(actual);
}

// The root's class name, from the first line ("object Name: TClass").
std::string RootClassName(std::string_view text) {
  const std::string_view first = text.substr(0, text.find('\n'));
  std::size_t start = first.find(": ");
  start = start == std::string_view::npos ? first.find(' ') + 1 : start + 2;
  const std::size_t end = first.find_first_of(" [", start);
  return std::string(first.substr(start, end == std::string_view::npos ? first.npos : end - start));
}

// The header that binary form files on disk carry before the stream, built
// here byte by byte rather than by the code under test.
std::string ResourceHeader(std::string className, std::size_t streamSize) {
  std::transform(className.begin(), className.end(), className.begin(), [](unsigned char c) {
    return static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
  });
  std::string h("\xFF\x0A\x00", 3);
  h += className;
  h.push_back('\0');
  h.append("\x30\x10", 2);
  for (int i = 0; i < 4; ++i)
    h.push_back(static_cast<char>((static_cast<std::uint32_t>(streamSize) >> (8 * i)) & 0xFF));
  return h;
}

class FormCorpus : public testing::TestWithParam<std::string> {
 protected:
  std::string Text() const { return ReadFile(kCorpus / GetParam()); }
  std::string ToBinary(std::string_view text, TFormTextStyle* style = nullptr) const {
    return ObjectTextToBinary(text, TTextReadOptions{GetParam(), {}}, nullptr, style);
  }
  std::string ToText(std::string_view binary,
                     const TFormTextStyle& style = TFormTextStyle::Newer()) const {
    return ObjectBinaryToText(binary, GetParam(), style);
  }
};

TEST_P(FormCorpus, TextConvertsToABinaryStream) {
  const std::string text = Text();
  // The host writes text form files 7-bit, non-ASCII characters as codes.
  EXPECT_TRUE(std::all_of(text.begin(), text.end(),
                          [](char c) { return static_cast<unsigned char>(c) < 0x80; }));
  EXPECT_EQ(DetectFormFormat(text), TFormFormat::Text);
  std::string binary;
  ASSERT_NO_THROW(binary = ToBinary(text));
  EXPECT_EQ(binary.substr(0, 4), "TPF0");
  EXPECT_EQ(DetectFormFormat(binary), TFormFormat::Binary);
}

TEST_P(FormCorpus, BinaryConvertsBackToTheSameTextInTheStyleItWasReadIn) {
  const std::string text = Text();
  TFormTextStyle style;
  const std::string binary = ToBinary(text, &style);
  EXPECT_EQ(style, InOlderStyle(GetParam()) ? TFormTextStyle::Older() : TFormTextStyle::Newer());
  const std::string back = ToText(binary, style);
  EXPECT_TRUE(back == text) << FirstDifference(text, back);
}

TEST_P(FormCorpus, TheOtherStyleGivesTheSameStream) {
  const std::string binary = ToBinary(Text());
  const TFormTextStyle other =
      InOlderStyle(GetParam()) ? TFormTextStyle::Newer() : TFormTextStyle::Older();
  EXPECT_TRUE(ToBinary(ToText(binary, other)) == binary);
}

TEST_P(FormCorpus, TextWrittenBackGivesTheSameBytes) {
  const std::string binary = ToBinary(Text());
  EXPECT_TRUE(ToBinary(ToText(binary)) == binary);
}

TEST_P(FormCorpus, ReadsWithTheResourceHeader) {
  const std::string text = Text();
  const std::string binary = ToBinary(text);
  const std::string res = ResourceHeader(RootClassName(text), binary.size()) + binary;
  EXPECT_EQ(DetectFormFormat(res), TFormFormat::Binary);
  EXPECT_TRUE(StripResourceHeader(res, GetParam()) == binary);
  EXPECT_TRUE(ToText(res) == ToText(binary));
  EXPECT_TRUE(WithResourceHeader(binary) == res);
}

INSTANTIATE_TEST_SUITE_P(Files, FormCorpus, testing::ValuesIn(AllCorpusFiles()),
                         [](const auto& info) {
                           std::string name =
                               std::filesystem::path(info.param).replace_extension().string();
                           for (char& c : name) {
                             if (!std::isalnum(static_cast<unsigned char>(c)))
                               c = '_';
                           }
                           return name;
                         });

// Guards against the folder moving away: the cases above would then vanish
// without a failure.
TEST(FormCorpusFolder, HoldsFormFiles) {
  EXPECT_FALSE(CorpusFiles().empty()) << kCorpus;
  EXPECT_FALSE(CorpusFiles("older").empty()) << kCorpus;
}

}  // namespace
