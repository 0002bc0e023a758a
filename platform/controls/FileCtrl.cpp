/*
 * Lists directories and the drives they lie on, and keeps the two controls that show them in step.
 * DriveRoots gathers the roots from the mount table, and DriveOfPath matches a path to one of
 * them. A directory change rebuilds the list's rows, updates the linked label and drive box, and
 * runs the list's OnChange last; a drive pick goes the other way, into the list's SetDirectory.
 * SetDriveValue stops at an unchanged drive, which ends the round trip between the two. Exact
 * paths stay in FPaths and FRoots, parallel to the escaped text on show.
 */
#include "platform/controls/FileCtrl.h"

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <memory>

#include "platform/controls/FileCtrlPort.h"
#include "platform/core/Classes.h"
#include "platform/core/Files.h"

namespace korvane {

namespace {

// The non-empty pieces of Text between the separators.
std::vector<std::string_view> SplitNonEmpty(std::string_view Text, char Separator) {
  // The pieces are views into Text, so they are good only while its characters live. "/a//b" split
  // at '/' gives "a" and "b".
  std::vector<std::string_view> pieces;
  std::size_t p = 0;
  while (p < Text.size()) {
    // With no separator left, find returns npos; min turns that into the end of Text, so the last
    // piece is taken and the loop ends.
    const std::size_t q = std::min(Text.find(Separator, p), Text.size());
    if (q > p)
      pieces.push_back(Text.substr(p, q - p));
    p = q + 1;
  }
  return pieces;
}

}  // namespace

// ---------------------------------------------------------------------------
// Drives

std::string DecodeMountInfoField(std::string_view Field) {
  std::string out;
  out.reserve(Field.size());
  for (std::size_t i = 0; i < Field.size(); ++i) {
    const auto isOctal = [&](std::size_t k) {
      return k < Field.size() && Field[k] >= '0' && Field[k] <= '7';
    };
    // A first digit of at most 3 keeps the value within one byte: \377 is 255. \040 gives 0 * 64 +
    // 4 * 8 + 0 = 32, a space.
    if (Field[i] == '\\' && isOctal(i + 1) && isOctal(i + 2) && isOctal(i + 3) &&
        Field[i + 1] <= '3') {
      out += static_cast<char>((Field[i + 1] - '0') * 64 + (Field[i + 2] - '0') * 8 +
                               (Field[i + 3] - '0'));
      // The loop's own increment passes the backslash, and these 3 pass the digits.
      i += 3;
    } else {
      out += Field[i];
    }
  }
  return out;
}

bool IsVirtualFileSystem(std::string_view Type) {
  // Types are compared whole, so a FUSE file system such as "fuse.sshfs" still counts as real;
  // only the two FUSE types named here are left out.
  static constexpr std::string_view kVirtual[] = {
      "autofs",     "binfmt_misc", "bpf",      "cgroup",   "cgroup2", "configfs",
      "debugfs",    "devpts",      "devtmpfs", "efivarfs", "fusectl", "hugetlbfs",
      "mqueue",     "nsfs",        "proc",     "pstore",   "ramfs",   "rpc_pipefs",
      "securityfs", "selinuxfs",   "sysfs",    "tmpfs",    "tracefs", "fuse.gvfsd-fuse",
      "fuse.portal"};
  return std::find(std::begin(kVirtual), std::end(kVirtual), Type) != std::end(kVirtual);
}

std::vector<std::string> MountPointsFromMountInfo(std::string_view Text) {
  // id parent major:minor root mount-point options [optional...] - type source super
  std::vector<std::string> points;
  for (std::string_view line : SplitNonEmpty(Text, '\n')) {
    // The line is split before decoding, because a space inside a mount point is still written
    // \040 here and would otherwise break the field in two.
    const std::vector<std::string_view> fields = SplitNonEmpty(line, ' ');
    // The number of optional fields varies, so the type is found from the dash and not by a fixed
    // index. In "36 35 8:1 / /mnt rw - ext4 /dev/sda1 rw" the dash is at index 6, the least
    // allowed, the type at 7 and the mount point at 4.
    const auto dash = std::find(fields.begin(), fields.end(), "-");
    if (fields.size() < 6 || dash == fields.end() || dash - fields.begin() < 6 ||
        dash + 1 == fields.end()) {
      continue;
    }
    const std::string point = DecodeMountInfoField(fields[4]);
    if (point.empty() || point.front() != '/' || IsVirtualFileSystem(*(dash + 1)))
      continue;
    // Several mounts can be stacked on one directory, which gives several lines with the same
    // mount point.
    if (std::find(points.begin(), points.end(), point) == points.end())
      points.push_back(point);
  }
  return points;
}

namespace {

std::string& MountInfoPathSetting() {
  static std::string path = "/proc/self/mountinfo";
  return path;
}

bool IsDirectory(const std::string& Path) {
  // The error_code form returns false for a path that is missing or cannot be examined, where the
  // other form would throw.
  std::error_code ec;
  return std::filesystem::is_directory(Path, ec);
}

}  // namespace

const std::string& MountInfoPath() {
  return MountInfoPathSetting();
}

void SetMountInfoPath(std::string Path) {
  MountInfoPathSetting() = std::move(Path);
}

std::string HomeDirectory() {
  return port::HomeDirectory();
}

std::vector<std::string> DriveRoots(const std::string& MountInfoFile, const std::string& Home) {
  std::vector<std::string> roots{"/"};
  const auto add = [&](const std::string& root) {
    if (std::find(roots.begin(), roots.end(), root) == roots.end())
      roots.push_back(root);
  };
  if (!Home.empty())
    add(Home);
  // A mount table that cannot be read leaves the two roots that need none.
  std::string text;
  try {
    text = ReadWholeFile(MountInfoFile);
  } catch (const EFOpenError&) {
    return roots;
  }
  for (const std::string& point : MountPointsFromMountInfo(text)) {
    // A bind mount of a single file is no place to browse.
    if (IsDirectory(point))
      add(point);
  }
  return roots;
}

std::string DriveOfPath(const std::vector<std::string>& Roots, std::string_view Path) {
  // Starting from "/" covers the case where no root matches, which is also why the test below need
  // not treat "/" as a prefix.
  std::string best = "/";
  for (const std::string& root : Roots) {
    // The character after the prefix must be a slash, so "/home/al" does not claim
    // "/home/alice/x". The call to back() relies on roots that are not empty, as DriveRoots
    // supplies them.
    const bool inside = Path == root || (Path.starts_with(root) && root.back() != '/' &&
                                         Path.size() > root.size() && Path[root.size()] == '/');
    if (inside && root.size() > best.size())
      best = root;
  }
  return best;
}

// ---------------------------------------------------------------------------
// Directories

std::string NormalizePath(std::string_view Path, std::string_view Base) {
  // A stack of views into Path and Base: a name is pushed and ".." pops. "../c" against "/a/b"
  // pushes a and b, pops b and pushes c, giving "/a/c".
  std::vector<std::string_view> parts;
  const auto take = [&](std::string_view path) {
    for (std::string_view part : SplitNonEmpty(path, '/')) {
      if (part == "..") {
        if (!parts.empty())
          parts.pop_back();
      } else if (part != ".") {
        parts.push_back(part);
      }
    }
  };
  // Base goes onto the stack first, so that a leading ".." in Path can climb out of it. An empty
  // Path gives Base itself, reduced.
  if (Path.empty() || Path.front() != '/')
    take(Base);
  take(Path);
  std::string out;
  for (std::string_view part : parts) {
    out += '/';
    out += part;
  }
  return out.empty() ? "/" : out;
}

std::vector<std::string> PathComponents(std::string_view Path) {
  std::vector<std::string> parts{"/"};
  for (std::string_view part : SplitNonEmpty(Path, '/'))
    parts.emplace_back(part);
  return parts;
}

TDirectoryListing ListSubdirectories(const std::string& Dir) {
  TDirectoryListing result = port::ReadSubdirectories(Dir);
  std::sort(result.Names.begin(), result.Names.end(),
            [](const std::string& a, const std::string& b) { return CompareStrings(a, b) < 0; });
  return result;
}

namespace {

// The length of the well-formed UTF-8 sequence at S[i], or 0.
std::size_t Utf8SequenceAt(std::string_view S, std::size_t i) {
  const auto b = [&](std::size_t k) { return static_cast<unsigned char>(S[k]); };
  const unsigned char c = b(i);
  std::size_t n = 0;
  // These bounds apply to the second byte only; later ones may be anything from 0x80 to 0xBF. The
  // narrower cases refuse overlong forms (after 0xE0 and 0xF0), surrogates (0xED) and values above
  // U+10FFFF (0xF4).
  unsigned char lo = 0x80, hi = 0xBF;
  if (c >= 0xC2 && c <= 0xDF) {
    n = 2;
  } else if (c >= 0xE0 && c <= 0xEF) {
    n = 3;
    if (c == 0xE0)
      lo = 0xA0;
    if (c == 0xED)
      hi = 0x9F;  // no surrogates
  } else if (c >= 0xF0 && c <= 0xF4) {
    n = 4;
    if (c == 0xF0)
      lo = 0x90;
    if (c == 0xF4)
      hi = 0x8F;
  } else {
    return 0;
  }
  // A sequence cut off by the end of S must be refused before its following bytes are read.
  if (i + n > S.size())
    return 0;
  if (b(i + 1) < lo || b(i + 1) > hi)
    return 0;
  for (std::size_t k = 2; k < n; ++k) {
    if (b(i + k) < 0x80 || b(i + k) > 0xBF)
      return 0;
  }
  return n;
}

}  // namespace

std::string DisplayPath(std::string_view Path) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(Path.size());
  for (std::size_t i = 0; i < Path.size();) {
    const auto c = static_cast<unsigned char>(Path[i]);
    // A byte that starts no well-formed sequence falls through to the \x form alone, and scanning
    // resumes at the next byte. 0xFF becomes \xFF: 255 >> 4 and 255 & 15 are both 15.
    if (c >= 0x80) {
      if (const std::size_t n = Utf8SequenceAt(Path, i)) {
        out.append(Path.substr(i, n));
        i += n;
        continue;
      }
    }
    // Doubling the backslash keeps a name that contains the two characters \n apart from one that
    // contains a newline.
    if (c == '\\') {
      out += "\\\\";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c < 0x20 || c == 0x7F || c >= 0x80) {
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out += static_cast<char>(c);
    }
    ++i;
  }
  return out;
}

}  // namespace korvane

