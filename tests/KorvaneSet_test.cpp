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
#endif

}  // namespace
