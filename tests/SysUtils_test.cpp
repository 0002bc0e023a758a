#include "platform/core/SysUtils.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

namespace {

struct FormatCase {
  // Also becomes the test's name suffix, so two rows must still differ once punctuation and spaces
  // turn into underscores.
  const char* name;
  std::string (*run)();
  const char* expected;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in FormatCase's namespace; a
// failure then shows the row's text instead of raw bytes.
void PrintTo(const FormatCase& c, std::ostream* os) {
  *os << c.name << " -> \"" << c.expected << '"';
}

// The argument's own width decides how a negative value wraps: -1 under %u gives 4294967295, but
// -1LL gives 18446744073709551615. An explicit index also moves the position for what follows: in
// "%1:s %0:s %s" the last %s comes after index 0 and so takes argument 1, "b". For %e the
// precision counts all digits, so 12345.0 with .3 gives 1.23E+004.
const FormatCase kFormatCases[] = {
    {"string", [] { return Format("Can't open Table - %s", "orders"); },
     "Can't open Table - orders"},
    {"std string", [] { return Format("%s|%s", std::string("a"), std::string_view("b")); }, "a|b"},
    {"char as string", [] { return Format("[%s]", 'x'); }, "[x]"},
    {"percent", [] { return Format("100%% of %d", 3); }, "100% of 3"},
    {"integer", [] { return Format("%d %d", -42, 7LL); }, "-42 7"},
    {"most negative", [] { return Format("%d", LLONG_MIN); }, "-9223372036854775808"},
    {"unsigned", [] { return Format("%u", -1); }, "4294967295"},
    {"unsigned 64-bit", [] { return Format("%u %d", -1LL, 18446744073709551615ULL); },
     "18446744073709551615 18446744073709551615"},
    {"hex of a negative int", [] { return Format("%x %x", -1, -1LL); },
     "FFFFFFFF FFFFFFFFFFFFFFFF"},
    {"width right", [] { return Format("[%5d]", 42); }, "[   42]"},
    {"width left", [] { return Format("[%-5s]", "ab"); }, "[ab   ]"},
    {"precision pads digits", [] { return Format("%.4d", 7); }, "0007"},
    {"precision cuts strings", [] { return Format("%.2s", "abcdef"); }, "ab"},
    {"star width", [] { return Format("[%*d]", 4, 1); }, "[   1]"},
    {"index", [] { return Format("%1:s %0:s %s", "a", "b", "c"); }, "b a b"},
    {"hex", [] { return Format("%x %.4x", 255, 10); }, "FF 000A"},
    {"fixed", [] { return Format("%.3f %f", 3.14159, 2.0); }, "3.142 2.00"},
    {"number", [] { return Format("%n", 1234567.891); }, "1,234,567.89"},
    {"exponent", [] { return Format("%.3e", 12345.0); }, "1.23E+004"},
    {"general", [] { return Format("%g", 0.5); }, "0.5"},
    {"upper-case type", [] { return Format("%S", "x"); }, "x"},
    {"no specifiers", [] { return Format("plain"); }, "plain"},
};

class FormatTest : public testing::TestWithParam<FormatCase> {};

TEST_P(FormatTest, Formats) {
  EXPECT_EQ(GetParam().run(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, FormatTest, testing::ValuesIn(kFormatCases), [](const auto& info) {
  std::string n = info.param.name;
  for (char& c : n) {
    // The cast matters because isalnum is undefined for negative char values.
    if (!std::isalnum(static_cast<unsigned char>(c)))
      c = '_';
  }
  return n;
});

// Messages quote the entire format string, not the failing specifier alone, as "%s and %s" shows.
// Oversized widths and precisions raise the error whether written in the format or passed through
// a star.
TEST(FormatErrors, MismatchesAndMissingArgumentsRaiseConvertError) {
  struct Case {
    const char* what;
    std::string (*run)();
    const char* message;
  };
  const Case cases[] = {
      {"string for %d", [] { return Format("%d", "x"); },
       "Format '%d' invalid or incompatible with argument"},
      {"integer for %s", [] { return Format("%s", 5); },
       "Format '%s' invalid or incompatible with argument"},
      {"float for %d", [] { return Format("%d", 1.5); },
       "Format '%d' invalid or incompatible with argument"},
      {"missing argument", [] { return Format("%s and %s", "one"); },
       "No argument for format '%s and %s'"},
      {"no arguments at all", [] { return Format("%d"); }, "No argument for format '%d'"},
      {"index past the end", [] { return Format("%3:s", "a"); }, "No argument for format '%3:s'"},
      {"missing star argument", [] { return Format("%*d", 3); }, "No argument for format '%*d'"},
      {"trailing percent", [] { return Format("50%"); },
       "Format '50%' invalid or incompatible with argument"},
      {"unknown type", [] { return Format("%q", 1); },
       "Format '%q' invalid or incompatible with argument"},
      {"absurd width", [] { return Format("%99999999d", 1); },
       "Format '%99999999d' invalid or incompatible with argument"},
      {"absurd width from the arguments", [] { return Format("%*d", 2'000'000'000, 1); },
       "Format '%*d' invalid or incompatible with argument"},
      {"absurd precision from the arguments", [] { return Format("%.*d", 2'000'000'000, 1); },
       "Format '%.*d' invalid or incompatible with argument"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    try {
      c.run();
      // Reached when run returns normally; the loop then goes on to the next row.
      ADD_FAILURE() << "no error";
    } catch (const EConvertError& e) {
      EXPECT_EQ(e.Message(), c.message);
    }
  }
}

TEST(ResourceStrings, LookedUpAtTheMomentOfUse) {
  const TResStringRec rec{65521};
  EXPECT_EQ(LoadResString(rec), "Can't open DataSet - %s");
  // The checks around this call are EXPECT, not ASSERT, so a mismatch still reaches the reset
  // below and the replacement cannot leak into other tests.
  korvane::SetResourceString(65521, "replaced %s");
  EXPECT_EQ(LoadResString(rec), "replaced %s");
  korvane::ResetResourceStrings();
  EXPECT_EQ(LoadResString(rec), "Can't open DataSet - %s");
  EXPECT_EQ(LoadStr(65530), "");  // empty slots of the table
}

TEST(Identifiers, ValidIdentifiersAndCaseInsensitiveComparison) {
  for (const char* good : {"a", "_", "Table1", "_x_9"})
    EXPECT_TRUE(IsValidIdent(good)) << good;
  for (const char* bad : {"", "1a", "a b", "a-b", "ä"})
    EXPECT_FALSE(IsValidIdent(bad)) << bad;
  EXPECT_TRUE(SameText("Table1", "TABLE1"));
  // Case must be ignored here: compared as raw bytes, 'a' (97) would sort after 'A' (65) and the
  // result would be positive.
  EXPECT_LT(CompareText("abc", "ABD"), 0);
  // A proper prefix sorts before the longer text.
  EXPECT_LT(CompareText("ab", "abc"), 0);
}

}  // namespace
