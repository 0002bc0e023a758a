// SysUtils: the exception family, Format, resource strings and small sets.
#pragma once

#include <array>
#include <cstdint>
#include <exception>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

// ---------------------------------------------------------------------------
// Exceptions. Every platform failure is an Exception with a message; the
// class name is kept for displays and logs.

class Exception : public std::exception {
 public:
  explicit Exception(std::string message) : FMessage(std::move(message)) {}
  Exception(const Exception&) = default;
  Exception& operator=(const Exception&) = default;
  ~Exception() override = default;

  const std::string& Message() const noexcept { return FMessage; }
  void SetMessage(std::string message) { FMessage = std::move(message); }
  const char* what() const noexcept override { return FMessage.c_str(); }
  virtual const char* ClassName() const noexcept { return "Exception"; }

 private:
  std::string FMessage;
};

#define KORVANE_DECLARE_EXCEPTION(Name, Base)                         \
  class Name : public Base {                                          \
   public:                                                            \
    using Base::Base;                                                 \
    const char* ClassName() const noexcept override { return #Name; } \
  }

KORVANE_DECLARE_EXCEPTION(EAbort, Exception);
KORVANE_DECLARE_EXCEPTION(EConvertError, Exception);
KORVANE_DECLARE_EXCEPTION(EListError, Exception);
KORVANE_DECLARE_EXCEPTION(EStringListError, EListError);
KORVANE_DECLARE_EXCEPTION(EInvalidCast, Exception);
KORVANE_DECLARE_EXCEPTION(EComponentError, Exception);
KORVANE_DECLARE_EXCEPTION(EInvalidOperation, Exception);
KORVANE_DECLARE_EXCEPTION(EStreamError, Exception);
KORVANE_DECLARE_EXCEPTION(EFilerError, EStreamError);
KORVANE_DECLARE_EXCEPTION(EReadError, EFilerError);
KORVANE_DECLARE_EXCEPTION(EWriteError, EFilerError);
KORVANE_DECLARE_EXCEPTION(EClassNotFound, EFilerError);

// ---------------------------------------------------------------------------
// Format: the class library's printf-style formatting.
//
//   %[index:][-][width][.precision]type   with type one of d u x e f g n m p s
//
// width and precision may be '*', taken from the argument list. "%%" is a
// percent sign. A specifier that does not fit its argument, or an argument
// that is missing, raises EConvertError; arguments are never read past the
// end of the list.

class TVarRec {
 public:
  enum TKind { vtInteger, vtExtended, vtString, vtChar, vtPointer, vtBoolean };

  template <typename T>
  requires(std::is_integral_v<T> && !std::is_same_v<T, bool> && !std::is_same_v<T, char>)
      TVarRec(T v)
      : FKind(vtInteger),
        FInteger(static_cast<std::int64_t>(v)),
        FIntegerBits(sizeof(T) > 4 ? 64 : 32),
        FUnsigned(std::is_unsigned_v<T>) {}                         // NOLINT
  TVarRec(bool v) : FKind(vtBoolean), FInteger(v) {}                // NOLINT
  TVarRec(char v) : FKind(vtChar), FChar(v) {}                      // NOLINT
  TVarRec(double v) : FKind(vtExtended), FExtended(v) {}            // NOLINT
  TVarRec(long double v) : FKind(vtExtended), FExtended(v) {}       // NOLINT
  TVarRec(const char* v) : FKind(vtString), FString(v ? v : "") {}  // NOLINT
  TVarRec(const std::string& v) : FKind(vtString), FString(v) {}    // NOLINT
  TVarRec(std::string_view v) : FKind(vtString), FString(v) {}      // NOLINT
  TVarRec(const void* v) : FKind(vtPointer), FPointer(v) {}         // NOLINT

  TKind Kind() const noexcept { return FKind; }
  std::int64_t AsInteger() const noexcept { return FInteger; }
  // The integer's bits as the unsigned number of its own width (32 bits for
  // int and smaller, 64 for long long): -1 passed as an int is FFFFFFFF.
  std::uint64_t AsUnsigned() const noexcept {
    const auto bits = static_cast<std::uint64_t>(FInteger);
    return FIntegerBits == 64 ? bits : bits & 0xFFFFFFFFu;
  }
  bool IsUnsigned() const noexcept { return FUnsigned; }
  long double AsExtended() const noexcept { return FExtended; }
  std::string_view AsString() const noexcept { return FString; }
  char AsChar() const noexcept { return FChar; }
  const void* AsPointer() const noexcept { return FPointer; }

 private:
  TKind FKind;
  std::int64_t FInteger = 0;
  int FIntegerBits = 64;
  bool FUnsigned = false;
  long double FExtended = 0;
  std::string_view FString;
  char FChar = 0;
  const void* FPointer = nullptr;
};

std::string FormatArgs(std::string_view format, std::span<const TVarRec> args);

template <typename... Args>
std::string Format(std::string_view format, const Args&... args) {
  const std::array<TVarRec, sizeof...(Args)> list{TVarRec(args)...};
  return FormatArgs(format, list);
}

// ---------------------------------------------------------------------------
// Resource strings. A resource string is an identifier in the module's string
// table; its text is looked up each time it is used, so a replaced table (a
// translation, say) takes effect at once.
//
// Thread model: the string table is guarded by a lock; any thread may load,
// register and replace strings (LoadStr returns a copy).

struct TResStringRec {
  int Identifier;
};

std::string LoadResString(const TResStringRec& rec);
std::string LoadStr(int identifier);

namespace korvane {

struct TStringResource {
  int Identifier;
  const char* Text;
};

// Adds a module's string table; the build generates one call per resource
// script. Later tables win over earlier ones for the same identifier.
void RegisterStringTable(std::span<const TStringResource> table);
// Takes back a table registered with RegisterStringTable (a package module
// being unloaded); the strings of the other tables stay.
void UnregisterStringTable(std::span<const TStringResource> table);

// Replaces one string of the loaded tables (translations, tests).
void SetResourceString(int identifier, std::string text);

// Drops every replacement made with SetResourceString.
void ResetResourceStrings();

struct TStringTableRegistration {
  explicit TStringTableRegistration(std::span<const TStringResource> table) {
    RegisterStringTable(table);
  }
};

// ---------------------------------------------------------------------------
// TSet: a set of the members of an enumeration, as the class library's
// 'set of' types. Members must be in 0 .. 63.

template <typename E>
requires std::is_enum_v<E>
class TSet {
 public:
  constexpr TSet() = default;
  constexpr TSet(std::initializer_list<E> members) {
    for (E e : members)
      Include(e);
  }

  constexpr bool Contains(E e) const noexcept { return (FBits & Bit(e)) != 0; }
  constexpr TSet& Include(E e) noexcept {
    FBits |= Bit(e);
    return *this;
  }
  constexpr TSet& Exclude(E e) noexcept {
    FBits &= ~Bit(e);
    return *this;
  }
  constexpr bool Empty() const noexcept { return FBits == 0; }
  constexpr std::uint64_t Bits() const noexcept { return FBits; }
  static constexpr TSet FromBits(std::uint64_t bits) noexcept {
    TSet s;
    s.FBits = bits;
    return s;
  }

  friend constexpr TSet operator+(TSet a, TSet b) noexcept { return FromBits(a.FBits | b.FBits); }
  friend constexpr TSet operator-(TSet a, TSet b) noexcept { return FromBits(a.FBits & ~b.FBits); }
  friend constexpr TSet operator*(TSet a, TSet b) noexcept { return FromBits(a.FBits & b.FBits); }
  friend constexpr bool operator==(TSet a, TSet b) noexcept = default;

 private:
  static constexpr std::uint64_t Bit(E e) noexcept {
    return std::uint64_t{1} << static_cast<unsigned>(e);
  }
  std::uint64_t FBits = 0;
};

// Decodes one UTF-8 sequence at s[pos]; returns the code point and advances
// pos, or returns -1 (pos unchanged) for an invalid, overlong or cut-short
// sequence or an encoded surrogate. Whatever the process's locale is.
std::int32_t DecodeUTF8(std::string_view s, std::size_t& pos) noexcept;

}  // namespace korvane

// Identifier test of the class library: a letter or '_' first, then letters,
// digits and '_' (ASCII only).
bool IsValidIdent(std::string_view ident) noexcept;

// ASCII case-insensitive comparison, as component and class names compare.
// Both compare ASCII letters without regard to case, whatever the locale.
int CompareText(std::string_view a, std::string_view b) noexcept;
inline bool SameText(std::string_view a, std::string_view b) noexcept {
  // Inline and length first: the form-file readers call it for every word.
  if (a.size() != b.size())
    return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto x = static_cast<unsigned char>(a[i]);
    auto y = static_cast<unsigned char>(b[i]);
    if (x == y)
      continue;
    if (x >= 'A' && x <= 'Z')
      x = static_cast<unsigned char>(x + 32);
    if (y >= 'A' && y <= 'Z')
      y = static_cast<unsigned char>(y + 32);
    if (x != y)
      return false;
  }
  return true;
}
std::string UpperCase(std::string_view s);
std::string IntToStr(std::int64_t value);
