#include "platform/designtime/PackageLoader.h"

#include <cxxabi.h>
#include <dlfcn.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "platform/controls/Forms.h"
#include "platform/core/Files.h"

namespace korvane {

namespace {

std::uint64_t Read(std::string_view b, std::size_t at, int size) {
  std::uint64_t v = 0;
  for (int i = size - 1; i >= 0; --i)
    v = v << 8 | static_cast<unsigned char>(b[at + static_cast<std::size_t>(i)]);
  return v;
}

// The module's file, its name in messages, and a prefix for every message.
std::string Named(const std::string& fileName) {
  return Format("Package %s", fileName);
}

// Raises Error with Cause as its nested exception.
[[noreturn]] void RaiseWithCause(const EPackageError& Error, std::exception_ptr Cause) {
  try {
    std::rethrow_exception(Cause);
  } catch (...) {
    std::throw_with_nested(Error);
  }
}

// A hash of a module's contents for the probe cache: the identity it
// completes (device, inode, size and times) already tells files apart, the
// hash catches a file rewritten in place with its times set back.
std::uint64_t ContentHash(std::string_view Bytes) {
  std::uint64_t h = 0xcbf29ce484222325;  // FNV-1a
  for (const char c : Bytes)
    h = (h ^ static_cast<unsigned char>(c)) * 0x100000001b3;
  return h ^ Bytes.size();
}

// The probe cache: one module a line, "device inode size modified changed
// hash". Lines it cannot read are passed over (the module is probed again);
// the file is rewritten whole, atomically, keeping the newest entries.
constexpr std::size_t kProbeCacheEntries = 256;

std::vector<port::TModuleIdentity> ReadProbeCache(const std::string& FileName) {
  std::vector<port::TModuleIdentity> entries;
  std::error_code ec;
  if (FileName.empty() || !std::filesystem::is_regular_file(FileName, ec))
    return entries;
  std::string text;
  try {
    text = ReadWholeFile(FileName);
  } catch (const Exception&) {  // an unreadable cache holds nothing
    return entries;
  }
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#')
      continue;
    std::istringstream fields(line);
    port::TModuleIdentity id;
    if (fields >> id.Device >> id.Inode >> id.Size >> id.Modified >> id.Changed >> std::hex >>
        id.Hash)
      entries.push_back(id);
  }
  return entries;
}

void RememberProbed(const std::string& FileName, const port::TModuleIdentity& Id) {
  if (FileName.empty())
    return;
  std::vector<port::TModuleIdentity> entries = ReadProbeCache(FileName);
  std::erase(entries, Id);
  entries.push_back(Id);
  if (entries.size() > kProbeCacheEntries)
    entries.erase(entries.begin(), entries.end() - kProbeCacheEntries);
  std::ostringstream out;
  out << "# Package modules that loaded in a probe process; written by korvane.\n"
      << "# device inode size modified changed hash\n";
  for (const port::TModuleIdentity& e : entries)
    out << e.Device << ' ' << e.Inode << ' ' << e.Size << ' ' << e.Modified << ' ' << e.Changed
        << ' ' << std::hex << e.Hash << std::dec << '\n';
  // Only a cache: a module not remembered is probed again next time.
  try {
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(FileName).parent_path(), ec);
    WriteFileAtomically(FileName, out.str());
  } catch (const Exception&) {
  }
}

}  // namespace

std::optional<std::string_view> FindModuleSection(std::string_view File, std::string_view Name,
                                                  const std::string& Where) {
  const auto fail = [&](const char* what) -> std::optional<std::string_view> {
    throw EPackageError(Format("%s: %s", Where, what));
  };
  if (File.size() < 64 || File.substr(0, 4) !=
                              "\x7f"
                              "ELF")
    return fail("not a shared module (no ELF header)");
  if (File[4] != 2 || File[5] != 1)
    return fail("not a 64-bit little-endian module");
  const std::uint64_t shoff = Read(File, 0x28, 8);
  const std::uint64_t shentsize = Read(File, 0x3A, 2);
  const std::uint64_t shnum = Read(File, 0x3C, 2);
  const std::uint64_t shstrndx = Read(File, 0x3E, 2);
  if (shentsize < 64 || shoff > File.size() || shnum > (File.size() - shoff) / shentsize ||
      shstrndx >= shnum)
    return fail("its section headers lie outside the file");
  const auto section = [&](std::uint64_t i) {
    const std::size_t at = static_cast<std::size_t>(shoff + i * shentsize);
    return std::pair{Read(File, at + 0x18, 8), Read(File, at + 0x20, 8)};
  };
  const auto [strOffset, strSize] = section(shstrndx);
  if (strOffset > File.size() || strSize > File.size() - strOffset)
    return fail("its section names lie outside the file");
  const std::string_view names =
      File.substr(static_cast<std::size_t>(strOffset), static_cast<std::size_t>(strSize));
  for (std::uint64_t i = 0; i < shnum; ++i) {
    const std::size_t at = static_cast<std::size_t>(shoff + i * shentsize);
    const std::uint64_t nameAt = Read(File, at, 4);
    const std::uint64_t type = Read(File, at + 4, 4);
    if (nameAt >= names.size())
      continue;
    const std::string_view rest = names.substr(static_cast<std::size_t>(nameAt));
    if (rest.substr(0, rest.find('\0')) != Name)
      continue;
    constexpr std::uint64_t kNoBits = 8;
    const auto [offset, size] = section(i);
    if (type == kNoBits || offset > File.size() || size > File.size() - offset)
      return fail("its resource section lies outside the file");
    return File.substr(static_cast<std::size_t>(offset), static_cast<std::size_t>(size));
  }
  return std::nullopt;
}

