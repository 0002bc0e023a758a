// FormStream: form files without classes.
//
// A form file holds a tree of components and their stored properties, either
// as the text a person edits ("object Name: TClass" ... "end") or as the
// binary form stream ("TPF0") that form resources hold. This unit reads and
// writes both encodings value by value and converts between them; it knows
// nothing about component classes, so it can convert any form file.
//
// Limits that keep hostile input harmless: lists, collections and components
// nest at most MaxFormNesting levels deep; names (classes, components,
// properties, identifiers) are at most 255 bytes; every length is checked
// against what is left of the input before anything is allocated.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/core/SysUtils.h"
#include "platform/streaming/FormStreamBuffer.h"

namespace korvane {

// The value types of the binary form stream, in the order of their codes.
enum class TValueType : std::uint8_t {
  vaNull,
  vaList,
  vaInt8,
  vaInt16,
  vaInt32,
  vaExtended,
  vaString,
  vaIdent,
  vaFalse,
  vaTrue,
  vaBinary,
  vaSet,
  vaLString,
  vaNil,
  vaCollection,
  vaSingle,
  vaCurrency,
  vaDate,
  vaWString,
  vaInt64,
  vaUTF8String
};

// Flags of a component header; a header with flags starts with the byte 0xF0 | flags.
enum TFilerFlag : std::uint8_t { ffInherited = 1, ffChildPos = 2, ffInline = 4 };

struct TComponentHeader {
  std::uint8_t Flags = 0;  // TFilerFlag bits
  int ChildPos = 0;        // meaningful when Flags has ffChildPos
  std::string ClassName;
  std::string Name;  // may be empty
};

// The same header with its names as views of the stream it was read from.
struct TComponentHeaderView {
  std::uint8_t Flags = 0;
  int ChildPos = 0;
  std::string_view ClassName;
  std::string_view Name;
};

// How deep lists, collections and components may nest in a form file.
inline constexpr int MaxFormNesting = 256;

// The longest name (class, component, property, identifier) a form file may hold.
inline constexpr std::size_t MaxFormNameLength = 255;

// A place in a text form file: line and column from 1, the column counted in
// characters (a tab is one). Line 0 means the place is not known.
struct TTextPosition {
  std::uint32_t Line = 0;
  std::uint32_t Column = 0;
};

// Where the items of a binary form stream converted from text stood in the
// text: for the offset of each object header, component name, property
// name, value (list elements included) and collection item, its line and
// column. Filled by ObjectTextToBinary when asked for, so that a reader of
// the converted stream can point into the text the person wrote.
class TTextPositionMap {
 public:
  struct TEntry {
    std::size_t Offset = 0;  // in the binary stream
    TTextPosition Position;
  };

  TTextPositionMap() = default;
  // Entries sorted by offset.
  explicit TTextPositionMap(std::vector<TEntry> entries) : FEntries(std::move(entries)) {}

  // The position of the last item that starts at or before 'offset' (an
  // offset inside a value finds the value); the first item's position for an
  // offset before it; line 0 when the map is empty.
  TTextPosition Find(std::size_t offset) const;
  bool Empty() const noexcept { return FEntries.empty(); }
  const std::vector<TEntry>& Entries() const noexcept { return FEntries; }

 private:
  std::vector<TEntry> FEntries;
};

// How messages name a place: "orders.dfm:12:5" through a map (when it knows
// the place), "orders.dfm: byte 123" without one.
std::string FormLocation(const std::string& sourceName, std::size_t offset,
                         const TTextPositionMap* positions);

// Reads a binary form stream held in memory. Every read is bounds-checked; a
// malformed stream raises EReadError whose message names the source and the
// byte offset ("module.dfm: byte 123: expected ..."), or the text's line and
// column when the stream was converted from text and the reader was given
// the conversion's map. Strings are returned as UTF-8.
class TBinaryFormReader {
 public:
  // data may start with the resource header or with TPF0. The reader keeps a
  // view of data: the caller keeps the bytes alive.
  TBinaryFormReader(std::string_view data, std::string sourceName);

