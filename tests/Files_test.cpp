#include "platform/core/Files.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/posix/Fd.h"
#include "tests/support/Files.h"
#include "tests/support/TempDatabase.h"

namespace fs = std::filesystem;

namespace {

using korvane::test::ReadFile;
using korvane::test::TempDir;
using ::testing::HasSubstr;

int EntriesIn(const fs::path& Dir) {
  int n = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(Dir))
    ++n;
  return n;
}

TEST(Files, ReadsEveryByteOfAFile) {
  TempDir dir;
  const std::string bytes("TPF0\0\xFF\r\n", 8);
  const std::string path = dir.WriteFile("form.dfm", bytes);
  EXPECT_EQ(korvane::ReadWholeFile(path), bytes);
  EXPECT_EQ(korvane::ReadWholeFile(dir.WriteFile("empty", "")), "");
}

TEST(Files, FileThatCannotBeReadIsNamedWithTheSystemsReason) {
  TempDir dir;
  fs::create_directory(dir.Path() / "folder");
  struct Case {
    std::string path;
    const char* message;
    const char* reason;
  } cases[] = {
      {dir / "missing.dfm", ": cannot open: No such file or directory",
       "No such file or directory"},
      {dir / "folder", ": is a folder, not a file", "Is a directory"},
  };
  for (const Case& c : cases) {
    try {
      korvane::ReadWholeFile(c.path);
      ADD_FAILURE() << "read " << c.path;
    } catch (const korvane::EFOpenError& e) {
      EXPECT_EQ(e.Message(), c.path + c.message);
      EXPECT_EQ(e.FileName(), c.path);
      EXPECT_EQ(e.Reason(), c.reason);
      EXPECT_STREQ(e.ClassName(), "EFOpenError");
    }
  }
}

TEST(Files, AtomicWriteReplacesAndKeepsPermissions) {
  TempDir dir;
  const fs::path out = dir.Path() / "out";
  dir.WriteFile("out", "old");
  const fs::perms kept = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read;
  fs::permissions(out, kept);
  {
    // The new content is never readable by more users than the old.
    korvane::TAtomicFileWriter writer(out.string());
    writer.Write("secret");
    for (const auto& e : fs::directory_iterator(dir.Path()))
      EXPECT_EQ(e.status().permissions(), kept) << e.path();
  }
  korvane::WriteFileAtomically(out.string(), "new contents");
  EXPECT_EQ(ReadFile(out), "new contents");
  EXPECT_EQ(fs::status(out).permissions(), kept);
  // A new file gets the permissions the umask gives.
  const mode_t mask = ::umask(022);
  korvane::WriteFileAtomically((dir.Path() / "new").string(), "x");
  ::umask(mask);
  EXPECT_EQ(fs::status(dir.Path() / "new").permissions(),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                fs::perms::others_read);
  // Writing over a folder fails and leaves nothing behind.
  fs::create_directory(dir.Path() / "folder");
  EXPECT_THROW(korvane::WriteFileAtomically((dir.Path() / "folder").string(), "x"),
               korvane::EFCreateError);
  EXPECT_EQ(EntriesIn(dir.Path()), 3);
}

// The names in Dir, sorted, so that a test sees what a save left beside the
// file (a temporary file) as well as what it replaced.
std::vector<std::string> NamesIn(const fs::path& Dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(Dir))
    names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// A save through a symbolic link replaces the file the link leads to, where
// it lies, and leaves the link a link: a relative link, one into another
// folder and a chain of two.
TEST(Files, SaveThroughALinkReplacesItsTarget) {
  TempDir dir;
  fs::create_directory(dir.Path() / "forms");
  const std::string real = dir.WriteFile("forms/real.dfm", "old");
  fs::create_symlink("real.dfm", dir.Path() / "forms/near.dfm");
  fs::create_symlink("forms/real.dfm", dir.Path() / "far.dfm");
  fs::create_symlink("far.dfm", dir.Path() / "chain.dfm");
  for (const char* link : {"forms/near.dfm", "far.dfm", "chain.dfm"}) {
    korvane::WriteFileAtomically(dir / link, std::string("through ") + link);
    EXPECT_TRUE(fs::is_symlink(dir.Path() / link)) << link;
    EXPECT_EQ(ReadFile(real), std::string("through ") + link);
  }
  EXPECT_EQ(NamesIn(dir.Path() / "forms"), (std::vector<std::string>{"near.dfm", "real.dfm"}));
}