std::unique_ptr<TPackageModule> TPackageModule::Load(const std::string& FileName,
                                                     const TPackageLoadOptions& Options) {
  const std::string who = Named(FileName);
  std::error_code ec;
  if (!std::filesystem::is_regular_file(FileName, ec))
    throw EPackageError(Format("%s: no such file", who));
  std::unique_ptr<TPackageModule> m(new TPackageModule);
  m->FFileName = FileName;
  const std::optional<port::TModuleIdentity> before = port::IdentifyModuleFile(FileName);
  try {
    m->FFile = ReadWholeFile(FileName);
  } catch (const Exception& e) {
    std::throw_with_nested(EPackageError(Format("%s: %s", who, e.Message())));
  }
  std::optional<port::TModuleIdentity> identity = port::IdentifyModuleFile(FileName);
  if (!before || !identity || *before != *identity || identity->Size != m->FFile.size())
    throw EPackageError(Format("%s: the file changed while it was read", who));
  identity->Hash = ContentHash(m->FFile);
  port::CheckModuleFile(m->FFile, who);

  // What the module says about itself, from the file alone.
  const auto image = FindModuleSection(m->FFile, ResourceSectionName, who);
  if (!image)
    throw EPackageError(Format("%s: not a package (the module has no resources)", who));
  try {
    m->FResources = ReadResourceImage(*image, who);
  } catch (const EReadError& e) {
    std::throw_with_nested(EPackageError(e.Message()));
  }
  const auto find = [&](const char* name) -> std::optional<std::string_view> {
    for (const TResourceEntry& r : m->FResources) {
      if (r.Key.Type == rtRCData && r.Key.Name == TResourceName(name))
        return r.Data;
    }
    return std::nullopt;
  };
  const auto info = find("PACKAGEINFO");
  if (!info)
    throw EPackageError(Format("%s: not a package (no package information)", who));
  m->FInfo = ReadPackageInfo(*info, who);
  if (!m->FInfo.IsPackage())
    throw EPackageError(Format("%s: not a package (its package information does not say so)", who));
  if (!m->FInfo.DesignOnly())
    throw EPackageError(Format("%s: not a design-time package", who));
  for (const TRequiredPackage& p : m->FInfo.Requires) {
    bool provided = false;
    for (const std::string& h : Options.HostPackages)
      provided = provided || SameText(h, p.Name);
    if (!provided)
      throw EPackageError(
          Format("%s requires the package %s, which this host does not provide", who, p.Name));
  }
  if (const auto description = find("DESCRIPTION"))
    m->FDescription = ReadDescription(*description, who);

  // A module not seen before is opened in a probe process first: what the
  // checks of the file cannot see (its constructors, its routines, what the
  // dynamic loader makes of the rest) then crashes or hangs the probe, not
  // the host.
  if (!Options.ProbeProgram.empty()) {
    const std::vector<port::TModuleIdentity> probed = ReadProbeCache(Options.ProbeCache);
    if (std::find(probed.begin(), probed.end(), *identity) == probed.end()) {
      if (const auto refused =
              port::ProbeModule(Options.ProbeProgram, FileName, Options.ProbeTimeout))
        throw EPackageError(Format("%s is refused: %s", who, *refused));
      RememberProbed(Options.ProbeCache, *identity);
    }
    // What was checked and probed is what is opened.
    auto now = port::IdentifyModuleFile(FileName);
    if (now)
      now->Hash = identity->Hash;
    if (now != identity)
      throw EPackageError(Format("%s: the file changed while it was loaded", who));
  }

  // Open it; nothing of the package runs before Initialize. Its code stays
  // mapped after release: the platform's tables built from its classes
  // (class records, property lists) refer to it for the program's life.
  m->FHandle.reset(
      dlopen(FileName.find('/') == std::string::npos ? ("./" + FileName).c_str() : FileName.c_str(),
             RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE));
  if (!m->FHandle)
    throw EPackageError(Format("%s cannot be loaded: %s", who, dlerror()));
  const auto symbol = [&](const char* name) {
    void* p = dlsym(m->FHandle.get(), name);
    if (!p)
      throw EPackageError(Format("%s: the module does not export %s", who, name));
    return p;
  };
  const auto initialize = reinterpret_cast<void (*)()>(symbol("Initialize"));
  m->FFinalize = reinterpret_cast<void (*)()>(symbol("Finalize"));
  const auto table =
      reinterpret_cast<const TPackageInfoTable* (*)()>(symbol("GetPackageInfoTable"));
  m->FUnitTable = table();
  if (!m->FUnitTable || m->FUnitTable->UnitCount < 0 ||
      (m->FUnitTable->UnitCount > 0 && !m->FUnitTable->UnitInfo))
    throw EPackageError(Format("%s: its unit table is not valid", who));

  try {
    initialize();
  } catch (const std::exception& e) {
    std::throw_with_nested(EPackageError(Format("%s: Initialize failed: %s", who, e.what())));
  }
  m->FInitialized = true;

  if (Options.Register) {
    TDesignRegistry scratch;
    {
      TRegistrationScope scope(scratch);
      for (const TPackageUnit& u : m->FInfo.Contains) {
        const std::string mangled = Format("_ZN%d%s8RegisterEv", u.Name.size(), u.Name);
        const auto reg = reinterpret_cast<void (*)()>(dlsym(m->FHandle.get(), mangled.c_str()));
        if (!reg)
          continue;
        try {
          reg();
        } catch (const std::exception& e) {
          std::throw_with_nested(
              EPackageError(Format("%s: Register of unit %s failed: %s", who, u.Name, e.what())));
        }
        m->FRegisteredUnits.push_back(u.Name);
      }
    }
    static int lastGroup = 0;
    m->FGroup = ++lastGroup;
    m->FRegistrations = scratch;
    DesignRegistry().Merge(std::move(scratch), m->FGroup);
  }
  return m;
}