  void ReadSignature();           // skips a resource header if present, then requires "TPF0"
  TValueType NextValue() const {  // peeks
    Need(1);
    const auto b = static_cast<std::uint8_t>(FData[FPos]);
    if (b > static_cast<std::uint8_t>(TValueType::vaUTF8String))
      InvalidValueType(b);
    return static_cast<TValueType>(b);
  }
  TValueType ReadValue() {
    const TValueType t = NextValue();
    ++FPos;
    return t;
  }
  bool EndOfList() const {  // next byte is vaNull
    Need(1);
    return FData[FPos] == 0;
  }
  void ReadListEnd() {  // consumes vaNull
    if (!EndOfList())
      NotListEnd();
    ++FPos;
  }
  // Flags prefix, class name, name. The class name must be an identifier
  // (dotted allowed), the name empty or an identifier.
  TComponentHeader ReadComponentHeader();
  // The same without copying the names (valid while the input is).
  TComponentHeaderView ReadComponentHeaderView();
  std::string ReadStr();       // a short string (property names): length byte + bytes
  std::int64_t ReadInteger();  // vaInt8/16/32/64
  // vaExtended; also vaSingle, vaCurrency (the amount, not the stored value
  // times 10000), vaDate and the integer types, converted.
  long double ReadFloat();
  // Every string kind of the format, as UTF-8; the 8-bit kinds hold code
  // page 1252, an unpaired UTF-16 surrogate becomes U+FFFD.
  std::string ReadString();
  // vaIdent, vaFalse ("False"), vaTrue ("True"), vaNil ("nil"), vaNull ("Null").
  std::string ReadIdent();
  bool ReadBoolean();                  // vaFalse / vaTrue
  std::vector<std::string> ReadSet();  // vaSet: element names
  std::string ReadBinary();            // vaBinary: the bytes
  void SkipValue();                    // any value, lists and collections included
  std::size_t Position() const { return FPos; }
  // count bytes of the input from offset at (both checked by the caller).
  std::string_view Slice(std::size_t at, std::size_t count) const {
    return FData.substr(at, count);
  }
  // Back to an offset read before (a value read again as stored text).
  void Seek(std::size_t pos) {
    if (pos > FData.size())
      CutShort(pos - FData.size());
    FPos = pos;
  }
  const std::string& SourceName() const { return FSourceName; }
  // The stream was converted from text with this map (kept alive by the
  // caller); errors name the text's line and column instead of offsets.
  void SetTextPositions(const TTextPositionMap* positions) { FPositions = positions; }
  // "source:line:column" or "source: byte N", as errors name the offset.
  std::string Location(std::size_t offset) const {
    return FormLocation(FSourceName, offset, FPositions);
  }
  [[noreturn]] void Error(const std::string& what) const;  // EReadError at the current offset

  // Raw access for converters: the bytes not read yet, and moving past them.
  std::size_t Remaining() const { return FData.size() - FPos; }
  bool AtEnd() const { return FPos >= FData.size(); }
  // A property name as a view of the input (no copy); same checks as ReadStr.
  std::string_view ReadStrView() {
    const std::size_t len = Byte();
    Need(len);
    const std::string_view s = FData.substr(FPos, len);
    FPos += len;
    return s;
  }
  // The payload of a float value of type 'type' (already read) as a long double.
  long double ReadFloatPayload(TValueType type);
  // The integer payload of an integer value of type 'type' (already read).
  std::int64_t ReadIntegerPayload(TValueType type);
  // The string payload of a string value of type 'type' (already read), as UTF-8.
  void ReadStringPayload(TValueType type, std::string& out);
  // The raw payload of a string value of type 'type' (already read): 8-bit
  // bytes, UTF-16LE code units or UTF-8 bytes, as the type says; the length
  // is checked, the content is not.
  std::string_view ReadStringBytes(TValueType type);
  // A 32-bit length or count that must not be negative and whose 'unitSize'
  // bytes per unit must fit in what is left.
  std::size_t ReadCount(std::size_t unitSize);
  // The next n bytes as a view of the input.
  std::string_view ReadBytes(std::size_t n);

  [[noreturn]] void ErrorAt(std::size_t offset, const std::string& what) const;

 private:
  void Need(std::size_t n) const {
    if (n > FData.size() - FPos)
      CutShort(n);
  }
  std::uint8_t Byte() {
    Need(1);
    return static_cast<std::uint8_t>(FData[FPos++]);
  }
  [[noreturn]] void CutShort(std::size_t n) const;
  [[noreturn]] void InvalidValueType(std::uint8_t b) const;
  [[noreturn]] void NotListEnd() const;
  std::uint32_t U32();
  void SkipValueAt(int depth);

