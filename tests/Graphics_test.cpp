/*
 * Checks colours, fonts and bitmaps at three levels: the values alone, the bytes of bitmap files
 * and resources, and the text of form files. Small builders assemble bitmap files byte by byte, so
 * expected pixels, error messages and written bytes can be compared exactly. Parameterised suites
 * run one body over many damaged files and over the dialogs' glyphs. The streaming tests share a
 * component that holds one font and one bitmap, and its classes must be registered before any of
 * its text is written or read. Where a load fails, the tests also require that the target keeps
 * what it held before.
 */
#include "platform/controls/Graphics.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/core/Resources.h"
#include "platform/streaming/Streaming.h"
#include "tests/support/Files.h"
#include "tests/support/TempDatabase.h"

namespace {

using ::testing::HasSubstr;

// ---------------------------------------------------------------------------
// Colours and character sets

TEST(Colors, HaveTheHostsValues) {
  // System colours have the top bit set and an index in the low byte, which makes them negative as
  // signed 32-bit numbers. The cast lets them be compared with unsigned constants.
  EXPECT_EQ(static_cast<std::uint32_t>(clBtnFace), 0x8000000Fu);
  EXPECT_EQ(static_cast<std::uint32_t>(clWindowText), 0x80000008u);
  EXPECT_EQ(static_cast<std::uint32_t>(clWindow), 0x80000005u);
  EXPECT_EQ(static_cast<std::uint32_t>(clHighlight), 0x8000000Du);
  EXPECT_EQ(clOlive, 0x008080);
  EXPECT_EQ(clBlue, 0xFF0000);
  // Red sits in the lowest byte and blue in the highest of the three, so (0, 191, 191) becomes BF
  // for blue, BF for green and 00 for red.
  EXPECT_EQ(MakeColor(0, 191, 191), 0xBFBF00);
  // A system colour is looked up in a fixed scheme, while a plain colour such as clTeal passes
  // through unchanged.
  EXPECT_EQ(ColorToRGB(clBtnFace), clSilver);
  EXPECT_EQ(ColorToRGB(clWindowText), clBlack);
  EXPECT_EQ(ColorToRGB(clTeal), clTeal);
}

TEST(Colors, IdentifiersBothWays) {
  const korvane::TIdentMap& map = korvane::ColorIdents();
  EXPECT_STREQ(map.Name(clBtnFace), "clBtnFace");
  EXPECT_STREQ(map.Name(clLtGray), "clSilver");  // an alias writes as its colour
  EXPECT_STREQ(map.Name(clNone), "clNone");
  EXPECT_STREQ(map.Name(clDefault), "clDefault");
  // The two directions report a miss differently: a value without a name gives a null pointer, an
  // unknown name gives an empty optional.
  EXPECT_EQ(map.Name(0x123456), nullptr);
  // Names are matched without regard to case, here and for the character sets below.
  EXPECT_EQ(map.Value("CLWINDOWTEXT"), clWindowText);
  EXPECT_EQ(map.Value("clAqua"), clAqua);
  EXPECT_EQ(map.Value("clNoSuchColour"), std::nullopt);

  const korvane::TIdentMap& charsets = korvane::CharsetIdents();
  EXPECT_STREQ(charsets.Name(DEFAULT_CHARSET), "DEFAULT_CHARSET");
  EXPECT_EQ(charsets.Value("ANSI_CHARSET"), 0);
  EXPECT_EQ(charsets.Value("gb2312_charset"), 134);
  EXPECT_EQ(charsets.Value("RUSSIAN_CHARSET"), 204);
  EXPECT_EQ(charsets.Name(3), nullptr);
}

// Every colour and character-set identifier that the host wrote into the
// corpus is known, and names the value it stands for when written back.
TEST(Colors, EveryIdentifierOfTheCorpusIsKnown) {
  // Counts the identifiers really checked. Without the lower bound at the end, the test would pass
  // if the folder held no forms or the search keys stopped matching.
  int seen = 0;
  for (const auto& entry :
       std::filesystem::directory_iterator(korvane::test::Fixtures("forms/corpus"))) {
    if (entry.path().extension() != ".dfm")
      continue;
    const std::string text = korvane::test::ReadFile(entry.path());
    // The keys are searched as plain substrings, so "Color = " also finds "Font.Color = " and
    // "ParentColor = ". The latter holds a boolean, which is why such values are skipped further
    // down.
    for (const auto& [key, map] :
         {std::pair<std::string, const korvane::TIdentMap*>{"Color = ", &korvane::ColorIdents()},
          {"Charset = ", &korvane::CharsetIdents()}}) {
      for (std::size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + 1)) {
        const std::size_t start = at + key.size();
        std::size_t end = start;
        // The cast to unsigned char is needed because isalnum is undefined for negative values,
        // which a plain char can hold for bytes above 127.
        while (end < text.size() &&
               (std::isalnum(static_cast<unsigned char>(text[end])) || text[end] == '_'))
          ++end;
        const std::string name = text.substr(start, end - start);
        // Numbers, and the booleans of properties such as ParentColor.
        if (name.empty() || std::isdigit(static_cast<unsigned char>(name[0])) || name == "True" ||
            name == "False")
          continue;
        const auto value = map->Value(name);
        // Must be a fatal check, since the next line dereferences the value.
        ASSERT_TRUE(value) << name << " in " << entry.path().filename();
        // Stricter than a lookup: an alias such as clLtGray would be found but come back as
        // clSilver, so this holds only for names that are written back unchanged.
        EXPECT_STREQ(map->Name(*value), name.c_str());
        ++seen;
      }
    }
  }
  EXPECT_GT(seen, 50);
}

// ---------------------------------------------------------------------------
// Fonts

