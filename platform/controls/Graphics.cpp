/*
 * Resolves system colours to RGB, names colours and character sets for properties, and implements
 * fonts and uncompressed bitmaps. A bitmap is held in memory as the bytes of a complete bitmap
 * file, plus the sizes and offsets found in it. Bytes from a file, a resource, a property or a
 * newly set size all go through LoadFromBytes, which has them checked before it changes a field.
 * Pixel and palette access then relies on those offsets without checking the bytes again. Changes
 * to a font or a bitmap are reported through its Changed method.
 */
#include "platform/controls/Graphics.h"

#include "platform/core/Files.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "platform/core/Files.h"
#include "platform/core/Resources.h"

// ---------------------------------------------------------------------------
// Colours

TColor ColorToRGB(TColor Color) noexcept {
  // A colour without the system flag is already final and is returned untouched.
  if (!(static_cast<std::uint32_t>(Color) & SystemColorFlag))
    return Color;
  // The classic default scheme, by system colour index.
  static constexpr std::array<TColor, 31> scheme = {
      clSilver,                  // scroll bar
      clTeal,                    // desktop
      clNavy,                    // active caption
      clGray,                    // inactive caption
      clSilver,                  // menu
      clWhite,                   // window
      clBlack,                   // window frame
      clBlack,                   // menu text
      clBlack,                   // window text
      clWhite,                   // caption text
      clSilver,                  // active border
      clSilver,                  // inactive border
      clGray,                    // application workspace
      clNavy,                    // highlight
      clWhite,                   // highlight text
      clSilver,                  // button face
      clGray,                    // button shadow
      clGray,                    // grey text
      clBlack,                   // button text
      clSilver,                  // inactive caption text
      clWhite,                   // button highlight
      clBlack,                   // 3-D dark shadow
      clSilver,                  // 3-D light
      clBlack,                   // tooltip text
      MakeColor(255, 255, 225),  // tooltip background
      clBlack,                   // (unused)
      clNavy,                    // hot-tracked item
      MakeColor(16, 132, 208),   // active caption gradient
      MakeColor(181, 181, 181),  // inactive caption gradient
      clNavy,                    // menu highlight
      clSilver,                  // menu bar
  };
  // The low byte is the system colour index. Index 5 gives clWhite for windows, and an index past
  // the 31 entries, such as 40, gives black instead of reading outside the table.
  const auto index = static_cast<std::size_t>(Color & 0xFF);
  return index < scheme.size() ? scheme[index] : clBlack;
}

