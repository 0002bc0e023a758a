#include "platform/core/Files.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <string>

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
  EXPECT_EQ(message, path + ": cannot write: File too large");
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
