// Files on POSIX systems (the contract is in platform/core/Files.h).
#include "platform/core/Files.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <thread>

#include "platform/posix/Fd.h"

namespace korvane {

namespace {

std::string SystemError(int Error) {
  return std::strerror(Error);
}

// A new, unique file: created with mode 0666 so that the umask applies (as
// to any new file) without reading the umask, which cannot be done without
// changing it for every thread for a moment. -1 (errno set) on failure.
int CreateUnique(const std::string& Prefix, std::string& Path) {
  static std::atomic<unsigned> counter{0};
  const auto stamp =
      static_cast<unsigned long long>(std::chrono::steady_clock::now().time_since_epoch().count());
  for (int attempt = 0; attempt < 100; ++attempt) {
    Path = Prefix + std::to_string(::getpid()) + "-" + std::to_string(counter++) + "-" +
           std::to_string(stamp % 1000000007ULL);
    const int fd = ::open(Path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST)
      return fd;
  }
  return -1;
}

// A temporary file beside the target, removed unless it was renamed into
// place.
class TTemporaryFile {
 public:
  explicit TTemporaryFile(const std::string& Prefix)
      : FFd(CreateUnique(Prefix, FPath)), FCreated(FFd.Valid()) {}
  TTemporaryFile(const TTemporaryFile&) = delete;
  TTemporaryFile& operator=(const TTemporaryFile&) = delete;
  ~TTemporaryFile() {
    if (FCreated && !FRenamed)
      ::unlink(FPath.c_str());
  }
  bool Valid() const noexcept { return FCreated; }
  TFd& Fd() noexcept { return FFd; }
  bool RenameTo(const std::string& Target) noexcept {
    FRenamed = ::rename(FPath.c_str(), Target.c_str()) == 0;
    return FRenamed;
  }

 private:
  std::string FPath;
  TFd FFd;
  bool FCreated;
  bool FRenamed = false;
};

}  // namespace

namespace {

[[noreturn]] void FailToRead(const std::string& FileName, const char* What, int Error) {
  const std::string reason = SystemError(Error);
  throw EFOpenError(FileName + ": " + What + ": " + reason, FileName, reason);
}

// The file opened for reading, with its status; a folder is refused.
TFd OpenForReading(const std::string& FileName, struct stat& St) {
  TFd fd(::open(FileName.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.Valid())
    FailToRead(FileName, "cannot open", errno);
  if (::fstat(fd.Get(), &St) != 0)
    FailToRead(FileName, "cannot read", errno);
  if (S_ISDIR(St.st_mode))
    throw EFOpenError(FileName + ": is a folder, not a file", FileName, SystemError(EISDIR));
  return fd;
}

// Reads what is left of Fd into a string, Hint bytes expected.
std::string ReadAll(const std::string& FileName, int Fd, std::size_t Hint) {
  // Straight into the result, in one read for a regular file; the size is
  // only a hint (the file may grow or shrink, or be a pipe that has none).
  std::string data;
  std::size_t used = 0;
  data.resize(Hint > 0 ? Hint + 1 : 65536);
  for (;;) {
    if (used == data.size())
      data.resize(data.size() * 2);
    const ssize_t n = ::read(Fd, data.data() + used, data.size() - used);
    if (n < 0) {
      if (errno == EINTR)
        continue;
      FailToRead(FileName, "cannot read", errno);
    }
    if (n == 0)
      break;
    used += static_cast<std::size_t>(n);
  }
  data.resize(used);
  return data;
}

}  // namespace

std::string ReadWholeFile(const std::string& FileName) {
  struct stat st {};
  const TFd fd = OpenForReading(FileName, st);
  return ReadAll(FileName, fd.Get(), st.st_size > 0 ? static_cast<std::size_t>(st.st_size) : 0);
}

TMappedFile::TMappedFile(const std::string& FileName) {
  struct stat st {};
  const TFd fd = OpenForReading(FileName, st);
  if (S_ISREG(st.st_mode) && st.st_size > 0) {
    const auto size = static_cast<std::size_t>(st.st_size);
    void* p = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd.Get(), 0);
    if (p != MAP_FAILED) {
      ::madvise(p, size, MADV_SEQUENTIAL);
      FMap = p;
      FData = std::string_view(static_cast<const char*>(p), size);
      return;
    }
  }
  // A pipe, an empty file (perhaps one of /proc), or a file that cannot be
  // mapped: read as any other.
  FCopy = ReadAll(FileName, fd.Get(), 0);
  FData = FCopy;
}

TMappedFile::~TMappedFile() {
  if (FMap)
    ::munmap(FMap, FData.size());
}

// ---------------------------------------------------------------------------
// TAtomicFileWriter

struct TAtomicFileWriter::TState {
  explicit TState(const std::string& Name)
      : FileName(Name),
        Folder(FolderOf(Name)),
        Temp((std::filesystem::path(Folder) /
              ("." + std::filesystem::path(Name).filename().string() + "."))
                 .string()) {}

