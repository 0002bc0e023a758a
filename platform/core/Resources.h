// Resources: data built into the program, found by type, name and language.
//
// The model is the system's own module resources, so that a build that
// finds them through the system has the same calls:
//
//   std::optional<std::string_view> form =
//       korvane::FindResource(korvane::rtRCData, "TFRMTABLESTOOPEN");
//
// Types are the system's numbers (rtBitmap 2, rtRCData 10, ...). A name is a
// string, compared without regard to case and kept in capitals, or a 16-bit
// number ("#12" as a string is the number 12). A language is a language
// identifier (0 neutral, 1033 US English, 1037 Hebrew, ...).
//
// The build registers resources from static initializers in generated
// sources (tools/formres for forms, see cmake/KorvaneResources.cmake); such
// sources are object libraries linked into each program directly, since a
// linker drops an archive member that nothing refers to.
//
// Registration and lookups may run on any thread.
//
// Where the system's headers are included (a Windows build), undefine their
// FindResource macro after them: it would rename this function.
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/SysUtils.h"

KORVANE_DECLARE_EXCEPTION(EResNotFound, Exception);

namespace korvane {

// The system's resource type numbers (its RT_ macros, which these must not
// share names with).
using TResourceType = std::uint16_t;
inline constexpr TResourceType rtCursor = 1;
inline constexpr TResourceType rtBitmap = 2;
inline constexpr TResourceType rtIcon = 3;
inline constexpr TResourceType rtMenu = 4;
inline constexpr TResourceType rtDialog = 5;
inline constexpr TResourceType rtString = 6;
inline constexpr TResourceType rtRCData = 10;
inline constexpr TResourceType rtGroupCursor = 12;
inline constexpr TResourceType rtGroupIcon = 14;
inline constexpr TResourceType rtVersion = 16;

// The name of a type in messages ("RCDATA", "BITMAP", or the number).
std::string ResourceTypeName(TResourceType Type);

using TLangId = std::uint16_t;
inline constexpr TLangId LangNeutral = 0;

// A resource's name: a number or a string in capitals.
class TResourceName {
 public:
  TResourceName(std::uint16_t Id) noexcept : FId(Id) {}  // NOLINT: numbers convert
  // A string; "#123" is the number 123. Raises EConvertError for an empty
  // name, a "#" number outside 0..65535, or a NUL inside the name.
  TResourceName(std::string_view Name);                                              // NOLINT
  TResourceName(const char* Name) : TResourceName(std::string_view(Name)) {}         // NOLINT
  TResourceName(const std::string& Name) : TResourceName(std::string_view(Name)) {}  // NOLINT

  bool IsId() const noexcept { return FName.empty(); }
  std::uint16_t Id() const noexcept { return FId; }
  const std::string& Name() const noexcept { return FName; }
  // "TFRMFOO", or "#12" for a number.
  std::string ToString() const;

  auto operator<=>(const TResourceName&) const = default;
  bool operator==(const TResourceName&) const = default;

 private:
  // In this order, so that numbers (with no string) sort first.
  std::string FName;  // empty for a number
  std::uint16_t FId = 0;
};

struct TResourceKey {
  TResourceType Type = 0;
  TResourceName Name{std::uint16_t{0}};
  TLangId Language = LangNeutral;

  auto operator<=>(const TResourceKey&) const = default;
  bool operator==(const TResourceKey&) const = default;
};

// Adds a resource; its bytes are copied. Registering the same bytes under
// the same key again only counts the registration; other bytes under a key already taken
// raise EInvalidOperation, naming the resource.
void RegisterResource(TResourceType Type, const TResourceName& Name, TLangId Language,
                      std::string_view Data);

// The bytes of the resource (valid for the program's life), or nothing. The
// language asked for is preferred, then the neutral language, then any
// (the lowest language identifier).
std::optional<std::string_view> FindResource(TResourceType Type, const TResourceName& Name,
                                             TLangId Language = LangNeutral);

// As FindResource, but raises EResNotFound ("Resource TFRMFOO not found").
std::string_view LoadResource(TResourceType Type, const TResourceName& Name,
                              TLangId Language = LangNeutral);

// Every resource of a type, in order of name (numbers before strings), then
// language.
std::vector<TResourceKey> EnumResources(TResourceType Type);

// Takes back one registration of the resource made with RegisterResource;
// the resource goes when each registration of it has been taken back.
// Nothing happens for a key that is not registered.
void UnregisterResource(const TResourceKey& Key);

// ---------------------------------------------------------------------------
// Resource images: the resources of one module in one block of bytes, as the
// resource compiler (tools/rc) writes them into a package module, where they
// can be read from the file before any code of the module runs. Integers
// are little-endian:
//
//   "KRES", u32 version (1), u32 count, then per resource:
//   u16 type, u16 language, u16 name length (0: a number), u16 number,
//   the name's bytes, u32 size, the data, zero bytes up to a multiple of 4.

struct TResourceEntry {
  TResourceKey Key;
  std::string_view Data;
};

std::string WriteResourceImage(const std::vector<TResourceEntry>& Entries);
// The entries of an image (views into Image). Raises EReadError naming
// Where and the offset of the fault for anything that is not a whole image.
std::vector<TResourceEntry> ReadResourceImage(std::string_view Image, const std::string& Where);
// Registers, or takes back, every resource of an image.
void RegisterResourceImage(std::string_view Image, const std::string& Where);
void UnregisterResourceImage(std::string_view Image, const std::string& Where);

// Registers a resource from a static initializer (the build's generated
// sources).
struct TResourceRegistration {
  TResourceRegistration(TResourceType Type, const TResourceName& Name, TLangId Language,
                        std::string_view Data) {
    RegisterResource(Type, Name, Language, Data);
  }
};

}  // namespace korvane