// ---------------------------------------------------------------------------
// TDirectoryListBox

namespace {

std::string ChildPath(const std::string& Dir, const std::string& Name) {
  // The root already ends in a slash; adding another would give "//name".
  return Dir == "/" ? "/" + Name : Dir + "/" + Name;
}

}  // namespace

TDirectoryListBox::TDirectoryListBox(TComponent* AOwner)
    : TCustomListBox(AOwner), FDirectory(korvane::port::WorkingDirectory()) {
  SetItemHeight(16);
  // No label or drive box is linked yet, so this fills the rows and nothing else.
  ReadDirectory();
}

TDirectoryListBox::~TDirectoryListBox() = default;

void TDirectoryListBox::SetDirectory(const std::string& Value) {
  const std::string directory = korvane::NormalizePath(Value, FDirectory);
  // Compared before FDirectory is overwritten. Change waits until the rows are rebuilt, so a
  // handler sees the new directory's rows.
  const bool changed = directory != FDirectory;
  FDirectory = directory;
  ReadDirectory();
  if (changed)
    Change();
}

void TDirectoryListBox::Update() {
  ReadDirectory();
}

void TDirectoryListBox::ReadDirectory() {
  korvane::TListBoxStrings& rows = *Rows();
  const korvane::TDirectoryListing listing = korvane::ListSubdirectories(FDirectory);
  FReadError = listing.Error;
  // FPaths and the rows share their indexes, so both are emptied here and the lambda below appends
  // to both.
  FPaths.clear();
  rows.BeginUpdate();
  rows.Clear();
  // Inserted where they belong whatever the list's sorting: the rows keep
  // their order of path first, then subdirectories.
  const auto add = [&](const std::string& text, std::string path) {
    rows.Insert(rows.Count(), text);
    FPaths.push_back(std::move(path));
  };
  std::string path;
  for (const std::string& part : korvane::PathComponents(FDirectory)) {
    // The path grows with each component: "/a/b" gives rows "/", "a" and "b" with the paths "/",
    // "/a" and "/a/b". FAncestors is then 3 and the current directory's row is 2.
    path = part == "/" ? part : ChildPath(path, part);
    add(korvane::DisplayPath(part), path);
  }
  FAncestors = rows.Count();
  if (!FReadError.empty()) {
    // The empty path marks this row as one that OpenRow must not open.
    add("Cannot read this directory: " + FReadError, {});
  } else {
    for (const std::string& name : listing.Names)
      add(korvane::DisplayPath(name), ChildPath(FDirectory, name));
  }
  rows.SetItemIndex(FAncestors - 1);
  rows.EndUpdate();
  // Going to the top first keeps the scroll position of the previous directory from carrying over.
  SetTopIndex(0);
  ScrollIntoView(FAncestors - 1);
  ShowDirectory();
  Invalidate();
}

