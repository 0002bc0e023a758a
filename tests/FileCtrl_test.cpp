// The directory list, the drive box and the file system behind them: drives
// from a mountinfo file, listings with hidden and unreadable directories,
// paths with odd bytes.
#include <sys/stat.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/FileCtrl.h"
#include "tests/support/TempDatabase.h"

using korvane::test::TempDir;
using testing::ElementsAre;
using testing::IsEmpty;

namespace fs = std::filesystem;

namespace {

TEST(MountInfo, FieldsDecodeTheirOctalEscapes) {
  EXPECT_EQ(korvane::DecodeMountInfoField(R"(/media/usb\040stick)"), "/media/usb stick");
  EXPECT_EQ(korvane::DecodeMountInfoField(R"(/a\012b\134c\011)"), "/a\nb\\c\t");
  // What is not a whole escape stays as it is.
  EXPECT_EQ(korvane::DecodeMountInfoField(R"(/x\04)"), R"(/x\04)");
  EXPECT_EQ(korvane::DecodeMountInfoField(R"(/x\9)"), R"(/x\9)");
  EXPECT_EQ(korvane::DecodeMountInfoField(R"(/x\477)"), R"(/x\477)");
}

TEST(MountInfo, RealFileSystemsOnlyEachOnceOddLinesPassedOver) {
  const std::string text =
      "22 1 0:21 / /proc rw,nosuid - proc proc rw\n"
      "23 1 0:22 / /sys rw - sysfs sysfs rw\n"
      "24 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
      "25 24 0:23 / /dev/pts rw - devpts devpts rw\n"
      "26 24 8:2 / /home rw master:2 shared:3 - xfs /dev/sda2 rw\n"
      "27 24 0:24 / /run rw - tmpfs tmpfs rw\n"
      "28 24 8:17 / /media/usb\\040stick rw - vfat /dev/sdb1 rw\n"
      "29 24 0:25 / /sys/fs/cgroup rw - cgroup2 cgroup2 rw\n"
      "garbage line without a separator\n"
      "30 24 8:2 / relative rw - ext4 /dev/sda2 rw\n"
      "31 24 8:2 /data /home rw - xfs /dev/sda2 rw\n"
      "32 24 0:26 / /mnt/share rw - nfs4 server:/export rw\n"
      "33 24 8:3 / /short - ext4\n"
      "34 24 8:3 / /no-type rw -\n"
      "\n"
      "35 24 8:4 / /last rw - btrfs /dev/sdc";  // no line break at the end
  EXPECT_THAT(korvane::MountPointsFromMountInfo(text),
              ElementsAre("/", "/home", "/media/usb stick", "/mnt/share", "/last"));
  EXPECT_THAT(korvane::MountPointsFromMountInfo(""), IsEmpty());
}

TEST(Drives, RootHomeThenMountedDirectories) {
  TempDir dir;
  fs::create_directories(dir.Path() / "mnt/disk two");
  dir.WriteFile("file", "a bind-mounted file\n");
  const std::string disk = dir / "mnt/disk two";
  std::string escaped = disk;
  for (std::size_t p; (p = escaped.find(' ')) != std::string::npos;)
    escaped.replace(p, 1, "\\040");
  const std::string mountinfo =
      dir.WriteFile("mountinfo",
                    "1 0 8:1 / / rw - ext4 /dev/sda1 rw\n"
                    "2 1 8:2 / " +
                        escaped +
                        " rw - ext4 /dev/sda2 rw\n"
                        "3 1 8:2 / " +
                        (dir / "file") +
                        " rw - ext4 /dev/sda2 rw\n"
                        "4 1 8:2 / " +
                        (dir / "gone") +
                        " rw - ext4 /dev/sda2 rw\n"
                        "5 1 8:2 / " +
                        dir.Path().string() + " rw - ext4 /dev/sda2 rw\n");
  EXPECT_THAT(korvane::DriveRoots(mountinfo, dir.Path().string()),
              ElementsAre("/", dir.Path().string(), disk));
  // An unreadable or missing file leaves the roots that need none.
  EXPECT_THAT(korvane::DriveRoots(dir / "missing", "/home/someone"),
              ElementsAre("/", "/home/someone"));
  EXPECT_THAT(korvane::DriveRoots(dir / "missing", ""), ElementsAre("/"));
}

TEST(Drives, APathLiesOnTheLongestRootAboveIt) {
  const std::vector<std::string> roots{"/", "/home/me", "/home/me/disk", "/media/usb"};
  EXPECT_EQ(korvane::DriveOfPath(roots, "/home/me/disk/x"), "/home/me/disk");
  EXPECT_EQ(korvane::DriveOfPath(roots, "/home/me"), "/home/me");
  EXPECT_EQ(korvane::DriveOfPath(roots, "/home/mega"), "/");
  EXPECT_EQ(korvane::DriveOfPath(roots, "/etc"), "/");
}

TEST(Paths, NormalizeAgainstABaseKeepingEveryByte) {
  struct {
    const char* Path;
    const char* Base;
    const char* Expected;
  } cases[] = {
      {"/a/b", "/x", "/a/b"},
      {"b/c", "/a", "/a/b/c"},
      {"", "/a", "/a"},
      {"../..", "/a", "/"},
      {"/a//./b/../c/", "/", "/a/c"},
      {"..", "/", "/"},
      {"/a\nb/\xff\xfe", "/", "/a\nb/\xff\xfe"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(korvane::NormalizePath(c.Path, c.Base), c.Expected) << c.Path;
  EXPECT_THAT(korvane::PathComponents("/usr/local"), ElementsAre("/", "usr", "local"));
  EXPECT_THAT(korvane::PathComponents("/"), ElementsAre("/"));
}

TEST(Paths, DisplayEscapesWhatAPersonCannotRead) {
  EXPECT_EQ(korvane::DisplayPath("/home/Zoë/data"), "/home/Zoë/data");
  EXPECT_EQ(korvane::DisplayPath("/a\nb\tc\\d"), "/a\\nb\\tc\\\\d");
  EXPECT_EQ(korvane::DisplayPath("/\xff\xc3(\x7f\x01"), "/\\xFF\\xC3(\\x7F\\x01");
  EXPECT_EQ(korvane::DisplayPath("/\xed\xa0\x80"), "/\\xED\\xA0\\x80");  // a surrogate
}

TEST(Listing, SortedSubdirectoriesWithoutHiddenOnesOrFiles) {
  TempDir dir;
  for (const char* d : {"beta", "Alpha", ".hidden", "gamma/inner", "odd\nname"})
    fs::create_directories(dir.Path() / d);
  dir.WriteFile("file.txt", "x");
  fs::create_directory_symlink(dir.Path() / "beta", dir.Path() / "link-to-beta");
  fs::create_symlink(dir.Path() / "file.txt", dir.Path() / "link-to-file");
  const auto listing = korvane::ListSubdirectories(dir.Path().string());
  EXPECT_EQ(listing.Error, "");
  EXPECT_THAT(listing.Names, ElementsAre("Alpha", "beta", "gamma", "link-to-beta", "odd\nname"));
}

TEST(Listing, AnUnreadableDirectorySaysWhy) {
  TempDir dir;
  const std::string file = dir.WriteFile("plain", "not a directory");
  auto listing = korvane::ListSubdirectories(file);
  EXPECT_EQ(listing.Error, "Not a directory");
  EXPECT_THAT(listing.Names, IsEmpty());
  EXPECT_EQ(korvane::ListSubdirectories(dir / "missing").Error, "No such file or directory");
}

TEST(Listing, ADirectoryWithoutReadPermission) {
  if (::geteuid() == 0)
    GTEST_SKIP() << "running as root, whom permissions do not stop from reading";
  TempDir dir;
  fs::create_directories(dir.Path() / "locked/inner");
  ::chmod((dir / "locked").c_str(), 0);
  const auto listing = korvane::ListSubdirectories(dir / "locked");
  ::chmod((dir / "locked").c_str(), 0700);
  EXPECT_EQ(listing.Error, "Permission denied");
}

}  // namespace