namespace korvane {

// The map is built on the first call and lives until the program ends, so the returned reference
// may be kept.
const TIdentMap& ColorIdents() {
  static const TIdentMap map("TColor", {
                                           {clBlack, "clBlack"},
                                           {clMaroon, "clMaroon"},
                                           {clGreen, "clGreen"},
                                           {clOlive, "clOlive"},
                                           {clNavy, "clNavy"},
                                           {clPurple, "clPurple"},
                                           {clTeal, "clTeal"},
                                           {clGray, "clGray"},
                                           {clSilver, "clSilver"},
                                           {clRed, "clRed"},
                                           {clLime, "clLime"},
                                           {clYellow, "clYellow"},
                                           {clBlue, "clBlue"},
                                           {clFuchsia, "clFuchsia"},
                                           {clAqua, "clAqua"},
                                           {clWhite, "clWhite"},
                                           {clMoneyGreen, "clMoneyGreen"},
                                           {clSkyBlue, "clSkyBlue"},
                                           {clCream, "clCream"},
                                           {clMedGray, "clMedGray"},
                                           {clScrollBar, "clScrollBar"},
                                           {clBackground, "clBackground"},
                                           {clActiveCaption, "clActiveCaption"},
                                           {clInactiveCaption, "clInactiveCaption"},
                                           {clMenu, "clMenu"},
                                           {clWindow, "clWindow"},
                                           {clWindowFrame, "clWindowFrame"},
                                           {clMenuText, "clMenuText"},
                                           {clWindowText, "clWindowText"},
                                           {clCaptionText, "clCaptionText"},
                                           {clActiveBorder, "clActiveBorder"},
                                           {clInactiveBorder, "clInactiveBorder"},
                                           {clAppWorkSpace, "clAppWorkSpace"},
                                           {clHighlight, "clHighlight"},
                                           {clHighlightText, "clHighlightText"},
                                           {clBtnFace, "clBtnFace"},
                                           {clBtnShadow, "clBtnShadow"},
                                           {clGrayText, "clGrayText"},
                                           {clBtnText, "clBtnText"},
                                           {clInactiveCaptionText, "clInactiveCaptionText"},
                                           {clBtnHighlight, "clBtnHighlight"},
                                           {cl3DDkShadow, "cl3DDkShadow"},
                                           {cl3DLight, "cl3DLight"},
                                           {clInfoText, "clInfoText"},
                                           {clInfoBk, "clInfoBk"},
                                           {clHotLight, "clHotLight"},
                                           {clGradientActiveCaption, "clGradientActiveCaption"},
                                           {clGradientInactiveCaption, "clGradientInactiveCaption"},
                                           {clMenuHighlight, "clMenuHighlight"},
                                           {clMenuBar, "clMenuBar"},
                                           {clNone, "clNone"},
                                           {clDefault, "clDefault"},
                                       });
  return map;
}

// Built once on first use, like the colour map, and handed out by reference.
const TIdentMap& CharsetIdents() {
  static const TIdentMap map("TFontCharset", {
                                                 {ANSI_CHARSET, "ANSI_CHARSET"},
                                                 {DEFAULT_CHARSET, "DEFAULT_CHARSET"},
                                                 {SYMBOL_CHARSET, "SYMBOL_CHARSET"},
                                                 {MAC_CHARSET, "MAC_CHARSET"},
                                                 {SHIFTJIS_CHARSET, "SHIFTJIS_CHARSET"},
                                                 {HANGEUL_CHARSET, "HANGEUL_CHARSET"},
                                                 {JOHAB_CHARSET, "JOHAB_CHARSET"},
                                                 {GB2312_CHARSET, "GB2312_CHARSET"},
                                                 {CHINESEBIG5_CHARSET, "CHINESEBIG5_CHARSET"},
                                                 {GREEK_CHARSET, "GREEK_CHARSET"},
                                                 {TURKISH_CHARSET, "TURKISH_CHARSET"},
                                                 {VIETNAMESE_CHARSET, "VIETNAMESE_CHARSET"},
                                                 {HEBREW_CHARSET, "HEBREW_CHARSET"},
                                                 {ARABIC_CHARSET, "ARABIC_CHARSET"},
                                                 {BALTIC_CHARSET, "BALTIC_CHARSET"},
                                                 {RUSSIAN_CHARSET, "RUSSIAN_CHARSET"},
                                                 {THAI_CHARSET, "THAI_CHARSET"},
                                                 {EASTEUROPE_CHARSET, "EASTEUROPE_CHARSET"},
                                                 {OEM_CHARSET, "OEM_CHARSET"},
                                             });
  return map;
}

}  // namespace korvane

// ---------------------------------------------------------------------------
// TFont

void TFont::DeclareProperties(korvane::TPropertyList& P) {
  P.Integer("Charset", &TFont::Charset, &TFont::SetCharset).Idents(korvane::CharsetIdents());
  P.Integer("Color", &TFont::Color, &TFont::SetColor).Idents(korvane::ColorIdents());
  P.Integer("Height", &TFont::Height, &TFont::SetHeight);
  P.String("Name", &TFont::Name, &TFont::SetName);
  // Size is computed from Height, so it is not stored; Height alone carries the value.
  P.Integer("Size", &TFont::Size, &TFont::SetSize).Stored(false);
  P.Set("Style", &TFont::Style, &TFont::SetStyle).NoDefault();
}

