/*
 * Locates fixtures, reads files with open failures reported to the running test, and runs programs
 * through the shell with both output streams captured in files.
 */
#include "tests/support/Files.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>

#include "platform/core/Files.h"

namespace korvane::test {

std::filesystem::path Fixtures(const std::filesystem::path& Sub) {
  return std::filesystem::path(KORVANE_SOURCE_DIR) / "tests" / "fixtures" / Sub;
}

std::string ReadFile(const std::filesystem::path& Path) {
  try {
    return ReadWholeFile(Path.string());
  } catch (const EFOpenError& e) {
    ADD_FAILURE() << e.Message();
    return {};
  }
}

std::string ShellQuoted(const std::filesystem::path& Path) {
  std::string out = "'";
  for (const char c : Path.string()) {
    if (c == '\'') {
      // A single-quoted shell string cannot hold a quote, so each one closes the string, adds an
      // escaped quote and opens it again: it's becomes 'it'\''s'.
      out += "'\\''";
    } else {
      out += c;
    }
  }
  return out + "'";
}

TProgramRun RunProgram(const std::filesystem::path& Dir, const std::filesystem::path& Program,
                       const std::string& Args) {
  // Args stays unquoted so that the shell splits it into words; the paths are quoted because they
  // may hold blanks.
  const std::string command = "cd " + ShellQuoted(Dir) + " && " + ShellQuoted(Program) + " " +
                              Args + " >" + ShellQuoted(Dir / "stdout") + " 2>" +
                              ShellQuoted(Dir / "stderr");
  const int status = std::system(command.c_str());
  TProgramRun run;
  run.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.Stdout = ReadFile(Dir / "stdout");
  run.Stderr = ReadFile(Dir / "stderr");
  return run;
}

TProgramRun RunKorvane(const std::filesystem::path& Dir, const std::string& Args) {
#ifdef KORVANE_EXE
  return RunProgram(Dir, KORVANE_EXE, Args);
#else
  ADD_FAILURE() << "the korvane program is not built; cannot run: " << Args << " in " << Dir;
  return {};
#endif
}

}  // namespace korvane::test
