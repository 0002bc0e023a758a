// The korvane command line itself: subcommands that do not exist and
// usage messages that quote what was typed.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/Files.h"
#include "tests/support/TempDatabase.h"

namespace {

using korvane::test::RunKorvane;
using korvane::test::TempDir;

// Runs korvane with mistyped subcommands and arguments and compares its exit status and messages,
// mostly word for word. Every run gets a temporary folder and an argument string that a shell
// reads, which lets printf put real control characters into an argument. Usage errors must exit
// with 2 and leave standard output empty, while a request for help on a known command exits with
// 0.
TEST(KorvaneCommandLine, AnUnknownSubcommandIsAnErrorWhateverFollowsIt) {
  TempDir dir;
  struct Case {
    std::string args;
    std::string message;
  };
  const std::string top =
      "korvane: unknown subcommand 'nosuch' (convert, open, check, tables, set, "
      "get, package)\nRun 'korvane --help' for the subcommands.\n";
  // The unknown word wins over --help and --version on either side of it. In the last case printf
  // makes the bytes 0x1b and 0x07, which the message shows as \x1b and \x07.
  const Case cases[] = {
      {"nosuch", top},
      {"nosuch --help", top},
      {"--help nosuch", top},
      {"nosuch --version", top},
      {"nosuch check x.dfm", top},
      {"package nosuch --help",
       "korvane package: unknown subcommand 'nosuch' (info)\n"
       "Run 'korvane package --help' for the subcommands.\n"},
      {"\"$(printf 'no\\033]0;x\\007such')\"",
       "korvane: unknown subcommand 'no\\x1b]0;x\\x07such' (convert, open, check, tables, set, "
       "get, package)\nRun 'korvane --help' for the subcommands.\n"},
  };
  for (const Case& c : cases) {
    const korvane::test::TProgramRun run = RunKorvane(dir.Path(), c.args);
    EXPECT_EQ(run.ExitCode, 2) << c.args;
    EXPECT_EQ(run.Stdout, "") << c.args;
    EXPECT_EQ(run.Stderr, c.message) << c.args;
  }
  // Known ones still reach their help, also after options of their own.
  for (const char* args : {"--help", "check --help", "package info --help", "package --help",
                           "open --rows 2 --help"}) {
    // "open --rows 2 --help" names no form file, yet help is still given.
    const korvane::test::TProgramRun run = RunKorvane(dir.Path(), args);
    EXPECT_EQ(run.ExitCode, 0) << args << "\n" << run.Stderr;
    EXPECT_NE(run.Stdout.find("Usage: korvane"), std::string::npos) << args;
  }
}

TEST(KorvaneCommandLine, UsageMessagesShowControlCharactersEscaped) {
  TempDir dir;
  const korvane::test::TProgramRun run =
      RunKorvane(dir.Path(), "check \"$(printf 'A\\033[2J\\007.dfm')\"");
  EXPECT_EQ(run.ExitCode, 2);
  EXPECT_EQ(
      run.Stderr,
      "FORM: File does not exist: A\\x1b[2J\\x07.dfm\nRun with --help for more information.\n");
}

}  // namespace