namespace {

// a * b / c rounded to the nearest, halves away from zero.
int MulDiv(int a, int b, int c) noexcept {
  // The product is formed in 64 bits because two large int values could overflow 32.
  const long long n = static_cast<long long>(a) * b;
  // Integer division truncates towards zero, so half the divisor is added with the sign of n. For
  // 8 * 96 / 72 that is (768 + 36) / 72 = 11, and for -11 * 72 / 96 it is (-792 - 48) / 96 = -8.
  // The divisor must be positive.
  const long long q = (n >= 0 ? n + c / 2 : n - c / 2) / c;
  return static_cast<int>(q);
}

}  // namespace

// Converts pixels to points of 1/72 inch and flips the sign, so a negative Height reads as a
// positive Size. At 96 pixels per inch, Height -11 gives Size 8.
int TFont::Size() const noexcept {
  return -MulDiv(FHeight, 72, PixelsPerInch);
}

// The rounding means that reading Size and setting it back can change Height: at 96 pixels per
// inch, -14 reads as 11, and setting 11 gives -15.
void TFont::SetSize(int Value) {
  SetHeight(-MulDiv(Value, PixelsPerInch, 72));
}

void TFont::SetCharset(TFontCharset Value) {
  // Setting the value already held must not notify; the other setters keep the same rule.
  if (Value == FCharset)
    return;
  FCharset = Value;
  Changed();
}

void TFont::SetColor(TColor Value) {
  if (Value == FColor)
    return;
  FColor = Value;
  Changed();
}

void TFont::SetHeight(int Value) {
  if (Value == FHeight)
    return;
  FHeight = Value;
  Changed();
}

void TFont::SetName(const std::string& Value) {
  // An empty name is ignored without an error and the font keeps the name it had.
  if (Value.empty() || Value == FName)
    return;
  FName = Value;
  Changed();
}

void TFont::SetStyle(TFontStyles Value) {
  if (Value == FStyle)
    return;
  FStyle = Value;
  Changed();
}

void TFont::Assign(TPersistent* Source) {
  auto* font = dynamic_cast<TFont*>(Source);
  // A null source fails the cast as well, so it too is left to the inherited method.
  if (!font) {
    inherited::Assign(Source);
    return;
  }
  if (font == this)
    return;
  // The comparison has to come before the copying. The fields are then written directly instead of
  // through the setters, so listeners get one notification for the whole font, or none if nothing
  // differed.
  const bool same = FCharset == font->FCharset && FColor == font->FColor &&
                    FHeight == font->FHeight && FName == font->FName && FStyle == font->FStyle;
  FCharset = font->FCharset;
  FColor = font->FColor;
  FHeight = font->FHeight;
  FName = font->FName;
  FStyle = font->FStyle;
  if (!same)
    Changed();
}

void TFont::Changed() {
  if (OnChange)
    OnChange(this);
}

// ---------------------------------------------------------------------------
// TBitmap

