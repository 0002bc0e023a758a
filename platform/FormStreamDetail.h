// Internals shared by the form-stream readers, writers and converters. Not
// part of the platform's interface.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/FormStream.h"

namespace korvane::formstream {

// Character classes by table: the readers test every byte of a name.
struct TIdentClasses {
  static constexpr unsigned char Start = 1;
  static constexpr unsigned char Char = 2;
  unsigned char Of[256] = {};
  constexpr TIdentClasses() {
    for (int c = 0; c < 256; ++c) {
      const bool start = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
      Of[c] = static_cast<unsigned char>((start ? Start | Char : 0) |
                                         (c >= '0' && c <= '9' ? Char : 0));
    }
  }
};
inline constexpr TIdentClasses kIdentClasses{};

inline bool IsIdentStart(unsigned char c) noexcept {
  return (kIdentClasses.Of[c] & TIdentClasses::Start) != 0;
}
inline bool IsIdentChar(unsigned char c) noexcept {
  return (kIdentClasses.Of[c] & TIdentClasses::Char) != 0;
}

// An identifier, or identifiers joined by single dots ("Form1.PopupMenu1").
bool IsQualifiedIdent(std::string_view s) noexcept;
// The length of the first part of such a name; 0 when s is none.
std::size_t QualifiedIdentHead(std::string_view s) noexcept;

// The words that structure the text form; a property may not be named so.
bool IsStructureKeyword(std::string_view s) noexcept;

// A readable name of a value type for messages ("a wide string").
const char* ValueTypeName(std::uint8_t type) noexcept;

// The 10-byte extended value: 64-bit mantissa with explicit integer bit, then
// sign and 15-bit exponent, little-endian. Done by hand so that it does not
// depend on the compiler's long double.
void EncodeExtended(long double v, unsigned char out[10]) noexcept;
long double DecodeExtended(const unsigned char in[10]) noexcept;
// False for infinities and NaNs, which the text form cannot hold.
bool ExtendedIsFinite(const unsigned char in[10]) noexcept;

// Code points of the 8-bit strings of the format, which older writers stored
// in the Western code page 1252. The five unassigned bytes map to the C1
// controls of the same number, as the host's own conversion does, so the
// mapping is one-to-one.
char16_t Cp1252ToUnicode(unsigned char c) noexcept;

void AppendUTF8(std::string& out, char32_t cp);

// UTF-16 code units to UTF-8; an unpaired surrogate becomes U+FFFD.
void AppendUTF16AsUTF8(std::string& out, const char16_t* units, std::size_t count);

// Room for a large output that will be written from start to end: asks the
// system for large pages, so that filling it takes a few hundred page faults
// instead of one per 4 KB. Only a hint; does nothing for small buffers.
void AdviseLargeBuffer(void* data, std::size_t size) noexcept;

// Output built in one string, written through a cursor instead of
// std::string's bookkeeping on every append. The string grows in steps of
// at most 1 MB within its reserved room (filled once, just ahead of the
// cursor, so untouched room costs no memory); Take cuts it to what was written.
class TOutBuffer {
 public:
  void reserve(std::size_t n) {
    FData.reserve(n);
    AdviseLargeBuffer(FData.data(), FData.capacity());
  }
  void push_back(char c) {
    Room(1);
    *FCur++ = c;
  }
  void append(std::string_view s) {
    Room(s.size());
    Copy(FCur, s.data(), s.size());
    FCur += s.size();
  }
  void append(const char* p, std::size_t n) { append(std::string_view(p, n)); }
  void append(const char* first, const char* last) {
    append(std::string_view(first, static_cast<std::size_t>(last - first)));
  }
  void append(std::size_t n, char c) {
    Room(n);
    if (n <= 16) {
      for (std::size_t i = 0; i < n; ++i)
        FCur[i] = c;
    } else {
      std::memset(FCur, c, n);
    }
    FCur += n;
  }
  std::size_t size() const noexcept { return static_cast<std::size_t>(FCur - FBase); }

  // Output handed on in pieces of about Piece bytes, at the points where the
  // writer calls Pass, and the room used again; the buffer then holds a
  // piece and whatever one item adds to it, never the whole output.
  void SendTo(TFormSink& Sink, std::size_t Piece) {
    FSink = &Sink;
    FPiece = Piece;
    reserve(Piece + Piece / 4);
  }
  void Pass() {
    if (FSink && size() >= FPiece)
      Flush();
  }
  // Hands on what is left; the end of the output.
  void Flush() {
    if (size() > 0)
      FSink->Write(std::string_view(FBase, size()));
    FCur = FBase;
  }

  std::string Take() {
    FData.resize(size());
    FBase = FCur = FEnd = nullptr;
    return std::move(FData);
  }

 private:
  // Most pieces are names and numbers of a few bytes: copied inline in
  // fixed-size moves (overlapping where the length is odd) instead of a call.
  static void Copy(char* to, const char* from, std::size_t n) noexcept {
    if (n >= 8) {
      if (n > 16) {
        std::memcpy(to, from, n);
        return;
      }
      std::memcpy(to, from, 8);
      std::memcpy(to + n - 8, from + n - 8, 8);
    } else if (n >= 4) {
      std::memcpy(to, from, 4);
      std::memcpy(to + n - 4, from + n - 4, 4);
    } else if (n > 0) {
      to[0] = from[0];
      to[n / 2] = from[n / 2];
      to[n - 1] = from[n - 1];
    }
  }
  void Room(std::size_t n) {
    if (static_cast<std::size_t>(FEnd - FCur) < n)
      Grow(n);
  }
  void Grow(std::size_t n) {
    constexpr std::size_t step = std::size_t{1} << 20;
    const std::size_t used = size();
    const std::size_t want = used + n;
    const std::size_t next = std::max(want, FData.size() + step);
    if (next > FData.capacity())
      FData.reserve(std::max(next, FData.capacity() * 2));
    FData.resize(next);
    FBase = FData.data();
    FCur = FBase + used;
    FEnd = FBase + FData.size();
  }

  std::string FData;
  char* FBase = nullptr;
  char* FCur = nullptr;
  char* FEnd = nullptr;
  TFormSink* FSink = nullptr;
  std::size_t FPiece = 0;
};

// How much output the converters gather before they hand it to a sink:
// small enough to stay in the processor's cache while the sink copies it.
inline constexpr std::size_t kSinkPiece = std::size_t{512} << 10;

}  // namespace korvane::formstream
