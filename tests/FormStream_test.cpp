// Form files without classes: the binary stream, the text form and the
// conversions between them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>

#include "platform/streaming/FormStream.h"
#include "tests/support/Files.h"

using namespace korvane;

namespace {

using korvane::test::ReadFile;

// Built from the KORVANE_SOURCE_DIR macro, which the build has to define, and not from the working
// directory.
const std::filesystem::path kVectors =
    std::filesystem::path(KORVANE_SOURCE_DIR) / "tests" / "fixtures" / "forms" / "vectors";

// An empty encoding means that the text is taken as UTF-8. The fixed file name is the one that the
// expected error messages in these tests begin with.
std::string ToBinary(std::string_view text, std::string encoding = {}) {
  return ObjectTextToBinary(text, TTextReadOptions{"test.dfm", std::move(encoding)});
}

std::string ToText(std::string_view binary) {
  return ObjectBinaryToText(binary, "test.dfm");
}

// The message of the EReadError that f raises (empty when it raises none).
template <typename F>
std::string ReadErrorOf(F f) {
  // An exception of another type is not caught and fails the calling test. The empty result fails
  // the callers as well, since they search it for a message that is not there.
  try {
    f();
  } catch (const EReadError& e) {
    return e.Message();
  }
  return {};
}

// A binary stream built by hand: "TPF0", root 'TB A', then the given bytes.
[[maybe_unused]] std::string Stream(std::string_view afterRoot) {
  // The explicit length 9 is four bytes of signature, three for the class name and two for the
  // object name, so the appended bytes start at offset 9, from which the positions in the binary
  // cases are counted. The literal is split because "\x01A" would be read as one hex escape.
  std::string s(
      "TPF0\x02TB\x01"
      "A",
      9);
  s.append(afterRoot);
  return s;
}

// ---------------------------------------------------------------------------
// The vectors pin down the binary encoding.

std::vector<std::string> VectorNames() {
  // Takes the stems of the .txt files; the tests then expect a .bin file of the same stem beside
  // each one.
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(kVectors)) {
    if (e.path().extension() == ".txt")
      names.push_back(e.path().stem().string());
  }
  // Directory iteration has no defined order, so sorting keeps the order of the tests stable.
  std::sort(names.begin(), names.end());
  return names;
}

class FormVector : public testing::TestWithParam<std::string> {};

TEST_P(FormVector, TextConvertsToTheBinaryByteForByte) {
  const std::string text = ReadFile(kVectors / (GetParam() + ".txt"));
  const std::string binary = ReadFile(kVectors / (GetParam() + ".bin"));
  EXPECT_EQ(DetectFormFormat(text), TFormFormat::Text);
  EXPECT_EQ(DetectFormFormat(binary), TFormFormat::Binary);
  EXPECT_EQ(ToBinary(text), binary);
}

// The text is not compared with the .txt file. What counts is that it converts back to the same
// bytes, and that a second pass through the binary form yields the same text.
TEST_P(FormVector, BinaryConvertsToTextThatGivesTheSameBinary) {
  const std::string binary = ReadFile(kVectors / (GetParam() + ".bin"));
  const std::string text = ToText(binary);
  EXPECT_EQ(ToBinary(text), binary) << text;
  // Written again, the text comes back unchanged.
  EXPECT_EQ(ToText(ToBinary(text)), text);
}

// The stem becomes part of the test name, so vector files need names made of letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Vectors, FormVector, testing::ValuesIn(VectorNames()),
                         [](const auto& info) { return info.param; });

// The .res vector is the .bin vector behind a resource header. Adding the header must reproduce it
// byte for byte, and the conversion to text must give the same result with or without it.
TEST(FormResourceHeader, IsAddedAndSkipped) {
  const std::string binary = ReadFile(kVectors / "module_example.bin");
  const std::string res = ReadFile(kVectors / "module_example.res");
  EXPECT_EQ(WithResourceHeader(binary), res);
  EXPECT_EQ(DetectFormFormat(res), TFormFormat::Binary);
  EXPECT_EQ(StripResourceHeader(res, "x"), binary);
  EXPECT_EQ(ToText(res), ToText(binary));
  // Padding after the stream that the header sizes is not read.
  EXPECT_EQ(ToText(res + std::string(3, '\0')), ToText(binary));
}

}  // namespace