namespace {

// Sizes in bytes as they lie in the file. The offsets below are built from these constants and not
// from structs, whose padding could differ.
constexpr std::size_t FileHeaderSize = 14;
constexpr std::size_t InfoHeaderSize = 40;

// The 16 standard colours in the order of a 4-bit colour table.
constexpr std::array<TColor, 16> StandardColors = {
    clBlack, clMaroon, clGreen, clOlive,  clNavy, clPurple,  clTeal, clSilver,
    clGray,  clRed,    clLime,  clYellow, clBlue, clFuchsia, clAqua, clWhite};

// Reads a little-endian value: bytes 0x90 0x01 give 0x0190, or 400. The casts through uint8_t stop
// bytes above 0x7F from being sign-extended. The caller must make sure that both bytes exist.
std::uint32_t U16(std::string_view s, std::size_t at) noexcept {
  return static_cast<std::uint8_t>(s[at]) |
         (static_cast<std::uint32_t>(static_cast<std::uint8_t>(s[at + 1])) << 8);
}

std::uint32_t U32(std::string_view s, std::size_t at) noexcept {
  return U16(s, at) | (U16(s, at + 2) << 16);
}

// Overwrites bytes in place and never grows the string, so the buffer must already reach past at +
// 1.
void PutU16(std::string& s, std::size_t at, std::uint32_t v) {
  s[at] = static_cast<char>(v & 0xFF);
  s[at + 1] = static_cast<char>((v >> 8) & 0xFF);
}

void PutU32(std::string& s, std::size_t at, std::uint32_t v) {
  PutU16(s, at, v & 0xFFFF);
  PutU16(s, at + 2, v >> 16);
}

std::string Count(std::uint64_t n, const char* unit, const char* units) {
  return std::to_string(n) + " " + (n == 1 ? unit : units);
}

std::string Bytes(std::uint64_t n) {
  return Count(n, "byte", "bytes");
}

// Codes without a name here yield an empty string, and the message then shows the number alone.
const char* CompressionName(std::uint32_t c) noexcept {
  switch (c) {
    case 1:
      return " (RLE8)";
    case 2:
      return " (RLE4)";
    case 3:
      return " (bit fields)";
    case 4:
      return " (JPEG)";
    case 5:
      return " (PNG)";
    default:
      return "";
  }
}

// Where the parts of a checked bitmap file lie.
struct TLayout {
  int Width = 0;
  int Height = 0;
  int BitCount = 0;
  // Stays 0 for 24-bit bitmaps, even when the file carries a colour table.
  int PaletteCount = 0;
  // Both offsets count from the start of the file, not from the info header.
  std::size_t PaletteOffset = 0;
  std::size_t PixelOffset = 0;
  // Bytes per stored row, including the padding to a multiple of four.
  std::size_t RowSize = 0;
};

// Being noreturn, it lets the checks below read as plain guards: code after a failed test is not
// reached.
[[noreturn]] void Fail(const std::string& source, const std::string& what) {
  throw EInvalidGraphic(source + ": " + what);
}

// Checks every size and offset of a bitmap file against the bytes there are.
TLayout CheckBitmapFile(std::string_view b, const std::string& source) {
  // The tests are ordered so that each makes the next read possible. Nothing is taken from the
  // header before the length is known to cover it.
  if (b.size() < 2 || b[0] != 'B' || b[1] != 'M')
    Fail(source, "not a bitmap file (it does not start with \"BM\")");
  // Eighteen bytes are enough to read the info header's size field at offset 14; whether the rest
  // of that header fits is tested once its size is known.
  if (b.size() < FileHeaderSize + 4)
    Fail(source, "cut short: " + Bytes(b.size()) + ", a bitmap file needs at least " +
                     std::to_string(FileHeaderSize + InfoHeaderSize));
  const std::uint32_t fileSize = U32(b, 2);
  // The sizes must agree exactly, so trailing bytes are refused as well as missing ones.
  if (fileSize != b.size())
    Fail(source, "the file header gives a size of " + Bytes(fileSize) + ", the data holds " +
                     std::to_string(b.size()));
  const std::uint32_t infoSize = U32(b, FileHeaderSize);
  if (infoSize != 40 && infoSize != 108 && infoSize != 124)
    Fail(source,
         "an info header of " + Bytes(infoSize) + " is not supported (40, 108 or 124 expected)");
  // Past this test at least 40 bytes of info header are present, which covers the fields read
  // next. The longer headers begin with the same fields.
  if (FileHeaderSize + infoSize > b.size())
    Fail(source, "cut short: the info header of " + Bytes(infoSize) + " does not fit in " +
                     Bytes(b.size()));
  const std::size_t h = FileHeaderSize;
  // Width and height are signed in the format. Read as unsigned, a top-down bitmap with height -10
  // would look like one of over four billion rows.
  const auto width = static_cast<std::int32_t>(U32(b, h + 4));
  const auto height = static_cast<std::int32_t>(U32(b, h + 8));
  const std::uint32_t planes = U16(b, h + 12);
  const std::uint32_t bitCount = U16(b, h + 14);
  const std::uint32_t compression = U32(b, h + 16);
  const std::uint32_t colorsUsed = U32(b, h + 32);
  if (width <= 0 || width > TBitmap::MaxDimension)
    Fail(source, "width " + std::to_string(width) + " is outside 1 to " +
                     std::to_string(TBitmap::MaxDimension));
  if (height < 0)
    Fail(source, "height " + std::to_string(height) + " (rows stored top-down) is not supported");
  if (height == 0 || height > TBitmap::MaxDimension)
    Fail(source, "height " + std::to_string(height) + " is outside 1 to " +
                     std::to_string(TBitmap::MaxDimension));
  if (planes != 1)
    Fail(source, Count(planes, "plane", "planes") + " given, a bitmap has 1");
  if (bitCount != 1 && bitCount != 4 && bitCount != 8 && bitCount != 24)
    Fail(source, std::to_string(bitCount) + " bits per pixel are not supported (1, 4, 8 or 24)");
  if (compression != 0)
    Fail(source, "compression " + std::to_string(compression) + CompressionName(compression) +
                     " is not supported, only uncompressed bitmaps");

  TLayout l;
  l.Width = width;
  l.Height = height;
  l.BitCount = static_cast<int>(bitCount);
  if (bitCount <= 8) {
    // The number of colours the bits can address: 2, 16 or 256.
    const std::uint32_t most = 1u << bitCount;
    if (colorsUsed > most)
      Fail(source, "a colour table of " + Count(colorsUsed, "entry", "entries") +
                       " is too large for " + std::to_string(bitCount) +
                       " bits per pixel (at most " + std::to_string(most) + ")");
    // Zero colours used means a full table, so a 4-bit file that leaves the field at 0 has 16
    // entries.
    l.PaletteCount = static_cast<int>(colorsUsed ? colorsUsed : most);
  }
  // A 24-bit file may still carry a colour table (a hint for 8-bit displays);
  // it is passed over, but it must fit too.
  const std::uint64_t tableEntries =
      bitCount <= 8 ? static_cast<std::uint64_t>(l.PaletteCount) : colorsUsed;
  l.PaletteOffset = FileHeaderSize + infoSize;
  // Computed in 64 bits, since four times a 32-bit entry count from the file may exceed 32 bits.
  const std::uint64_t tableEnd = l.PaletteOffset + 4 * tableEntries;
  const std::uint32_t pixelOffset = U32(b, 10);
  // A gap between the table and the pixels is accepted; an overlap is not.
  if (tableEnd > pixelOffset)
    Fail(source, "the colour table (" + Bytes(4 * tableEntries) + " at offset " +
                     std::to_string(l.PaletteOffset) + ") runs past the pixel data at offset " +
                     std::to_string(pixelOffset));
  l.PixelOffset = pixelOffset;
  // Rounds the row up to whole 32-bit units. Five pixels of 24 bits are 120 bits, and (120 + 31) /
  // 32 * 4 gives 16 bytes, one of them padding.
  l.RowSize = (static_cast<std::uint64_t>(width) * bitCount + 31) / 32 * 4;
  const std::uint64_t pixelBytes = static_cast<std::uint64_t>(l.RowSize) * height;
  // The offset is compared first so that the subtraction after it cannot wrap around.
  if (pixelOffset > b.size() || pixelBytes > b.size() - pixelOffset)
    Fail(source, "the pixel data (" + Bytes(pixelBytes) + " at offset " +
                     std::to_string(pixelOffset) + ") runs past the end of the data (" +
                     Bytes(b.size()) + ")");
  return l;
}

// The colour in a colour table entry (blue, green, red, reserved).
TColor EntryColor(std::string_view b, std::size_t at) noexcept {
  // Only three bytes are read, never the reserved one, so this also serves for 24-bit pixels,
  // which are stored in the same order.
  return MakeColor(static_cast<std::uint8_t>(b[at + 2]), static_cast<std::uint8_t>(b[at + 1]),
                   static_cast<std::uint8_t>(b[at]));
}

// The squared distance is enough for comparing and needs no root. Its maximum, 3 * 255 * 255 =
// 195075, fits an int easily.
int Distance(TColor a, TColor b) noexcept {
  const int r = RedOf(a) - RedOf(b);
  const int g = GreenOf(a) - GreenOf(b);
  const int bl = BlueOf(a) - BlueOf(b);
  return r * r + g * g + bl * bl;
}

}  // namespace

