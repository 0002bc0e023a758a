// Graphics: colours, fonts and device-independent bitmaps.
//
// A colour (TColor) is 0x00BBGGRR for an ordinary colour, or 0x80000000 | n
// for system colour n (the user's scheme: button face, window text, ...),
// with the two special values clNone and clDefault. Form files store colours
// and character sets by their identifiers where they have one
// (Color = clBtnFace, Font.Charset = DEFAULT_CHARSET); ColorIdents() and
// CharsetIdents() are those identifiers.
//
// TFont and TBitmap are the persistent sub-objects that controls publish
// (Font.Name = 'MS Sans Serif', Glyph.Data = {...}). TBitmap reads bitmap
// files from outside (form files, disk), so it checks every size and offset
// before it touches a pixel, as platform/streaming/FormStream.h does.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/core/Classes.h"
#include "platform/core/TypInfo.h"

// ---------------------------------------------------------------------------
// Colours

using TColor = std::int32_t;

// The bit that marks a system colour; its low byte is the scheme's index.
inline constexpr std::uint32_t SystemColorFlag = 0x80000000u;

constexpr TColor SystemColor(int Index) noexcept {
  return static_cast<TColor>(SystemColorFlag | static_cast<std::uint32_t>(Index));
}

// The colour of red, green, blue components (0..255 each). (Named apart
// from the system headers' RGB and GetRValue macros.)
constexpr TColor MakeColor(int R, int G, int B) noexcept {
  return static_cast<TColor>((R & 0xFF) | ((G & 0xFF) << 8) | ((B & 0xFF) << 16));
}
constexpr int RedOf(TColor C) noexcept {
  return C & 0xFF;
}
constexpr int GreenOf(TColor C) noexcept {
  return (C >> 8) & 0xFF;
}
constexpr int BlueOf(TColor C) noexcept {
  return (C >> 16) & 0xFF;
}

inline constexpr TColor clScrollBar = SystemColor(0);
inline constexpr TColor clBackground = SystemColor(1);
inline constexpr TColor clActiveCaption = SystemColor(2);
inline constexpr TColor clInactiveCaption = SystemColor(3);
inline constexpr TColor clMenu = SystemColor(4);
inline constexpr TColor clWindow = SystemColor(5);
inline constexpr TColor clWindowFrame = SystemColor(6);
inline constexpr TColor clMenuText = SystemColor(7);
inline constexpr TColor clWindowText = SystemColor(8);
inline constexpr TColor clCaptionText = SystemColor(9);
inline constexpr TColor clActiveBorder = SystemColor(10);
inline constexpr TColor clInactiveBorder = SystemColor(11);
inline constexpr TColor clAppWorkSpace = SystemColor(12);
inline constexpr TColor clHighlight = SystemColor(13);
inline constexpr TColor clHighlightText = SystemColor(14);
inline constexpr TColor clBtnFace = SystemColor(15);
inline constexpr TColor clBtnShadow = SystemColor(16);
inline constexpr TColor clGrayText = SystemColor(17);
inline constexpr TColor clBtnText = SystemColor(18);
inline constexpr TColor clInactiveCaptionText = SystemColor(19);
inline constexpr TColor clBtnHighlight = SystemColor(20);
inline constexpr TColor cl3DDkShadow = SystemColor(21);
inline constexpr TColor cl3DLight = SystemColor(22);
inline constexpr TColor clInfoText = SystemColor(23);
inline constexpr TColor clInfoBk = SystemColor(24);
inline constexpr TColor clHotLight = SystemColor(26);
inline constexpr TColor clGradientActiveCaption = SystemColor(27);
inline constexpr TColor clGradientInactiveCaption = SystemColor(28);
inline constexpr TColor clMenuHighlight = SystemColor(29);
inline constexpr TColor clMenuBar = SystemColor(30);

inline constexpr TColor clBlack = 0x000000;
inline constexpr TColor clMaroon = 0x000080;
inline constexpr TColor clGreen = 0x008000;
inline constexpr TColor clOlive = 0x008080;
inline constexpr TColor clNavy = 0x800000;
inline constexpr TColor clPurple = 0x800080;
inline constexpr TColor clTeal = 0x808000;
inline constexpr TColor clGray = 0x808080;
inline constexpr TColor clSilver = 0xC0C0C0;
inline constexpr TColor clRed = 0x0000FF;
inline constexpr TColor clLime = 0x00FF00;
inline constexpr TColor clYellow = 0x00FFFF;
inline constexpr TColor clBlue = 0xFF0000;
inline constexpr TColor clFuchsia = 0xFF00FF;
inline constexpr TColor clAqua = 0xFFFF00;
inline constexpr TColor clLtGray = clSilver;
inline constexpr TColor clDkGray = clGray;
inline constexpr TColor clWhite = 0xFFFFFF;
inline constexpr TColor clMoneyGreen = 0xC0DCC0;
inline constexpr TColor clSkyBlue = 0xF0CAA6;
inline constexpr TColor clCream = 0xF0FBFF;
inline constexpr TColor clMedGray = 0xA4A0A0;
inline constexpr TColor clNone = 0x1FFFFFFF;
inline constexpr TColor clDefault = 0x20000000;

