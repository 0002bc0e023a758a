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

#include "platform/controls/ExtCtrls.h"
#include "platform/controls/FileCtrl.h"
#include "platform/streaming/Streaming.h"
#include "tests/support/TempDatabase.h"

using korvane::test::TempDir;
using testing::ElementsAre;
using testing::IsEmpty;

namespace fs = std::filesystem;

namespace {

// A whole escape is a backslash and three octal digits giving one byte: \040 is 32, a space; \012
// is 10, a line feed; \134 is 92, the backslash itself; \011 is 9, a tab.
TEST(MountInfo, FieldsDecodeTheirOctalEscapes) {
  EXPECT_EQ(korvane::DecodeMountInfoField(R"(/media/usb\040stick)"), "/media/usb stick");
  EXPECT_EQ(korvane::DecodeMountInfoField(R"(/a\012b\134c\011)"), "/a\nb\\c\t");
  // What is not a whole escape stays as it is.
  EXPECT_EQ(korvane::DecodeMountInfoField(R"(/x\04)"), R"(/x\04)");
  // 9 is no octal digit, so nothing is decoded here.
  EXPECT_EQ(korvane::DecodeMountInfoField(R"(/x\9)"), R"(/x\9)");
  // These are three octal digits, but 0477 is 319, more than one byte can hold, so the text is
  // kept.
  EXPECT_EQ(korvane::DecodeMountInfoField(R"(/x\477)"), R"(/x\477)");
}

TEST(MountInfo, RealFileSystemsOnlyEachOnceOddLinesPassedOver) {
  // The mount point is the fifth field, and the type follows the lone "-". Between them stand the
  // options and a varying number of tags such as shared:1, so the type has to be found from the
  // separator and not by counting fields. Left out are the kernel's own file systems and tmpfs,
  // the second /home, the relative mount point, and the lines that break off early. The results
  // keep the order of the text.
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
  // The loop ends because the replacement contains no space; it also covers a space in the
  // temporary directory's own path.
  for (std::size_t p; (p = escaped.find(' ')) != std::string::npos;)
    escaped.replace(p, 1, "\\040");
  // Besides the real disk, the file mounts a regular file, a path that does not exist and the
  // directory passed as home. The first two must not become drives, and home must not be listed a
  // second time.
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
  // An empty home adds no root, so only "/" is left.
  EXPECT_THAT(korvane::DriveRoots(dir / "missing", ""), ElementsAre("/"));
}

TEST(Drives, APathLiesOnTheLongestRootAboveIt) {
  const std::vector<std::string> roots{"/", "/home/me", "/home/me/disk", "/media/usb"};
  EXPECT_EQ(korvane::DriveOfPath(roots, "/home/me/disk/x"), "/home/me/disk");
  EXPECT_EQ(korvane::DriveOfPath(roots, "/home/me"), "/home/me");
  // The match goes by whole components: /home/mega begins with the letters of /home/me but does
  // not lie under it, so it falls back to "/".
  EXPECT_EQ(korvane::DriveOfPath(roots, "/home/mega"), "/");
  EXPECT_EQ(korvane::DriveOfPath(roots, "/etc"), "/");
}

TEST(Paths, NormalizeAgainstABaseKeepingEveryByte) {
  // A relative path is joined to Base and an absolute one ignores it. ".." at the root stays
  // there: "../.." from /a goes to "/" and no further. Doubled slashes, "." and a trailing slash
  // vanish, while a line feed or bytes that are not UTF-8 pass through untouched.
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
  // The root counts as a component of its own, which is why the list box has a row for "/".
  EXPECT_THAT(korvane::PathComponents("/usr/local"), ElementsAre("/", "usr", "local"));
  EXPECT_THAT(korvane::PathComponents("/"), ElementsAre("/"));
}

TEST(Paths, DisplayEscapesWhatAPersonCannotRead) {
  EXPECT_EQ(korvane::DisplayPath("/home/Zoë/data"), "/home/Zoë/data");
  // The backslash is doubled so that a real one in a name cannot be taken for the start of an
  // escape.
  EXPECT_EQ(korvane::DisplayPath("/a\nb\tc\\d"), "/a\\nb\\tc\\\\d");
  // 0xFF never occurs in UTF-8. 0xC3 opens a two-byte sequence, but "(" cannot continue it, so
  // only the 0xC3 is escaped and the "(" is kept. 0x7F and 0x01 are control characters.
  EXPECT_EQ(korvane::DisplayPath("/\xff\xc3(\x7f\x01"), "/\\xFF\\xC3(\\x7F\\x01");
  // The three bytes would decode to U+D800, which UTF-8 does not allow, so each is escaped by
  // itself.
  EXPECT_EQ(korvane::DisplayPath("/\xed\xa0\x80"), "/\\xED\\xA0\\x80");  // a surrogate
}

TEST(Listing, SortedSubdirectoriesWithoutHiddenOnesOrFiles) {
  TempDir dir;
  for (const char* d : {"beta", "Alpha", ".hidden", "gamma/inner", "odd\nname"})
    fs::create_directories(dir.Path() / d);
  dir.WriteFile("file.txt", "x");
  // A link is judged by what it leads to: the one to a directory is listed under its own name, the
  // one to a file is not.
  fs::create_directory_symlink(dir.Path() / "beta", dir.Path() / "link-to-beta");
  fs::create_symlink(dir.Path() / "file.txt", dir.Path() / "link-to-file");
  const auto listing = korvane::ListSubdirectories(dir.Path().string());
  EXPECT_EQ(listing.Error, "");
  // Only the first level is listed, so gamma appears without inner. The line feed stays raw,
  // because these names are used to build paths; escaping belongs to the display.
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
  // The mode was put back before this check, so that the directory can be opened and removed again
  // whatever the result.
  EXPECT_EQ(listing.Error, "Permission denied");
}

// ---------------------------------------------------------------------------
// The controls

// A tree of directories in a temporary directory, a home in it and a
// mountinfo file that mounts one of its directories.
class DirectoryControls : public testing::Test {
 protected:
  // Home is built from dir, which works because dir is declared before it; members are initialised
  // in the order of their declaration.
  DirectoryControls() : Home("HOME", dir / "home") {
    korvane::RegisterFileCtrlClasses();
    for (const char* d : {"home", "tree/b", "tree/a", "tree/.git", "disk/sub", "odd\n\xff"})
      fs::create_directories(dir.Path() / d);
    Tree = dir / "tree";
    Disk = dir / "disk";
    // The drive box gets its roots from this file instead of the machine's real mounts. A test
    // therefore creates its TDriveComboBox in its own body, after this call.
    korvane::SetMountInfoPath(dir.WriteFile(
        "mountinfo", "1 0 8:1 / / rw - ext4 /dev/sda1 rw\n2 1 8:2 / " + Disk +
                         " rw - ext4 /dev/sdb1 rw\n3 1 0:5 / /proc rw - proc proc rw\n"));
    // The handler records the directory as the list reports it during the event, so the tests also
    // see that the new value is in place before OnChange runs.
    List->OnChange = [this](TObject* Sender) {
      EXPECT_EQ(Sender, List);
      Changes.push_back(List->Directory());
    };
  }
  // A test that deletes a control itself must set its pointer to nullptr, or it would be deleted
  // twice here. The mountinfo path outlives the fixture, so it is set back to the real file.
  ~DirectoryControls() override {
    delete Combo;
    delete List;
    delete Label;
    korvane::SetMountInfoPath("/proc/self/mountinfo");
  }