// What a save refuses to replace, each with its reason; the file (or what
// stands at the name) is left as it was and nothing is left beside it.
TEST(Files, SaveRefusesWhatItMustNotReplace) {
  TempDir dir;
  fs::create_symlink("missing.dfm", dir.Path() / "dangling.dfm");
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0644), 0);
  fs::create_directory(dir.Path() / "folder");
  dir.WriteFile("linked.dfm", "old");
  fs::create_hard_link(dir.Path() / "linked.dfm", dir.Path() / "other-name.dfm");
  dir.WriteFile("readonly.dfm", "old");
  fs::permissions(dir.Path() / "readonly.dfm",
                  fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  struct Case {
    const char* name;
    std::string message;
  } cases[] = {
      {"dangling.dfm", "dangling.dfm: is a symbolic link to " + (dir / "missing.dfm") +
                           ", which does not exist; a save does not create a file through a "
                           "dangling link"},
      {"fifo", "fifo: is a FIFO; only a regular file is replaced"},
      {"folder", "folder: is a folder; only a regular file is replaced"},
      {"linked.dfm", "linked.dfm: has 2 hard links; a save would part this name"},
      // The superuser may write it, and is refused all the same.
      {"readonly.dfm", ::geteuid() == 0 ? "readonly.dfm: is read-only (mode 0444)"
                                        : "readonly.dfm: cannot write: Permission denied"},
  };
  const std::vector<std::string> before = NamesIn(dir.Path());
  for (const Case& c : cases) {
    for (const bool inPieces : {false, true}) {
      try {
        if (inPieces) {
          korvane::TAtomicFileWriter out(dir / c.name);
          out.Write("new");
          out.Commit();
        } else {
          korvane::WriteFileAtomically(dir / c.name, "new");
        }
        ADD_FAILURE() << "replaced " << c.name;
      } catch (const korvane::EFCreateError& e) {
        EXPECT_THAT(e.Message(), HasSubstr(c.message));
      }
    }
  }
  EXPECT_EQ(NamesIn(dir.Path()), before);
  EXPECT_TRUE(fs::is_fifo(dir.Path() / "fifo"));
  EXPECT_EQ(ReadFile(dir.Path() / "linked.dfm"), "old");
  EXPECT_EQ(ReadFile(dir.Path() / "readonly.dfm"), "old");
}

// Run as the superuser, a save keeps the owner and group of a file that
// belongs to someone else, and its mode.
TEST(Files, SaveKeepsOwnerGroupAndMode) {
  if (::geteuid() != 0)
    GTEST_SKIP() << "giving a file to another user needs the superuser";
  TempDir dir;
  const std::string path = dir.WriteFile("shared.dfm", "old");
  ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0);  // nobody, nogroup
  ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
  korvane::WriteFileAtomically(path, "new");
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(ReadFile(path), "new");
  EXPECT_EQ(st.st_uid, 65534u);
  EXPECT_EQ(st.st_gid, 65534u);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
}