TEST(Font, StartsAsTheHostsDefaultFont) {
  TFont font;
  EXPECT_EQ(font.Charset(), DEFAULT_CHARSET);
  EXPECT_EQ(font.Color(), clWindowText);
  EXPECT_EQ(font.Height(), -11);
  // Size is the negated height times 72 / 96: 11 * 0.75 = 8.25, which rounds to 8.
  EXPECT_EQ(font.Size(), 8);
  EXPECT_EQ(font.Name(), "MS Sans Serif");
  EXPECT_EQ(font.Style(), TFontStyles{});
}

TEST(Font, SizeAndHeightConvertAtNinetySixPixelsPerInch) {
  struct Case {
    int Height;
    int Size;
  };
  // Height -> Size, rounded to the nearest, halves away from zero.
  for (const Case c : {Case{-11, 8}, Case{-12, 9}, Case{-13, 10}, Case{-16, 12}, Case{-15, 11},
                       Case{0, 0}, Case{11, -8}, Case{-14, 11}}) {
    TFont font;
    font.SetHeight(c.Height);
    EXPECT_EQ(font.Size(), c.Size) << "height " << c.Height;
  }
  // Size -> Height.
  for (const Case c : {Case{-11, 8}, Case{-13, 10}, Case{-16, 12}, Case{-12, 9}, Case{-27, 20}}) {
    TFont font;
    font.SetSize(c.Size);
    EXPECT_EQ(font.Height(), c.Height) << "size " << c.Size;
  }
}

TEST(Font, TellsOfRealChangesOnly) {
  TFont font;
  int changes = 0;
  font.OnChange = [&](TObject* Sender) {
    EXPECT_EQ(Sender, &font);
    ++changes;
  };
  // These calls set what the font already holds, so none of them may raise OnChange.
  font.SetHeight(-11);
  font.SetName("MS Sans Serif");
  font.SetName("");  // ignored: a font always has a face
  font.SetStyle({});
  EXPECT_EQ(changes, 0);
  font.SetStyle({fsBold});
  font.SetColor(clRed);
  font.SetCharset(RUSSIAN_CHARSET);
  // Size has no event of its own. It counts here because size 10 moves the height from -11 to -13.
  font.SetSize(10);
  EXPECT_EQ(changes, 4);
  EXPECT_EQ(font.Name(), "MS Sans Serif");

  TFont other;
  other.SetName("Arial");
  other.SetStyle({fsItalic, fsStrikeOut});
  // Assign replaces all five properties but must report once, not once for each property. Height,
  // colour and character set return to the defaults because the other font never changed them.
  changes = 0;
  font.Assign(&other);
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(font.Name(), "Arial");
  EXPECT_EQ(font.Height(), -11);
  EXPECT_EQ(font.Color(), clWindowText);
  EXPECT_EQ(font.Charset(), DEFAULT_CHARSET);
  EXPECT_EQ(font.Style(), (TFontStyles{fsItalic, fsStrikeOut}));
  // The fonts are equal by now, so a second Assign is no change and stays silent.
  font.Assign(&other);
  EXPECT_EQ(changes, 1);

  // A font refuses both a source of another class and a null one. A bitmap differs: assigning null
  // to it empties it.
  TBitmap bitmap;
  EXPECT_THROW(font.Assign(&bitmap), EConvertError);
  EXPECT_THROW(font.Assign(nullptr), EConvertError);
}

// ---------------------------------------------------------------------------
// Bitmaps

std::string Hex(std::string_view hex) {
  // Turns each pair of hex digits into one byte, so "424D" becomes "BM". An odd last digit is
  // dropped. The input must hold digits alone, since separators would shift the pairs.
  std::string out;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
    out += static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16));
  return out;
}

// The bytes of every Glyph.Data block of a text form file.
std::vector<std::string> GlyphBlocks(const std::string& text) {
  std::vector<std::string> blocks;
  for (std::size_t at = text.find("Glyph.Data = {"); at != std::string::npos;
       at = text.find("Glyph.Data = {", at + 1)) {
    const std::size_t end = text.find('}', at);
    std::string hex;
    // Starts behind the brace, because the words "Glyph.Data" themselves contain letters that
    // count as hex digits.
    for (std::size_t i = text.find('{', at) + 1; i < end; ++i) {
      // Spaces and line breaks between the digits are skipped, which joins the wrapped lines of a
      // block into one run.
      if (std::isxdigit(static_cast<unsigned char>(text[i])))
        hex += text[i];
    }
    blocks.push_back(Hex(hex));
  }
  return blocks;
}

// Least significant byte first: 126 becomes 7E 00 00 00. The braced list builds a string of
// exactly four characters, so zero bytes are kept and do not end it.
std::string Le32(std::uint32_t v) {
  return {static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16),
          static_cast<char>(v >> 24)};
}

// A bitmap file with the given colour table and rows (top row first), each
// row's bytes as stored, before padding.
std::string MakeBitmapFile(int BitCount, int Width, const std::vector<TColor>& Palette,
                           const std::vector<std::string>& Rows) {
  // Rounds a row up to a multiple of four bytes. Three pixels of 4 bits are 12 bits: (12 + 31) /
  // 32 = 1, so 4 bytes. Three pixels of 24 bits are 72 bits: 103 / 32 = 3, so 12 bytes.
  const std::size_t rowSize = (static_cast<std::size_t>(Width) * BitCount + 31) / 32 * 4;
  std::string table;
  // Each table entry is stored as blue, green, red and a zero byte, the reverse of the order in
  // which MakeColor takes its arguments.
  for (TColor c : Palette)
    table += std::string{static_cast<char>(BlueOf(c)), static_cast<char>(GreenOf(c)),
                         static_cast<char>(RedOf(c)), 0};
  std::string pixels;
  // The file stores the bottom row first, so the rows are taken in reverse. A row may be shorter
  // than rowSize and is filled up with zeros, but must not be longer, or the unsigned subtraction
  // wraps.
  for (auto row = Rows.rbegin(); row != Rows.rend(); ++row)
    pixels += *row + std::string(rowSize - row->size(), '\0');
  // The pixels start after both headers and the table: 54 without a table, 66 with three entries.
  const std::uint32_t offset = 14 + 40 + static_cast<std::uint32_t>(table.size());
  const auto size = static_cast<std::uint32_t>(offset + pixels.size());
  // The fields must stand in this order, as each is found by its offset alone. The plane count is
  // given with an explicit length of 2, since a plain literal would lose its zero byte. The
  // palette size is always stated, also when it is smaller than the bit count allows.
  std::string info = Le32(40) + Le32(static_cast<std::uint32_t>(Width)) +
                     Le32(static_cast<std::uint32_t>(Rows.size())) + std::string("\1\0", 2) +
                     std::string{static_cast<char>(BitCount), 0} + Le32(0) +
                     Le32(static_cast<std::uint32_t>(pixels.size())) + Le32(0) + Le32(0) +
                     Le32(static_cast<std::uint32_t>(Palette.size())) + Le32(0);
  return "BM" + Le32(size) + Le32(0) + Le32(offset) + info + table + pixels;
}