// The 0x00BBGGRR value of a colour: a system colour is looked up in the
// classic default scheme (button face light grey, window white, window text
// black, ...); every other value is returned as it is.
TColor ColorToRGB(TColor Color) noexcept;

// ---------------------------------------------------------------------------
// Character sets

using TFontCharset = std::uint8_t;

// The system's headers define these as macros of the same values; where
// they are included first, theirs serve.
#ifndef DEFAULT_CHARSET
inline constexpr TFontCharset ANSI_CHARSET = 0;
inline constexpr TFontCharset DEFAULT_CHARSET = 1;
inline constexpr TFontCharset SYMBOL_CHARSET = 2;
inline constexpr TFontCharset MAC_CHARSET = 77;
inline constexpr TFontCharset SHIFTJIS_CHARSET = 128;
inline constexpr TFontCharset HANGEUL_CHARSET = 129;
inline constexpr TFontCharset JOHAB_CHARSET = 130;
inline constexpr TFontCharset GB2312_CHARSET = 134;
inline constexpr TFontCharset CHINESEBIG5_CHARSET = 136;
inline constexpr TFontCharset GREEK_CHARSET = 161;
inline constexpr TFontCharset TURKISH_CHARSET = 162;
inline constexpr TFontCharset VIETNAMESE_CHARSET = 163;
inline constexpr TFontCharset HEBREW_CHARSET = 177;
inline constexpr TFontCharset ARABIC_CHARSET = 178;
inline constexpr TFontCharset BALTIC_CHARSET = 186;
inline constexpr TFontCharset RUSSIAN_CHARSET = 204;
inline constexpr TFontCharset THAI_CHARSET = 222;
inline constexpr TFontCharset EASTEUROPE_CHARSET = 238;
inline constexpr TFontCharset OEM_CHARSET = 255;
#endif

namespace korvane {

// The identifiers of the colours (clBlack, clBtnFace, clNone, ...), for an
// integer property that holds a TColor: P.Integer("Color", ...).Idents(ColorIdents()).
const TIdentMap& ColorIdents();
// The identifiers of the character sets (DEFAULT_CHARSET, ...).
const TIdentMap& CharsetIdents();

}  // namespace korvane

// ---------------------------------------------------------------------------
// Fonts

enum TFontStyle { fsBold, fsItalic, fsUnderline, fsStrikeOut };
KORVANE_ENUM(TFontStyle, "fsBold", "fsItalic", "fsUnderline", "fsStrikeOut");
using TFontStyles = korvane::TSet<TFontStyle>;

// A font as controls use it. Height is in pixels: negative for the height of
// the characters, positive for the height of the cell (characters plus
// internal leading). Size is in points, derived from Height at
// PixelsPerInch; form files store Height, never Size. Every property is
// written, as the host writes fonts. OnChange runs after each change that
// really changes something (once for an Assign).
class TFont : public TPersistent {
  KORVANE_CLASS(TFont, TPersistent)
 public:
  static constexpr int PixelsPerInch = 96;

  static void DeclareProperties(korvane::TPropertyList& P);

  // Owner: the object whose sub-object the font is (for GetNamePath).
  explicit TFont(TPersistent* Owner = nullptr) : FOwner(Owner) {}

  TFontCharset Charset() const noexcept { return FCharset; }
  void SetCharset(TFontCharset Value);
  TColor Color() const noexcept { return FColor; }
  void SetColor(TColor Value);
  int Height() const noexcept { return FHeight; }
  void SetHeight(int Value);
  const std::string& Name() const noexcept { return FName; }
  // An empty name is ignored: a font always has a face.
  void SetName(const std::string& Value);
  TFontStyles Style() const noexcept { return FStyle; }
  void SetStyle(TFontStyles Value);
  // -Height * 72 / PixelsPerInch, rounded to the nearest (halves away from
  // zero); SetSize sets Height to -Size * PixelsPerInch / 72, rounded alike.
  int Size() const noexcept;
  void SetSize(int Value);

  TPersistent* GetOwner() const override { return FOwner; }
  // From another font; nullptr is refused (EConvertError).
  void Assign(TPersistent* Source) override;

