// Files on Windows: the same contract as on POSIX systems (platform/core/Files.h)
// with the system's file functions. The temporary file of an atomic write
// is written through to the disk and moved over the target in one step.
#include <windows.h>

#include <atomic>
#include <filesystem>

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

[[noreturn]] void FailToRead(const std::string& FileName, const char* What, DWORD Error) {
  const std::string reason = SystemErrorText(Error);
  throw EFOpenError(FileName + ": " + What + ": " + reason, FileName, reason);
}

std::string ReadAll(const std::string& FileName) {
  const std::wstring name = Widen(FileName);
  const DWORD attributes = GetFileAttributesW(name.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
    throw EFOpenError(FileName + ": is a folder, not a file", FileName,
                      SystemErrorText(ERROR_DIRECTORY));
  const THandle file(CreateFileW(name.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                 nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  if (!file.Valid())
    FailToRead(FileName, "cannot open", GetLastError());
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
  return data;
}

}  // namespace

std::string ReadWholeFile(const std::string& FileName) {
  return ReadAll(FileName);
}

// The module's inputs are small: the file is read, not mapped.
TMappedFile::TMappedFile(const std::string& FileName) : FCopy(ReadAll(FileName)), FData(FCopy) {}

TMappedFile::~TMappedFile() = default;

void WriteFileAtomically(const std::string& FileName, std::string_view Data) {
  const auto fail = [&](const std::string& What, DWORD Error) {
    throw EFCreateError(FileName + ": " + What + ": " + SystemErrorText(Error));
  };
  const std::filesystem::path target(Widen(FileName));
  std::filesystem::path folder = target.parent_path();
  if (folder.empty())
    folder = L".";
  static std::atomic<unsigned> counter{0};
  std::wstring temp;
  HANDLE created = INVALID_HANDLE_VALUE;
  for (int attempt = 0; attempt < 100 && created == INVALID_HANDLE_VALUE; ++attempt) {
    temp = (folder / (L"." + target.filename().wstring() + L"." +
                      std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(counter++)))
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
  if (!MoveFileExW(temp.c_str(), target.c_str(),
                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    fail("cannot replace", GetLastError());
  renamed = true;
}

// Windows limits handles per process only by memory.
long OpenFileLimit() noexcept {
  return -1;
}

long RaiseOpenFileLimit() noexcept {
  return -1;
}

}  // namespace korvane