// Every glyph the host stored in the corpus reads as the 16 x 16 or 32 x 16
// 16-colour bitmap it is, and writes back byte for byte.
TEST(Bitmap, CorpusGlyphsReadAndWriteBackByteForByte) {
  const std::string text = korvane::test::ReadFile(
      korvane::test::Fixtures("forms/corpus/speed_button_tool_palette.dfm"));
  const std::vector<std::string> blocks = GlyphBlocks(text);
  // Fatal, and also what makes blocks[0] valid below.
  ASSERT_EQ(blocks.size(), 6u);
  for (const std::string& data : blocks) {
    TBitmap bitmap;
    bitmap.ReadData(data);
    EXPECT_EQ(bitmap.BitCount(), 4);
    EXPECT_EQ(bitmap.Height(), 16);
    EXPECT_TRUE(bitmap.Width() == 16 || bitmap.Width() == 32) << bitmap.Width();
    EXPECT_EQ(bitmap.PaletteCount(), 16);
    EXPECT_EQ(bitmap.PaletteColor(7), clSilver);
    EXPECT_EQ(bitmap.PaletteColor(8), clGray);
    EXPECT_EQ(bitmap.WriteData(), data);
    // Form data is the bitmap file behind a 4-byte length, so dropping the first four bytes leaves
    // exactly what SaveToBytes returns.
    EXPECT_EQ(bitmap.SaveToBytes(), data.substr(4));
  }
  // The first glyph: an olive background, a black frame, a white page.
  TBitmap first;
  first.ReadData(blocks[0]);
  EXPECT_EQ(first.TransparentColor(), clOlive);
  EXPECT_EQ(first.Pixel(0, 0), clOlive);
  EXPECT_EQ(first.Pixel(2, 2), clBlack);
  EXPECT_EQ(first.Pixel(4, 5), clWhite);
}