  std::string_view FData;
  std::size_t FPos = 0;
  std::string FSourceName;
  const TTextPositionMap* FPositions = nullptr;
};

// Writes a binary form stream in the smallest encodings, as the host's own
// tools do.
class TBinaryFormWriter {
 public:
  void WriteSignature();  // "TPF0"
  void WriteComponentHeader(const TComponentHeader& h);
  void WriteComponentHeaderView(const TComponentHeaderView& h);
  // vaList ... vaNull; WriteListEnd also ends property lists and component lists.
  void WriteListBegin() { WriteValueType(TValueType::vaList); }
  void WriteListEnd() { WriteValueType(TValueType::vaNull); }
  void WriteCollectionBegin() { WriteValueType(TValueType::vaCollection); }
  // Short string, names (<= 255 bytes, else EWriteError).
  void WriteStr(std::string_view s) {
    if (s.size() > MaxFormNameLength)
      NameTooLong(s);
    FOut.push_back(static_cast<char>(s.size()));
    FOut.append(s);
  }
  void WriteInteger(std::int64_t v);  // smallest of Int8/16/32/64
  void WriteFloat(long double v);     // vaExtended, 10 bytes
  void WriteSingle(float v);
  void WriteCurrency(std::int64_t scaledBy10000);
  void WriteDate(double v);
  // ASCII: vaString (< 256 bytes) or vaLString; any other character: vaWString
  // (UTF-16LE). Invalid UTF-8 raises EWriteError.
  void WriteString(std::string_view utf8);
  void WriteIdent(std::string_view ident);  // False/True/nil/Null become their own value types
  void WriteBoolean(bool v);
  void WriteSet(const std::vector<std::string>& elements);
  void WriteBinary(std::string_view bytes);
  // What was written (and not handed on to a sink).
  std::string_view Data() const noexcept { return FOut.View(); }
  std::string TakeData() { return FOut.Take(); }

  // For converters: room for the expected output, and raw access.
  void Reserve(std::size_t n) { FOut.reserve(n); }
  void WriteValueType(TValueType t) { FOut.push_back(static_cast<char>(t)); }
  void WriteRaw(std::string_view bytes) { FOut.append(bytes); }
  void WriteByte(std::uint8_t b) { FOut.push_back(static_cast<char>(b)); }
  // Fills in a 32-bit little-endian count written earlier as a placeholder
  // (and not handed on since).
  void PatchU32(std::size_t at, std::uint32_t v) {
    char* p = FOut.At(at);
    for (int i = 0; i < 4; ++i)
      p[i] = static_cast<char>(v >> (8 * i));
  }
  // Bytes written so far, those handed on included.
  std::size_t Size() const noexcept { return FOut.Written(); }

  // For converters: the stream handed on to Sink in pieces of about Piece
  // bytes, at the points where Pass is called (between items, never inside
  // one that is still to be patched); Flush hands on the rest.
  void SendTo(TFormSink& Sink, std::size_t Piece) { FOut.SendTo(Sink, Piece); }
  void Pass() { FOut.Pass(); }
  void Flush() { FOut.Flush(); }

 private:
  [[noreturn]] static void NameTooLong(std::string_view s);
  void StoreLE(std::uint64_t v, int bytes);

  formstream::TOutBuffer FOut;
};

enum class TFormFormat { Text, Binary };

// Told apart by content: TPF0 or a resource header means binary.
TFormFormat DetectFormFormat(std::string_view data);

// How a text form file lays out what the binary stream leaves open. Files
// written by the host today and by its older versions differ only here;
// writing a file in the style it was read in changes no line the person did
// not change.
struct TFormTextStyle {
  enum class TFloats : std::uint8_t {
    Fixed18,        // 18 digits after the point: 38364.960798171300000000
    Significant15,  // 15 significant digits, no trailing zeros: 38364.9607981713
  };
  enum class TQuotes : std::uint8_t {
    Code,     // a quote inside a string as #39: 'I '#39'm'
    Doubled,  // doubled inside the quotes: 'I ''m'
  };
  TFloats Floats = TFloats::Fixed18;
  TQuotes Quotes = TQuotes::Code;
  // Characters (a #nnn code and a doubled quote count one each) per quoted
  // piece of a long string; a string longer than one piece starts on the
  // line after its property.
  std::uint32_t PieceLength = 64;

