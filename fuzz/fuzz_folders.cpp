// The folder list on any bytes, as the Find Database dialog's directory
// list reads a folder: the input names folders (NUL between them, '/'
// between the levels of one), which are made in a scratch folder, and the
// list is taken through them. Every row shows printable UTF-8, every
// subfolder row gives the exact bytes of its folder's path, which exists;
// opening a row lists that folder; a path typed in (the first name, taken
// from the scratch folder) is normalized and never leaves "/". Anything
// else (a crash, a sanitizer report, an exception) is a fault.
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/FuzzChecks.h"
#include "platform/controls/FileCtrl.h"

namespace {

// A scratch folder for every input, emptied before each and removed when the
// fuzzer ends.
struct TScratch {
  TScratch() {
    char name[] = "/tmp/korvane-fuzz-folders-XXXXXX";
    if (!::mkdtemp(name))
      std::abort();
    Path = name;
  }
  ~TScratch() {
    std::error_code ec;
    std::filesystem::remove_all(Path, ec);
  }
  void Empty() const {
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(Path, ec))
      std::filesystem::remove_all(e.path(), ec);
  }
  std::string Path;
};

std::vector<std::string_view> Split(std::string_view Text, char Separator) {
  std::vector<std::string_view> pieces;
  for (;;) {
    const std::size_t at = Text.find(Separator);
    pieces.push_back(Text.substr(0, at));
    if (at == std::string_view::npos)
      return pieces;
    Text.remove_prefix(at + 1);
  }
}

bool IsFolder(const std::string& Path) {
  struct stat st {};
  return ::stat(Path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Every row shown, and each subfolder row's path that of a folder in Dir.
void CheckList(const TDirectoryListBox& List, const std::string& Dir) {
  if (List.Directory() != Dir)
    std::abort();
  const int first = List.DirectoryRow() + 1;
  if (first != static_cast<int>(korvane::PathComponents(Dir).size()))
    std::abort();
  for (int i = 0; i < List.Items()->Count(); ++i) {
    korvane::fuzz::CheckShown(List.Items()->Strings(i));
    if (i < first || !List.ReadError().empty())
      continue;
    const std::string path = List.GetItemPath(i);
    const std::string prefix = Dir == "/" ? "/" : Dir + "/";
    if (path.compare(0, prefix.size(), prefix) != 0 ||
        path.find('/', prefix.size()) != std::string::npos || !IsFolder(path))
      std::abort();
    if (List.Items()->Strings(i) != korvane::DisplayPath(path.substr(prefix.size())))
      std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const TScratch scratch;
  scratch.Empty();
  const std::vector<std::string_view> names =
      Split(std::string_view(reinterpret_cast<const char*>(data), size), '\0');
  int made = 0;
  for (std::string_view name : names) {
    std::string path = scratch.Path;
    int depth = 0;
    for (std::string_view level : Split(name, '/')) {
      if (level.empty() || level == "." || level == ".." || level.size() > 255 || ++depth > 8 ||
          made >= 64)
        break;
      path += '/';
      path += level;
      if (::mkdir(path.c_str(), 0700) == 0)
        ++made;
    }
  }

  auto* list = new TDirectoryListBox(nullptr);
  list->SetDirectory(scratch.Path);
  CheckList(*list, scratch.Path);
  // Down into each subfolder of the scratch folder, and one level further.
  const int first = list->DirectoryRow() + 1;
  std::vector<std::string> children;
  for (int i = first; i < list->Items()->Count(); ++i)
    children.push_back(list->GetItemPath(i));
  for (const std::string& child : children) {
    list->SetDirectory(child);
    CheckList(*list, child);
    if (list->Items()->Count() > list->DirectoryRow() + 1) {
      const std::string grandchild = list->GetItemPath(list->DirectoryRow() + 1);
      list->SetDirectory(grandchild);
      CheckList(*list, grandchild);
    }
  }
  // A path typed in, from the scratch folder: normalized, never above "/",
  // and only read while it stays in the scratch folder.
  if (!names.empty()) {
    const std::string typed(names.front());
    const std::string normal = korvane::NormalizePath(typed, scratch.Path);
    if (normal.empty() || normal.front() != '/' || normal.find("//") != std::string::npos ||
        (normal.size() > 1 && normal.back() == '/'))
      std::abort();
    if (normal == scratch.Path || normal.starts_with(scratch.Path + "/")) {
      list->SetDirectory(scratch.Path);
      list->SetDirectory(typed);
      CheckList(*list, normal);
    }
  }
  delete list;
  return 0;
}