namespace {

// ---------------------------------------------------------------------------
// Values that no vector covers survive binary -> text -> binary.

std::string OneProperty(void (*write)(TBinaryFormWriter&)) {
  // Builds a stream with a single property X whose value the callback writes. The value starts at
  // offset 11: nine bytes for the signature and root, then a length byte and the letter X. The
  // first list end closes the root's properties, the second its children.
  TBinaryFormWriter w;
  w.WriteSignature();
  w.WriteComponentHeader({0, 0, "TB", "A"});
  w.WriteStr("X");
  write(w);
  w.WriteListEnd();
  w.WriteListEnd();
  return w.TakeData();
}

TEST(FormFloats, ExtendedValuesReadBackExactly) {
  // Besides ordinary fractions, the values take in negative zero, an 18-digit integer, 2 to the
  // power 64, the largest and smallest normal values and a subnormal one.
  const long double values[] = {1.0L / 3,
                                3.14159265358979323846264338327950288L,
                                0.1L,
                                -0.0L,
                                123456789012345678.0L,
                                18446744073709551616.0L,
                                std::numeric_limits<long double>::max(),
                                std::numeric_limits<long double>::min(),
                                std::numeric_limits<long double>::denorm_min() * 3,
                                -2.5e-3L,
                                37421.4927452662L};
  for (const long double v : values) {
    TBinaryFormWriter w;
    w.WriteSignature();
    w.WriteComponentHeader({0, 0, "TB", "A"});
    w.WriteStr("X");
    w.WriteFloat(v);
    w.WriteListEnd();
    w.WriteListEnd();
    const std::string text = ToText(w.Data());
    // The bytes are compared, not the numbers, because 0.0 == -0.0 would hide a lost sign.
    EXPECT_EQ(ToBinary(text), w.Data()) << text;
  }
}

// An extended value whose integer bit is clear (an unnormal) reads as its
// value; its text must be the one the normalised value gets.
TEST(FormFloats, UnnormalExtendedIsWrittenAsItsValue) {
  // The significand is 2^55 where a normal one has at least 2^63, which gives 2^-8. The exponent
  // field 0x3FFD less the bias 16383 gives 2^-2, and the sign bit is set. The value is therefore
  // -2^-10, or -0.0009765625.
  const std::string binary = OneProperty([](TBinaryFormWriter& w) {
    w.WriteValueType(TValueType::vaExtended);
    w.WriteRaw(std::string("\x00\x00\x00\x00\x00\x00\x80\x00\xFD\xBF", 10));
  });
  const std::string text = ToText(binary);
  EXPECT_EQ(text, "object A: TB\n  X = -0.000976562500000000\nend\n");
  // The way back stores the normalised encoding, so the binary may change here but the text must
  // not.
  EXPECT_EQ(ToText(ToBinary(text)), text);
}

TEST(FormFloats, FixedNotationWithEighteenDigitsWhereItReadsBack) {
  const std::string text = "object A: TB\n  X = 37421.4927452662\n  Y = 1E-300\nend\n";
  // The ten decimals of X are filled up to eighteen. Y in that notation would be nothing but zeros
  // and would not read back, so it keeps its exponent.
  EXPECT_EQ(ToText(ToBinary(text)),
            "object A: TB\n  X = 37421.492745266200000000\n  Y = 1E-300\nend\n");
}

// The suffixes s, c and d select single, currency and date. Without them in the text, the value
// types of the stream would be lost on the way back.
TEST(FormFloats, SingleCurrencyAndDateKeepTheirTypesThroughText) {
  const std::string text =
      "object A: TB\n  S = 1.5s\n  C = 15000c\n  D = 45000.25d\n  T = 0.1s\nend\n";
  const std::string binary = ToBinary(text);
  TBinaryFormReader r(binary, "t");
  // Signature and header come before the first property, so they have to be consumed before
  // ReadStr can return a property name.
  r.ReadSignature();
  r.ReadComponentHeader();
  EXPECT_EQ(r.ReadStr(), "S");
  // NextValue looks at the type without consuming it; the ReadFloat that follows still finds the
  // whole value.
  EXPECT_EQ(r.NextValue(), TValueType::vaSingle);
  EXPECT_EQ(r.ReadFloat(), 1.5L);
  EXPECT_EQ(r.ReadStr(), "C");
  EXPECT_EQ(r.NextValue(), TValueType::vaCurrency);
  EXPECT_EQ(r.ReadFloat(), 1.5L);  // the text holds the amount times 10000
  EXPECT_EQ(r.ReadStr(), "D");
  EXPECT_EQ(r.NextValue(), TValueType::vaDate);
  EXPECT_EQ(r.ReadFloat(), 45000.25L);
  EXPECT_EQ(r.ReadStr(), "T");
  EXPECT_EQ(r.ReadFloat(), static_cast<long double>(0.1f));  // rounded to a single, not via double
  EXPECT_EQ(ToText(binary), text);
}

TEST(FormFloats, NonFiniteValuesHaveNoTextForm) {
  // Offset 11 is where OneProperty puts the value's type byte, so the message points at the value
  // and not at its property name. The NaN is stored as an extended and the infinity as a single,
  // which covers two of the float kinds.
  const std::string nan = OneProperty(
      [](TBinaryFormWriter& w) { w.WriteFloat(std::numeric_limits<long double>::quiet_NaN()); });
  EXPECT_NE(
      ReadErrorOf([&] { ToText(nan); }).find("test.dfm: byte 11: a float that is not a finite"),
      std::string::npos);
  const std::string inf = OneProperty(
      [](TBinaryFormWriter& w) { w.WriteSingle(std::numeric_limits<float>::infinity()); });
  EXPECT_NE(ReadErrorOf([&] { ToText(inf); }).find("byte 11"), std::string::npos);
}

// ---------------------------------------------------------------------------
// Strings: UTF-8 in, 7-bit text out, and the binary kinds by content.

TEST(FormStrings, NonAsciiBecomesWideStringsAndCharacterCodes) {
  // The string mixes ASCII, a two-byte character and a four-byte one, which lies outside the
  // 16-bit range of a single UTF-16 unit.
  const std::string text = "object A: TB\n  S = 'caf\xC3\xA9 \xF0\x9F\x98\x80'\nend\n";
  const std::string binary = ToBinary(text);
  TBinaryFormReader r(binary, "t");
  r.ReadSignature();
  r.ReadComponentHeader();
  r.ReadStr();
  // A single character outside ASCII is enough to store the whole string as a wide string.
  EXPECT_EQ(r.NextValue(), TValueType::vaWString);
  EXPECT_EQ(r.ReadString(), "caf\xC3\xA9 \xF0\x9F\x98\x80");
  // Written 7-bit: the smiley is two UTF-16 codes, which read back as one character.
  const std::string back = ToText(binary);
  // The character U+1F600 becomes the surrogate pair D83D DE00, which is 55357 and 56832 in
  // decimal, while U+00E9 fits in one code, 233. ASCII characters between the codes go back into
  // quotes.
  EXPECT_EQ(back, "object A: TB\n  S = 'caf'#233' '#55357#56832\nend\n");
  EXPECT_EQ(ToBinary(back), binary);
}

TEST(FormStrings, EveryBinaryStringKindReadsAndConverts) {
  // 8-bit strings hold code page 1252; UTF-8 strings are taken as they are.
  const std::string eightBit = OneProperty([](TBinaryFormWriter& w) {
    w.WriteValueType(TValueType::vaLString);
    // Four length bytes, lowest first, precede the three characters, which makes the 7 bytes
    // passed as the size. The literal is split so that the "a" is not taken into the hex escape
    // before it.
    w.WriteRaw(
        std::string("\x03\x00\x00\x00"
                    "a\x80z",
                    7));
  });
  const std::string utf8 = OneProperty([](TBinaryFormWriter& w) {
    w.WriteValueType(TValueType::vaUTF8String);
    // The length 4 counts bytes, not characters: one for the "a" and three for the euro sign.
    w.WriteRaw(
        std::string("\x04\x00\x00\x00"
                    "a\xE2\x82\xAC",
                    8));
  });
  for (const std::string& binary : {eightBit, utf8}) {
    TBinaryFormReader r(binary, "t");
    r.ReadSignature();
    r.ReadComponentHeader();
    r.ReadStr();
    const std::string value = r.ReadString();
    // Byte 0x80 is the euro sign in code page 1252. Both inputs therefore come out of ReadString
    // as UTF-8 with the same character, written as code 8364 in the text.
    EXPECT_EQ(value, binary == eightBit ? "a\xE2\x82\xACz" : "a\xE2\x82\xAC");
    const std::string text = ToText(binary);
    EXPECT_NE(text.find("'a'#8364"), std::string::npos) << text;
    // Back in the smallest encoding: a wide string with the same characters.
    TBinaryFormReader again(ToBinary(text), "t");
    const std::string rebuilt = ToBinary(text);
    TBinaryFormReader r2(rebuilt, "t");
    r2.ReadSignature();
    r2.ReadComponentHeader();
    r2.ReadStr();
    // The text does not record which kind the string had, so both inputs come back as wide strings
    // with the value unchanged.
    EXPECT_EQ(r2.NextValue(), TValueType::vaWString);
    EXPECT_EQ(r2.ReadString(), value);
  }
}

TEST(FormStrings, WriterChoosesTheKindByContent) {
  // The lengths 255 and 256 stand on either side of what a one-byte length can hold; the empty
  // string still takes the short kind.
  struct Row {
    std::string value;
    TValueType type;
  } rows[] = {{"", TValueType::vaString},
              {std::string(255, 'x'), TValueType::vaString},
              {std::string(256, 'x'), TValueType::vaLString},
              {"\xC3\xA9", TValueType::vaWString}};
  for (const Row& row : rows) {
    TBinaryFormWriter w;
    w.WriteString(row.value);
    // The reader works on a bare value too; signature and header are needed just for whole form
    // streams.
    TBinaryFormReader r(w.Data(), "t");
    EXPECT_EQ(r.NextValue(), row.type) << row.value.size();
    EXPECT_EQ(r.ReadString(), row.value);
    // Shows that the stored length covers exactly the bytes written, with nothing left over.
    EXPECT_TRUE(r.AtEnd());
  }
  TBinaryFormWriter w;
  // The byte C3 opens a two-byte UTF-8 character that never comes. The name below has one byte
  // more than its length byte can count and is refused, not cut.
  EXPECT_THROW(w.WriteString("\xC3"), EWriteError);
  EXPECT_THROW(w.WriteStr(std::string(256, 'N')), EWriteError);
}

TEST(FormStrings, OtherCodePagesAreReadWithAnEncoding) {
  // "宋体" in GBK, the Chinese font name of many older files.
  const std::string text = "object A: TB\n  Font.Name = '\xCB\xCE\xCC\xE5'\nend\n";
  // The same bytes are valid in GBK but not in UTF-8, so the encoding passed in decides between a
  // conversion and an error.
  const std::string binary = ToBinary(text, "GBK");
  EXPECT_EQ(ToText(binary), "object A: TB\n  Font.Name = #23435#20307\nend\n");
  const std::string message = ReadErrorOf([&] { ToBinary(text); });
  // The opening quote stands in column 15, so the first byte inside the string is in column 16.
  EXPECT_NE(message.find("test.dfm:2:16: invalid UTF-8 byte 0xCB"), std::string::npos) << message;
  EXPECT_NE(message.find("--encoding"), std::string::npos);
  EXPECT_NE(ReadErrorOf([&] { ToBinary(text, "NO-SUCH-CODEPAGE"); }).find("unknown encoding"),
            std::string::npos);
  // A byte the code page does not have is named by its line and column,
  // counted in characters as every other text error is.
  struct Case {
    const char* name;
    std::string text;
    const char* encoding;
    std::string message;
  };
  // In the second case two GBK characters fill columns 8 and 9 with four bytes, so the bad byte is
  // in column 10, and the CR LF before it ends one line, not two. In the third, the last byte of
  // the file begins a character whose second byte is absent.
  const Case cases[] = {
      {"ASCII", "object A: TB\n  S = '\xE4'\nend", "ASCII",
       "test.dfm:2:8: not a valid character in the encoding ASCII (byte 0xE4)"},
      {"after wide characters", "object A: TB\r\n  S = '\xCB\xCE\xCC\xE5\x81'\r\nend", "GBK",
       "test.dfm:2:10: not a valid character in the encoding GBK (byte 0x81)"},
      {"cut short", "object A: TB\n  S = '\xCB", "GBK",
       "test.dfm:2:8: the file ends inside a character of the encoding GBK"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ReadErrorOf([&] { ToBinary(c.text, c.encoding); }), c.message) << c.name;
  }
}

TEST(FormPositions, EachItemOfTheStreamKnowsWhereItStoodInTheText) {
  // In GBK, so that columns are seen to count characters of the file.
  const std::string text =
      "object A: TB\n"
      "  Font.Name = '\xCB\xCE\xCC\xE5' Tag = 1\n"
      "  L = (\n"
      "    'x'\n"
      "    2)\n"
      "  C = <\n"
      "    item\n"
      "      P = 3\n"
      "    end>\n"
      "  inherited Child: TC [1]\n"
      "  end\n"
      "end\n";
  TTextPositionMap map;
  const std::string binary = ObjectTextToBinary(text, TTextReadOptions{"test.dfm", "GBK"}, &map);
  // Asking for positions must not alter the conversion, so the result is compared with a run that
  // has no map.
  EXPECT_EQ(binary, ToBinary(text, "GBK"));  // the map changes nothing
  // Finds the first occurrence. The needles for names include the length byte, because a bare "P",
  // for example, would already match inside the signature TPF0.
  const auto at = [&](std::string_view needle) {
    const std::size_t p = binary.find(needle);
    EXPECT_NE(p, std::string::npos) << needle;
    return p;
  };
  const std::size_t tag = at("\x03Tag");
  // Each row pairs an offset in the binary with the line and column of the text that produced it.
  // Offsets are stepped by encoded sizes: Font.Name takes one length byte and nine letters, so its
  // value is 10 further on. An offset inside a value, such as tag + 5, yields the value's own
  // start.
  const struct {
    const char* item;
    std::size_t offset;
    std::size_t line, column;
  } rows[] = {
      {"before the root", 0, 1, 1},
      {"root header", 4, 1, 1},
      {"root name",
       at("\x01"
          "A"),
       1, 8},
      {"property name",
       at("\x09"
          "Font.Name"),
       2, 3},
      {"string value",
       at("\x09"
          "Font.Name") +
           10,
       2, 15},
      {"second property on the line", tag, 2, 20},
      {"its value", tag + 4, 2, 26},
      {"inside that value", tag + 5, 2, 26},
      {"list element", at("\x06\x01x"), 4, 5},
      {"next list element", at("\x06\x01x") + 3, 5, 5},
      {"collection item",
       at("\x01"
          "C") +
           3,
       7, 5},
      {"item property", at("\x01P"), 8, 7},
      {"inherited child with a position", at("\xF3"), 10, 3},
      {"its name",
       at("\x05"
          "Child"),
       10, 13},
  };
  for (const auto& row : rows) {
    const TTextPosition p = map.Find(row.offset);
    EXPECT_EQ(p.Line, row.line) << row.item;
    EXPECT_EQ(p.Column, row.column) << row.item;
  }
  // Column 20 counts the two GBK characters as one column each; counted in bytes, it would be 22.
  EXPECT_EQ(FormLocation("test.dfm", tag, &map), "test.dfm:2:20");
  // With no map to consult, the location falls back to the byte offset. An empty map must behave
  // the same way, as the last check shows.
  EXPECT_EQ(FormLocation("test.dfm", tag, nullptr), "test.dfm: byte " + std::to_string(tag));
  const TTextPositionMap empty;
  EXPECT_EQ(FormLocation("test.dfm", tag, &empty), FormLocation("test.dfm", tag, nullptr));
}

TEST(FormStrings, NullInsideAListStaysAName) {
  // vaNull would end the list in the binary form and shift everything after it.
  const std::string binary = ToBinary("object A: TB\n  L = (\n    Null\n    1)\n  V = Null\nend\n");
  EXPECT_EQ(ToText(binary), "object A: TB\n  L = (\n    Null\n    1)\n  V = Null\nend\n");
  TBinaryFormReader r(binary, "t");
  r.ReadSignature();
  r.ReadComponentHeader();
  r.ReadStr();
  // Steps over the whole list L in one call. If the name inside it had been stored as a list end,
  // the reader would be in the wrong place for V.
  r.SkipValue();
  r.ReadStr();
  // As a property's direct value, Null does get its own value type; the name form is needed just
  // inside lists.
  EXPECT_EQ(r.NextValue(), TValueType::vaNull);
}

// ---------------------------------------------------------------------------
// The host's text style, in one module.

TEST(FormTextStyle, WritesTheHostsLayout) {
  // The stream is built by hand so that the layout is tested apart from the text reader. The
  // expected text is then converted back and must give the same bytes.
  TBinaryFormWriter w;
  w.WriteSignature();
  w.WriteComponentHeader({ffInherited, 0, "TForm2", "Form2"});
  w.WriteStr("Caption");
  // 75 characters are cut after 64: "It's " with 59 letters on the first line and the other 11 on
  // the second. The quote counts as one character although it is written as #39.
  w.WriteString("It's " + std::string(70, 'a'));
  w.WriteStr("Glyph.Data");
  // One byte more than the 32 that fit on a line, so the hex data wraps and the closing brace
  // follows the last byte.
  w.WriteBinary(std::string(33, '\x5A'));
  w.WriteStr("Anchors");
  w.WriteSet({"akLeft", "akTop"});
  w.WriteStr("Items");
  w.WriteCollectionBegin();
  // An integer before an item's list is the item's index, shown in the text as "item [3]".
  w.WriteInteger(3);
  w.WriteListBegin();
  w.WriteStr("Caption");
  w.WriteString("x");
  // The three list ends close the item, the collection and the form's properties, in that order.
  // The child's header can follow only after the last of them.
  w.WriteListEnd();
  w.WriteListEnd();
  w.WriteListEnd();
  // The position 2 is written because the ffChildPos flag is set, and it shows in the text as
  // "[2]".
  w.WriteComponentHeader({ffInline | ffChildPos, 2, "TFrame1", "Frame1"});
  // The child has neither properties nor children, so its two lists end at once. The third list
  // end closes the form's list of children.
  w.WriteListEnd();
  w.WriteListEnd();
  w.WriteListEnd();
  const std::string expected =
      "inherited Form2: TForm2\n"
      "  Caption = \n"
      "    'It'#39's aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa' +\n"
      "    'aaaaaaaaaaa'\n"
      "  Glyph.Data = {\n"
      "    5A5A5A5A5A5A5A5A5A5A5A5A5A5A5A5A5A5A5A5A5A5A5A5A5A5A5A5A5A5A5A5A\n"
      "    5A}\n"
      "  Anchors = [akLeft, akTop]\n"
      "  Items = <\n"
      "    item [3]\n"
      "      Caption = 'x'\n"
      "    end>\n"
      "  inline Frame1: TFrame1 [2]\n"
      "  end\n"
      "end\n";
  EXPECT_EQ(ToText(w.Data()), expected);
  EXPECT_EQ(ToBinary(expected), w.Data());
}

TEST(FormTextStyle, OlderStyleWritesShortFloatsDoubledQuotesAndLongerPieces) {
  struct Case {
    const char* name;
    std::string newer;  // as today's host writes it
    std::string older;  // as older versions of the host wrote it
  };
  const std::string long100(100, 'a');
  const Case cases[] = {
      {"a date", "  D = 38364.960798171300000000\n", "  D = 38364.9607981713\n"},
      {"an integral float", "  F = 100.000000000000000000\n", "  F = 100.0\n"},
      {"a negative fraction", "  F = -0.250000000000000000\n", "  F = -0.25\n"},
      {"zero", "  F = 0.000000000000000000\n", "  F = 0.0\n"},
      {"small, with an exponent", "  F = 0.000001500000000000\n", "  F = 1.5E-06\n"},
      {"large, with an exponent", "  F = 1.5E+300\n", "  F = 1.5E+300\n"},
      // 15 digits would not read back as the same extended value: more.
      {"a third", "  F = 0.333333333333333333\n", "  F = 0.333333333333333333\n"},
      {"a quote", "  S = 'I'#39'm'\n", "  S = 'I''m'\n"},
      {"only a quote", "  S = #39\n", "  S = ''''\n"},
      {"100 characters",
       "  S = \n    '" + long100.substr(0, 64) + "' +\n    '" + long100.substr(64) + "'\n",
       "  S = '" + long100 + "'\n"},
      {"300 characters", "",
       "  S = \n    'I''m " + std::string(251, 'b') + "' +\n    '" + std::string(45, 'b') + "'\n"},
  };
  for (const Case& c : cases) {
    const std::string older = "object A: TB\n" + c.older + "end\n";
    // The binary comes from the older text and is then written in both styles, so the style
    // affects the writing alone and not the stored value.
    const std::string binary = ToBinary(older);
    EXPECT_EQ(ObjectBinaryToText(binary, "test.dfm", TFormTextStyle::Older()), older) << c.name;
    // An empty newer text marks a case that is checked in the older style only.
    if (!c.newer.empty()) {
      EXPECT_EQ(ToText(binary), "object A: TB\n" + c.newer + "end\n") << c.name;
    }
  }
}

TEST(FormTextStyle, IsDetectedFromWhatTheTextShows) {
  using F = TFormTextStyle::TFloats;
  using Q = TFormTextStyle::TQuotes;
  struct Case {
    const char* name;
    std::string properties;
    TFormTextStyle style;
  };
  const TFormTextStyle newer = TFormTextStyle::Newer();
  const TFormTextStyle older = TFormTextStyle::Older();
  // A trait that the text does not show is filled in from those it does. With pieces of 80, floats
  // and quotes take their older forms; with doubled quotes and 18 decimals, the floats stay as
  // shown and the piece length becomes the older 255. Where nothing tells, the newer style is the
  // result.
  const Case cases[] = {
      {"nothing to tell", "  X = 1\n  S = 'abc'\n", newer},
      {"today's floats", "  F = 1.500000000000000000\n", newer},
      {"older floats", "  F = 1.5\n", older},
      {"an exponent tells nothing", "  F = 1.5E+300\n  S = 'I'#39'm'\n", newer},
      {"doubled quotes", "  S = 'I''m'\n", older},
      {"quote codes", "  S = 'I'#39'm'\n", newer},
      {"a long string uncut", "  S = '" + std::string(70, 'a') + "'\n", older},
      {"pieces of 80", "  S = \n    '" + std::string(80, 'a') + "' +\n    'b'\n",
       TFormTextStyle{F::Significant15, Q::Doubled, 80}},
      {"each trait as shown", "  F = 1.500000000000000000\n  S = 'I''m'\n",
       TFormTextStyle{F::Fixed18, Q::Doubled, 255}},
  };
  for (const Case& c : cases) {
    TFormTextStyle style;
    // The position map is not wanted here, so null is passed for it; the style comes back through
    // the last argument.
    ObjectTextToBinary("object A: TB\n" + c.properties + "end\n", TTextReadOptions{"test.dfm", {}},
                       nullptr, &style);
    EXPECT_EQ(style, c.style) << c.name;
  }
}

// ---------------------------------------------------------------------------
// The reader's interface, as the component streaming uses it.

TEST(FormBinaryReader, ReadsEachKindAndRefusesTheWrongOne) {
  // Values are written one after another without a component around them, so each read below must
  // stop exactly where the next value begins.
  TBinaryFormWriter w;
  w.WriteInteger(-70000);
  w.WriteIdent("nil");
  w.WriteBoolean(true);
  w.WriteSet({"a", "b"});
  w.WriteBinary("\x01\x02");
  // Opens a list that holds a collection with one item, which has a property of its own. The three
  // list ends further down close the item, the collection and the outer list.
  w.WriteListBegin();
  w.WriteCollectionBegin();
  w.WriteListBegin();
  w.WriteStr("P");
  w.WriteString("v");
  w.WriteListEnd();
  w.WriteListEnd();
  w.WriteListEnd();
  w.WriteString("after");
  TBinaryFormReader r(w.Data(), "m.dfm");
  EXPECT_EQ(r.ReadInteger(), -70000);
  EXPECT_EQ(r.ReadIdent(), "nil");
  EXPECT_TRUE(r.ReadBoolean());
  EXPECT_EQ(r.ReadSet(), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(r.ReadBinary(), "\x01\x02");
  // Must pass over the nested structure as one value, inner ends included. Reading "after" next
  // proves that it stopped at the outer end.
  r.SkipValue();
  EXPECT_EQ(r.ReadString(), "after");

  struct Row {
    std::string expected;
    std::function<void(TBinaryFormReader&)> read;
  } rows[] = {
      {"m.dfm: byte 0: expected an integer, found a short string",
       [](TBinaryFormReader& r) { r.ReadInteger(); }},
      {"m.dfm: byte 0: expected True or False, found a short string",
       [](TBinaryFormReader& r) { r.ReadBoolean(); }},
      {"m.dfm: byte 0: expected a set, found a short string",
       [](TBinaryFormReader& r) { r.ReadSet(); }},
      {"m.dfm: byte 0: expected a floating-point number, found a short string",
       [](TBinaryFormReader& r) { r.ReadFloat(); }},
      {"m.dfm: byte 0: expected an identifier, found a short string",
       [](TBinaryFormReader& r) { r.ReadIdent(); }},
      {"m.dfm: byte 0: expected the end of a list, found a short string",
       [](TBinaryFormReader& r) { r.ReadListEnd(); }},
  };
  // One short string serves as the wrong input for all the rows; the message has to name both the
  // kind asked for and the kind found.
  TBinaryFormWriter s;
  s.WriteString("x");
  for (const Row& row : rows) {
    // A new reader for each row keeps the offset at 0 and free of what an earlier failed read left
    // behind.
    TBinaryFormReader rr(s.Data(), "m.dfm");
    EXPECT_EQ(ReadErrorOf([&] { row.read(rr); }), row.expected);
  }
}

TEST(FormBinaryReader, ComponentHeadersCarryFlagsAndChildPositions) {
  // The position 300 does not fit in one byte, so a position cut down to a byte would show. The
  // child gives a class without a name, which the text form permits.
  const std::string binary = ToBinary("inline F: TF [300]\n  inherited TG\n  end\nend\n");
  TBinaryFormReader r(binary, "t");
  r.ReadSignature();
  TComponentHeader h = r.ReadComponentHeader();
  // The bracketed position sets ffChildPos beside the keyword's own flag, on the root as well.
  EXPECT_EQ(h.Flags, ffInline | ffChildPos);
  EXPECT_EQ(h.ChildPos, 300);
  EXPECT_EQ(h.ClassName, "TF");
  EXPECT_EQ(h.Name, "F");
  // F has no properties, so their list ends at once, and the next thing in the stream is the
  // child's header.
  r.ReadListEnd();
  h = r.ReadComponentHeader();
  EXPECT_EQ(h.Flags, ffInherited);
  EXPECT_EQ(h.ClassName, "TG");
  EXPECT_EQ(h.Name, "");
}

// ---------------------------------------------------------------------------
// Bad input: every fault is an EReadError that says what was expected and
// where, and nothing else happens.

struct BadInput {
  // Becomes the test's name, so it must be unique in its suite and made of letters, digits or
  // underscores.
  const char* name;
  // A std::string, because several inputs contain NUL bytes that a C string would end at.
  std::string input;
  std::string expected;  // a part of the message, position included
};

// Found by GoogleTest through argument-dependent lookup, so a failing case is reported by its name
// and not as a dump of its bytes.
void PrintTo(const BadInput& b, std::ostream* os) {
  *os << b.name;
}

class BadText : public testing::TestWithParam<BadInput> {};

// When nothing is thrown the message is empty and the search fails, so accepting the input fails
// the test as well.
TEST_P(BadText, IsRefusedWithItsPosition) {
  const std::string message = ReadErrorOf([&] { ToBinary(GetParam().input); });
  EXPECT_NE(message.find(GetParam().expected), std::string::npos) << message;
}

// One byte longer than the longest name that a one-byte length can store.
const std::string kLongName(256, 'N');

// Several inputs sit just past a limit: 1114112 is one more than the last Unicode code point,
// 9223372036854775808 is 2 to the power 63, and the hex number has 17 digits where 64 bits hold
// 16. Inputs with a NUL give their size explicitly. Columns count characters: the two-byte letter
// in ColumnsCountCharacters takes one column, which puts the stray 1 in column 11.
INSTANTIATE_TEST_SUITE_P(
    FormText, BadText,
    testing::Values(
        BadInput{"Empty", "",
                 "test.dfm:1:1: expected 'object', 'inherited' or 'inline', found the end"},
        BadInput{"WrongKeyword", "thing A: TB\nend", "test.dfm:1:1: expected 'object'"},
        BadInput{"NulByte", std::string("object A: TB\n  X = \0\nend", 24),
                 "test.dfm:2:7: expected a value, found a NUL byte"},
        BadInput{"NulInString", std::string("object A: TB\n  S = 'a\0b'\nend", 28),
                 "test.dfm:2:9: NUL byte in a string"},
        BadInput{"TextAfterRootEnd", "object A: TB\nend\nobject B: TC\nend\n",
                 "test.dfm:3:1: expected the end of the file after the root object's 'end'"},
        BadInput{"MissingEnd", "object A: TB\n  X = 1\n",
                 "test.dfm:3:1: expected a property name, an object or 'end', found the end of the "
                 "file"},
        BadInput{"MissingEquals", "object A: TB\n  X 1\nend",
                 "test.dfm:2:5: expected '=' after the property name, found '1'"},
        BadInput{"MissingValue", "object A: TB\n  X = )\nend",
                 "test.dfm:2:7: expected a value, found ')'"},
        BadInput{"PropertyAfterChild", "object A: TB\n  object B: TC\n  end\n  X = 1\nend",
                 "test.dfm:4:3: expected an object or 'end'"},
        BadInput{"UnterminatedString", "object A: TB\n  S = 'abc\nend",
                 "test.dfm:2:7: unterminated string"},
        BadInput{"PlusWithoutString", "object A: TB\n  S = 'a' +\n    1\nend",
                 "test.dfm:3:5: expected a string after '+'"},
        BadInput{"CharacterCodeTooLarge", "object A: TB\n  S = #1114112\nend",
                 "test.dfm:2:7: character code out of range"},
        BadInput{"CharacterCodeWithoutDigits", "object A: TB\n  S = #x\nend",
                 "test.dfm:2:8: expected a character code after '#'"},
        BadInput{"PropertyNameTooLong", "object A: TB\n  " + kLongName + " = 1\nend",
                 "test.dfm:2:3: name longer than 255 bytes"},
        BadInput{"ClassNameTooLong", "object A: T" + kLongName + "\nend",
                 "test.dfm:1:11: name longer than 255 bytes"},
        BadInput{"IdentifierTooLong", "object A: TB\n  X = " + kLongName + "\nend",
                 "test.dfm:2:7: name longer than 255 bytes"},
        BadInput{"InvalidUTF8InString", "object A: TB\n  S = 'caf\xE9'\nend",
                 "test.dfm:2:11: invalid UTF-8 byte 0xE9; the file is not valid UTF-8"},
        BadInput{"InvalidUTF8OutsideStrings", "object A: TB\n  \xFF = 1\nend",
                 "test.dfm:2:3: invalid UTF-8 byte 0xFF"},
        BadInput{"ColumnsCountCharacters", "object A: TB\n  S = '\xC3\xA9' 1\nend",
                 "test.dfm:2:11: expected a property name, an object or 'end', found '1'"},
        BadInput{"LoneCarriageReturnsEndLines", "object A: TB\r  X = ?\rend",
                 "test.dfm:2:7: expected a value, found '?'"},
        BadInput{"IntegerTooLarge", "object A: TB\n  X = 9223372036854775808\nend",
                 "test.dfm:2:7: the integer 9223372036854775808 is out of range"},
        BadInput{"HexTooLong", "object A: TB\n  X = $1FFFFFFFFFFFFFFFF\nend",
                 "test.dfm:2:7: the number $1FFFFFFFFFFFFFFFF is out of range"},
        BadInput{"FloatTooLarge", "object A: TB\n  X = 1e99999\nend",
                 "test.dfm:2:7: the number 1e99999 is out of range"},
        BadInput{"SingleTooLarge", "object A: TB\n  X = 1e39s\nend",
                 "test.dfm:2:7: the number 1e39 is out of range"},
        BadInput{"CurrencyTooLarge", "object A: TB\n  X = 1e30c\nend",
                 "test.dfm:2:7: the currency value 1e30 is out of range"},
        BadInput{"LettersAfterNumber", "object A: TB\n  X = 12abc\nend",
                 "test.dfm:2:7: invalid number '12abc'"},
        BadInput{"ExponentWithoutDigits", "object A: TB\n  X = 1e+\nend",
                 "test.dfm:2:10: expected the digits of an exponent"},
        BadInput{"OddHexDigits", "object A: TB\n  B = {ABC}\nend",
                 "test.dfm:2:11: expected a second hex digit, found '}'"},
        BadInput{"NoHexDigit", "object A: TB\n  B = {GG}\nend",
                 "test.dfm:2:8: expected hex digits or '}'"},
        BadInput{"UnclosedSet", "object A: TB\n  S = [a, b\nend",
                 "test.dfm:3:1: expected ',' or ']', found 'end'"},
        BadInput{"SetOfNumbers", "object A: TB\n  S = [1]\nend",
                 "test.dfm:2:8: expected a set element, found '1'"},
        BadInput{"UnclosedList", "object A: TB\n  L = (1",
                 "test.dfm:2:9: expected a value or ')', found the end of the file"},
        BadInput{"CollectionWithoutItem", "object A: TB\n  C = < foo end>\nend",
                 "test.dfm:2:9: expected 'item' or '>', found 'foo'"},
        BadInput{"ChildPositionNotANumber", "object A: TB [x]\nend",
                 "test.dfm:1:15: expected an integer, found 'x'"},
        BadInput{"ChildPositionTooLarge", "object A: TB [99999999999]\nend",
                 "test.dfm:1:15: the position 99999999999 is out of range"},
        BadInput{"DottedComponentName", "object A.B: TB\nend",
                 "test.dfm:1:8: expected a component name, found 'A.B'"}),
    [](const auto& info) { return std::string(info.param.name); });

class BadBinary : public testing::TestWithParam<BadInput> {};

// The binary counterpart of the text test: a position here is a byte offset from the start of the
// input, a resource header included.
TEST_P(BadBinary, IsRefusedWithItsOffset) {
  const std::string message = ReadErrorOf([&] { ToText(GetParam().input); });
  EXPECT_NE(message.find(GetParam().expected), std::string::npos) << message;
}

// Lets a case write a literal with its length in braces, so that zero bytes inside it are kept;
// converting from a plain literal would stop at the first one.
std::string Raw(std::string_view s) {
  return std::string(s);
}

// Stream puts the first appended byte at offset 9. With a one-letter property name, the value's
// type is then at 11 and its length or content at 12. CutShortInteger, for example, has one of its
// four bytes, so 3 are reported as absent from offset 12. Names holding spaces, line breaks or
// keywords are refused because, written out, they would read back as different text.
INSTANTIATE_TEST_SUITE_P(
    FormBinary, BadBinary,
    testing::Values(
        BadInput{"NoSignature", "TPF1\x02TB\x01A\x00\x00",
                 "test.dfm: byte 0: expected the signature TPF0"},
        BadInput{"EndsAfterSignature", "TPF0", "test.dfm: byte 4: unexpected end of the stream"},
        BadInput{"NameLongerThanWhatIsLeft",
                 Stream("\x05"
                        "Ab"),
                 "test.dfm: byte 10: the stream ends 3 byte(s) before the end of this value"},
        BadInput{"InvalidValueType", Stream("\x01X\x7F"),
                 "test.dfm: byte 11: expected a value, found the invalid value type 127"},
        BadInput{"NegativeLength", Stream(Raw({"\x01X\x0C\xFF\xFF\xFF\xFF", 7})),
                 "test.dfm: byte 12: negative length -1"},
        BadInput{
            "LengthLargerThanWhatIsLeft",
            Stream(Raw({"\x01X\x0C\x10\x00\x00\x00"
                        "ab",
                        9})),
            "test.dfm: byte 12: length 16 is larger than what is left of the stream (2 bytes)"},
        BadInput{"HugeWideStringLength",
                 Stream(Raw({"\x01X\x12\xFF\xFF\xFF\x7F"
                             "ab",
                             9})),
                 "test.dfm: byte 12: length 2147483647 is larger"},
        BadInput{"BinaryLengthLargerThanWhatIsLeft", Stream(Raw({"\x01X\x0A\x00\x00\x01\x00", 7})),
                 "test.dfm: byte 12: length 65536 is larger"},
        BadInput{"CutShortInteger", Stream("\x01X\x04\x01"),
                 "test.dfm: byte 12: the stream ends 3 byte(s) before"},
        BadInput{"BytesAfterRoot", Stream(Raw({"\x00\x00X", 3})),
                 "test.dfm: byte 11: expected the end of the stream after the root object"},
        BadInput{"ResourceSizeBeyondFile",
                 Raw({"\xFF\x0A\x00TB\x00\x30\x10\xFF\x00\x00\x00TPF0", 16}),
                 "test.dfm: byte 8: resource header gives a stream size of 255 bytes, but only 4 "
                 "follow"},
        BadInput{"ResourceNameUnterminated", Raw({"\xFF\x0A\x00TB", 5}),
                 "test.dfm: byte 3: resource header: the resource name has no terminating zero"},
        BadInput{"IdentifierWithSpaces",
                 Stream(Raw({"\x01X\x07\x05"
                             "a b c\x00\x00",
                             11})),
                 "test.dfm: byte 12: expected an identifier"},
        BadInput{"IdentifierThatWouldInjectText",
                 Stream(Raw({"\x01X\x07\x0B"
                             "a\nend\nend\nx\x00\x00",
                             17})),
                 "test.dfm: byte 12: expected an identifier"},
        BadInput{"PropertyNamedEnd",
                 Stream(Raw({"\x03"
                             "end\x02\x01\x00\x00",
                             8})),
                 "test.dfm: byte 9: expected a property name"},
        BadInput{"PropertyNameStartingWithObject",
                 Stream(Raw({"\x08"
                             "object.X\x02\x01\x00\x00",
                             13})),
                 "test.dfm: byte 9: expected a property name"},
        BadInput{"SetElementNotAName",
                 Stream(Raw({"\x01S\x0B\x03"
                             "a,b\x00\x00\x00",
                             10})),
                 "test.dfm: byte 12: expected the name of a set element"},
        BadInput{"ClassNameNotAName",
                 Raw({"TPF0\x03T B\x01"
                      "A\x00\x00",
                      11}),
                 "test.dfm: byte 4: expected a class name"},
        BadInput{"UnknownComponentFlags",
                 Raw({"TPF0\xF8\x02TB\x01"
                      "A\x00\x00",
                      11}),
                 "test.dfm: byte 4: invalid component flags 8"},
        BadInput{"InvalidUTF8String", Stream(Raw({"\x01S\x14\x02\x00\x00\x00\xC3(\x00\x00", 11})),
                 "test.dfm: byte 16: invalid UTF-8 in the UTF-8 string at byte 11"},
        BadInput{"CollectionItemNotAList",
                 Stream(Raw({"\x01"
                             "C\x0E\x06\x01x\x00\x00\x00",
                             9})),
                 "test.dfm: byte 12: expected the property list of a collection item"},
        BadInput{"ListNeverEnds", Stream(Raw({"\x01L\x01\x02\x01", 5})),
                 "test.dfm: byte 14: unexpected end of the stream"}),
    [](const auto& info) { return std::string(info.param.name); });

// Nesting up to the documented limit is read; one level more is refused
// before the stack can suffer.
TEST(FormNesting, LimitHoldsForTextAndBinary) {
  // Builds a property whose value is n lists inside one another around a single 1, with the
  // brackets balanced so that depth is the sole thing under test.
  auto nestedLists = [](int n) {
    return "object A: TB\n  L = " + std::string(static_cast<std::size_t>(n), '(') + "1" +
           std::string(static_cast<std::size_t>(n), ')') + "\nend\n";
  };
  // The root object is the first level.
  const std::string deepest = ToBinary(nestedLists(MaxFormNesting - 1));
  // At the limit both directions have to work, so the deepest form goes to text and back.
  EXPECT_NO_THROW(ToBinary(ToText(deepest)));
  // The text before the first bracket takes six columns, so bracket number n is in column 6 + n.
  // The root uses one level, which makes bracket 256 the first one too deep, in column 262.
  EXPECT_NE(ReadErrorOf([&] { ToBinary(nestedLists(MaxFormNesting)); })
                .find("test.dfm:2:" + std::to_string(6 + MaxFormNesting) +
                      ": objects, lists and collections nest deeper than 256 levels"),
            std::string::npos);
  std::string tooDeep = Stream("\x01L");
  tooDeep.append(static_cast<std::size_t>(MaxFormNesting), '\x01');
  // One end for each list, and two more for the root's properties and children, so the stream is
  // complete apart from its depth.
  tooDeep.append(static_cast<std::size_t>(MaxFormNesting + 2), '\x00');
  EXPECT_NE(ReadErrorOf([&] { ToText(tooDeep); }).find("nest deeper than 256 levels"),
            std::string::npos);
  // A bare value has no root object around it, so here all 256 levels are available to lists, and
  // it takes 257 to be refused.
  for (const int levels : {MaxFormNesting, MaxFormNesting + 1}) {
    const std::string lists = std::string(static_cast<std::size_t>(levels), '\x01') +
                              std::string(static_cast<std::size_t>(levels), '\x00');
    TBinaryFormReader r(lists, "t");
    if (levels > MaxFormNesting)
      EXPECT_THROW(r.SkipValue(), EReadError);
    else
      EXPECT_NO_THROW(r.SkipValue());
  }

  std::string objects;
  for (int i = 0; i <= MaxFormNesting; ++i)
    objects += "object A: TB\n";
  for (int i = 0; i <= MaxFormNesting; ++i)
    objects += "end\n";
  EXPECT_NE(ReadErrorOf([&] {
              ToBinary(objects);
            }).find(":257:1: objects, lists and collections nest deeper"),
            std::string::npos);
}

}  // namespace