void TBitmap::DeclareProperties(korvane::TPropertyList& P) {
  P.Binary("Data", &TBitmap::ReadData, &TBitmap::WriteData);
}

// Gives the pixel's position in bits from the start of the file image. The coordinates must be
// inside the bitmap; callers test them. In a bitmap 10 rows high, Y = 9 is the first stored row
// and Y = 0 the last.
std::size_t TBitmap::PixelBitOffset(int X, int Y) const noexcept {
  // Rows are stored bottom-up.
  const auto row = static_cast<std::size_t>(FHeight - 1 - Y);
  return (FPixelOffset + row * FRowSize) * 8 +
         static_cast<std::size_t>(X) * static_cast<std::size_t>(FBitCount);
}

// Meant for bitmaps of 1, 4 or 8 bits, where a pixel never crosses a byte boundary and one byte is
// enough.
int TBitmap::IndexAt(int X, int Y) const noexcept {
  const std::size_t bit = PixelBitOffset(X, Y);
  const auto byte = static_cast<std::uint8_t>(FImage[bit / 8]);
  // The leftmost pixel of a byte is in its high bits.
  const int shift = 8 - FBitCount - static_cast<int>(bit % 8);
  // With 4 bits per pixel, X = 0 gives a shift of 4 and so the high half of the byte, and X = 1
  // gives a shift of 0 and the low half.
  return (byte >> shift) & ((1 << FBitCount) - 1);
}