void TDirectoryListBox::ShowDirectory() {
  if (FDirLabel) {
    std::string caption = korvane::DisplayPath(FDirectory);
    // An ampersand of the path is shown, not taken as the accelerator mark.
    if (FDirLabel->ShowAccelChar()) {
      // Each '&' is doubled and the step of 2 passes both, since a step of 1 would find the
      // inserted one again without end. "a&b" becomes "a&&b".
      for (std::size_t p = 0; (p = caption.find('&', p)) != std::string::npos; p += 2)
        caption.insert(p, 1, '&');
    }
    FDirLabel->SetCaption(caption);
  }
  // ShowDriveOf changes the box without calling back into SetDirectory. The box's OnChange
  // therefore runs before the list's own.
  if (FDriveCombo)
    FDriveCombo->ShowDriveOf(FDirectory);
}

void TDirectoryListBox::Change() {
  if (OnChange)
    OnChange(this);
}

void TDirectoryListBox::SetDirLabel(TLabel* Value) {
  if (FDirLabel == Value)
    return;
  if (FDirLabel)
    FDirLabel->RemoveFreeNotification(this);
  FDirLabel = Value;
  if (Value) {
    // The notification lets Notification clear FDirLabel when the label is destroyed, so the
    // pointer is not left dangling.
    Value->FreeNotification(this);
    ShowDirectory();
  }
}

