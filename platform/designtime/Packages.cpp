#include "platform/designtime/Packages.h"

#include <exception>

#include "platform/core/Scopes.h"

namespace korvane {

std::uint8_t PackageNameHash(std::string_view Name) noexcept {
  std::uint8_t h = 0;
  for (const char ch : Name) {
    auto c = static_cast<std::uint8_t>(ch);
    if (c >= 'a' && c <= 'z')
      c = static_cast<std::uint8_t>(c - 'a' + 'A');
    h = static_cast<std::uint8_t>((h << 3 | h >> 5) ^ c);
  }
  return h;
}

namespace {

void PutU32(std::string& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i)
    out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

void PadTo4(std::string& out) {
  out.append((4 - out.size() % 4) % 4, '\0');
}

class InfoReader {
 public:
  InfoReader(std::string_view data, const std::string& where) : FData(data), FWhere(where) {}

  std::uint32_t U32(const char* what) {
    Need(4, what);
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
      v = v << 8 | static_cast<unsigned char>(FData[FPos + static_cast<std::size_t>(i)]);
    FPos += 4;
    return v;
  }
  std::uint8_t U8(const char* what) {
    Need(1, what);
    return static_cast<std::uint8_t>(FData[FPos++]);
  }
  std::string Name(const char* what) {
    const auto end = FData.find('\0', FPos);
    if (end == std::string_view::npos)
      Fail(Format("%s has no terminating zero", what));
    std::string name(FData.substr(FPos, end - FPos));
    if (name.empty())
      Fail(Format("%s is empty", what));
    FPos = end + 1;
    return name;
  }
  void End() {
    if (FData.size() - FPos >= 4 || FData.size() % 4 != 0)
      Fail("bytes after the last unit");
    for (; FPos < FData.size(); ++FPos) {
      if (FData[FPos] != '\0')
        Fail("padding that is not zero");
    }
  }
  [[noreturn]] void Fail(const std::string& what) const {
    throw EPackageError(Format("%s: bad package information at offset %d: %s", FWhere, FPos, what));
  }

 private:
  void Need(std::size_t n, const char* what) {
    if (n > FData.size() - FPos)
      Fail(Format("%s runs past the end", what));
  }
  std::string_view FData;
  const std::string& FWhere;
  std::size_t FPos = 0;
};

}  // namespace

std::string WritePackageInfo(const TPackageInfo& Info) {
  std::string out;
  PutU32(out, Info.Flags);
  PutU32(out, static_cast<std::uint32_t>(Info.Requires.size()));
  for (const TRequiredPackage& p : Info.Requires) {
    out += static_cast<char>(PackageNameHash(p.Name));
    out += p.Name;
    out += '\0';
  }
  PutU32(out, static_cast<std::uint32_t>(Info.Contains.size()));
  for (const TPackageUnit& u : Info.Contains) {
    out += static_cast<char>(u.Flags);
    out += static_cast<char>(PackageNameHash(u.Name));
    out += u.Name;
    out += '\0';
  }
  PadTo4(out);
  return out;
}

TPackageInfo ReadPackageInfo(std::string_view Data, const std::string& Where) {
  InfoReader in(Data, Where);
  TPackageInfo info;
  info.Flags = in.U32("the flags");
  // Each entry takes at least two bytes; a larger count cannot be right.
  const std::uint32_t required = in.U32("the required-package count");
  if (required > Data.size())
    in.Fail(Format("%d required packages cannot fit", required));
  for (std::uint32_t i = 0; i < required; ++i) {
    TRequiredPackage p;
    p.Hash = in.U8("a required package's hash");
    p.Name = in.Name("a required package's name");
    if (p.Hash != PackageNameHash(p.Name))
      in.Fail(Format("the hash of required package %s is not its name's", p.Name));
    info.Requires.push_back(std::move(p));
  }
  const std::uint32_t contains = in.U32("the unit count");
  if (contains > Data.size())
    in.Fail(Format("%d units cannot fit", contains));
  for (std::uint32_t i = 0; i < contains; ++i) {
    TPackageUnit u;
    u.Flags = in.U8("a unit's flags");
    u.Hash = in.U8("a unit's hash");
    u.Name = in.Name("a unit's name");
    if (u.Hash != PackageNameHash(u.Name))
      in.Fail(Format("the hash of unit %s is not its name's", u.Name));
    info.Contains.push_back(std::move(u));
  }
  in.End();
  return info;
}

std::string WriteDescription(std::string_view Text) {
  std::string out;
  for (const char ch : Text) {
    out += ch;
    out += '\0';
  }
  out.append(2, '\0');
  PadTo4(out);
  return out;
}

std::string ReadDescription(std::string_view Data, const std::string& Where) {
  if (Data.size() % 2 != 0)
    throw EPackageError(Format("%s: the description has an odd size (%d)", Where, Data.size()));
  std::string text;
  for (std::size_t i = 0; i + 1 < Data.size(); i += 2) {
    const unsigned c = static_cast<unsigned char>(Data[i]) |
                       static_cast<unsigned>(static_cast<unsigned char>(Data[i + 1])) << 8;
    if (c == 0)
      return text;
    text += c < 0x100 ? static_cast<char>(c) : '?';
  }
  throw EPackageError(Format("%s: the description has no terminating zero", Where));
}

std::string WritePackageOptions(const TPackageOptions& Options) {
  constexpr std::size_t kSize = 128;
  constexpr std::size_t kOptionBytes = 41;
  if (Options.UnitAliases.size() > 255 || Options.Description.size() > 255 ||
      kOptionBytes + 2 + Options.UnitAliases.size() + Options.Description.size() > kSize)
    throw EPackageError("The unit aliases and the description do not fit in the package options");
  std::string out(28, '\0');
  PutU32(out, Options.MinStackSize);
  PutU32(out, Options.MaxStackSize);
  PutU32(out, Options.ImageBase);
  out.resize(kOptionBytes, '\0');
  out += static_cast<char>(Options.UnitAliases.size());
  out += Options.UnitAliases;
  out += static_cast<char>(Options.Description.size());
  out += Options.Description;
  out.resize(kSize, '\0');
  return out;
}

const std::vector<std::string>& PlatformPackages() {
  static const std::vector<std::string> packages{"vcl40", "vcldb40", "Vclx40", "VclSmp40"};
  return packages;
}

void InitializePackage(const TPackageInfoTable* Table) {
  int done = 0;
  TScopeFail undo([&] {
    while (done > 0) {
      try {
        Table->UnitInfo[--done].Finalization();
      } catch (...) {  // the first failure is the one to report
      }
    }
  });
  for (; done < Table->UnitCount; ++done)
    Table->UnitInfo[done].Initialization();
}

void FinalizePackage(const TPackageInfoTable* Table) {
  std::exception_ptr first;
  for (int i = Table->UnitCount; i > 0; --i) {
    try {
      Table->UnitInfo[i - 1].Finalization();
    } catch (...) {
      if (!first)
        first = std::current_exception();
    }
  }
  if (first)
    std::rethrow_exception(first);
}

}  // namespace korvane