// Given the stamp of the file as it was read, a save refuses a file that
// changed since, whichever way it changed, and keeps what the other program
// wrote; unchanged, it saves and gives the stamp for the next save.
TEST(Files, SaveRefusesAFileThatChangedSinceItWasRead) {
  TempDir dir;
  const std::string path = dir.WriteFile("orders.dfm", "as read");
  struct Case {
    const char* how;
    std::function<void()> change;
    const char* message;
  } cases[] = {
      {"grown", [&] { dir.WriteFile("orders.dfm", "as read, and more"); }, "was changed"},
      {"rewritten with the same size and time",
       [&] {
         struct stat st {};
         ::stat(path.c_str(), &st);
         dir.WriteFile("orders.dfm", "AS READ");
         const timespec times[2] = {st.st_atim, {st.st_mtim.tv_sec - 10, st.st_mtim.tv_nsec}};
         ::utimensat(AT_FDCWD, path.c_str(), times, 0);
       },
       "was changed"},
      {"replaced",
       [&] {
         dir.WriteFile("other", "as read");
         fs::rename(dir.Path() / "other", path);
       },
       "was replaced by another file"},
      {"removed", [&] { fs::remove(path); }, "is gone"},
  };
  for (const Case& c : cases) {
    dir.WriteFile("orders.dfm", "as read");
    korvane::TFileStamp stamp;
    ASSERT_EQ(korvane::ReadWholeFile(path, &stamp), "as read");
    c.change();
    const std::string other = fs::exists(path) ? ReadFile(path) : "";
    try {
      korvane::WriteFileAtomically(path, "edited", &stamp);
      ADD_FAILURE() << c.how << ": saved over it";
    } catch (const korvane::EFChangedError& e) {
      EXPECT_EQ(e.Message(), path + ": " + c.message +
                                 " since it was read (another program saved it?); it was not "
                                 "replaced, and the changes made here are not in it")
          << c.how;
    }
    EXPECT_EQ(fs::exists(path) ? ReadFile(path) : "", other) << c.how;
    EXPECT_LE(EntriesIn(dir.Path()), 1) << c.how;
  }
  // Unchanged: saved, twice in a row with the stamp each save gives.
  dir.WriteFile("orders.dfm", "as read");
  korvane::TFileStamp stamp;
  korvane::ReadWholeFile(path, &stamp);
  stamp = korvane::WriteFileAtomically(path, "first save", &stamp);
  EXPECT_EQ(stamp, korvane::StampOf(path));
  korvane::WriteFileAtomically(path, "second save", &stamp);
  EXPECT_EQ(ReadFile(path), "second save");
}

// The lock of an edit: while another process holds it, a lock is refused
// once its wait is over, with the reason; held by this process, its own
// saves go ahead.
TEST(Files, LockHeldElsewhereIsWaitedForAndOwnLockDoesNotBlockOwnSave) {
  TempDir dir;
  const std::string path = dir.WriteFile("orders.dfm", "old");
  int ready[2];
  int release[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(release), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(release[1]);
    const int fd = ::open(path.c_str(), O_RDONLY);
    char c = ::flock(fd, LOCK_EX) == 0 ? 'y' : 'n';
    (void)!::write(ready[1], &c, 1);
    (void)!::read(release[0], &c, 1);  // until the parent lets go
    ::_exit(0);
  }
  ::close(release[0]);
  char c = 0;
  ASSERT_EQ(::read(ready[0], &c, 1), 1);
  ASSERT_EQ(c, 'y');
  try {
    korvane::TFileLock lock(path, std::chrono::milliseconds(100));
    ADD_FAILURE() << "locked a file another process holds";
  } catch (const korvane::EFChangedError& e) {
    EXPECT_THAT(e.Message(), HasSubstr("orders.dfm: is being edited or saved by another program"));
  }
  ::close(release[1]);
  int status = 0;
  ::waitpid(child, &status, 0);
  ::close(ready[0]);
  ::close(ready[1]);

  korvane::TFileLock lock(path);
  korvane::TFileStamp stamp;
  korvane::ReadWholeFile(path, &stamp);
  korvane::WriteFileAtomically(path, "new", &stamp);
  EXPECT_EQ(ReadFile(path), "new");
}

// A save removes the temporary files of its file that processes which have
// gone left (killed during a save), and nothing else: not another file's,
// not a live process's, not a file of a name like it.
TEST(Files, SaveRemovesWhatGoneSavesLeft) {
  TempDir dir;
  const std::string path = dir.WriteFile("orders.dfm", "old");
  const pid_t gone = ::fork();
  if (gone == 0)
    ::_exit(0);
  ::waitpid(gone, nullptr, 0);
  const std::string dead = std::to_string(gone);
  const std::string alive = std::to_string(::getppid());
  dir.WriteFile(".orders.dfm.korvane-" + dead + "-0-12345", std::string(1000, 'x'));
  dir.WriteFile(".orders.dfm.korvane-" + alive + "-0-12345", "a live save");
  dir.WriteFile(".other.dfm.korvane-" + dead + "-0-12345", "another file's");
  dir.WriteFile(".orders.dfm.swp", "not ours");
  korvane::WriteFileAtomically(path, "new");
  EXPECT_EQ(NamesIn(dir.Path()), (std::vector<std::string>{
                                     ".orders.dfm.korvane-" + alive + "-0-12345", ".orders.dfm.swp",
                                     ".other.dfm.korvane-" + dead + "-0-12345", "orders.dfm"}));
}