TColor TBitmap::Pixel(int X, int Y) const noexcept {
  // An empty bitmap has width and height 0, so every position in it ends here.
  if (X < 0 || Y < 0 || X >= FWidth || Y >= FHeight)
    return clNone;
  if (FBitCount == 24) {
    const std::size_t at = PixelBitOffset(X, Y) / 8;
    return EntryColor(FImage, at);
  }
  const int index = IndexAt(X, Y);
  // A table may be shorter than the bits allow: with 10 entries at 4 bits, the indexes 10 to 15
  // have no colour and read as black.
  if (index >= FPaletteCount)
    return clBlack;
  return EntryColor(FImage, FPaletteOffset + 4 * static_cast<std::size_t>(index));
}

void TBitmap::SetPixel(int X, int Y, TColor Color) {
  if (X < 0 || Y < 0 || X >= FWidth || Y >= FHeight || Color == clNone)
    return;
  // A system colour is resolved first, since the file can hold just red, green and blue.
  const TColor rgb = ColorToRGB(Color) & 0xFFFFFF;
  const std::size_t bit = PixelBitOffset(X, Y);
  if (FBitCount == 24) {
    const std::size_t at = bit / 8;
    FImage[at] = static_cast<char>(BlueOf(rgb));
    FImage[at + 1] = static_cast<char>(GreenOf(rgb));
    FImage[at + 2] = static_cast<char>(RedOf(rgb));
  } else {
    int best = 0;
    // An indexed bitmap takes the nearest colour it has, so Pixel may return a different colour
    // from the one set. On a tie the lower index wins, because the comparison is strict.
    for (int i = 1; i < FPaletteCount; ++i) {
      if (Distance(PaletteColor(i), rgb) < Distance(PaletteColor(best), rgb))
        best = i;
    }
    const int shift = 8 - FBitCount - static_cast<int>(bit % 8);
    // The mask covers this pixel's bits alone, so its neighbours in the same byte survive. For 4
    // bits and an odd X it is 0x0F, and the high half is kept.
    const int mask = ((1 << FBitCount) - 1) << shift;
    auto& byte = reinterpret_cast<unsigned char&>(FImage[bit / 8]);
    byte = static_cast<unsigned char>((byte & ~mask) | (best << shift));
  }
  Changed();
}

// The bottom left pixel decides the transparent colour.
TColor TBitmap::TransparentColor() const noexcept {
  return Empty() ? clNone : Pixel(0, FHeight - 1);
}

TColor TBitmap::PaletteColor(int Index) const {
  // Unlike Pixel, which answers black for an index without an entry, this throws.
  if (Index < 0 || Index >= FPaletteCount)
    throw EListError(Format("Colour table index out of bounds (%d)", Index));
  return EntryColor(FImage, FPaletteOffset + 4 * static_cast<std::size_t>(Index));
}

