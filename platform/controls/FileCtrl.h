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

#include "platform/controls/ListBox.h"
#include "platform/controls/StdCtrls.h"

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

class TDriveComboBox;

// ---------------------------------------------------------------------------
// The directory list: one row for each directory on the path to the current
// directory, from "/" down to the current one (which is the current item),
// then the current directory's subdirectories. Rows show names as
// DisplayPath shows them; GetItemPath gives a row's exact path.
//
// Directory starts as the process's working directory. Each later change
// (SetDirectory with another directory, or the user opening a row by a
// double click or Enter) runs OnChange once the rows are rebuilt; the
// starting directory is no change. DirLabel, when set, shows the current
// directory; a drive box linked through its DirList shows its drive.
//
// A directory that cannot be read (missing, not a directory, no permission)
// is still the current directory: its path rows are shown, followed by one
// row that says why it cannot be read, and ReadError() holds the reason.
// Nothing is raised.
class TDirectoryListBox : public TCustomListBox {
  KORVANE_CLASS(TDirectoryListBox, TCustomListBox)
 public:
  explicit TDirectoryListBox(TComponent* AOwner);
  ~TDirectoryListBox() override;

  const std::string& Directory() const noexcept { return FDirectory; }
  // A relative path is taken from the current directory; the result is
  // normalized (see NormalizePath). Setting the current directory again
  // reads it again without a change.
  void SetDirectory(const std::string& Value);
  // Reads the current directory again.
  void Update();

  TLabel* DirLabel() const noexcept { return FDirLabel; }
  void SetDirLabel(TLabel* Value);

  // Empty when the current directory could be read; else the reason.
  const std::string& ReadError() const noexcept { return FReadError; }
  // The exact path of row Index; empty for the row that reports a read
  // error. EListError outside the list.
  std::string GetItemPath(int Index) const;
  // The row of the current directory.
  int DirectoryRow() const noexcept { return FAncestors - 1; }

  TNotifyEvent OnChange;

  static void DeclareProperties(korvane::TPropertyList& P);

 protected:
  bool OpenRow(int Index) override;
  void Notification(TComponent* AComponent, TOperation Operation) override;
  virtual void Change();

 private:
  friend class TDriveComboBox;
  void ReadDirectory();
  void ShowDirectory();

  std::string FDirectory;
  std::string FReadError;
  // Exact paths of the rows; the error row has none.
  std::vector<std::string> FPaths;
  int FAncestors = 0;
  TLabel* FDirLabel = nullptr;
  TDriveComboBox* FDriveCombo = nullptr;
};

// ---------------------------------------------------------------------------
// The drive box: the drives (see DriveRoots), read when it is created and
// by UpdateDrives. Picking a drive (SetDrive, SetItemIndex, or the user's
// Up and Down keys) moves the linked directory list to that drive's root.
// Linking a directory list does not move it: the box then shows the drive
// of the list's directory, and follows the list as it changes. OnChange
// runs after each change of Drive.
class TDriveComboBox : public TWinControl {
  KORVANE_CLASS(TDriveComboBox, TWinControl)
 public:
  explicit TDriveComboBox(TComponent* AOwner);
  ~TDriveComboBox() override;

  // The drives as shown (DisplayPath); Roots() gives their exact paths.
  TStrings* Items() const noexcept { return FItems.get(); }
  const std::vector<std::string>& Roots() const noexcept { return FRoots; }
  void UpdateDrives();

  const std::string& Drive() const noexcept { return FDrive; }
  // A path that is not one of the drives picks the drive it lies on.
  void SetDrive(const std::string& Value);
  int ItemIndex() const noexcept;
  void SetItemIndex(int Value);

  TDirectoryListBox* DirList() const noexcept { return FDirList; }
  void SetDirList(TDirectoryListBox* Value);

  void KeyDown(std::uint16_t& Key, TShiftState Shift) override;

  TNotifyEvent OnChange;

  static void DeclareProperties(korvane::TPropertyList& P);

 protected:
  void Notification(TComponent* AComponent, TOperation Operation) override;

 private:
  friend class TDirectoryListBox;
  // Shows the drive of Path without moving the directory list.
  void ShowDriveOf(const std::string& Path);
  void SetDriveValue(const std::string& Root);

  std::unique_ptr<TStringList> FItems;
  std::vector<std::string> FRoots;
  std::string FDrive;
  TDirectoryListBox* FDirList = nullptr;
};

namespace korvane {
// Registers TDirectoryListBox and TDriveComboBox so that form files can name
// them. Calling it again does nothing.
void RegisterFileCtrlClasses();
}  // namespace korvane
