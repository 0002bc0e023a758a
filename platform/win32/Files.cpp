// Files on Windows: the same contract as on POSIX systems (platform/core/Files.h)
// with the system's file functions. The temporary file of an atomic write
// is written through to the disk and put in place in one step by
// ReplaceFileW, which keeps the old file's attributes and security (a new
// file is moved into place). What differs: the owner is the system's to
// keep; the lock is a byte-range lock (LockFileEx) of a byte beyond any
// file's end, which other programs' reads and writes do not meet; a
// temporary file left by a process that has gone is recognised by its
// process number alone, as a file still being written cannot be removed.
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/core/Files.h"
#include "platform/win32/WinText.h"

namespace korvane {

namespace {

using win32::SystemErrorText;
using win32::Widen;

// A handle closed when it goes.
class THandle {
 public:
  explicit THandle(HANDLE H) noexcept : FHandle(H) {}
  THandle(const THandle&) = delete;
  THandle& operator=(const THandle&) = delete;
  THandle(THandle&& Other) noexcept : FHandle(Other.FHandle) {
    Other.FHandle = INVALID_HANDLE_VALUE;
  }
  THandle& operator=(THandle&& Other) noexcept {
    if (this != &Other) {
      if (Valid())
        CloseHandle(FHandle);
      FHandle = Other.FHandle;
      Other.FHandle = INVALID_HANDLE_VALUE;
    }
    return *this;
  }
  ~THandle() {
    if (Valid())
      CloseHandle(FHandle);
  }
  HANDLE Get() const noexcept { return FHandle; }
  bool Valid() const noexcept { return FHandle != INVALID_HANDLE_VALUE && FHandle != nullptr; }
  bool Close() noexcept {
    const HANDLE h = FHandle;
    FHandle = INVALID_HANDLE_VALUE;
    return CloseHandle(h) != 0;
  }