// Builds a fresh 4-bit bitmap file with the standard colours and loads it. The former picture is
// not carried over, even if the size stays the same.
void TBitmap::SetSize(int W, int H) {
  if (W < 0 || H < 0 || W > MaxDimension || H > MaxDimension)
    throw EInvalidOperation(Format("Bitmap size %d x %d is outside 0 to %d", W, H, MaxDimension));
  // A zero in either direction means no bitmap at all, which the file check would refuse.
  if (W == 0 || H == 0) {
    Clear();
    return;
  }
  const std::size_t table = 4 * StandardColors.size();
  // Four bits per pixel, padded as in CheckBitmapFile: a width of 9 gives (36 + 31) / 32 * 4 = 8
  // bytes.
  const std::size_t rowSize = (static_cast<std::size_t>(W) * 4 + 31) / 32 * 4;
  const std::size_t pixels = rowSize * static_cast<std::size_t>(H);
  // 14 + 40 + 64 = 118 bytes come before the pixels.
  const std::size_t offset = FileHeaderSize + InfoHeaderSize + table;
  // The zero fill matters: compression 0 means uncompressed, colours used 0 means all 16 entries,
  // and pixel index 0 is black.
  std::string b(offset + pixels, '\0');
  b[0] = 'B';
  b[1] = 'M';
  PutU32(b, 2, static_cast<std::uint32_t>(b.size()));
  PutU32(b, 10, static_cast<std::uint32_t>(offset));
  const std::size_t h = FileHeaderSize;
  PutU32(b, h, InfoHeaderSize);
  PutU32(b, h + 4, static_cast<std::uint32_t>(W));
  PutU32(b, h + 8, static_cast<std::uint32_t>(H));
  PutU16(b, h + 12, 1);
  PutU16(b, h + 14, 4);
  PutU32(b, h + 20, static_cast<std::uint32_t>(pixels));
  for (std::size_t i = 0; i < StandardColors.size(); ++i) {
    const TColor c = StandardColors[i];
    const std::size_t at = h + InfoHeaderSize + 4 * i;
    b[at] = static_cast<char>(BlueOf(c));
    b[at + 1] = static_cast<char>(GreenOf(c));
    b[at + 2] = static_cast<char>(RedOf(c));
  }
  // Going through the loader sets the fields from the finished bytes and sends the notification.
  LoadFromBytes(b);
}

void TBitmap::Clear() {
  // Clearing an empty bitmap changes nothing and so does not notify.
  if (Empty())
    return;
  FImage.clear();
  FWidth = FHeight = FBitCount = FPaletteCount = 0;
  FPaletteOffset = FPixelOffset = FRowSize = 0;
  Changed();
}

void TBitmap::LoadFromBytes(std::string_view Bytes, const std::string& SourceName) {
  // The check throws before anything is assigned, so a bad image leaves the current bitmap intact.
  // SourceName serves to begin the error message.
  const TLayout l = CheckBitmapFile(Bytes, SourceName);
  // The bytes are copied, so the caller's buffer need not outlive the call.
  FImage.assign(Bytes);
  FWidth = l.Width;
  FHeight = l.Height;
  FBitCount = l.BitCount;
  FPaletteCount = l.PaletteCount;
  FPaletteOffset = l.PaletteOffset;
  FPixelOffset = l.PixelOffset;
  FRowSize = l.RowSize;
  Changed();
}

void TBitmap::LoadFromFile(const std::string& Path) {
  LoadFromBytes(korvane::ReadWholeFile(Path), Path);
}