void TPackageModule::TModuleClose::operator()(void* Handle) const noexcept {
  dlclose(Handle);
}

namespace {

// What Unload raises, and the destructor shows, for a failed Finalize.
std::string FinalizeFailure(const std::string& fileName, std::exception_ptr cause) {
  try {
    std::rethrow_exception(cause);
  } catch (const std::exception& e) {
    return Format("%s: Finalize failed: %s", Named(fileName), e.what());
  }
}

}  // namespace

// Nothing is printed here: a program shows the failure the way it shows
// every other one, through the user-interface seam.
TPackageModule::~TPackageModule() {
  const std::exception_ptr failure = Release();
  if (!failure)
    return;
  try {
    RaiseWithCause(EPackageError(FinalizeFailure(FFileName, failure)), failure);
  } catch (const EPackageError& e) {
    try {
      UserInterface().ShowException(e);
    } catch (...) {  // a destructor cannot raise; the module is released already
    }
  } catch (...) {  // the message could not be made; nothing is left to release
  }
}

void TPackageModule::Unload() {
  if (const std::exception_ptr failure = Release())
    RaiseWithCause(EPackageError(FinalizeFailure(FFileName, failure)), failure);
}

std::exception_ptr TPackageModule::Release() {
  if (FGroup != 0) {
    DesignRegistry().Remove(FGroup);
    FGroup = 0;
  }
  std::exception_ptr failure;
  if (FInitialized) {
    FInitialized = false;
    try {
      FFinalize();
    } catch (const std::exception&) {
      failure = std::current_exception();
    }
  }
  FHandle.reset();
  return failure;
}

std::string TPackageModule::RoutineName(const void* Address) {
  Dl_info info{};
  if (!dladdr(Address, &info) || !info.dli_sname || info.dli_saddr != Address)
    return {};
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> demangled(
      abi::__cxa_demangle(info.dli_sname, nullptr, nullptr, &status), std::free);
  return status == 0 && demangled ? std::string(demangled.get()) : std::string(info.dli_sname);
}

}  // namespace korvane
