// korvane set and korvane get run as programs: edits of one file by runs at
// the same time.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/Files.h"
#include "tests/support/TempDatabase.h"

namespace fs = std::filesystem;
using korvane::test::ReadFile;
using korvane::test::ShellQuoted;
using korvane::test::TempDir;

namespace {

const fs::path kOrders = fs::path(KORVANE_SOURCE_DIR) / "examples" / "Orders.dfm";

#ifdef KORVANE_EXE
// Two runs of set on one file at once, each with its own property: the
// second waits for the first's lock and reads what it saved, so both land
// (without the lock the later save is refused as the file changed since it
// was read, or one edit is lost).
TEST(KorvaneSet, RunsAtTheSameTimeBothLand) {
  TempDir dir;
  const std::string korvane = ShellQuoted(KORVANE_EXE);
  const std::string script =
      "for i in 1 2 3 4 5 6 7 8; do cp " + ShellQuoted(kOrders) + " c.dfm; " + korvane +
      " set c.dfm OrdersData.Tag=7 2>>errors & " + korvane +
      " set c.dfm tblParts.TableName=\"'parts.db'\" 2>>errors & wait; " + korvane +
      " get c.dfm OrdersData.Tag tblParts.TableName | tr '\\n' ' '; echo; done";
  const korvane::test::TProgramRun run =
      korvane::test::RunProgram(dir.Path(), "/bin/sh", "-c " + ShellQuoted(script));
  ASSERT_EQ(run.ExitCode, 0) << run.Stderr;
  std::string eight;
  for (int i = 0; i < 8; ++i)
    eight += "7 'parts.db' \n";
  EXPECT_EQ(run.Stdout, eight) << ReadFile(dir.Path() / "errors");
}

// Names in the messages of set and get come from the command line and the
// file: a control character is shown escaped, never sent to the terminal.
TEST(KorvaneSet, MessagesShowControlCharactersEscaped) {
  TempDir dir;
  fs::copy_file(kOrders, dir.Path() / "c.dfm");
  for (const char* command : {"get", "set"}) {
    const std::string name = std::string("tbl\x1b[31m.Tag") + (command[0] == 's' ? "=1" : "");
    const korvane::test::TProgramRun run =
        korvane::test::RunKorvane(dir.Path(), std::string(command) + " c.dfm " + ShellQuoted(name));
    EXPECT_EQ(run.ExitCode, 2) << command;
    EXPECT_EQ(run.Stderr.find('\x1b'), std::string::npos) << command << ": " << run.Stderr;
    EXPECT_NE(run.Stderr.find(std::string("korvane ") + command + ": "), std::string::npos)
        << run.Stderr;
    EXPECT_NE(run.Stderr.find("tbl\\x1b[31m"), std::string::npos) << command << ": " << run.Stderr;
  }
  EXPECT_EQ(ReadFile(dir.Path() / "c.dfm"), ReadFile(kOrders));
}
#endif

}  // namespace