TEST(Bitmap, ReadsOneFourEightAndTwentyFourBitsPerPixel) {
  struct Case {
    const char* Name;
    std::string File;
    std::vector<TColor> Expected;  // rows top first, 3 x 2
  };
  // Pixels are packed from the high end of each byte. With 1 bit, A0 is 1010 0000: white, black,
  // white. With 4 bits, 01 20 holds the indexes 0, 1, 2 and an unused 0. With 24 bits, 00 00 FF is
  // red, as blue comes first. Those rows need explicit lengths because of their inner zeros. In
  // the other rows a trailing \x00 ends the literal early, and the padding in MakeBitmapFile puts
  // the zero back.
  const std::vector<Case> cases = {
      {"1 bit",
       MakeBitmapFile(1, 3, {clBlack, clWhite}, {"\xA0", "\x40"}),
       {clWhite, clBlack, clWhite, clBlack, clWhite, clBlack}},
      {"4 bits",
       MakeBitmapFile(4, 3, {clRed, clLime, clBlue}, {"\x01\x20", "\x21\x00"}),
       {clRed, clLime, clBlue, clBlue, clLime, clRed}},
      // Index 5 lies beyond a colour table of 3: black.
      {"8 bits",
       MakeBitmapFile(8, 3, {clRed, clLime, clBlue}, {"\x02\x01\x00", "\x05\x02\x02"}),
       {clBlue, clLime, clRed, clBlack, clBlue, clBlue}},
      {"24 bits",
       MakeBitmapFile(24, 3, {},
                      {std::string("\0\0\xFF\0\xFF\0\xFF\0\0", 9),
                       std::string("\xBF\xBF\0\0\0\0\xFF\xFF\xFF", 9)}),
       {clRed, clLime, clBlue, MakeColor(0, 191, 191), clBlack, clWhite}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TBitmap bitmap;
    bitmap.LoadFromBytes(c.File);
    ASSERT_EQ(bitmap.Width(), 3);
    ASSERT_EQ(bitmap.Height(), 2);
    for (int y = 0; y < 2; ++y) {
      // The expected colours are one flat list, so (x, y) is entry y * 3 + x.
      for (int x = 0; x < 3; ++x)
        EXPECT_EQ(bitmap.Pixel(x, y), c.Expected[static_cast<std::size_t>(y * 3 + x)])
            << x << "," << y;
    }
    // The transparent colour is that of the bottom left pixel: x = 0, y = 1 is entry 3.
    EXPECT_EQ(bitmap.TransparentColor(), c.Expected[3]);
    // Writing back must keep the short colour table of three entries and the stored index 5, even
    // though that index reads as black.
    EXPECT_EQ(bitmap.SaveToBytes(), c.File);
  }
}

TEST(Bitmap, NewBitmapsHaveSixteenColoursAndTakeTheNearest) {
  TBitmap bitmap;
  // An empty bitmap has no transparent colour and writes no data at all, not even a length of
  // zero.
  EXPECT_TRUE(bitmap.Empty());
  EXPECT_EQ(bitmap.TransparentColor(), clNone);
  EXPECT_EQ(bitmap.WriteData(), "");
  int changes = 0;
  bitmap.OnChange = [&](TObject*) { ++changes; };
  bitmap.SetSize(5, 3);
  EXPECT_EQ(bitmap.BitCount(), 4);
  EXPECT_EQ(bitmap.PaletteCount(), 16);
  // File header, info header, 16 table entries of 4 bytes, and three rows. Five pixels of 4 bits
  // are 20 bits, padded to 4 bytes, which makes 130 bytes.
  EXPECT_EQ(bitmap.SaveToBytes().size(), 14u + 40 + 64 + 3 * 4);
  EXPECT_EQ(bitmap.Pixel(4, 2), clBlack);
  bitmap.SetPixel(0, 2, MakeColor(190, 190, 200));  // nearest: silver
  bitmap.SetPixel(4, 0, clBtnFace);                 // a system colour, through the scheme
  bitmap.SetPixel(1, 1, MakeColor(0, 0, 250));      // nearest: blue
  bitmap.SetPixel(5, 0, clRed);                     // outside: nothing
  bitmap.SetPixel(-1, 0, clRed);
  // Pixel (0, 2) is the bottom left one, so painting it silver also sets the transparent colour.
  EXPECT_EQ(bitmap.TransparentColor(), clSilver);
  EXPECT_EQ(bitmap.Pixel(4, 0), clSilver);
  EXPECT_EQ(bitmap.Pixel(1, 1), clBlue);
  // Reading outside the bitmap gives clNone and does not throw.
  EXPECT_EQ(bitmap.Pixel(5, 0), clNone);
  // One for SetSize and one for each of the three pixels inside. The two calls outside the bitmap
  // raise nothing.
  EXPECT_EQ(changes, 4);

  // What was made reads back as it was written.
  TBitmap copy;
  copy.ReadData(bitmap.WriteData());
  EXPECT_EQ(copy.SaveToBytes(), bitmap.SaveToBytes());
  TBitmap assigned;
  assigned.Assign(&copy);
  EXPECT_EQ(assigned.Pixel(1, 1), clBlue);
  assigned.Assign(nullptr);
  EXPECT_TRUE(assigned.Empty());

  // Negative or too large dimensions throw, while a zero in either one is accepted further down
  // and empties the bitmap.
  EXPECT_THROW(bitmap.SetSize(-1, 4), EInvalidOperation);
  EXPECT_THROW(bitmap.SetSize(TBitmap::MaxDimension + 1, 1), EInvalidOperation);
  // Valid palette indexes are 0 to 15 here, so 16 is the first one out of range.
  EXPECT_THROW(bitmap.PaletteColor(16), EListError);
  bitmap.SetSize(0, 7);
  EXPECT_TRUE(bitmap.Empty());
}

// One way to damage a file and the message it must lead to. Name becomes part of the test's name,
// so it has to be unique and made of letters, digits or underscores. Message leaves out the source
// name that the loader puts in front.
struct BadBitmap {
  const char* Name;
  // Changes a good 3 x 2 bitmap file of 4 bits per pixel.
  std::function<void(std::string&)> Spoil;
  const char* Message;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of the
// type. Without it a failure would print the parameter as raw bytes.
void PrintTo(const BadBitmap& c, std::ostream* os) {
  *os << c.Name;
}

// Overwrites a header field in place and keeps the file's length, so the size check still passes
// and the changed field itself is what gets refused.
void Put32(std::string& s, std::size_t at, std::uint32_t v) {
  s.replace(at, 4, Le32(v));
}

class BadBitmaps : public testing::TestWithParam<BadBitmap> {};

TEST_P(BadBitmaps, AreRefusedWithTheReason) {
  TBitmap good;
  good.SetSize(3, 2);
  std::string file = good.SaveToBytes();
  // The entries address header fields by offset: 2 file size, 10 pixel offset, 14 info header
  // size, 18 width, 22 height, 26 planes, 28 bits per pixel, 30 compression, 46 table entries. A
  // changed dimension also changes the pixel data needed: width 16384 at 4 bits is 8192 bytes a
  // row, 16384 for two rows.
  GetParam().Spoil(file);
  TBitmap bitmap;
  // Given a size of its own so that the last check can tell an untouched bitmap from one that was
  // cleared or half loaded.
  bitmap.SetSize(1, 1);
  try {
    bitmap.LoadFromBytes(file, "glyph.bmp");
    // Needed because a load that wrongly succeeds throws nothing and would otherwise skip the
    // message check.
    FAIL() << "read";
  } catch (const EInvalidGraphic& e) {
    EXPECT_EQ(e.Message(), std::string("glyph.bmp: ") + GetParam().Message);
  }
  // A refused file leaves the bitmap as it was.
  EXPECT_EQ(bitmap.Width(), 1);
}

// The good file: 14 + 40 header bytes, 64 of colour table at 54, pixels
// (2 rows of 4 bytes) at 118; 126 bytes in all.
INSTANTIATE_TEST_SUITE_P(
    Graphics, BadBitmaps,
    testing::Values(
        BadBitmap{"Empty", [](std::string& f) { f.clear(); },
                  "not a bitmap file (it does not start with \"BM\")"},
        BadBitmap{"NotBM", [](std::string& f) { f[1] = 'A'; },
                  "not a bitmap file (it does not start with \"BM\")"},
        BadBitmap{"FileHeaderCut", [](std::string& f) { f.resize(10); },
                  "cut short: 10 bytes, a bitmap file needs at least 54"},
        BadBitmap{"Truncated", [](std::string& f) { f.resize(120); },
                  "the file header gives a size of 126 bytes, the data holds 120"},
        BadBitmap{"TrailingBytes", [](std::string& f) { f += "xx"; },
                  "the file header gives a size of 126 bytes, the data holds 128"},
        BadBitmap{"CoreHeader", [](std::string& f) { Put32(f, 14, 12); },
                  "an info header of 12 bytes is not supported (40, 108 or 124 expected)"},
        BadBitmap{"InfoHeaderCut",
                  [](std::string& f) {
                    Put32(f, 14, 124);
                    f.resize(100);
                    // The size field has to match the shortened data, or the file would be refused
                    // for its size before the info header is looked at. The header would end at 14
                    // + 124 = 138, beyond the 100 bytes present.
                    Put32(f, 2, 100);
                  },
                  "cut short: the info header of 124 bytes does not fit in 100 bytes"},
        BadBitmap{"ZeroWidth", [](std::string& f) { Put32(f, 18, 0); },
                  "width 0 is outside 1 to 16384"},
        BadBitmap{"NegativeWidth", [](std::string& f) { Put32(f, 18, 0xFFFFFFFF); },
                  "width -1 is outside 1 to 16384"},
        BadBitmap{"AbsurdHeight", [](std::string& f) { Put32(f, 22, 0x7FFFFFFF); },
                  "height 2147483647 is outside 1 to 16384"},
        BadBitmap{"TopDown", [](std::string& f) { Put32(f, 22, static_cast<std::uint32_t>(-2)); },
                  "height -2 (rows stored top-down) is not supported"},
        BadBitmap{"TwoPlanes", [](std::string& f) { f[26] = 2; }, "2 planes given, a bitmap has 1"},
        BadBitmap{"SixteenBits", [](std::string& f) { f[28] = 16; },
                  "16 bits per pixel are not supported (1, 4, 8 or 24)"},
        BadBitmap{"RunLength", [](std::string& f) { Put32(f, 30, 2); },
                  "compression 2 (RLE4) is not supported, only uncompressed bitmaps"},
        BadBitmap{"BitFields", [](std::string& f) { Put32(f, 30, 3); },
                  "compression 3 (bit fields) is not supported, only uncompressed bitmaps"},
        BadBitmap{"TableTooLarge", [](std::string& f) { Put32(f, 46, 17); },
                  "a colour table of 17 entries is too large for 4 bits per pixel (at most 16)"},
        BadBitmap{"TableOverPixels", [](std::string& f) { Put32(f, 10, 100); },
                  "the colour table (64 bytes at offset 54) runs past the pixel data at offset "
                  "100"},
        BadBitmap{"PixelsPastEnd", [](std::string& f) { Put32(f, 22, 3); },
                  "the pixel data (12 bytes at offset 118) runs past the end of the data (126 "
                  "bytes)"},
        BadBitmap{"PixelOffsetPastEnd", [](std::string& f) { Put32(f, 10, 0xFFFFFFF0); },
                  "the pixel data (8 bytes at offset 4294967280) runs past the end of the data "
                  "(126 bytes)"},
        BadBitmap{"WideRowsPastEnd", [](std::string& f) { Put32(f, 18, 16384); },
                  "the pixel data (16384 bytes at offset 118) runs past the end of the data (126 "
                  "bytes)"}),
    [](const testing::TestParamInfo<BadBitmap>& info) { return std::string(info.param.Name); });

TEST(Bitmap, DataWithABadLengthIsRefused) {
  TBitmap good;
  good.SetSize(2, 2);
  const std::string data = good.WriteData();
  struct Case {
    std::string Data;
    const char* Message;
  };
  // The good data is a length of 126 followed by 126 bytes. The cases break the length field
  // itself, then its agreement with what follows, one byte short and one too many. In the last one
  // the length is right but the file inside is too short.
  for (const Case& c : {
           Case{"", "bitmap data: cut short: 0 bytes, the length alone needs 4"},
           Case{data.substr(0, 3), "bitmap data: cut short: 3 bytes, the length alone needs 4"},
           Case{data.substr(0, data.size() - 1),
                "bitmap data: the length says 126 bytes, 125 follow"},
           Case{data + "x", "bitmap data: the length says 126 bytes, 127 follow"},
           Case{Le32(4) + "BMxx",
                "bitmap data: cut short: 4 bytes, a bitmap file needs at least 54"},
       }) {
    TBitmap bitmap;
    try {
      bitmap.ReadData(c.Data);
      ADD_FAILURE() << "read: " << c.Message;
    } catch (const EReadError& e) {
      EXPECT_EQ(e.Message(), c.Message);
    }
    EXPECT_TRUE(bitmap.Empty());
  }
}

// A bitmap resource is the file without its 14-byte file header; a 4-bit
// one with a colour table of three entries, and one of 24 bits without a
// table, read as their files do.
TEST(Bitmap, LoadsFromABitmapResource) {
  const std::string files[] = {
      MakeBitmapFile(4, 3, {clRed, clLime, clBlue}, {"\x01\x20", "\x21\x00"}),
      MakeBitmapFile(24, 1, {}, {std::string("\0\0\xFF\0", 4), std::string("\xFF\0\0\0", 4)})};
  const char* names[] = {"GRAPHICS_TEST_FOUR", "GRAPHICS_TEST_TRUE"};
  for (int i = 0; i < 2; ++i) {
    // Skipping 14 bytes drops the file header and with it the pixel offset, so the loader has to
    // work out where the pixels start: after 40 + 3 * 4 bytes for the first bitmap, after 40 for
    // the second.
    korvane::RegisterResource(korvane::rtBitmap, names[i], korvane::LangNeutral,
                              std::string_view(files[i]).substr(14));
    TBitmap fromResource, fromFile;
    fromResource.LoadFromResourceName(names[i]);
    fromFile.LoadFromBytes(files[i]);
    // Comparing the saved bytes also checks that the missing file header is rebuilt correctly.
    EXPECT_EQ(fromResource.SaveToBytes(), fromFile.SaveToBytes()) << names[i];
  }
  // Only the size field of an info header, correctly saying 40. The explicit length keeps its
  // three zero bytes.
  korvane::RegisterResource(korvane::rtBitmap, "GRAPHICS_TEST_SHORT", korvane::LangNeutral,
                            std::string("\x28\0\0\0", 4));
  TBitmap bitmap;
  try {
    bitmap.LoadFromResourceName("GRAPHICS_TEST_SHORT");
    ADD_FAILURE() << "a cut resource read";
  } catch (const EInvalidGraphic& e) {
    EXPECT_EQ(e.Message(),
              "bitmap resource GRAPHICS_TEST_SHORT: cut short: 4 bytes, the info header alone "
              "needs 40");
  }
  // An unknown name is reported by its own exception type, apart from a resource that exists but
  // is damaged. Neither failure may leave anything in the bitmap.
  EXPECT_THROW(bitmap.LoadFromResourceName("GRAPHICS_TEST_NONE"), EResNotFound);
  EXPECT_TRUE(bitmap.Empty());
}

TEST(Bitmap, FilesOnDisk) {
  korvane::test::TempDir dir;
  TBitmap bitmap;
  bitmap.SetSize(4, 4);
  bitmap.SetPixel(1, 2, clYellow);
  const std::string path = dir / "yellow.bmp";
  bitmap.SaveToFile(path);
  EXPECT_EQ(korvane::test::ReadFile(path), bitmap.SaveToBytes());
  TBitmap loaded;
  loaded.LoadFromFile(path);
  EXPECT_EQ(loaded.Pixel(1, 2), clYellow);

  // Starts with the right two letters, so it gets past the signature check and fails on its
  // length. The message must open with the full path.
  const std::string broken = dir.WriteFile("broken.bmp", "BMxx");
  EXPECT_THAT([&] { loaded.LoadFromFile(broken); },
              testing::ThrowsMessage<EInvalidGraphic>(testing::StartsWith(broken + ": cut short")));
  EXPECT_THAT([&] { loaded.LoadFromFile(dir / "missing.bmp"); },
              testing::ThrowsMessage<EReadError>(HasSubstr("missing.bmp")));
  EXPECT_THAT([&] { bitmap.SaveToFile(dir / "no/such/dir/x.bmp"); },
              testing::ThrowsMessage<EWriteError>(HasSubstr("x.bmp")));
  // Both failed loads went into this bitmap, and it still holds the picture read before them.
  EXPECT_EQ(loaded.Pixel(1, 2), clYellow);
}

// ---------------------------------------------------------------------------
// The dialogs' glyphs

enum class Points { Left, Right, Up, Down };

// What one glyph file must look like. The part of Name before the dot becomes the test's name.
struct GlyphFile {
  const char* Name;
  int Size;  // square
  TColor Fill;
  int Triangles;  // side by side (transfer glyphs); 0 for the arrows
  Points Direction;
};

void PrintTo(const GlyphFile& c, std::ostream* os) {
  *os << c.Name;
}

class DialogGlyphs : public testing::TestWithParam<GlyphFile> {};

// Each glyph is a 16-colour bitmap of its size on transparent light grey,
// filled with its colour inside a black outline, pointing its way.
TEST_P(DialogGlyphs, AreDrawnAsDescribed) {
  const GlyphFile& c = GetParam();
  TBitmap glyph;
  // Reads the glyphs from the source tree through a path set by the build, so the test does not
  // depend on the working directory.
  glyph.LoadFromFile(
      (std::filesystem::path(KORVANE_SOURCE_DIR) / "design/glyphs" / c.Name).string());
  ASSERT_EQ(glyph.Width(), c.Size);
  ASSERT_EQ(glyph.Height(), c.Size);
  EXPECT_EQ(glyph.BitCount(), 4);
  EXPECT_EQ(glyph.PaletteCount(), 16);
  const TColor grey = MakeColor(192, 192, 192);
  EXPECT_EQ(glyph.TransparentColor(), grey);

  // True for a pixel of the figure. The range must be tested first: Pixel gives clNone outside the
  // bitmap, which differs from grey and would count as filled. As it stands, a figure pixel at the
  // bitmap's border counts as an edge and must be black.
  auto filled = [&](int x, int y) {
    return x >= 0 && y >= 0 && x < c.Size && y < c.Size && glyph.Pixel(x, y) != grey;
  };
  // The number of figure pixels in each column and each row. The second vector is a copy of the
  // first, which gives it the same size and zeros.
  std::vector<int> columns(static_cast<std::size_t>(c.Size)), rows(columns);
  int fill = 0;
  for (int y = 0; y < c.Size; ++y) {
    for (int x = 0; x < c.Size; ++x) {
      const TColor p = glyph.Pixel(x, y);
      if (p == grey)
        continue;
      ASSERT_TRUE(p == clBlack || p == c.Fill) << x << "," << y << ": " << std::hex << p;
      // Only the four direct neighbours count, so a pixel that touches grey just at a corner is
      // not an edge and may have the fill colour.
      const bool edge =
          !filled(x - 1, y) || !filled(x + 1, y) || !filled(x, y - 1) || !filled(x, y + 1);
      if (edge) {
        EXPECT_EQ(p, clBlack) << "outline at " << x << "," << y;
      }
      fill += p == c.Fill;
      ++columns[static_cast<std::size_t>(x)];
      ++rows[static_cast<std::size_t>(y)];
    }
  }
  EXPECT_GT(fill, c.Size);  // solid, not an outline alone

  // Each shape ends in a point (one pixel) where it points and is broad at
  // the other end: a triangle's base, an arrow's shaft. Two triangles have
  // two bases, the columns that are tallest.
  const bool across = c.Direction == Points::Left || c.Direction == Points::Right;
  // The profile runs along the direction of pointing: columns for left and right, rows for up and
  // down.
  const std::vector<int>& profile = across ? columns : rows;
  // Empty columns or rows at either end are skipped, so the figure need not touch the border of
  // the bitmap.
  const auto first = std::find_if(profile.begin(), profile.end(), [](int n) { return n > 0; });
  const auto last = std::find_if(profile.rbegin(), profile.rend(), [](int n) { return n > 0; });
  const bool pointsToEnd = c.Direction == Points::Right || c.Direction == Points::Down;
  // For a glyph pointing right, the last used column must hold one pixel and the first more than
  // one. For one pointing left it is the other way round.
  EXPECT_EQ(pointsToEnd ? *last : *first, 1);
  EXPECT_GT(pointsToEnd ? *first : *last, 1);
  // Each base is a single tallest column, so two triangles must give exactly two columns of that
  // height. The arrows have 0 here and skip the check.
  if (c.Triangles) {
    const int tallest = *std::max_element(profile.begin(), profile.end());
    EXPECT_EQ(std::count(profile.begin(), profile.end(), tallest), c.Triangles);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Graphics, DialogGlyphs,
    testing::Values(GlyphFile{"AllNotOpen.bmp", 20, clBlue, 2, Points::Left},
                    GlyphFile{"OneNotOpen.bmp", 20, clBlue, 1, Points::Left},
                    GlyphFile{"OneToOpen.bmp", 20, clBlue, 1, Points::Right},
                    GlyphFile{"AllToOpen.bmp", 20, clBlue, 2, Points::Right},
                    GlyphFile{"Up.bmp", 13, MakeColor(0, 191, 191), 0, Points::Up},
                    GlyphFile{"Down.bmp", 13, MakeColor(0, 191, 191), 0, Points::Down}),
    [](const testing::TestParamInfo<GlyphFile>& info) {
      // Test names may not contain a dot, so "Up.bmp" becomes "Up".
      std::string name = info.param.Name;
      return name.substr(0, name.find('.'));
    });

// ---------------------------------------------------------------------------
// Fonts and glyphs in form files

class TGlyphHolder : public TComponent {
  KORVANE_CLASS(TGlyphHolder, TComponent)
 public:
  explicit TGlyphHolder(TComponent* AOwner) : TComponent(AOwner) {}
  // Publishes the font and the bitmap as objects, not as plain values, so their own properties
  // appear in the text under dotted names such as Font.Height and Glyph.Data.
  static void DeclareProperties(korvane::TPropertyList& P) {
    P.Object("Font", &TGlyphHolder::Font);
    P.Object("Glyph", &TGlyphHolder::Glyph);
  }
  // The holder owns both objects. Tests change them through these pointers, which are valid only
  // as long as the holder is.
  TFont* Font() noexcept { return &FFont; }
  TBitmap* Glyph() noexcept { return &FGlyph; }

 private:
  TFont FFont{this};
  TBitmap FGlyph{this};
};

class GraphicsStreaming : public testing::Test {
 protected:
  // Runs once before the first test of the suite, so every streaming test finds the classes
  // registered.
  static void SetUpTestSuite() {
    RegisterGraphicsClasses();
    // Registering a second time must be accepted without an error.
    RegisterGraphicsClasses();
    korvane::RegisterClass(TGlyphHolder::StaticClass());
  }
};

// The font is written in the host's order, every property of it, and an
// empty glyph not at all.
TEST_F(GraphicsStreaming, FontWrittenInTheHostsOrder) {
  // Nothing but the name is set, which shows that font properties are written even when they hold
  // their defaults.
  TGlyphHolder holder(nullptr);
  holder.SetName("Holder");
  const std::string text = korvane::WriteComponentText(&holder);
  std::vector<std::string> lines;
  // Splits at line ends. If the last line has no line break, end is npos, substr takes the rest,
  // and the position is set to the end of the text to stop the loop. A final line break adds no
  // empty entry.
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = text.find('\n', at);
    lines.push_back(text.substr(at, end - at));
    at = end == std::string::npos ? text.size() : end + 1;
  }
  // The object line, five font properties and the end line. An empty glyph that was written after
  // all would raise the count. Fatal, because the lines are indexed below.
  ASSERT_EQ(lines.size(), 7u) << text;
  EXPECT_EQ(lines[0], "object Holder: TGlyphHolder");
  EXPECT_EQ(lines[1], "  Font.Charset = DEFAULT_CHARSET");
  EXPECT_EQ(lines[2], "  Font.Color = clWindowText");
  EXPECT_EQ(lines[3], "  Font.Height = -11");
  EXPECT_EQ(lines[4], "  Font.Name = 'MS Sans Serif'");
  EXPECT_EQ(lines[5], "  Font.Style = []");
  EXPECT_EQ(lines[6], "end");
}

TEST_F(GraphicsStreaming, FontAndGlyphRoundTrip) {
  TGlyphHolder holder(nullptr);
  holder.SetName("Holder");
  holder.Font()->SetName("Arial");
  holder.Font()->SetHeight(-13);
  holder.Font()->SetStyle({fsBold, fsUnderline});
  holder.Font()->SetColor(clNavy);
  holder.Font()->SetCharset(GB2312_CHARSET);
  holder.Glyph()->SetSize(20, 20);
  holder.Glyph()->SetPixel(3, 4, clBlue);
  const std::string text = korvane::WriteComponentText(&holder);
  EXPECT_THAT(text, HasSubstr("  Font.Style = [fsBold, fsUnderline]\n"));
  // The opening brace ends its line, and the hex digits follow on lines of their own, indented by
  // four spaces.
  EXPECT_THAT(text, HasSubstr("  Glyph.Data = {\n    "));

  // A fresh holder still has the default font and an empty glyph, so every value checked below
  // must have come from the text.
  TGlyphHolder back(nullptr);
  korvane::ReadComponentResource(text, &back, {"holder.dfm", "", nullptr, nullptr});
  EXPECT_EQ(back.Font()->Name(), "Arial");
  EXPECT_EQ(back.Font()->Height(), -13);
  // Size is not written, it follows from the height: 13 * 72 / 96 = 9.75, rounded to 10.
  EXPECT_EQ(back.Font()->Size(), 10);
  EXPECT_EQ(back.Font()->Style(), (TFontStyles{fsBold, fsUnderline}));
  EXPECT_EQ(back.Font()->Color(), clNavy);
  EXPECT_EQ(back.Font()->Charset(), GB2312_CHARSET);
  EXPECT_EQ(back.Glyph()->SaveToBytes(), holder.Glyph()->SaveToBytes());
  EXPECT_EQ(back.Glyph()->Pixel(3, 4), clBlue);
}

// The numbers the host writes for values without an identifier read too.
TEST_F(GraphicsStreaming, FontPropertiesReadFromNumbers) {
  // The colour is a system colour as a signed number: -2147483640 has the bits 80000008, which is
  // clWindowText. Height -16 gives size 12.
  const std::string text =
      "object Holder: TGlyphHolder\n"
      "  Font.Charset = 204\n"
      "  Font.Color = -2147483640\n"
      "  Font.Height = -16\n"
      "  Font.Name = 'Tahoma'\n"
      "  Font.Style = [fsStrikeOut]\n"
      "end\n";
  TGlyphHolder holder(nullptr);
  korvane::ReadComponentResource(text, &holder, {"holder.dfm", "", nullptr, nullptr});
  EXPECT_EQ(holder.Font()->Charset(), RUSSIAN_CHARSET);
  EXPECT_EQ(holder.Font()->Color(), clWindowText);
  EXPECT_EQ(holder.Font()->Size(), 12);
  EXPECT_EQ(holder.Font()->Name(), "Tahoma");
  EXPECT_EQ(holder.Font()->Style(), TFontStyles{fsStrikeOut});
}

TEST_F(GraphicsStreaming, FontPropertiesReadFromIdentifiers) {
  // The same properties by name, and only two of them: a form need not list every font property.
  const std::string text =
      "object Holder: TGlyphHolder\n"
      "  Font.Charset = RUSSIAN_CHARSET\n"
      "  Font.Color = clNavy\n"
      "end\n";
  TGlyphHolder holder(nullptr);
  korvane::ReadComponentResource(text, &holder, {"holder.dfm", "", nullptr, nullptr});
  EXPECT_EQ(holder.Font()->Charset(), RUSSIAN_CHARSET);
  EXPECT_EQ(holder.Font()->Color(), clNavy);
}

TEST_F(GraphicsStreaming, ABadGlyphNamesTheFileAndPlace) {
  // The stray $ makes this fail while the hex digits are read, before there is any bitmap data to
  // judge.
  const std::string text =
      "object Holder: TGlyphHolder\n"
      "  Glyph.Data = {\n"
      "    0400000042$4D0000}\n"
      "end\n";
  // Well-formed as text but not as a bitmap: a length of 4, then "BM" and two zero bytes. The
  // length agrees, so the refusal comes from the bitmap loader.
  const std::string good =
      "object Holder: TGlyphHolder\n"
      "  Glyph.Data = {\n"
      "    04000000424D0000}\n"
      "end\n";
  TGlyphHolder holder(nullptr);
  EXPECT_THROW(korvane::ReadComponentResource(text, &holder, {"holder.dfm", "", nullptr, nullptr}),
               EReadError);
  // The loader knows nothing of the form file, so its reason must reach the caller with the file's
  // name in front and the property named.
  EXPECT_THAT(
      [&] {
        korvane::ReadComponentResource(good, &holder, {"holder.dfm", "", nullptr, nullptr});
      },
      testing::ThrowsMessage<EReadError>(testing::AllOf(testing::StartsWith("holder.dfm:"),
                                                        HasSubstr("Glyph.Data"),
                                                        HasSubstr("cut short: 4 bytes"))));
  // Neither attempt may leave a partly read glyph behind.
  EXPECT_TRUE(holder.Glyph()->Empty());
}

#ifdef KORVANE_DRAWGLYPHS
// The committed glyphs are the tool's drawing, not an edited copy.
TEST(DialogGlyphFiles, AreWhatTheToolDraws) {
  // The tool runs inside a temporary folder and draws into ".", so the committed files are only
  // read and never overwritten.
  korvane::test::TempDir dir;
  const korvane::test::TProgramRun run =
      korvane::test::RunProgram(dir.Path(), KORVANE_DRAWGLYPHS, ".");
  // Stops here if the tool failed and shows its error output, before missing files cause less
  // helpful failures.
  ASSERT_EQ(run.ExitCode, 0) << run.Stderr;
  const std::filesystem::path committed =
      std::filesystem::path(KORVANE_SOURCE_DIR) / "design/glyphs";
  for (const char* name :
       {"AllNotOpen.bmp", "OneNotOpen.bmp", "OneToOpen.bmp", "AllToOpen.bmp", "Up.bmp", "Down.bmp"})
    EXPECT_EQ(korvane::test::ReadFile(dir.Path() / name), korvane::test::ReadFile(committed / name))
        << name;
}

// The glyph tool prints a bitmap as the platform writes it into form files,
// so that its output can be pasted into a form file as it stands.
TEST_F(GraphicsStreaming, TheGlyphToolPrintsDataAsFormFilesHoldIt) {
  korvane::test::TempDir dir;
  const std::string up =
      (std::filesystem::path(KORVANE_SOURCE_DIR) / "design/glyphs/Up.bmp").string();
  // The path is quoted because it may contain spaces or characters that the shell would interpret.
  const korvane::test::TProgramRun run = korvane::test::RunProgram(
      dir.Path(), KORVANE_DRAWGLYPHS, "--data " + korvane::test::ShellQuoted(up) + " 2");
  ASSERT_EQ(run.ExitCode, 0) << run.Stderr;
  TGlyphHolder holder(nullptr);
  holder.SetName("Holder");
  // The same file goes through the form writer, whose output serves as the expected text.
  holder.Glyph()->LoadFromFile(up);
  const std::string text = korvane::WriteComponentText(&holder);
  const std::size_t at = text.find("  Glyph.Data");
  ASSERT_NE(at, std::string::npos) << text;
  // Takes the text from the indentation before Glyph.Data up to the closing brace and the line
  // break after it. The 2 counts these last two characters, so the tool's output must end with
  // that line break as well.
  EXPECT_EQ(run.Stdout, text.substr(at, text.find('}', at) + 2 - at));
}
#endif

}  // namespace