// A write that fails half-way (the file size limit stops it) leaves the old
// file as it was and no temporary file.
TEST(Files, FailedWriteLeavesTheOldFile) {
  TempDir dir;
  const std::string path = dir.WriteFile("orders.dfm", "old contents");
  rlimit old{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
  const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = old;
  small.rlim_cur = 4096;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  std::string message;
  try {
    korvane::WriteFileAtomically(path, std::string(100000, 'x'));
  } catch (const korvane::EFCreateError& e) {
    message = e.Message();
  }
  ::setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, previousHandler);
  EXPECT_EQ(message, path +
                         ": cannot write: File too large (the limit of the size of a file, "
                         "ulimit -f, is 4096 bytes)");
  EXPECT_EQ(ReadFile(path), "old contents");
  EXPECT_EQ(EntriesIn(dir.Path()), 1);

  // A folder that does not exist: no temporary file can be made.
  try {
    korvane::WriteFileAtomically(dir / "no/such/out", "x");
    ADD_FAILURE() << "wrote into a missing folder";
  } catch (const korvane::EFCreateError& e) {
    EXPECT_THAT(e.Message(), HasSubstr("cannot create a temporary file in"));
  }
}

// Output written in pieces, enough of them that the writer syncs on its way
// (more than 4 MB): committed, the file holds every piece in order; dropped
// before its commit (an exception on the way), the old file is as it was
// and no temporary file is left.
TEST(Files, AtomicWriterInPiecesReplacesOnlyOnCommit) {
  TempDir dir;
  const std::string path = dir.WriteFile("module.dfm", "old contents");
  std::string expected;
  {
    korvane::TAtomicFileWriter out(path);
    for (int i = 0; expected.size() < (std::size_t{9} << 20); ++i) {
      const std::string piece(static_cast<std::size_t>(1000 + i * 7919 % 300000),
                              static_cast<char>('a' + i % 26));
      out.Write(piece);
      expected += piece;
    }
    EXPECT_EQ(ReadFile(path), "old contents");
  }
  EXPECT_EQ(ReadFile(path), "old contents");
  EXPECT_EQ(EntriesIn(dir.Path()), 1);

  korvane::TAtomicFileWriter out(path);
  for (std::size_t at = 0; at < expected.size(); at += 65536)
    out.Write(std::string_view(expected).substr(at, 65536));
  out.Commit();
  EXPECT_EQ(ReadFile(path), expected);
  EXPECT_EQ(EntriesIn(dir.Path()), 1);
  EXPECT_THROW(out.Write("late"), korvane::EFCreateError);
  EXPECT_THROW(out.Commit(), korvane::EFCreateError);
  EXPECT_EQ(ReadFile(path), expected);
}

bool IsOpen(int Fd) {
  return ::fcntl(Fd, F_GETFD) != -1;
}

// A descriptor has one owner: a move hands it over and empties the source,
// so that it is closed once, by the last owner; a move assignment closes
// what the target held before.
TEST(Files, DescriptorMovesToOneOwnerAndIsClosedOnce) {
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  {
    korvane::TFd first(ends[0]);
    korvane::TFd second(std::move(first));
    EXPECT_FALSE(first.Valid());
    EXPECT_EQ(second.Get(), ends[0]);

    korvane::TFd third(ends[1]);
    third = std::move(second);
    EXPECT_FALSE(second.Valid());
    EXPECT_EQ(third.Get(), ends[0]);
    EXPECT_FALSE(IsOpen(ends[1]));
    EXPECT_TRUE(IsOpen(ends[0]));

    korvane::TFd empty;
    third = std::move(empty);
    EXPECT_FALSE(third.Valid());
    EXPECT_FALSE(IsOpen(ends[0]));
  }
}

}  // namespace
