/*
 * Checks a registry that holds bytes under a type, a name and a language, from single
 * registrations up to whole images. Names are folded to capitals or read as numbers first, and
 * lookups, listings and clash messages then work on that form. The form tests follow one fixture
 * from its embedded resource back to its text, and, where KORVANE_FORMRES is defined, run the tool
 * as a separate process and compare its exit code, messages and output. The image tests write
 * entries to one string, read them back, and register and unregister them as a unit. The registry
 * is shared state, so what one test registers stays visible to later ones unless it is
 * unregistered.
 */
#include "platform/core/Resources.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "platform/streaming/FormStream.h"
#include "tests/support/Files.h"
#include "tests/support/TempDatabase.h"

namespace {

using korvane::FindResource;
using korvane::rtBitmap;
using korvane::rtRCData;
using korvane::TResourceName;
using ::testing::HasSubstr;

// The registry lives for the whole test program: each test uses names of
// its own.

TEST(Resources, NamesAreCapitalsOrNumbers) {
  EXPECT_EQ(TResourceName("tFrmFoo").Name(), "TFRMFOO");
  EXPECT_EQ(TResourceName("tFrmFoo"), TResourceName("TFRMFOO"));
  EXPECT_TRUE(TResourceName("#12").IsId());
  EXPECT_EQ(TResourceName("#12"), TResourceName(std::uint16_t{12}));
  EXPECT_EQ(TResourceName(std::uint16_t{1}).ToString(), "#1");
  // Numbers sort before names: even 65535, the highest id, comes before "A".
  EXPECT_LT(TResourceName(std::uint16_t{65535}), TResourceName("A"));
  // A leading # promises a decimal id that fits 16 bits, so 65536, trailing letters, a sign or no
  // digits at all throw instead of becoming a name.
  for (const char* bad : {"", "#", "#65536", "#1x", "#-1"})
    EXPECT_THROW(TResourceName{bad}, EConvertError) << bad;
  // The explicit length 3 matters: built from the bare literal, the string would end at the NUL
  // and be the valid name "A".
  EXPECT_THROW(TResourceName(std::string("A\0B", 3)), EConvertError);
}

TEST(Resources, FoundByTypeNameAndLanguage) {
  // Neutral is registered between two others, and AnyLang gets 1049 before 1031, so a lookup that
  // merely took the first or last registration would fail below.
  korvane::RegisterResource(rtBitmap, "LangTest", 1037, "hebrew");
  korvane::RegisterResource(rtBitmap, "LangTest", 0, "neutral");
  korvane::RegisterResource(rtBitmap, "LangTest", 1049, "russian");
  korvane::RegisterResource(rtBitmap, "AnyLang", 1049, "russian");
  korvane::RegisterResource(rtBitmap, "AnyLang", 1031, "german");
  korvane::RegisterResource(rtBitmap, std::uint16_t{7}, 0, "seven");

  EXPECT_EQ(FindResource(rtBitmap, "langtest", 1037), "hebrew");
  EXPECT_EQ(FindResource(rtBitmap, "LANGTEST", 1049), "russian");
  EXPECT_EQ(FindResource(rtBitmap, "LangTest", 1033), "neutral");  // no exact: neutral
  EXPECT_EQ(FindResource(rtBitmap, "LangTest"), "neutral");
  EXPECT_EQ(FindResource(rtBitmap, "AnyLang", 1033), "german");  // no neutral: the lowest
  // The text "#7" and the number 7 make the same key, so either finds it.
  EXPECT_EQ(FindResource(rtBitmap, "#7"), "seven");
  EXPECT_EQ(FindResource(rtBitmap, std::uint16_t{7}, 1037), "seven");
  EXPECT_EQ(FindResource(rtRCData, "LangTest"), std::nullopt);  // another type
  EXPECT_EQ(FindResource(rtBitmap, "LangTes"), std::nullopt);
  // FindResource reports a miss as nullopt, while LoadResource throws, giving the name in its
  // capital form.
  EXPECT_THAT([] { korvane::LoadResource(rtBitmap, "Nowhere"); },
              testing::ThrowsMessage<EResNotFound>(testing::Eq("Resource NOWHERE not found")));

  const std::vector<korvane::TResourceKey> keys = korvane::EnumResources(rtBitmap);
  EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
  std::vector<std::string> listed;
  for (const korvane::TResourceKey& key : keys) {
    EXPECT_EQ(key.Type, rtBitmap);
    listed.push_back(key.Name.ToString() + "/" + std::to_string(key.Language));
  }
  // A superset, not an exact list: the registry may also hold bitmaps registered elsewhere in this
  // program.
  EXPECT_THAT(listed, testing::IsSupersetOf({"#7/0", "ANYLANG/1031", "ANYLANG/1049", "LANGTEST/0",
                                             "LANGTEST/1037", "LANGTEST/1049"}));
}

TEST(Resources, RegisteringTheSameBytesAgainIsHarmlessOtherBytesAreRefused) {
  std::string bytes = "first";
  korvane::RegisterResource(rtRCData, "Twice", 0, bytes);
  bytes = "changed";  // the registry keeps its own copy
  EXPECT_EQ(FindResource(rtRCData, "Twice"), "first");
  // "TWICE" and "Twice" are one key, so this is a repeat with equal bytes, not a new entry.
  EXPECT_NO_THROW(korvane::RegisterResource(rtRCData, "TWICE", 0, "first"));
  EXPECT_THAT(
      [] { korvane::RegisterResource(rtRCData, "twice", 0, "second"); },
      testing::ThrowsMessage<EInvalidOperation>(testing::Eq(
          "Resource RCDATA TWICE (language 0) is registered already, with other contents")));
  // The language is part of the key, so "second" under 1037 doesn't clash with "first" under 0,
  // and the neutral lookup still gives "first".
  EXPECT_NO_THROW(korvane::RegisterResource(rtRCData, "Twice", 1037, "second"));
  EXPECT_EQ(FindResource(rtRCData, "Twice"), "first");
}

// The fixture form is built into this program by korvane_add_form_resources.
TEST(FormResources, AreEmbeddedUnderTheClassNameInCapitals) {
  const auto form = FindResource(rtRCData, "TFRMRESOURCEFIXTURE");
  ASSERT_TRUE(form);
  // TPF0 is the signature that opens a binary form stream; the resource holds that form, not the
  // text.
  EXPECT_EQ(form->substr(0, 4), "TPF0");
  const std::string text =
      korvane::test::ReadFile(korvane::test::Fixtures("forms/resources/ResourceFixture.dfm"));
  // Converting back must give the fixture file's text exactly, so a change in how the text is
  // written means updating the fixture too.
  EXPECT_EQ(korvane::ObjectBinaryToText(*form, "TFRMRESOURCEFIXTURE"), text);
  bool listed = false;
  for (const korvane::TResourceKey& key : korvane::EnumResources(rtRCData))
    listed |= key.Name == TResourceName("TFRMRESOURCEFIXTURE") && key.Language == 0;
  EXPECT_TRUE(listed);
}

#ifdef KORVANE_FORMRES
// One failing run of the tool. Args is the command line after the program, with paths already
// quoted; Stderr is only the start of the expected message, so the wording after the place can
// change freely.
struct ToolRun {
  const char* Name;
  std::string Args;
  int ExitCode;
  std::string Stderr;
};

TEST(FormResources, TheToolNamesTheFaultsPlaceAndWritesNothing) {
  korvane::test::TempDir dir;
  const std::string broken = korvane::test::Fixtures("forms/resources/Broken.dfm").string();
  const std::string fixture =
      korvane::test::Fixtures("forms/resources/ResourceFixture.dfm").string();
  const std::string binary = dir.WriteFile(
      "binary.dfm",
      korvane::ObjectTextToBinary(korvane::test::ReadFile(fixture), {"ResourceFixture.dfm", ""}));
  // Thirty bytes keep the signature but end the stream early, so the fault is placed by byte
  // offset instead of by line and column.
  const std::string cut = dir.WriteFile("cut.dfm", korvane::test::ReadFile(binary).substr(0, 30));
  // The tool runs in the temporary directory, so the relative out.cpp in the arguments lands here.
  const std::string out = dir / "out.cpp";
  using korvane::test::ShellQuoted;
  for (const ToolRun& c : {
           ToolRun{"broken text", ShellQuoted(broken) + " out.cpp", 1,
                   "formres: " + broken + ":3:13: "},
           ToolRun{"cut binary", ShellQuoted(cut) + " out.cpp", 1, "formres: " + cut + ": byte "},
           ToolRun{"broken text, stream alone", "--binary " + ShellQuoted(broken) + " out.cpp", 1,
                   "formres: " + broken + ":3:13: "},
           ToolRun{"missing", "missing.dfm out.cpp", 1, "formres: missing.dfm: cannot open\n"},
           ToolRun{"no output", ShellQuoted(fixture), 2, "usage: formres"},
       }) {
    SCOPED_TRACE(c.Name);
    const korvane::test::TProgramRun run =
        korvane::test::RunProgram(dir.Path(), KORVANE_FORMRES, c.Args);
    EXPECT_EQ(run.ExitCode, c.ExitCode);
    EXPECT_THAT(run.Stderr, testing::StartsWith(c.Stderr));
    // Neither the output nor its .tmp file may remain after a failure. The successful run that
    // creates out.cpp has to come after this loop, or these checks would fail.
    EXPECT_FALSE(std::filesystem::exists(out));
    EXPECT_FALSE(std::filesystem::exists(out + ".tmp"));
  }

  // A binary form file is taken as it is.
  const korvane::test::TProgramRun run =
      korvane::test::RunProgram(dir.Path(), KORVANE_FORMRES, ShellQuoted(binary) + " out.cpp");
  EXPECT_EQ(run.ExitCode, 0) << run.Stderr;
  EXPECT_THAT(korvane::test::ReadFile(out),
              HasSubstr("korvane::rtRCData, \"TFRMRESOURCEFIXTURE\", korvane::LangNeutral"));

  // --binary writes the checked stream alone, for a resource compiler that
  // embeds files as they are.
  const korvane::test::TProgramRun alone = korvane::test::RunProgram(
      dir.Path(), KORVANE_FORMRES, "--binary " + ShellQuoted(fixture) + " alone.dfm");
  EXPECT_EQ(alone.ExitCode, 0) << alone.Stderr;
  // The fixture's text passed through the tool must equal the stream that ObjectTextToBinary made
  // from the same text above.
  EXPECT_EQ(korvane::test::ReadFile(dir / "alone.dfm"), korvane::test::ReadFile(binary));
}
#endif

// Resource images, as package modules carry them.

TEST(ResourceImage, RoundTripsAndRejectsDamage) {
  // The second entry covers the edge cases: a numeric name, a language other than neutral and
  // empty data.
  const std::vector<korvane::TResourceEntry> entries{
      {{korvane::rtRCData, "NAME", 0}, "abc"}, {{korvane::rtString, std::uint16_t{7}, 1037}, ""}};
  const std::string image = korvane::WriteResourceImage(entries);
  const auto back = korvane::ReadResourceImage(image, "img");
  ASSERT_EQ(back.size(), 2u);
  EXPECT_EQ(back[0].Key, entries[0].Key);
  EXPECT_EQ(back[0].Data, "abc");
  EXPECT_EQ(back[1].Key, entries[1].Key);
  for (const std::size_t cut : {std::size_t{3}, std::size_t{11}, image.size() - 1})
    EXPECT_THROW(korvane::ReadResourceImage(image.substr(0, cut), "img"), EReadError) << cut;
  // Surplus bytes after the last entry are refused just like missing ones.
  EXPECT_THROW(korvane::ReadResourceImage(image + "more", "img"), EReadError);
}

TEST(ResourceImage, RegistrationsAreCountedAndAllOrNothing) {
  const std::vector<korvane::TResourceEntry> entries{{{korvane::rtRCData, "COUNTED", 0}, "x"}};
  const std::string image = korvane::WriteResourceImage(entries);
  korvane::RegisterResourceImage(image, "a");
  korvane::RegisterResourceImage(image, "b");
  // Two registrations of the same image minus one leave the resource findable; it goes only when
  // the second is undone.
  korvane::UnregisterResourceImage(image, "b");
  EXPECT_TRUE(korvane::FindResource(korvane::rtRCData, "COUNTED"));
  korvane::UnregisterResourceImage(image, "a");
  EXPECT_FALSE(korvane::FindResource(korvane::rtRCData, "COUNTED"));

  // A clash on the second resource leaves the first unregistered too.
  korvane::RegisterResource(korvane::rtRCData, "TAKEN", 0, "old");
  // FRESH stands before TAKEN, so it would be left behind if registration simply stopped at the
  // clash between "new" and "old".
  const std::string clash = korvane::WriteResourceImage(
      {{{korvane::rtRCData, "FRESH", 0}, "1"}, {{korvane::rtRCData, "TAKEN", 0}, "new"}});
  EXPECT_THROW(korvane::RegisterResourceImage(clash, "c"), EInvalidOperation);
  EXPECT_FALSE(korvane::FindResource(korvane::rtRCData, "FRESH"));
  // Takes the entry out of the shared registry so that it doesn't outlive this test.
  korvane::UnregisterResource({korvane::rtRCData, "TAKEN", 0});
}

}  // namespace