  // The host's style today.
  static constexpr TFormTextStyle Newer() noexcept { return {}; }
  // The style of files written by older versions of the host.
  static constexpr TFormTextStyle Older() noexcept {
    return {TFloats::Significant15, TQuotes::Doubled, 255};
  }
  friend bool operator==(const TFormTextStyle&, const TFormTextStyle&) = default;
};

// Where the components directly inside a root lie in a stream or a text
// form: each one's first byte (text: its keyword) and the byte after it (its
// 'end'), in order. The writer and the text reader note them as they go, so
// that a save that merges changes need not find them again; empty when not
// known (a file over 4 GiB, or a text converted from a code page).
using TFormChildSpans = std::vector<std::pair<std::uint32_t, std::uint32_t>>;

struct TTextReadOptions {
  std::string SourceName;
  std::string Encoding;  // empty: UTF-8 (a byte order mark is skipped)
};

// Converts; errors raise EReadError with file:line:column (text) or byte
// offset (binary). When 'positions' is given, it receives where each item of
// the stream came from in the text (columns count characters, so they are
// the same whatever options.Encoding the file was written in).
// When 'style' is given, it receives the style the text is written in: each
// trait as the first value that shows it (a float, a quote inside a string,
// a string cut into pieces); traits the text does not show follow the others
// (older if any shown trait is), and a text that shows none is Newer.
// When 'children' is given and the text is read as it stands (UTF-8, no
// code page to convert from), it receives where each object inside the root
// lies in the text (TFormChildSpans).
std::string ObjectTextToBinary(std::string_view text, const TTextReadOptions& options,
                               TTextPositionMap* positions = nullptr,
                               TFormTextStyle* style = nullptr,
                               TFormChildSpans* children = nullptr);
// Floats are written in the style's notation when that reads back as the
// same value, else with the fewest digits that do.
std::string ObjectBinaryToText(std::string_view binary, const std::string& sourceName,
                               const TFormTextStyle& style = TFormTextStyle::Newer());

// One extended value as the text form writes it in a notation, and one
// decimal number as the text form reads it ("-12", "1.5", "2.5E-3"; no
// suffix, no hex, no blanks): the same text whatever the process's locale,
// for whoever shows or takes a float as a person reads it in a form file.
// Where the notation does not give the value back, Exact writes the fewest
// digits that do, as form files are written; without it the notation's
// digits stand (Significant15: the value rounded to 15 digits).
// FormFloatText raises EConvertError for a value that is not finite;
// ReadFormFloat gives nothing for text that is no such number or a number
// out of range.
std::string FormFloatText(long double Value, TFormTextStyle::TFloats Notation, bool Exact = true);
std::optional<long double> ReadFormFloat(std::string_view Text);

// The same conversions into a sink; the converter keeps only a piece of the
// output at a time.
void ObjectTextToBinary(std::string_view text, const TTextReadOptions& options, TFormSink& output,
                        TFormTextStyle* style = nullptr);
void ObjectBinaryToText(std::string_view binary, const std::string& sourceName,
                        const TFormTextStyle& style, TFormSink& output);

// A form file saved with only what changed: Original is the file as read
// (text, or binary with or without its resource header), Baseline the
// binary stream of its module written right after it was read, Current the
// stream written now. What differs between the two streams, object by
// object and property by property, is applied onto Original: changed
// properties in place, added ones after the property before them, added
// components after the component before them, removed ones taken out, each
// written in Style with the file's indentation and line ends; everything
// else keeps its bytes. Nothing when the differences cannot be placed (a
// component renamed, or moved to another parent): the caller then writes
// the module whole.
// The spans, when known, of the three (a binary file's count from its
// stream's signature, a resource header not counted) spare the merge from
// finding the root's components itself; spans that do not fit are not used.
// MergedSpans, when given, receives those of the result, counted the same
// way, for the next save to use (empty when not known).
struct TFormMergeSpans {
  const TFormChildSpans* Original = nullptr;
  const TFormChildSpans* Baseline = nullptr;
  const TFormChildSpans* Current = nullptr;
};
std::optional<std::string> MergeFormChanges(std::string_view Original, std::string_view Baseline,
                                            std::string_view Current, const TFormTextStyle& Style,
                                            const TFormMergeSpans& Spans = {},
                                            TFormChildSpans* MergedSpans = nullptr);

// One property in the binary form stream's encoding (its name, then its
// value) from a value in the text form's syntax: 'text', 12, 1.5,
// [akLeft,akTop], True, clBtnFace, ('row' 'row'), <item ... end>, {00FF}.
// A value that does not parse, or is more than one value, raises
// EReadError naming the column.
std::string FormPropertyStream(std::string_view Name, std::string_view Value);
// The value of such a property as the text form writes it in Style; the
// lines of a value that takes several are joined by line feeds.
std::string FormValueText(std::string_view Property, const TFormTextStyle& Style);

// FF 0A 00, the root's class name in capitals, 0, 30 10, the stream's size, the stream.
std::string WithResourceHeader(std::string_view stream);

// The stream without its resource header (data itself when it has none).
// A header that is cut short or whose size does not fit raises EReadError.
std::string_view StripResourceHeader(std::string_view data, const std::string& sourceName);

// Converts text in the code page 'encoding' to UTF-8; EReadError names the
// source and the offending byte when it cannot. The names known are the
// system's: any that iconv knows on POSIX systems (platform/posix/CodePages.cpp);
// UTF-8, UTF-16LE/BE, windows-NNNN, cpNNNN, ISO-8859-N and a bare code page
// number on Windows (platform/win32/CodePages.cpp).
std::string ConvertToUTF8(std::string_view text, const std::string& encoding,
                          const std::string& sourceName);

}  // namespace korvane
