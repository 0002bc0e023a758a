// Packages: what a package module declares about itself, its unit table,
// and the platform's side of initializing and finalizing its units.
//
// The package-information resource (PACKAGEINFO), written by the package
// tools (tools/packinfo) from the package's declaration; integers are
// little-endian:
//
//   u32 flags          pfPackage | producer << 26 | pfDesignOnly ...
//   u32 count          the required packages, each: u8 hash, name, NUL
//   u32 count          the contained units, each: u8 unit flags, u8 hash,
//                      name, NUL
//   zero bytes up to a multiple of four
//
// The hash byte of a name is PackageNameHash: over the name's bytes, upper-
// cased in ASCII, h = rotate-left(h, 3) xor byte, from h = 0. A loader may
// compare hashes before names; names compare without regard to case.
//
// The unit table of a module lists, in initialization order, each unit's
// initialization and finalization routine; InitializePackage runs the
// first ones in order, FinalizePackage the second ones in reverse order.
// Each unit counts its initializations, so a unit shared by several modules
// does its work once.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/SysUtils.h"
#include "platform/core/Units.h"

KORVANE_DECLARE_EXCEPTION(EPackageError, Exception);

namespace korvane {

// Package flags.
inline constexpr std::uint32_t pfNeverBuild = 0x00000001;
inline constexpr std::uint32_t pfDesignOnly = 0x00000002;
inline constexpr std::uint32_t pfRunOnly = 0x00000004;
inline constexpr std::uint32_t pfPackage = 0x40000000;  // a package module, not a program
inline constexpr std::uint32_t pfProducerMask = 0x0C000000;
inline constexpr int pfProducerShift = 26;
// The producer code our package tools write.
inline constexpr std::uint32_t KorvaneProducer = 3;

// Unit flags.
inline constexpr std::uint8_t ufMainUnit = 0x01;
inline constexpr std::uint8_t ufPackageUnit = 0x02;
inline constexpr std::uint8_t ufWeakUnit = 0x04;
inline constexpr std::uint8_t ufOrgWeakUnit = 0x08;
inline constexpr std::uint8_t ufImplicitUnit = 0x10;

std::uint8_t PackageNameHash(std::string_view Name) noexcept;

struct TPackageUnit {
  std::string Name;
  std::uint8_t Flags = 0;
  std::uint8_t Hash = 0;
};

struct TRequiredPackage {
  std::string Name;
  std::uint8_t Hash = 0;
};

struct TPackageInfo {
  std::uint32_t Flags = 0;
  std::vector<TRequiredPackage> Requires;
  std::vector<TPackageUnit> Contains;

  bool IsPackage() const noexcept { return (Flags & pfPackage) != 0; }
  bool DesignOnly() const noexcept { return (Flags & pfDesignOnly) != 0; }
  std::uint32_t Producer() const noexcept { return (Flags & pfProducerMask) >> pfProducerShift; }
};

// The PACKAGEINFO bytes of a package; the hashes are computed from the
// names (those given in Info are not used).
std::string WritePackageInfo(const TPackageInfo& Info);
// Reads PACKAGEINFO bytes; raises EPackageError naming Where for anything
// that is not whole (a count past the end, a name without its NUL, bytes
// after the padding, a hash that is not its name's).
TPackageInfo ReadPackageInfo(std::string_view Data, const std::string& Where);

// The DESCRIPTION resource: the text as UTF-16LE with a terminating zero
// character, padded with zero bytes to a multiple of four.
std::string WriteDescription(std::string_view Text);
// The text of a DESCRIPTION resource (ASCII and Latin-1 characters; others
// become '?'). Raises EPackageError for an odd size or no terminating zero.
std::string ReadDescription(std::string_view Data, const std::string& Where);

// The PACKAGEOPTIONS resource, 128 bytes: 41 bytes of build options (our
// tools write zeros but for the stack sizes and image base at 28, 32 and 36),
// then the unit alias list and the description, each as a length byte and
// 8-bit text, then zeros to 128 bytes. Raises EPackageError when the two
// texts do not fit.
struct TPackageOptions {
  std::uint32_t MinStackSize = 16384;
  std::uint32_t MaxStackSize = 1048576;
  std::uint32_t ImageBase = 0x00400000;
  std::string UnitAliases;
  std::string Description;
};
std::string WritePackageOptions(const TPackageOptions& Options);

// The required packages our platform provides: a host built on the class
// library can load any package that requires only these.
const std::vector<std::string>& PlatformPackages();

// ---------------------------------------------------------------------------
// Unit tables

struct TPackageUnitEntry {
  void (*Initialization)();
  void (*Finalization)();
};

struct TPackageInfoTable {
  int UnitCount;
  const TPackageUnitEntry* UnitInfo;
};

// Runs the initialization routines in table order. When one raises, the
// units initialized so far are finalized (in reverse order) and the
// exception goes on.
void InitializePackage(const TPackageInfoTable* Table);
// Runs the finalization routines in reverse table order; a routine that
// raises does not stop the others, and the first exception goes on after.
void FinalizePackage(const TPackageInfoTable* Table);

}  // namespace korvane