std::string TDirectoryListBox::GetItemPath(int Index) const {
  if (Index < 0 || Index >= Items()->Count())
    ListIndexError(Index);
  // The list can briefly have more rows than FPaths has entries, since ReadDirectory inserts the
  // row first; such a row gives an empty path.
  return static_cast<std::size_t>(Index) < FPaths.size() ? FPaths[static_cast<std::size_t>(Index)]
                                                         : std::string();
}

bool TDirectoryListBox::OpenRow(int Index) {
  // This must be a copy: SetDirectory clears FPaths while the path is still in use.
  const std::string path = GetItemPath(Index);
  if (!path.empty())
    SetDirectory(path);
  return true;
}

void TDirectoryListBox::Notification(TComponent* AComponent, TOperation Operation) {
  inherited::Notification(AComponent, Operation);
  if (Operation != opRemove)
    return;
  if (AComponent == FDirLabel)
    FDirLabel = nullptr;
  if (AComponent == FDriveCombo)
    FDriveCombo = nullptr;
}

void TDirectoryListBox::DeclareProperties(korvane::TPropertyList& P) {
  Publish(P, {"Align"});
  PublishColor(P, clWindow);
  P.Component("DirLabel", &TDirectoryListBox::DirLabel, &TDirectoryListBox::SetDirLabel);
  Publish(P, {"DragCursor", "DragMode", "Enabled", "Font"});
  // The default of 16 matches the height set in the constructor.
  P.Integer("ItemHeight", &TDirectoryListBox::ItemHeight, &TDirectoryListBox::SetItemHeight, 16);
  Publish(P, {"ParentColor", "ParentFont", "ParentShowHint", "PopupMenu", "ShowHint", "TabOrder"});
  P.Boolean("TabStop", &TDirectoryListBox::TabStop, &TDirectoryListBox::SetTabStop, true);
  Publish(P, {"Visible"});
  P.Event("OnChange", &TDirectoryListBox::OnChange);
  Publish(P, {"OnClick", "OnDblClick", "OnDragDrop", "OnDragOver", "OnEndDrag", "OnEnter", "OnExit",
              "OnKeyDown", "OnMouseDown", "OnMouseMove", "OnMouseUp"});
}

// ---------------------------------------------------------------------------
// TDriveComboBox

TDriveComboBox::TDriveComboBox(TComponent* AOwner)
    : TWinControl(AOwner), FItems(std::make_unique<TStringList>()) {
  SetTabStop(true);
  InitColor(clWindow);
  // The drives must be read before DriveOfPath can match the working directory against them.
  UpdateDrives();
  FDrive = korvane::DriveOfPath(FRoots, korvane::port::WorkingDirectory());
}

TDriveComboBox::~TDriveComboBox() = default;

void TDriveComboBox::UpdateDrives() {
  // FRoots and FItems are filled in the same order, so one index serves both. FDrive is not
  // touched here, even when its root has gone from the new list.
  FRoots = korvane::DriveRoots(korvane::MountInfoPath(), korvane::HomeDirectory());
  FItems->BeginUpdate();
  FItems->Clear();
  for (const std::string& root : FRoots)
    FItems->Add(korvane::DisplayPath(root));
  FItems->EndUpdate();
  Invalidate();
}

int TDriveComboBox::ItemIndex() const noexcept {
  const auto it = std::find(FRoots.begin(), FRoots.end(), FDrive);
  // -1 means that the current drive was no longer among the roots at the last UpdateDrives.
  return it == FRoots.end() ? -1 : static_cast<int>(it - FRoots.begin());
}

