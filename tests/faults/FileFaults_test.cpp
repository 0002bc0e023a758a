// The file unit's saves and reads with each of their system calls failing
// in turn: a save either completes or leaves the old file and nothing
// beside it, and says why; a call cut short by a signal (EINTR) is made
// again. The calls are wrapped at link time (see CMakeLists.txt), and fail
// only while a test arms them.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/core/Files.h"

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::StartsWith;

namespace {

enum class TCall { Read, Write, FileFsync, FileFdatasync, Rename, FolderFsync };

const char* NameOf(TCall Call) {
  switch (Call) {
    case TCall::Read:
      return "read";
    case TCall::Write:
      return "write";
    case TCall::FileFsync:
      return "fsync of the file";
    case TCall::FileFdatasync:
      return "fdatasync of the file";
    case TCall::Rename:
      return "rename";
    case TCall::FolderFsync:
      return "fsync of the folder";
  }
  return "?";
}

// The armed fault: the Nth call of Call (from 1) fails with Error; with
// Error EINTR, Times calls in a row do. A Change, instead of an error, is
// made to the file at ChangePath before the first read goes through.
struct TFault {
  TCall Call = TCall::Write;
  int Error = EIO;
  int Nth = 1;
  int Times = 1;
  off_t ChangeTo = -1;  // the size the file is cut or grown to
  std::string ChangePath;
};

std::atomic<bool> gArmed{false};
TFault gFault;
std::atomic<int> gSeen{0};
std::atomic<int> gFailed{0};

bool Fails(TCall Call) {
  if (!gArmed.load() || Call != gFault.Call)
    return false;
  const int seen = ++gSeen;
  if (seen < gFault.Nth || seen >= gFault.Nth + gFault.Times)
    return false;
  if (gFault.ChangeTo >= 0) {
    (void)!::truncate(gFault.ChangePath.c_str(), gFault.ChangeTo);
    ++gFailed;
    return false;
  }
  ++gFailed;
  errno = gFault.Error;
  return true;
}

bool IsFolder(int Fd) {
  struct stat st {};
  return ::fstat(Fd, &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

extern "C" {
ssize_t __real_read(int, void*, size_t);
ssize_t __real_write(int, const void*, size_t);
int __real_fsync(int);
int __real_fdatasync(int);
int __real_rename(const char*, const char*);

ssize_t __wrap_read(int Fd, void* Buffer, size_t Count) {
  return Fails(TCall::Read) ? -1 : __real_read(Fd, Buffer, Count);
}
ssize_t __wrap_write(int Fd, const void* Buffer, size_t Count) {
  return Fails(TCall::Write) ? -1 : __real_write(Fd, Buffer, Count);
}
int __wrap_fsync(int Fd) {
  return Fails(IsFolder(Fd) ? TCall::FolderFsync : TCall::FileFsync) ? -1 : __real_fsync(Fd);
}
int __wrap_fdatasync(int Fd) {
  return Fails(TCall::FileFdatasync) ? -1 : __real_fdatasync(Fd);
}
int __wrap_rename(const char* From, const char* To) {
  return Fails(TCall::Rename) ? -1 : __real_rename(From, To);
}
}

namespace {

// A folder of the test's own, removed with what is in it.
class TFolder {
 public:
  TFolder() {
    char name[] = "/tmp/korvane-faults-XXXXXX";
    if (!::mkdtemp(name))
      throw std::runtime_error("mkdtemp failed");
    FPath = name;
  }
  ~TFolder() { fs::remove_all(FPath); }
  const fs::path& Path() const { return FPath; }
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(FPath))
      names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

 private:
  fs::path FPath;
};

// Arms Fault for the life of the object.
class TArmed {
 public:
  explicit TArmed(const TFault& Fault) {
    gFault = Fault;
    gSeen = 0;
    gFailed = 0;
    gArmed = true;
  }
  ~TArmed() { gArmed = false; }
  TArmed(const TArmed&) = delete;
  TArmed& operator=(const TArmed&) = delete;
};

// A save whole, and one in pieces large enough that the writer syncs on its
// way (fdatasync on a thread of its own) before Commit's fsync.
struct TSave {
  const char* Name;
  std::string Data;
  bool InPieces;
};

void RunSave(const TSave& Save, const std::string& Path) {
  if (!Save.InPieces) {
    korvane::WriteFileAtomically(Path, Save.Data);
    return;
  }
  korvane::TAtomicFileWriter out(Path);
  for (std::size_t at = 0; at < Save.Data.size(); at += 65536)
    out.Write(std::string_view(Save.Data).substr(at, 65536));
  out.Commit();
}

TEST(FileFaults, EverySaveCompletesOrLeavesTheOldFileAndSaysWhy) {
  std::string large(std::size_t{9} << 20, '\0');
  for (std::size_t i = 0; i < large.size(); ++i)
    large[i] = static_cast<char>('a' + i % 23);
  const TSave saves[] = {{"whole", std::string(100000, 'n'), false}, {"in pieces", large, true}};
  const TCall calls[] = {TCall::Write, TCall::FileFdatasync, TCall::FileFsync, TCall::Rename,
                         TCall::FolderFsync};
  for (const TSave& save : saves) {
    for (const TCall call : calls) {
      for (const int error : {EIO, ENOSPC, EINTR}) {
        for (const int nth : {1, 2}) {
          const std::string what = std::string(save.Name) + ", " + NameOf(call) + " number " +
                                   std::to_string(nth) + " fails with " + std::strerror(error);
          TFolder folder;
          const std::string path = (folder.Path() / "orders.dfm").string();
          korvane::WriteFileAtomically(path, "old contents");
          std::string message;
          {
            const TArmed armed({call, error, nth, error == EINTR ? 3 : 1, -1, {}});
            try {
              RunSave(save, path);
            } catch (const korvane::EFCreateError& e) {
              message = e.Message();
            }
          }
          if (gFailed == 0) {
            // The save makes fewer such calls: the first one always happens,
            // except for the sync on the way, which only the large save has.
            EXPECT_TRUE(nth > 1 || (call == TCall::FileFdatasync && !save.InPieces)) << what;
            continue;
          }
          EXPECT_EQ(folder.Names(), std::vector<std::string>{"orders.dfm"}) << what;
          const std::string now = korvane::ReadWholeFile(path);
          if (error == EINTR) {
            EXPECT_EQ(message, "") << what;
            EXPECT_TRUE(now == save.Data) << what;
            continue;
          }
          EXPECT_THAT(message, StartsWith(path + ": ")) << what;
          EXPECT_THAT(message, HasSubstr(std::strerror(error))) << what;
          if (call == TCall::FolderFsync) {
            // Renamed into place already: the new file, and the warning that
            // the rename may not outlast a crash.
            EXPECT_THAT(message, HasSubstr("replaced, but the folder could not be synced")) << what;
            EXPECT_TRUE(now == save.Data) << what;
          } else {
            EXPECT_EQ(now, "old contents") << what;
          }
        }
      }
    }
  }
}

// A file cut or grown while it is read, as a conversion of it runs, is an
// error rather than a part of it read as the whole (or, mapped, a crash); a
// failing read names the file, and an interrupted one goes on.
TEST(FileFaults, ReadOfAFileThatChangesOrFailsIsAnError) {
  TFolder folder;
  const std::string path = (folder.Path() / "big.dfm").string();
  const std::string content(1 << 20, 'x');
  struct Case {
    const char* what;
    TFault fault;
    std::string message;  // "" for a read that succeeds
  } cases[] = {
      {"cut", {TCall::Read, 0, 1, 1, 4096, path}, path + ": the file changed while it was read"},
      {"grown",
       {TCall::Read, 0, 1, 1, 2 << 20, path},
       path + ": the file changed while it was read"},
      {"failing", {TCall::Read, EIO, 1, 1, -1, {}}, path + ": cannot read: Input/output error"},
      {"interrupted", {TCall::Read, EINTR, 1, 3, -1, {}}, ""},
  };
  for (const Case& c : cases) {
    korvane::WriteFileAtomically(path, content);
    std::string message;
    std::string read;
    {
      const TArmed armed(c.fault);
      try {
        read = korvane::ReadWholeFile(path);
      } catch (const korvane::EFOpenError& e) {
        message = e.Message();
      }
    }
    EXPECT_GT(gFailed.load(), 0) << c.what;
    EXPECT_EQ(message, c.message) << c.what;
    if (c.message.empty()) {
      EXPECT_TRUE(read == content) << c.what;
    }
  }
}

}  // namespace