void TBitmap::LoadFromResourceName(std::string_view Name) {
  const std::string source = "bitmap resource " + std::string(Name);
  const std::string_view dib = korvane::LoadResource(korvane::rtBitmap, Name);
  // A resource holds the file without its file header; the header's one
  // value that the rest does not give is where the pixels start, right
  // after the info header and the colour table.
  if (dib.size() < InfoHeaderSize)
    Fail(source, "cut short: " + Bytes(dib.size()) + ", the info header alone needs " +
                     std::to_string(InfoHeaderSize));
  // The offsets 14 and 32 count from the info header, which is where a resource begins; in a file
  // the same fields lie 14 bytes further on.
  const std::uint32_t bitCount = U16(dib, 14);
  const std::uint32_t colorsUsed = U32(dib, 32);
  // A table size of 0 stands for a full table up to 8 bits, and for no table above that. A 4-bit
  // resource with a 40-byte header thus has its pixels at 14 + 40 + 4 * 16 = 118.
  const std::uint64_t entries =
      colorsUsed != 0 || bitCount > 8 ? colorsUsed : std::uint64_t{1} << bitCount;
  const std::uint64_t pixelOffset = FileHeaderSize + U32(dib, 0) + 4 * entries;
  // Both values go into 32-bit header fields, where a larger one would be silently cut.
  if (FileHeaderSize + dib.size() > UINT32_MAX || pixelOffset > UINT32_MAX)
    Fail(source, "too large for a bitmap file");
  std::string file(FileHeaderSize, '\0');
  file[0] = 'B';
  file[1] = 'M';
  PutU32(file, 2, static_cast<std::uint32_t>(FileHeaderSize + dib.size()));
  PutU32(file, 10, static_cast<std::uint32_t>(pixelOffset));
  file.append(dib);
  // The rebuilt file gets the full check, so the info header values used above need no separate
  // validation here.
  LoadFromBytes(file, source);
}

// A failure leaves the old file as it was.
void TBitmap::SaveToFile(const std::string& Path) const {
  // FImage is already a complete file, header included, so it is written unchanged.
  korvane::WriteFileAtomically(Path, FImage);
}

void TBitmap::ReadData(const std::string& Data) {
  const std::string source = "bitmap data";
  if (Data.size() < 4)
    throw EInvalidGraphic(source + ": cut short: " + Bytes(Data.size()) +
                          ", the length alone needs 4");
  // The data begins with a little-endian length that excludes its own four bytes. A 1 x 1 bitmap
  // from SetSize takes 118 + 4 = 122 bytes, so 122 is expected in front and 126 in total.
  const std::uint32_t length = U32(Data, 0);
  if (length != Data.size() - 4)
    throw EInvalidGraphic(source + ": the length says " + Bytes(length) + ", " +
                          std::to_string(Data.size() - 4) + " follow");
  LoadFromBytes(std::string_view(Data).substr(4), source);
}

std::string TBitmap::WriteData() const {
  // An empty bitmap produces no data, not even a length of zero.
  if (Empty())
    return {};
  std::string out(4, '\0');
  PutU32(out, 0, static_cast<std::uint32_t>(FImage.size()));
  return out + FImage;
}

void TBitmap::Assign(TPersistent* Source) {
  // Assigning null is a way to empty the bitmap, whereas TFont::Assign passes null on to the
  // inherited method.
  if (!Source) {
    Clear();
    return;
  }
  auto* bitmap = dynamic_cast<TBitmap*>(Source);
  if (!bitmap) {
    inherited::Assign(Source);
    return;
  }
  if (bitmap == this)
    return;
  // Clear notifies only if this bitmap held something, so assigning empty to empty is silent.
  if (bitmap->Empty()) {
    Clear();
    return;
  }
  // The source's bytes were checked when it was loaded, so its fields are copied as they are. They
  // must be copied together, because the offsets are valid only for that image. There is no
  // comparison first, so an equal bitmap notifies too.
  FImage = bitmap->FImage;
  FWidth = bitmap->FWidth;
  FHeight = bitmap->FHeight;
  FBitCount = bitmap->FBitCount;
  FPaletteCount = bitmap->FPaletteCount;
  FPaletteOffset = bitmap->FPaletteOffset;
  FPixelOffset = bitmap->FPixelOffset;
  FRowSize = bitmap->FRowSize;
  Changed();
}

void TBitmap::Changed() {
  if (OnChange)
    OnChange(this);
}

void RegisterGraphicsClasses() {
  korvane::RegisterClasses({TFont::StaticClass(), TBitmap::StaticClass()});
}
