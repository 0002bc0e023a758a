// The mount table on any bytes, as the drive box reads it: the mount points
// of a mountinfo text, the drive roots from it as a file, and a drive box
// showing them. Every point is an absolute path, none comes twice, each
// root's shown form is printable UTF-8, and the drive of each root is the
// root itself; anything else (a crash, a sanitizer report, an exception) is
// a fault.
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/FuzzChecks.h"
#include "platform/controls/FileCtrl.h"

namespace {

// One file for every input, removed when the fuzzer ends.
struct TMountFile {
  TMountFile() {
    char name[] = "/tmp/korvane-fuzz-mountinfo-XXXXXX";
    const int fd = ::mkstemp(name);
    if (fd < 0)
      std::abort();
    ::close(fd);
    Path = name;
  }
  ~TMountFile() { ::unlink(Path.c_str()); }
  std::string Path;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const TMountFile file;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::vector<std::string> points = korvane::MountPointsFromMountInfo(text);
  for (std::size_t i = 0; i < points.size(); ++i) {
    if (points[i].empty() || points[i].front() != '/')
      std::abort();
    if (std::find(points.begin(), points.begin() + static_cast<std::ptrdiff_t>(i), points[i]) !=
        points.begin() + static_cast<std::ptrdiff_t>(i))
      std::abort();
  }

  std::ofstream(file.Path, std::ios::binary | std::ios::trunc) << text;
  const std::vector<std::string> roots = korvane::DriveRoots(file.Path, "/home/fuzz");
  if (roots.size() < 2 || roots[0] != "/" || roots[1] != "/home/fuzz")
    std::abort();
  for (const std::string& root : roots) {
    korvane::fuzz::CheckShown(korvane::DisplayPath(root));
    if (korvane::DriveOfPath(roots, root) != root)
      std::abort();
  }

  // The drive box reads the same file and shows every root.
  korvane::SetMountInfoPath(file.Path);
  auto* box = new TDriveComboBox(nullptr);
  if (box->Items()->Count() < 1)
    std::abort();
  for (int i = 0; i < box->Items()->Count(); ++i)
    korvane::fuzz::CheckShown(box->Items()->Strings(i));
  delete box;
  return 0;
}