  TNotifyEvent OnChange;

 private:
  void Changed();

  TPersistent* FOwner;
  TFontCharset FCharset = DEFAULT_CHARSET;
  TColor FColor = clWindowText;
  int FHeight = -11;
  std::string FName = "MS Sans Serif";
  TFontStyles FStyle;
};

// ---------------------------------------------------------------------------
// Bitmaps

// A bitmap file or a bitmap property's data that cannot be read.
KORVANE_DECLARE_EXCEPTION(EInvalidGraphic, EReadError);

// A device-independent bitmap, kept as the bitmap file it was read from
// ("BM", the 14-byte file header, the 40-byte info header, the colour table,
// the rows bottom-up, each padded to 4 bytes), so that writing it gives back
// the bytes that were read. Uncompressed bitmaps of 1, 4, 8 and 24 bits per
// pixel are read; anything else raises EInvalidGraphic naming what is wrong.
// New bitmaps (SetSize) have 4 bits per pixel and the 16 standard colours.
//
// Form files hold a bitmap as the binary property Data: a 32-bit
// little-endian length followed by the whole bitmap file. An empty bitmap
// stores nothing.
class TBitmap : public TPersistent {
  KORVANE_CLASS(TBitmap, TPersistent)
 public:
  // The largest width or height read or made; a glyph is a few dozen pixels.
  static constexpr int MaxDimension = 16384;

  static void DeclareProperties(korvane::TPropertyList& P);

  explicit TBitmap(TPersistent* Owner = nullptr) : FOwner(Owner) {}

  bool Empty() const noexcept { return FImage.empty(); }
  int Width() const noexcept { return FWidth; }
  int Height() const noexcept { return FHeight; }
  // 1, 4, 8 or 24; 0 when empty.
  int BitCount() const noexcept { return FBitCount; }

  // The colour (0x00BBGGRR) of the pixel in column X, row Y (row 0 at the
  // top); clNone outside the bitmap. A palette index beyond the colour table
  // reads as black.
  TColor Pixel(int X, int Y) const noexcept;
  // Sets a pixel; a bitmap with a colour table takes its entry nearest to
  // Color (system colours through ColorToRGB). Outside the bitmap, and for
  // clNone, nothing is drawn.
  void SetPixel(int X, int Y, TColor Color);
  // The colour drawn transparent: that of the bottom-left pixel (clNone when
  // empty).
  TColor TransparentColor() const noexcept;

  // The colour table (empty for 24 bits per pixel).
  int PaletteCount() const noexcept { return FPaletteCount; }
  TColor PaletteColor(int Index) const;

  // A new bitmap of W x H pixels with 4 bits per pixel and the 16 standard
  // colours, every pixel black; 0 x 0 empties it. EInvalidOperation for a
  // negative size or one beyond MaxDimension.
  void SetSize(int W, int H);
  void Clear();

  // The bitmap file's bytes. SourceName prefixes error messages.
  void LoadFromBytes(std::string_view Bytes, const std::string& SourceName = "bitmap");
  std::string SaveToBytes() const { return FImage; }
  // The bitmap resource (RT_BITMAP) of this name, as resource scripts store
  // bitmaps: the file without its file header. EResNotFound when there is
  // none, EInvalidGraphic (naming the resource) for a bad one.
  void LoadFromResourceName(std::string_view Name);
  // EInvalidGraphic (naming the file) for a bad bitmap, EFOpenError-like
  // EReadError / EWriteError for a file that cannot be read or written. The
  // file is replaced only once the whole bitmap is written.
  void LoadFromFile(const std::string& Path);
  void SaveToFile(const std::string& Path) const;

  // The Data property: the length-prefixed bitmap file, empty when empty.
  void ReadData(const std::string& Data);
  std::string WriteData() const;

  TPersistent* GetOwner() const override { return FOwner; }
  // From another bitmap; nullptr empties this one.
  void Assign(TPersistent* Source) override;

  TNotifyEvent OnChange;

 private:
  void Changed();
  std::size_t PixelBitOffset(int X, int Y) const noexcept;
  int IndexAt(int X, int Y) const noexcept;

  TPersistent* FOwner;
  std::string FImage;  // the whole bitmap file
  int FWidth = 0;
  int FHeight = 0;
  int FBitCount = 0;
  int FPaletteCount = 0;
  std::size_t FPaletteOffset = 0;
  std::size_t FPixelOffset = 0;
  std::size_t FRowSize = 0;
};

// Registers the classes of this unit by name (TFont, TBitmap). Calling it
// again does nothing.
void RegisterGraphicsClasses();