  static std::string FolderOf(const std::string& Name) {
    const std::string folder = std::filesystem::path(Name).parent_path().string();
    return folder.empty() ? "." : folder;
  }

  [[noreturn]] void Fail(const std::string& What) const {
    throw EFCreateError(FileName + ": " + What + ": " + SystemError(errno));
  }

  // Hands what was written since the last call to the disk: only a hint,
  // a failure to write shows in the fsync.
  void StartWriteBack() noexcept {
#ifdef __linux__
    if (Written > Started)
      (void)::sync_file_range(Temp.Fd().Get(), static_cast<off_t>(Started),
                              static_cast<off_t>(Written - Started), SYNC_FILE_RANGE_WRITE);
#endif
    Started = Written;
  }

  // Syncs what was written so far on a thread of its own, while the caller
  // writes on: the disk's cache is emptied bit by bit, and the sync in
  // Commit waits only for what came after. A sync still running is left to
  // finish. A failure is kept for Commit, as the system reports it only once.
  void StartSync() {
    if (Syncing.load())
      return;
    if (Syncer.joinable())
      Syncer.join();
    Syncing = true;
    try {
      Syncer = std::jthread([this] {
        if (::fdatasync(Temp.Fd().Get()) != 0)
          SyncError = errno;
        Syncing = false;
      });
    } catch (const std::system_error&) {
      Syncing = false;  // no thread to be had: Commit's sync does it all
    }
  }

  // Waits for a sync started by StartSync; false (errno set) if it failed.
  bool FinishSync() {
    if (Syncer.joinable())
      Syncer.join();
    if (SyncError != 0) {
      errno = SyncError;
      return false;
    }
    return true;
  }

  std::string FileName;
  std::string Folder;
  TTemporaryFile Temp;
  std::size_t Written = 0;  // bytes in the temporary file
  std::size_t Started = 0;  // of those, the ones on their way to the disk
  std::size_t Synced = 0;   // of those, the ones a sync was started for
  bool Committed = false;
  std::atomic<bool> Syncing{false};
  std::atomic<int> SyncError{0};
  std::jthread Syncer;  // declared last: joined before the file closes
};

TAtomicFileWriter::TAtomicFileWriter(const std::string& FileName)
    : F(std::make_unique<TState>(FileName)) {
  if (!F->Temp.Valid())
    F->Fail("cannot create a temporary file in " + F->Folder);
  // The old file's permissions; a new file keeps what the umask gave it.
  struct stat old {};
  if (::stat(FileName.c_str(), &old) == 0 && ::fchmod(F->Temp.Fd().Get(), old.st_mode & 07777) != 0)
    F->Fail("cannot write");
}

TAtomicFileWriter::~TAtomicFileWriter() = default;

void TAtomicFileWriter::Write(std::string_view Data) {
  if (F->Committed || !F->Temp.Fd().Valid())
    throw EFCreateError(F->FileName + ": written after it was put in place");
  // Pieces of a few megabytes go to the disk as they fill, so that it
  // writes while the caller makes the rest.
  constexpr std::size_t piece = std::size_t{2} << 20;
  constexpr std::size_t syncEvery = std::size_t{4} << 20;
  while (!Data.empty()) {
    const ssize_t n = ::write(F->Temp.Fd().Get(), Data.data(), std::min(Data.size(), piece));
    if (n < 0) {
      if (errno == EINTR)
        continue;
      F->Fail("cannot write");
    }
    Data.remove_prefix(static_cast<std::size_t>(n));
    F->Written += static_cast<std::size_t>(n);
    if (F->Written - F->Started >= piece)
      F->StartWriteBack();
    if (F->Written - F->Synced >= syncEvery) {
      F->Synced = F->Written;
      F->StartSync();
    }
  }
}

void TAtomicFileWriter::Commit() {
  if (F->Committed || !F->Temp.Fd().Valid())
    throw EFCreateError(F->FileName + ": put in place twice");
  if (!F->FinishSync() || ::fsync(F->Temp.Fd().Get()) != 0 || !F->Temp.Fd().Close())
    F->Fail("cannot write");
  if (!F->Temp.RenameTo(F->FileName))
    F->Fail("cannot replace");
  F->Committed = true;
  // The rename is durable only once the directory is synced. A file system
  // that cannot sync a directory (EINVAL) offers nothing better.
  TFd dir(::open(F->Folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.Valid() && ::fsync(dir.Get()) != 0 && errno != EINVAL)
    F->Fail("replaced, but the folder could not be synced");
}

void WriteFileAtomically(const std::string& FileName, std::string_view Data) {
  TAtomicFileWriter out(FileName);
  out.Write(Data);
  out.Commit();
}

long OpenFileLimit() noexcept {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
    return -1;
  return static_cast<long>(limit.rlim_cur);
}

long RaiseOpenFileLimit() noexcept {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
    limit.rlim_cur = limit.rlim_max;
    (void)::setrlimit(RLIMIT_NOFILE, &limit);
  }
  return OpenFileLimit();
}

}  // namespace korvane