void TDriveComboBox::SetItemIndex(int Value) {
  // -1 stands for no choice and is ignored, while other values outside the list raise an error.
  if (Value == -1)
    return;
  if (Value < 0 || Value >= static_cast<int>(FRoots.size()))
    ListIndexError(Value);
  SetDrive(FRoots[static_cast<std::size_t>(Value)]);
}

void TDriveComboBox::SetDrive(const std::string& Value) {
  // A relative Value is taken from "/", not from the list's directory. With the roots "/" and
  // "/home/al", "/home/al/docs" picks "/home/al", and the list goes there and not to docs. The
  // path and root are copies, because Value may refer into FRoots, which a handler can rebuild
  // through UpdateDrives.
  const std::string path = korvane::NormalizePath(Value, "/");
  const bool isRoot = std::find(FRoots.begin(), FRoots.end(), path) != FRoots.end();
  const std::string root = isRoot ? path : korvane::DriveOfPath(FRoots, path);
  // Picking a drive always takes the list to its root, also the drive it
  // already shows (the list may be deep inside it).
  SetDriveValue(root);
  // The list answers through ShowDriveOf, which finds this drive already set, so one pick does not
  // run OnChange twice.
  if (FDirList)
    FDirList->SetDirectory(root);
}

void TDriveComboBox::SetDriveValue(const std::string& Root) {
  if (FDrive == Root)
    return;
  // Stored before OnChange runs, so a handler reads the new drive and a nested call with the same
  // root returns at once.
  FDrive = Root;
  Invalidate();
  if (OnChange)
    OnChange(this);
}

void TDriveComboBox::ShowDriveOf(const std::string& Path) {
  SetDriveValue(korvane::DriveOfPath(FRoots, Path));
}

void TDriveComboBox::SetDirList(TDirectoryListBox* Value) {
  if (FDirList == Value)
    return;
  if (FDirList) {
    // A list remembers only the box linked to it last, so the link is cleared only if it still
    // points here; another box may have taken the list over.
    if (FDirList->FDriveCombo == this)
      FDirList->FDriveCombo = nullptr;
    FDirList->RemoveFreeNotification(this);
  }
  FDirList = Value;
  if (Value) {
    Value->FDriveCombo = this;
    Value->FreeNotification(this);
    // ShowDriveOf is used because SetDrive would move the list to the root of its drive.
    ShowDriveOf(Value->Directory());
  }
}

void TDriveComboBox::KeyDown(std::uint16_t& Key, TShiftState Shift) {
  // The inherited handling goes first and may change Key; what it leaves decides whether the box
  // moves.
  inherited::KeyDown(Key, Shift);
  if (Key != VK_UP && Key != VK_DOWN)
    return;
  const int count = static_cast<int>(FRoots.size());
  const int current = ItemIndex();
  // The clamp needs count to be at least 1, which holds because DriveRoots starts with "/". With
  // three drives and the last one current, Down gives clamp(3, 0, 2) = 2, so nothing moves. From
  // -1 both keys lead to 0.
  const int next = std::clamp(current + (Key == VK_DOWN ? 1 : -1), 0, count - 1);
  // Zero marks the key as used, also at either end of the list where the drive does not change.
  Key = 0;
  if (count > 0 && next != current)
    SetItemIndex(next);
}

void TDriveComboBox::Notification(TComponent* AComponent, TOperation Operation) {
  inherited::Notification(AComponent, Operation);
  // Without this, the next pick would call SetDirectory on a destroyed list.
  if (Operation == opRemove && AComponent == FDirList)
    FDirList = nullptr;
}

void TDriveComboBox::DeclareProperties(korvane::TPropertyList& P) {
  Publish(P, {"Align"});
  PublishColor(P, clWindow);
  P.Component("DirList", &TDriveComboBox::DirList, &TDriveComboBox::SetDirList);
  Publish(P, {"DragCursor", "DragMode", "Enabled", "Font", "ParentColor", "ParentFont",
              "ParentShowHint", "PopupMenu", "ShowHint", "TabOrder"});
  // The default of true matches the SetTabStop call in the constructor.
  P.Boolean("TabStop", &TDriveComboBox::TabStop, &TDriveComboBox::SetTabStop, true);
  Publish(P, {"Visible"});
  P.Event("OnChange", &TDriveComboBox::OnChange);
  Publish(P, {"OnClick", "OnDblClick", "OnDragDrop", "OnDragOver", "OnEndDrag", "OnEnter", "OnExit",
              "OnKeyDown"});
}

void korvane::RegisterFileCtrlClasses() {
  RegisterClasses({TDirectoryListBox::StaticClass(), TDriveComboBox::StaticClass()});
}
