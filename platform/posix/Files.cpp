// Files on POSIX systems (the contract is in platform/core/Files.h).
#include "platform/core/Files.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "platform/posix/Fd.h"

namespace korvane {

namespace {

std::string SystemError(int Error) {
  return std::strerror(Error);
}

// Calls F again while it fails with EINTR (a signal came in meanwhile).
template <class TCall>
auto Retrying(TCall F) {
  for (;;) {
    const auto r = F();
    if (r != -1 || errno != EINTR)
      return r;
  }
}

TFileStamp StampFrom(const struct stat& St) {
  TFileStamp s;
  s.Known = true;
  s.Device = static_cast<std::uint64_t>(St.st_dev);
  s.Inode = static_cast<std::uint64_t>(St.st_ino);
  s.Size = static_cast<std::int64_t>(St.st_size);
  s.ModifiedNs = static_cast<std::int64_t>(St.st_mtim.tv_sec) * 1000000000 + St.st_mtim.tv_nsec;
  return s;
}

// What a file that is not a regular one is, for messages.
const char* KindOf(mode_t Mode) {
  if (S_ISDIR(Mode))
    return "a folder";
  if (S_ISFIFO(Mode))
    return "a FIFO";
  if (S_ISCHR(Mode) || S_ISBLK(Mode))
    return "a device";
  if (S_ISSOCK(Mode))
    return "a socket";
  return "not a regular file";
}

std::string FolderOf(const std::string& Name) {
  const std::string folder = std::filesystem::path(Name).parent_path().string();
  return folder.empty() ? "." : folder;
}

// The files this process holds a TFileLock on, by device and file number,
// so that its own saves of them do not wait for themselves (a lock belongs
// to the open file it was taken through, not to the process).
std::mutex gHeldMutex;
std::vector<std::pair<dev_t, ino_t>> gHeld;

bool HeldHere(const struct stat& St) {
  const std::lock_guard<std::mutex> lock(gHeldMutex);
  return std::find(gHeld.begin(), gHeld.end(), std::pair{St.st_dev, St.st_ino}) != gHeld.end();
}

// Sleeps a little while another process holds a lock; false once Deadline
// has passed.
bool WaitABit(std::chrono::steady_clock::time_point Deadline) {
  if (std::chrono::steady_clock::now() >= Deadline)
    return false;
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  return true;
}

// The regular file at Path opened and locked (unless this process holds a
// TFileLock on it), with its status in St. An invalid descriptor when there
// is no file at Path; raises for anything else that is not a regular file
// or cannot be opened, and EFChangedError when the lock is not had within
// Wait. Another process may replace the file while this one waits for its
// lock: the lock is then taken again on the file Path names now.
TFd OpenLocked(const std::string& FileName, const std::string& Path, struct stat& St,
               std::chrono::milliseconds Wait) {
  const auto deadline = std::chrono::steady_clock::now() + Wait;
  for (;;) {
    // Looked at first, so that a FIFO or a device is never opened.
    if (::stat(Path.c_str(), &St) != 0) {
      if (errno == ENOENT)
        return TFd();
      throw EFCreateError(FileName + ": cannot open: " + SystemError(errno));
    }
    if (!S_ISREG(St.st_mode))
      throw EFCreateError(FileName + ": is " + KindOf(St.st_mode) +
                          "; only a regular file is replaced");
    TFd fd(Retrying([&] { return ::open(Path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC); }));
    if (!fd.Valid() && errno == EACCES)
      fd = TFd(Retrying([&] { return ::open(Path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC); }));
    if (!fd.Valid()) {
      if (errno == ENOENT)
        continue;  // gone since: looked at again
      throw EFCreateError(FileName + ": cannot open: " + SystemError(errno));
    }
    if (::fstat(fd.Get(), &St) != 0)
      throw EFCreateError(FileName + ": cannot open: " + SystemError(errno));
    if (!S_ISREG(St.st_mode))
      throw EFCreateError(FileName + ": is " + KindOf(St.st_mode) +
                          "; only a regular file is replaced");
    if (HeldHere(St))
      return fd;
    while (Retrying([&] { return ::flock(fd.Get(), LOCK_EX | LOCK_NB); }) != 0) {
      if (errno != EWOULDBLOCK)
        throw EFCreateError(FileName + ": cannot lock: " + SystemError(errno));
      if (!WaitABit(deadline))
        throw EFChangedError(FileName +
                             ": is being edited or saved by another program (it holds the "
                             "file's lock); try again once it is done");
    }
    // Still the file the name leads to?
    struct stat now {};
    if (::stat(Path.c_str(), &now) == 0 && now.st_dev == St.st_dev && now.st_ino == St.st_ino)
      return fd;
  }
}

// The file a save of FileName replaces: FileName itself, or the file its
// symbolic links lead to. Raises for a link that leads nowhere.
std::string LinkTarget(const std::string& FileName) {
  std::string path = FileName;
  for (int hop = 0; hop < 40; ++hop) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
      if (errno == ENOENT && hop > 0)
        throw EFCreateError(FileName + ": is a symbolic link to " + path +
                            ", which does not exist; a save does not create a file through "
                            "a dangling link");
      return path;  // a new file, or an error that opening it will report
    }
    if (!S_ISLNK(st.st_mode))
      return path;
    std::string target(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
    const ssize_t n = ::readlink(path.c_str(), target.data(), target.size());
    if (n < 0 || static_cast<std::size_t>(n) >= target.size())
      throw EFCreateError(FileName + ": cannot read the symbolic link " + path + ": " +
                          SystemError(n < 0 ? errno : ENAMETOOLONG));
    target.resize(static_cast<std::size_t>(n));
    const std::filesystem::path next(target);
    path =
        next.is_absolute() ? target : (std::filesystem::path(path).parent_path() / next).string();
  }
  throw EFCreateError(FileName + ": " + SystemError(ELOOP));
}

// Refuses to replace a file that the user may not write, or that has names
// a rename would part it from. St is the file's status.
void CheckReplaceable(const std::string& FileName, const std::string& Path, const struct stat& St) {
  if (St.st_nlink > 1)
    throw EFCreateError(
        Format("%s: has %d hard links; a save would part this name from the "
               "others (a new file renamed over it) or could leave every name "
               "half-written (a write in place), so it is not replaced. Save "
               "to another name and copy that over the file to change them all",
               FileName, static_cast<int>(St.st_nlink)));
  if (::faccessat(AT_FDCWD, Path.c_str(), W_OK, AT_EACCESS) != 0)
    throw EFCreateError(FileName + ": cannot write: " + SystemError(errno) +
                        "; the file is left as it was");
  // The superuser may write anything: a file that nobody may write is
  // meant to stay as it is all the same.
  if (::geteuid() == 0 && (St.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(St.st_mode & 07777));
    throw EFCreateError(FileName + ": is read-only (mode " + mode +
                        "); the file is left as it was");
  }
}

// Whether the temporary file at Path was left by a process that has gone:
// its name holds the process's number and that process is no more, and no
// one holds its lock.
bool LeftByTheGone(const std::string& Path, std::string_view Rest) {
  const std::size_t dash = Rest.find('-');
  if (dash == 0 || dash == std::string_view::npos || dash > 10)
    return false;
  long pid = 0;
  for (const char c : Rest.substr(0, dash)) {
    if (c < '0' || c > '9')
      return false;
    pid = pid * 10 + (c - '0');
  }
  if (pid <= 0 || pid == ::getpid() || ::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH)
    return false;
  const TFd fd(::open(Path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
  struct stat st {};
  return fd.Valid() && ::fstat(fd.Get(), &st) == 0 && S_ISREG(st.st_mode) &&
         ::flock(fd.Get(), LOCK_EX | LOCK_NB) == 0;
}

// Removes the temporary files of Target (".NAME.korvane-PID-N") that
// processes which have gone left in Folder. Only a courtesy: what cannot be
// looked at is left.
void RemoveLeftovers(const std::string& Folder, const std::string& Prefix) {
  std::error_code error;
  for (std::filesystem::directory_iterator it(Folder, error), end; !error && it != end;
       it.increment(error)) {
    const std::string name = it->path().filename().string();
    if (name.size() > Prefix.size() && name.compare(0, Prefix.size(), Prefix) == 0 &&
        LeftByTheGone(it->path().string(), std::string_view(name).substr(Prefix.size())))
      ::unlink(it->path().c_str());
  }
}

// A new, unique file: created with mode 0666 so that the umask applies (as
// to any new file) without reading the umask, which cannot be done without
// changing it for every thread for a moment, and locked while this process
// has it. -1 (errno set) on failure.
int CreateUnique(const std::string& Prefix, std::string& Path) {
  static std::atomic<unsigned> counter{0};
  const auto stamp =
      static_cast<unsigned long long>(std::chrono::steady_clock::now().time_since_epoch().count());
  for (int attempt = 0; attempt < 100; ++attempt) {
    Path = Prefix + std::to_string(::getpid()) + "-" + std::to_string(counter++) + "-" +
           std::to_string(stamp % 1000000007ULL);
    const int fd =
        Retrying([&] { return ::open(Path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666); });
    if (fd >= 0) {
      (void)::flock(fd, LOCK_EX | LOCK_NB);
      return fd;
    }
    if (errno != EEXIST)
      return -1;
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
    FRenamed = Retrying([&] { return ::rename(FPath.c_str(), Target.c_str()); }) == 0;
    return FRenamed;
  }

 private:
  std::string FPath;
  TFd FFd;
  bool FCreated;
  bool FRenamed = false;
};

// Gives the temporary file Fd the owner and group of the file it replaces
// where the system lets this user give them (the superuser, or a group the
// user is in), then its permissions, which a change of owner would clear in
// part. False (errno set) when the permissions cannot be set.
bool KeepOwnerAndMode(int Fd, const struct stat& Old) {
  if (::fchown(Fd, Old.st_uid, Old.st_gid) != 0)
    (void)::fchown(Fd, static_cast<uid_t>(-1), Old.st_gid);
  return ::fchmod(Fd, Old.st_mode & 07777) == 0;
}

// A write beyond the file-size limit ends the process with SIGXFSZ unless
// the signal is ignored; ignored, the write fails with EFBIG and the save
// cleans up and says why. A handler someone installed is left alone.
void IgnoreFileSizeSignal() {
  static std::once_flag once;
  std::call_once(once, [] {
    struct sigaction old {};
    if (::sigaction(SIGXFSZ, nullptr, &old) == 0 && old.sa_handler == SIG_DFL &&
        !(old.sa_flags & SA_SIGINFO))
      (void)::signal(SIGXFSZ, SIG_IGN);
  });
}

}  // namespace

namespace {

[[noreturn]] void FailToRead(const std::string& FileName, const char* What, int Error) {
  const std::string reason = SystemError(Error);
  throw EFOpenError(FileName + ": " + What + ": " + reason, FileName, reason);
}

// The file opened for reading, with its status; a folder is refused.
TFd OpenForReading(const std::string& FileName, struct stat& St) {
  TFd fd(Retrying([&] { return ::open(FileName.c_str(), O_RDONLY | O_CLOEXEC); }));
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

TFileStamp StampOf(const std::string& FileName) {
  struct stat st {};
  return ::stat(FileName.c_str(), &st) == 0 ? StampFrom(st) : TFileStamp{};
}

std::string ReadWholeFile(const std::string& FileName, TFileStamp* Stamp) {
  struct stat before {};
  const TFd fd = OpenForReading(FileName, before);
  std::string data = ReadAll(FileName, fd.Get(),
                             before.st_size > 0 ? static_cast<std::size_t>(before.st_size) : 0);
  // A regular file written, cut or grown while it was read gives a mix of
  // its versions; one with no size (of /proc, say) is made as it is read.
  // (The bytes read are not held against the size: a file of /sys gives
  // fewer than it claims.)
  struct stat after {};
  if (S_ISREG(before.st_mode) && before.st_size > 0 &&
      (::fstat(fd.Get(), &after) != 0 || StampFrom(after) != StampFrom(before)))
    throw EFOpenError(FileName + ": the file changed while it was read", FileName,
                      "the file changed while it was read");
  if (Stamp)
    *Stamp = StampFrom(before);
  return data;
}

// ---------------------------------------------------------------------------
// TFileLock

struct TFileLock::TState {
  TFd Fd;
  std::pair<dev_t, ino_t> Key{};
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
  struct stat st {};
  try {
    F->Fd = OpenLocked(FileName, LinkTarget(FileName), st, Wait);
  } catch (const EFChangedError&) {
    throw;
  } catch (const EFCreateError& e) {
    throw EFOpenError(e.Message(), FileName, e.Message());
  }
  if (!F->Fd.Valid())
    FailToRead(FileName, "cannot open", ENOENT);
  F->Key = {st.st_dev, st.st_ino};
  const std::lock_guard<std::mutex> lock(gHeldMutex);
  gHeld.push_back(F->Key);
  F->Registered = true;
}

TFileLock::~TFileLock() = default;

// ---------------------------------------------------------------------------
// TAtomicFileWriter

struct TAtomicFileWriter::TState {
  TState(const std::string& Name, const TFileStamp* Expected_)
      : FileName(Name),
        Target(LinkTarget(Name)),
        Folder(FolderOf(Target)),
        Prefix("." + std::filesystem::path(Target).filename().string() + ".korvane-"),
        Expected(Expected_ && Expected_->Known ? *Expected_ : TFileStamp{}),
        Temp(Prepare(*this)) {}

  // Checks what is to be replaced and clears away what gone saves left,
  // before the temporary file is made; gives the temporary file's prefix.
  static std::string Prepare(TState& S) {
    struct stat st {};
    if (::stat(S.Target.c_str(), &st) == 0) {
      if (!S_ISREG(st.st_mode))
        throw EFCreateError(S.FileName + ": is " + KindOf(st.st_mode) +
                            "; only a regular file is replaced");
      CheckReplaceable(S.FileName, S.Target, st);
      S.CheckUnchanged(st);
    } else if (S.Expected.Known) {
      S.Changed("is gone");
    }
    RemoveLeftovers(S.Folder, S.Prefix);
    return (std::filesystem::path(S.Folder) / S.Prefix).string();
  }

  [[noreturn]] void Changed(const std::string& How) const {
    throw EFChangedError(FileName + ": " + How +
                         " since it was read (another program saved it?); it was not "
                         "replaced, and the changes made here are not in it");
  }

  // Refuses a file other than the one read, or one written since.
  void CheckUnchanged(const struct stat& St) const {
    if (!Expected.Known)
      return;
    const TFileStamp now = StampFrom(St);
    if (!now.SameFile(Expected))
      Changed("was replaced by another file");
    if (now != Expected)
      Changed("was changed");
  }

  [[noreturn]] void Fail(const std::string& What) const {
    const int error = errno;
    std::string message = FileName + ": " + What + ": " + SystemError(error);
    rlimit limit{};
    if (error == EFBIG && ::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
      message += Format(" (the limit of the size of a file, ulimit -f, is %s bytes)",
                        std::to_string(limit.rlim_cur));
    throw EFCreateError(message);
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
        if (Retrying([this] { return ::fdatasync(Temp.Fd().Get()); }) != 0)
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
  std::string Target;  // FileName, or the file its links lead to
  std::string Folder;  // the target's
  std::string Prefix;  // of the target's temporary files
  TFileStamp Expected;
  TTemporaryFile Temp;
  std::size_t Written = 0;  // bytes in the temporary file
  std::size_t Started = 0;  // of those, the ones on their way to the disk
  std::size_t Synced = 0;   // of those, the ones a sync was started for
  bool Committed = false;
  std::atomic<bool> Syncing{false};
  std::atomic<int> SyncError{0};
  std::jthread Syncer;  // declared last: joined before the file closes
};

TAtomicFileWriter::TAtomicFileWriter(const std::string& FileName, const TFileStamp* Expected) {
  IgnoreFileSizeSignal();
  F = std::make_unique<TState>(FileName, Expected);
  if (!F->Temp.Valid())
    F->Fail("cannot create a temporary file in " + F->Folder);
  // Before anything is written to it, so that the new content is never
  // readable by more users than the old; Commit sets them once more from
  // the file as it is then.
  struct stat old {};
  if (::stat(F->Target.c_str(), &old) == 0 && !KeepOwnerAndMode(F->Temp.Fd().Get(), old))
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

TFileStamp TAtomicFileWriter::Commit() {
  if (F->Committed || !F->Temp.Fd().Valid())
    throw EFCreateError(F->FileName + ": put in place twice");
  const int temp = F->Temp.Fd().Get();
  if (!F->FinishSync())
    F->Fail("cannot write");
  // The file being replaced, locked so that no other save checks and
  // renames at the same time, then looked at once more: it may have been
  // changed, replaced or made read-only since the writer was made.
  struct stat old {};
  const TFd target = OpenLocked(F->FileName, F->Target, old, std::chrono::seconds(10));
  if (target.Valid()) {
    CheckReplaceable(F->FileName, F->Target, old);
    F->CheckUnchanged(old);
    if (!KeepOwnerAndMode(temp, old))
      F->Fail("cannot write");
  } else if (F->Expected.Known) {
    F->Changed("is gone");
  }
  struct stat written {};
  if (Retrying([&] { return ::fsync(temp); }) != 0 || ::fstat(temp, &written) != 0 ||
      !F->Temp.Fd().Close())
    F->Fail("cannot write");
  if (!F->Temp.RenameTo(F->Target))
    F->Fail("cannot replace");
  F->Committed = true;
  // The rename is durable only once the directory is synced. A file system
  // that cannot sync a directory (EINVAL) offers nothing better.
  TFd dir(Retrying([&] { return ::open(F->Folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); }));
  if (dir.Valid() && Retrying([&] { return ::fsync(dir.Get()); }) != 0 && errno != EINVAL)
    F->Fail("replaced, but the folder could not be synced");
  return StampFrom(written);
}

TFileStamp WriteFileAtomically(const std::string& FileName, std::string_view Data,
                               const TFileStamp* Expected) {
  TAtomicFileWriter out(FileName, Expected);
  out.Write(Data);
  return out.Commit();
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
