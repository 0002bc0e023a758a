#include "platform/Files.h"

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

namespace korvane {

namespace {

std::string SystemError(int Error) {
  return std::strerror(Error);
}

// A descriptor closed when it goes.
class TFd {
 public:
  explicit TFd(int Fd) noexcept : FFd(Fd) {}
  TFd(const TFd&) = delete;
  TFd& operator=(const TFd&) = delete;
  ~TFd() {
    if (FFd >= 0)
      ::close(FFd);
  }
  int Get() const noexcept { return FFd; }
  bool Valid() const noexcept { return FFd >= 0; }
  // Gives the descriptor up without closing it.
  int Release() noexcept {
    const int fd = FFd;
    FFd = -1;
    return fd;
  }
  // Closes now; false (errno set) when the close reports an error.
  bool Close() noexcept {
    const int fd = FFd;
    FFd = -1;
    return ::close(fd) == 0;
  }

 private:
  int FFd;
};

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
int OpenForReading(const std::string& FileName, struct stat& St) {
  TFd fd(::open(FileName.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.Valid())
    FailToRead(FileName, "cannot open", errno);
  if (::fstat(fd.Get(), &St) != 0)
    FailToRead(FileName, "cannot read", errno);
  if (S_ISDIR(St.st_mode))
    throw EFOpenError(FileName + ": is a folder, not a file", FileName, SystemError(EISDIR));
  const int result = fd.Get();
  (void)fd.Release();
  return result;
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
  const TFd fd(OpenForReading(FileName, st));
  return ReadAll(FileName, fd.Get(), st.st_size > 0 ? static_cast<std::size_t>(st.st_size) : 0);
}

TMappedFile::TMappedFile(const std::string& FileName) {
  struct stat st {};
  const TFd fd(OpenForReading(FileName, st));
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

void WriteFileAtomically(const std::string& FileName, std::string_view Data) {
  const auto fail = [&](const std::string& What) {
    throw EFCreateError(FileName + ": " + What + ": " + SystemError(errno));
  };
  const std::filesystem::path target(FileName);
  std::filesystem::path folder = target.parent_path();
  if (folder.empty())
    folder = ".";
  TTemporaryFile temp((folder / ("." + target.filename().string() + ".")).string());
  if (!temp.Valid())
    fail("cannot create a temporary file in " + folder.string());
  // The old file's permissions; a new file keeps what the umask gave it.
  struct stat old {};
  if (::stat(FileName.c_str(), &old) == 0 && ::fchmod(temp.Fd().Get(), old.st_mode & 07777) != 0)
    fail("cannot write");
  // A large file goes in pieces, each handed to the disk as soon as it is
  // written, so that the disk writes while the rest is copied and the sync
  // below waits only for the last pieces.
  constexpr std::size_t piece = std::size_t{4} << 20;
  std::size_t done = 0;
  while (done < Data.size()) {
    const std::size_t want =
        Data.size() > 2 * piece ? std::min(piece, Data.size() - done) : Data.size() - done;
    const ssize_t n = ::write(temp.Fd().Get(), Data.data() + done, want);
    if (n < 0) {
      if (errno == EINTR)
        continue;
      fail("cannot write");
    }
#ifdef __linux__
    // Only a hint: a failure to write shows in the fsync.
    if (Data.size() > 2 * piece)
      (void)::sync_file_range(temp.Fd().Get(), static_cast<off_t>(done), n, SYNC_FILE_RANGE_WRITE);
#endif
    done += static_cast<std::size_t>(n);
  }
  if (::fsync(temp.Fd().Get()) != 0 || !temp.Fd().Close())
    fail("cannot write");
  if (!temp.RenameTo(FileName))
    fail("cannot replace");
  // The rename is durable only once the directory is synced. A file system
  // that cannot sync a directory (EINVAL) offers nothing better.
  TFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.Valid() && ::fsync(dir.Get()) != 0 && errno != EINVAL)
    fail("replaced, but the folder could not be synced");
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
