// What PackageLoader asks of the system it runs on (platform/posix/ defines
// it; the Windows module is a package, never a host that loads one, so
// platform/win32/ has no counterpart).
//
// A module is checked in three steps before the host opens it: its file is
// checked against what the system's dynamic loader trusts without looking
// (CheckModuleFile), then, unless it was probed before, opened in a probe
// process of its own (ProbeModule), so that a module that would crash or
// hang the loader does that to the probe, and the host only reads why.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace korvane::port {

// Raises EPackageError, its message starting with Where, when the module's
// bytes are no shared module of this system or hold anything the dynamic
// loader would follow outside the module: a segment outside the file, the
// dynamic section outside a loaded segment or without its end, a table, a
// relocation or a routine outside the loaded segments, entry sizes or counts
// the loader does not check. Reads nothing but File.
void CheckModuleFile(std::string_view File, const std::string& Where);

// What a file is, to know it again: a probe's verdict holds while the same
// file (same device and inode, unchanged since) has the same contents.
struct TModuleIdentity {
  std::uint64_t Device = 0, Inode = 0, Size = 0;
  std::int64_t Modified = 0, Changed = 0;  // nanoseconds since the epoch
  std::uint64_t Hash = 0;                  // of the contents
  bool operator==(const TModuleIdentity&) const = default;
};

// The identity of FileName as it is now, with Hash left at 0; nothing when
// it cannot be examined.
std::optional<TModuleIdentity> IdentifyModuleFile(const std::string& FileName);

// Runs Program (the probe: korvane-package-probe) on FileName in a process
// of its own and waits at most Timeout for it. Nothing when the module
// loaded, or was refused with a reason of its own (the host's load then
// finds the same reason itself); otherwise why it must not be loaded: "the
// module crashed while loading: SIGSEGV", it did not finish in time, or the
// probe could not be run.
std::optional<std::string> ProbeModule(const std::string& Program, const std::string& FileName,
                                       std::chrono::milliseconds Timeout);

// The probe program of this installation: the one of the build tree for a
// program run from it, otherwise the installed one.
std::string DefaultProbeProgram();
// The file that remembers the modules probed: probed-modules in the user's
// cache folder ($XDG_CACHE_HOME/korvane, or ~/.cache/korvane); empty when
// there is no such folder.
std::string DefaultProbeCache();

}  // namespace korvane::port