 private:
  HANDLE FHandle;
};

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// The error code comes in as a parameter, so callers fetch it right after the failed call, before
// other work can overwrite it.
[[noreturn]] void FailToRead(const std::string& FileName, const char* What, DWORD Error) {
  const std::string reason = SystemErrorText(Error);
  throw EFOpenError(FileName + ": " + What + ": " + reason, FileName, reason);
}

TFileStamp StampFrom(const BY_HANDLE_FILE_INFORMATION& Info) {
  TFileStamp s;
  s.Known = true;
  s.Device = Info.dwVolumeSerialNumber;
  s.Inode = (static_cast<std::uint64_t>(Info.nFileIndexHigh) << 32) | Info.nFileIndexLow;
  s.Size = static_cast<std::int64_t>((static_cast<std::uint64_t>(Info.nFileSizeHigh) << 32) |
                                     Info.nFileSizeLow);
  const std::uint64_t ticks =
      (static_cast<std::uint64_t>(Info.ftLastWriteTime.dwHighDateTime) << 32) |
      Info.ftLastWriteTime.dwLowDateTime;
  s.ModifiedNs = static_cast<std::int64_t>(ticks * 100);
  return s;
}

bool InfoOf(HANDLE File, BY_HANDLE_FILE_INFORMATION& Info) {
  return GetFileInformationByHandle(File, &Info) != 0;
}

std::string ReadAll(const std::string& FileName, TFileStamp* Stamp) {
  const std::wstring name = Widen(FileName);
  const DWORD attributes = GetFileAttributesW(name.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
    throw EFOpenError(FileName + ": is a folder, not a file", FileName,
                      SystemErrorText(ERROR_DIRECTORY));
  const THandle file(CreateFileW(name.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                 nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  if (!file.Valid())
    FailToRead(FileName, "cannot open", GetLastError());
  BY_HANDLE_FILE_INFORMATION before{};
  const bool disk = GetFileType(file.Get()) == FILE_TYPE_DISK && InfoOf(file.Get(), before);
  LARGE_INTEGER size{};
  std::string data;
  data.resize(GetFileSizeEx(file.Get(), &size) && size.QuadPart > 0
                  ? static_cast<std::size_t>(size.QuadPart) + 1
                  : 65536);
  std::size_t used = 0;
  for (;;) {
    if (used == data.size())
      data.resize(data.size() * 2);
    const DWORD want = static_cast<DWORD>(std::min<std::size_t>(data.size() - used, 1u << 30));
    DWORD n = 0;
    if (!ReadFile(file.Get(), data.data() + used, want, &n, nullptr))
      FailToRead(FileName, "cannot read", GetLastError());
    if (n == 0)
      break;
    used += n;
  }
  data.resize(used);
  // A file written, cut or grown while it was read gives a mix of its
  // versions.
  BY_HANDLE_FILE_INFORMATION after{};
  if (disk && (!InfoOf(file.Get(), after) || StampFrom(after) != StampFrom(before)))
    throw EFOpenError(FileName + ": the file changed while it was read", FileName,
                      "the file changed while it was read");
  if (Stamp && disk)
    *Stamp = StampFrom(before);
  return data;
}

// The files this process holds a TFileLock on, so that its own saves of
// them do not wait for themselves (a lock belongs to a handle).
std::mutex gHeldMutex;
std::vector<std::pair<std::uint64_t, std::uint64_t>> gHeld;

bool HeldHere(const TFileStamp& S) {
  const std::lock_guard<std::mutex> lock(gHeldMutex);
  return std::find(gHeld.begin(), gHeld.end(), std::pair{S.Device, S.Inode}) != gHeld.end();
}

// A lock of one byte far beyond any file's end: readers and writers of the
// content are not held up by it, as they would be by a lock of the content.
bool LockFar(HANDLE File) {
  OVERLAPPED at{};
  at.Offset = 0xFFFFFFFEu;
  at.OffsetHigh = 0x7FFFFFFFu;
  return LockFileEx(File, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at) != 0;
}

// The file a save of Name replaces: Name itself, or the file a symbolic
// link leads to. Raises for a link that leads nowhere.
std::wstring LinkTarget(const std::string& FileName, const std::wstring& Name) {
  const DWORD attributes = GetFileAttributesW(Name.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_REPARSE_POINT))
    return Name;
  const THandle file(CreateFileW(Name.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr,
                                 OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!file.Valid()) {
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
      throw EFCreateError(FileName +
                          ": is a symbolic link to a file that does not exist; a save does not "
                          "create a file through a dangling link");
    throw EFCreateError(FileName + ": cannot open: " + SystemErrorText(error));
  }
  std::wstring target(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n =
        GetFinalPathNameByHandleW(file.Get(), target.data(), static_cast<DWORD>(target.size()), 0);
    if (n == 0)
      return Name;  // the link itself, as before
    if (n < target.size()) {
      target.resize(n);
      return target;
    }
    target.resize(n + 1);
  }
}

// The file at Path opened and, when Lock is true, locked (unless this
// process holds a TFileLock on it), with its information. An invalid handle
// when there is no file; raises for a folder or device, or when the lock is
// not had in Wait.
THandle OpenLocked(const std::string& FileName, const std::wstring& Path,
                   BY_HANDLE_FILE_INFORMATION& Info, std::chrono::milliseconds Wait,
                   bool Lock = true) {
  const auto deadline = std::chrono::steady_clock::now() + Wait;
  for (;;) {
    const DWORD attributes = GetFileAttributesW(Path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
      return THandle(INVALID_HANDLE_VALUE);
    if (attributes & FILE_ATTRIBUTE_DIRECTORY)
      throw EFCreateError(FileName + ": is a folder; only a regular file is replaced");
    THandle file(CreateFileW(Path.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.Valid() && GetLastError() == ERROR_ACCESS_DENIED)
      file = THandle(CreateFileW(Path.c_str(), GENERIC_WRITE, kShareAll, nullptr, OPEN_EXISTING,
                                 FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.Valid()) {
      const DWORD error = GetLastError();
      if (error == ERROR_FILE_NOT_FOUND)
        continue;  // gone since: looked at again
      throw EFCreateError(FileName + ": cannot open: " + SystemErrorText(error));
    }
    if (GetFileType(file.Get()) != FILE_TYPE_DISK)
      throw EFCreateError(FileName + ": is a device; only a regular file is replaced");
    if (!InfoOf(file.Get(), Info))
      throw EFCreateError(FileName + ": cannot open: " + SystemErrorText(GetLastError()));
    if (!Lock || HeldHere(StampFrom(Info)))
      return file;
    while (!LockFar(file.Get())) {
      const DWORD error = GetLastError();
      if (error != ERROR_LOCK_VIOLATION && error != ERROR_IO_PENDING)
        throw EFCreateError(FileName + ": cannot lock: " + SystemErrorText(error));
      if (std::chrono::steady_clock::now() >= deadline)
        throw EFChangedError(FileName +
                             ": is being edited or saved by another program (it holds the "
                             "file's lock); try again once it is done");
      Sleep(20);
    }
    return file;
  }
}

// Refuses to replace a file the user may not write, or one with other names
// that a replacement would part it from.
void CheckReplaceable(const std::string& FileName, const std::wstring& Path,
                      const BY_HANDLE_FILE_INFORMATION& Info) {
  if (Info.nNumberOfLinks > 1)
    throw EFCreateError(FileName + ": has " + std::to_string(Info.nNumberOfLinks) +
                        " hard links; a save would part this name from the others (a new file "
                        "put in its place) or could leave every name half-written (a write in "
                        "place), so it is not replaced. Save to another name and copy that over "
                        "the file to change them all");
  if (Info.dwFileAttributes & FILE_ATTRIBUTE_READONLY)
    throw EFCreateError(FileName + ": is read-only; the file is left as it was");
  const THandle probe(CreateFileW(Path.c_str(), GENERIC_WRITE, kShareAll, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!probe.Valid())
    throw EFCreateError(FileName + ": cannot write: " + SystemErrorText(GetLastError()) +
                        "; the file is left as it was");
}

// Removes the temporary files (".NAME.korvane-PID-N") that processes which
// have gone left in Folder; one still being written is open without sharing
// and cannot be removed.
void RemoveLeftovers(const std::filesystem::path& Folder, const std::wstring& Prefix) {
  WIN32_FIND_DATAW found{};
  const HANDLE search = FindFirstFileW((Folder / (Prefix + L"*")).c_str(), &found);
  if (search == INVALID_HANDLE_VALUE)
    return;
  do {
    const std::wstring rest = std::wstring(found.cFileName).substr(Prefix.size());
    const std::size_t dash = rest.find(L'-');
    if (dash == 0 || dash == std::wstring::npos || dash > 10 ||
        rest.find_first_not_of(L"0123456789") != dash)
      continue;
    const auto pid = static_cast<DWORD>(std::stoul(rest.substr(0, dash)));
    if (pid == GetCurrentProcessId())
      continue;
    const HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, pid);
    if (process) {
      CloseHandle(process);
      continue;
    }
    if (GetLastError() == ERROR_INVALID_PARAMETER)
      DeleteFileW((Folder / found.cFileName).c_str());
  } while (FindNextFileW(search, &found));
  FindClose(search);
}

}  // namespace

TFileStamp StampOf(const std::string& FileName) {
  const THandle file(CreateFileW(Widen(FileName).c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr,
                                 OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  BY_HANDLE_FILE_INFORMATION info{};
  return file.Valid() && InfoOf(file.Get(), info) ? StampFrom(info) : TFileStamp{};
}

std::string ReadWholeFile(const std::string& FileName, TFileStamp* Stamp) {
  return ReadAll(FileName, Stamp);
}

struct TFileLock::TState {
  THandle File{INVALID_HANDLE_VALUE};
  std::pair<std::uint64_t, std::uint64_t> Key{};
  bool Registered = false;
  ~TState() {
    if (Registered) {
      const std::lock_guard<std::mutex> lock(gHeldMutex);
      gHeld.erase(std::find(gHeld.begin(), gHeld.end(), Key));
    }
  }
};

TFileLock::TFileLock(const std::string& FileName, std::chrono::milliseconds Wait)
    : F(std::make_unique<TState>()) {
  BY_HANDLE_FILE_INFORMATION info{};
  try {
    const std::wstring name = Widen(FileName);
    F->File = OpenLocked(FileName, LinkTarget(FileName, name), info, Wait);
  } catch (const EFChangedError&) {
    throw;
  } catch (const EFCreateError& e) {
    throw EFOpenError(e.Message(), FileName, e.Message());
  }
  if (!F->File.Valid())
    FailToRead(FileName, "cannot open", ERROR_FILE_NOT_FOUND);
  const TFileStamp stamp = StampFrom(info);
  F->Key = {stamp.Device, stamp.Inode};
  const std::lock_guard<std::mutex> lock(gHeldMutex);
  gHeld.push_back(F->Key);
  F->Registered = true;
}

TFileLock::~TFileLock() = default;

TFileStamp WriteFileAtomically(const std::string& FileName, std::string_view Data,
                               const TFileStamp* Expected) {
  const auto fail = [&](const std::string& What, DWORD Error) {
    throw EFCreateError(FileName + ": " + What + ": " + SystemErrorText(Error));
  };
  const auto changed = [&](const char* How) {
    throw EFChangedError(FileName + ": " + How +
                         " since it was read (another program saved it?); it was not "
                         "replaced, and the changes made here are not in it");
  };
  // Checks the file to be replaced (File null when there is none).
  const auto check = [&](const std::wstring& Path, HANDLE File,
                         const BY_HANDLE_FILE_INFORMATION& Info) {
    if (!File) {
      if (Expected && Expected->Known)
        changed("is gone");
      return;
    }
    CheckReplaceable(FileName, Path, Info);
    if (Expected && Expected->Known) {
      const TFileStamp now = StampFrom(Info);
      if (!now.SameFile(*Expected))
        changed("was replaced by another file");
      if (now != *Expected)
        changed("was changed");
    }
  };
  const std::wstring targetName = LinkTarget(FileName, Widen(FileName));
  const std::filesystem::path target(targetName);
  std::filesystem::path folder = target.parent_path();
  if (folder.empty())
    folder = L".";
  const std::wstring prefix = L"." + target.filename().wstring() + L".korvane-";
  {
    BY_HANDLE_FILE_INFORMATION info{};
    const THandle old(OpenLocked(FileName, targetName, info, {}, false));
    check(targetName, old.Valid() ? old.Get() : nullptr, info);
  }
  RemoveLeftovers(folder, prefix);
  static std::atomic<unsigned> counter{0};
  std::wstring temp;
  HANDLE created = INVALID_HANDLE_VALUE;
  for (int attempt = 0; attempt < 100 && created == INVALID_HANDLE_VALUE; ++attempt) {
    temp = (folder /
            (prefix + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(counter++)))
               .wstring();
    created = CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                          FILE_ATTRIBUTE_NORMAL, nullptr);
    if (created == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS)
      break;
  }
  THandle file(created);
  if (!file.Valid())
    fail("cannot create a temporary file in " + folder.string(), GetLastError());
  bool renamed = false;
  struct TRemove {
    const std::wstring& Path;
    const bool& Renamed;
    ~TRemove() {
      if (!Renamed)
        DeleteFileW(Path.c_str());
    }
  } remove{temp, renamed};
  std::size_t done = 0;
  while (done < Data.size()) {
    const DWORD want = static_cast<DWORD>(std::min<std::size_t>(Data.size() - done, 1u << 24));
    DWORD n = 0;
    if (!WriteFile(file.Get(), Data.data() + done, want, &n, nullptr))
      fail("cannot write", GetLastError());
    done += n;
  }
  if (!FlushFileBuffers(file.Get()) || !file.Close())
    fail("cannot write", GetLastError());
  // Checked again under the file's lock, and replaced while it is held.
  BY_HANDLE_FILE_INFORMATION info{};
  THandle old(OpenLocked(FileName, targetName, info, std::chrono::seconds(10)));
  check(targetName, old.Valid() ? old.Get() : nullptr, info);
  // ReplaceFileW keeps what it can of the old file (its attributes, its
  // security, its creation time); a new file is moved into place.
  bool replaced = false;
  if (old.Valid())
    replaced = ReplaceFileW(targetName.c_str(), temp.c_str(), nullptr,
                            REPLACEFILE_IGNORE_MERGE_ERRORS | REPLACEFILE_IGNORE_ACL_ERRORS,
                            nullptr, nullptr) != 0;
  if (!replaced && !MoveFileExW(temp.c_str(), targetName.c_str(),
                                MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    fail("cannot replace", GetLastError());
  renamed = true;
  old.Close();
  return StampOf(FileName);
}

// Windows limits handles per process only by memory.
long OpenFileLimit() noexcept {
  // A negative result stands for no fixed limit, not for an error.
  return -1;
}

long RaiseOpenFileLimit() noexcept {
  return -1;
}

}  // namespace korvane
