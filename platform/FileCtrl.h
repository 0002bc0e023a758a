// FileCtrl: the directory list box and the drive combo box, and the file
// system behind them.
//
// On this system a "drive" is a root that a user picks from: "/", the home
// directory, and the mount points of real file systems (those of
// /proc/self/mountinfo whose type is not a kernel pseudo file system such as
// proc, sysfs, cgroup, tmpfs or devpts, and that are directories).
//
// Paths are bytes. A path keeps its exact bytes (a newline, bytes that are
// not UTF-8) in Directory and wherever a program reads it; DisplayPath gives
// the escaped form shown to a person.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace korvane {

// ---------------------------------------------------------------------------
// Drives

// A field of a mountinfo line with its octal escapes (\040 for a space,
// \012 for a newline, \134 for a backslash) decoded; other backslashes stay.
std::string DecodeMountInfoField(std::string_view Field);

// True for the kernel's pseudo file systems, which hold no user files.
bool IsVirtualFileSystem(std::string_view Type);

// The mount points of real file systems in a mountinfo text, in its order,
// each once. Lines that do not have the mountinfo shape are passed over.
std::vector<std::string> MountPointsFromMountInfo(std::string_view Text);

// The mountinfo file read for the drives; tests put a file of their own.
const std::string& MountInfoPath();
void SetMountInfoPath(std::string Path);

// The user's home directory: $HOME when it is an absolute path, else the
// password database's; empty when neither gives one.
std::string HomeDirectory();

// "/", then Home (when not empty), then the mount points of the mountinfo
// file at MountInfoFile that are directories, each once. A file that cannot
// be read gives "/" and Home only.
std::vector<std::string> DriveRoots(const std::string& MountInfoFile, const std::string& Home);

// The drive that Path lies on: the longest of Roots that is Path or one of
// its ancestors ("/" when none is).
std::string DriveOfPath(const std::vector<std::string>& Roots, std::string_view Path);

// ---------------------------------------------------------------------------
// Directories

// Path made absolute against Base (an absolute directory) and reduced:
// empty and "." components dropped, ".." taking away the one before it (never
// above "/"). No link is followed and no byte is changed.
std::string NormalizePath(std::string_view Path, std::string_view Base);

// The components of a normalized absolute path: "/a/b" gives "/", "a", "b".
std::vector<std::string> PathComponents(std::string_view Path);

// The subdirectories of Dir (links to directories count), sorted by the
// platform's collation, hidden ones (a name starting with '.') left out.
// When Dir cannot be read, Error says why ("Permission denied") and Names
// is empty.
struct TDirectoryListing {
  std::vector<std::string> Names;
  std::string Error;
};
TDirectoryListing ListSubdirectories(const std::string& Dir);

// Path as shown to a person: control characters, bytes that are not UTF-8
// and backslashes escaped (\n, \t, \xNN, \\), everything else as it is.
std::string DisplayPath(std::string_view Path);

}  // namespace korvane