  // These are the texts as shown, with escapes; the exact path of a row comes from GetItemPath.
  std::vector<std::string> Rows() const {
    std::vector<std::string> rows;
    for (int i = 0; i < List->Items()->Count(); ++i)
      rows.push_back(List->Items()->Strings(i));
    return rows;
  }

  TempDir dir;
  korvane::test::EnvVar Home;
  std::string Tree, Disk;
  TDirectoryListBox* List = new TDirectoryListBox(nullptr);
  TLabel* Label = new TLabel(nullptr);
  TDriveComboBox* Combo = nullptr;
  std::vector<std::string> Changes;
};

TEST_F(DirectoryControls, StartInTheWorkingDirectoryWithoutAChange) {
  EXPECT_EQ(List->Directory(), fs::current_path().string());
  EXPECT_EQ(List->ItemIndex(), List->DirectoryRow());
  EXPECT_EQ(List->ItemHeight(), 16);
  EXPECT_THAT(Changes, IsEmpty());
}

TEST_F(DirectoryControls, ShowThePathDownToTheDirectoryThenItsSubdirectories) {
  List->SetDirLabel(Label);
  List->SetDirectory(Tree);
  std::vector<std::string> expected = korvane::PathComponents(Tree);
  // The directory's own row is the last of its path. For a Tree of /tmp/x/tree the components are
  // "/", "tmp", "x" and "tree", so current is 3, and "a" and "b" follow in rows 4 and 5; .git is
  // hidden.
  const int current = static_cast<int>(expected.size()) - 1;
  expected.insert(expected.end(), {"a", "b"});
  EXPECT_EQ(Rows(), expected);
  EXPECT_EQ(List->DirectoryRow(), current);
  EXPECT_EQ(List->ItemIndex(), current);
  EXPECT_EQ(List->GetItemPath(0), "/");
  EXPECT_EQ(List->GetItemPath(current - 1), dir.Path().string());
  EXPECT_EQ(List->GetItemPath(current + 2), Tree + "/b");
  EXPECT_THROW(List->GetItemPath(current + 3), EListError);
  EXPECT_EQ(List->ReadError(), "");
  EXPECT_EQ(Label->Caption(), Tree);
  EXPECT_THAT(Changes, ElementsAre(Tree));
  // The same directory again is read again, and no change.
  List->SetDirectory(Tree + "/./");
  EXPECT_THAT(Changes, ElementsAre(Tree));
  // A relative path goes from the current directory.
  List->SetDirectory("a");
  List->SetDirectory("..");
  EXPECT_THAT(Changes, ElementsAre(Tree, Tree + "/a", Tree));
}

TEST_F(DirectoryControls, TheUserOpensARowByDoubleClickOrEnter) {
  List->SetDirectory(Tree);
  // The height has room for 40 rows of 16 pixels, so the rows clicked below are in view. A row's
  // middle is its index times 16 plus 8.
  List->SetBounds(0, 0, 420, 16 * 40);
  const int current = List->DirectoryRow();
  // A single click only moves the current item.
  korvane::ClickAt(List, 5, (current + 2) * 16 + 8);
  EXPECT_EQ(List->ItemIndex(), current + 2);
  EXPECT_EQ(List->Directory(), Tree);
  korvane::Press(List, 5, (current + 2) * 16 + 8, TShiftState{ssDouble});
  korvane::Release(List, 5, (current + 2) * 16 + 8);
  EXPECT_EQ(List->Directory(), Tree + "/b");
  // Enter on the row above opens the parent.
  std::uint16_t key = VK_UP;
  List->KeyDown(key, {});
  key = VK_RETURN;
  List->KeyDown(key, {});
  // KeyDown takes the key by reference and sets it to 0 once the list has used it.
  EXPECT_EQ(key, 0);
  EXPECT_THAT(Changes, ElementsAre(Tree, Tree + "/b", Tree));
}

TEST_F(DirectoryControls, AnUnreadableDirectoryIsShownAndReportedNotThrown) {
  List->SetDirLabel(Label);
  const std::string file = dir.WriteFile("tree/plain", "x");
  ASSERT_NO_THROW(List->SetDirectory(file));
  EXPECT_EQ(List->Directory(), file);
  EXPECT_EQ(List->ReadError(), "Not a directory");
  EXPECT_EQ(List->Items()->Strings(List->Items()->Count() - 1),
            "Cannot read this directory: Not a directory");
  // The report row stands for no directory, so its path is empty; that is how it differs from a
  // row that can be opened.
  EXPECT_EQ(List->GetItemPath(List->Items()->Count() - 1), "");
  EXPECT_EQ(List->ItemIndex(), List->DirectoryRow());
  EXPECT_EQ(Label->Caption(), file);
  EXPECT_THAT(Changes, ElementsAre(file));
  // Opening the report row does nothing; opening the parent reads again.
  std::uint16_t key = VK_DOWN;
  List->KeyDown(key, {});
  key = VK_RETURN;
  List->KeyDown(key, {});
  EXPECT_EQ(List->Directory(), file);
  List->SetDirectory(dir / "missing");
  EXPECT_EQ(List->ReadError(), "No such file or directory");
  List->SetDirectory(Tree);
  EXPECT_EQ(List->ReadError(), "");
}

TEST_F(DirectoryControls, OddBytesStayExactInTheDirectoryAndAreEscapedForPeople) {
  List->SetDirLabel(Label);
  const std::string odd = dir / "odd\n\xff";
  List->SetDirectory(odd);
  EXPECT_EQ(List->Directory(), odd);
  EXPECT_EQ(List->GetItemPath(List->DirectoryRow()), odd);
  // The row is escaped while GetItemPath still gives the raw bytes, so a path must not be rebuilt
  // from the row texts.
  EXPECT_EQ(List->Items()->Strings(List->DirectoryRow()), "odd\\n\\xFF");
  EXPECT_EQ(Label->Caption(), korvane::DisplayPath(odd));
  EXPECT_THAT(Changes, ElementsAre(odd));
  // The label shows an ampersand as one, not as an accelerator mark.
  fs::create_directory(dir.Path() / "R&D");
  List->SetDirectory(dir / "R&D");
  EXPECT_EQ(Label->Caption(), dir.Path().string() + "/R&&D");
  EXPECT_EQ(Label->DisplayText(), dir.Path().string() + "/R&D");
}

TEST_F(DirectoryControls, AFreedLabelIsLetGo) {
  List->SetDirLabel(Label);
  delete Label;
  // Cleared so that the fixture's destructor does not delete the label again.
  Label = nullptr;
  EXPECT_EQ(List->DirLabel(), nullptr);
  List->SetDirectory(Tree);  // no label to write to
}

TEST_F(DirectoryControls, TheDriveBoxMovesTheListToTheDrivePickedAndFollowsIt) {
  List->SetDirectory(Tree + "/a");
  Changes.clear();
  Combo = new TDriveComboBox(nullptr);
  EXPECT_THAT(Combo->Roots(), ElementsAre("/", dir / "home", Disk));
  int comboChanges = 0;
  Combo->OnChange = [&](TObject*) { ++comboChanges; };
  // Linking shows the list's drive and leaves the list where it is.
  Combo->SetDirList(List);
  // Tree lies neither under home nor under Disk, so the longest root above it is "/".
  EXPECT_EQ(Combo->Drive(), "/");
  EXPECT_EQ(List->Directory(), Tree + "/a");
  EXPECT_THAT(Changes, IsEmpty());
  Combo->SetDrive(Disk);
  EXPECT_EQ(List->Directory(), Disk);
  EXPECT_EQ(Combo->ItemIndex(), 2);
  List->SetDirectory("sub");
  EXPECT_EQ(Combo->Drive(), Disk);
  // Picking the drive it shows takes the list back to the drive's root.
  Combo->SetItemIndex(2);
  // The list goes from Disk/sub back to Disk although the box already showed that drive, so
  // picking the same item must not be skipped as no change.
  EXPECT_EQ(List->Directory(), Disk);
  // The user's Up key picks the drive above.
  std::uint16_t key = VK_UP;
  Combo->KeyDown(key, {});
  EXPECT_EQ(Combo->Drive(), dir / "home");
  EXPECT_EQ(List->Directory(), dir / "home");
  // A path that is no drive picks the drive it lies on.
  Combo->SetDrive(Disk + "/sub");
  EXPECT_EQ(Combo->Drive(), Disk);
  EXPECT_THROW(Combo->SetItemIndex(3), EListError);
  EXPECT_THAT(Changes, ElementsAre(Disk, Disk + "/sub", Disk, dir / "home", Disk));
  // The drive shown changed three times: from "/" to Disk, to home, and back to Disk. Picking Disk
  // again moved the list but did not add to the count.
  EXPECT_EQ(comboChanges, 3);
  // A freed list is let go.
  delete List;
  List = nullptr;
  EXPECT_EQ(Combo->DirList(), nullptr);
  // With the list gone the box must still take a new drive without touching the freed one.
  Combo->SetDrive("/");
}

TEST_F(DirectoryControls, FormFilesLinkTheLabelListAndDriveBox) {
  // The reader creates components by class name, so TPanel and TLabel must be registered first;
  // the fixture has registered the list and the drive box.
  korvane::RegisterStdCtrlsClasses();
  korvane::RegisterExtCtrlsClasses();
  const std::string text =
      "object Box: TPanel\n"
      "  Width = 420\n"
      "  Height = 200\n"
      "  object lblDatabaseName: TLabel\n"
      "    Left = 132\n"
      "    Top = 24\n"
      "    Width = 100\n"
      "    Height = 13\n"
      "    Caption = 'placeholder'\n"
      "  end\n"
      "  object lstDirectory: TDirectoryListBox\n"
      "    Left = 0\n"
      "    Top = 0\n"
      "    Width = 420\n"
      "    Height = 153\n"
      "    Align = alTop\n"
      "    DirLabel = lblDatabaseName\n"
      "    TabOrder = 0\n"
      "  end\n"
      "  object cbxDrive: TDriveComboBox\n"
      "    Left = 0\n"
      "    Top = 156\n"
      "    Width = 420\n"
      "    Height = 19\n"
      "    DirList = lstDirectory\n"
      "    TabOrder = 1\n"
      "  end\n"
      "end\n";
  TComponent* root = korvane::ReadComponentResource(text, nullptr);
  auto* list = static_cast<TDirectoryListBox*>(root->FindComponent("lstDirectory"));
  auto* combo = static_cast<TDriveComboBox*>(root->FindComponent("cbxDrive"));
  auto* label = static_cast<TLabel*>(root->FindComponent("lblDatabaseName"));
  // The casts above do not check the type; this check only catches a name that was not found.
  ASSERT_TRUE(list && combo && label);
  EXPECT_EQ(list->DirLabel(), label);
  EXPECT_EQ(combo->DirList(), list);
  // Linking the label replaced the 'placeholder' caption from the form text with the list's
  // directory.
  EXPECT_EQ(label->Caption(), korvane::DisplayPath(list->Directory()));
  const std::string written = korvane::WriteComponentText(root);
  // A link is written as the name of the component it points to, in its place among the other
  // properties.
  EXPECT_THAT(written, testing::HasSubstr("    Align = alTop\n    DirLabel = lblDatabaseName\n"));
  EXPECT_THAT(written, testing::HasSubstr("    DirList = lstDirectory\n    TabOrder = 1\n"));
  delete root;
}

}  // namespace
