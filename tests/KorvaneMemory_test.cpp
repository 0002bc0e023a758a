// korvane under a memory limit: a file too large for the memory at hand is
// an error that names it, exit 2, with nothing written, never an abort.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "tests/support/Files.h"
#include "tests/support/TempDatabase.h"

namespace fs = std::filesystem;
using korvane::test::ReadFile;
using korvane::test::ShellQuoted;
using korvane::test::TempDir;

namespace {

// Enough for the program to start, far too little for the files below.
constexpr int kLimitKiB = 64 * 1024;

// A module of N tables, every one in the opener's list: about 80 bytes of
// text and a few hundred bytes of memory per table once read.
void WriteLargeForm(const fs::path& Path, int N) {
  std::ofstream out(Path, std::ios::binary);
  out << "object Big: TDataModule\n";
  for (int i = 0; i < N; ++i)
    out << "  object t" << i << ": TTable\n  end\n";
  out << "  object VYXKorvane1: TVYXKorvane\n    Tables = <";
  for (int i = 0; i < N; ++i)
    out << "\n      item\n        TableToOpen = t" << i << "\n      end";
  out << ">\n  end\nend\n";
}

std::set<std::string> Listing(const fs::path& Dir) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(Dir))
    names.insert(e.path().filename().string());
  return names;
}

class KorvaneMemory : public testing::Test {
 protected:
  void SetUp() override {
#if defined(KORVANE_SANITIZED)
    GTEST_SKIP() << "the sanitizers reserve more address space than any limit leaves";
#endif
    // The outputs live beside the inputs, so that a leftover shows.
    fs::create_directories(Work);
    WriteLargeForm(Work / "Big.dfm", 300000);
  }

  // Runs korvane with Args under the limit; Code gets the shell's exit
  // status (128 + the signal for a program that was killed).
  int RunLimited(const std::string& Args) {
    const std::string command = "cd " + ShellQuoted(Work) + " && ulimit -v " +
                                std::to_string(kLimitKiB) + " && " + ShellQuoted(KORVANE_EXE) +
                                " " + Args + " >" + ShellQuoted(Dir.Path() / "stdout") + " 2>" +
                                ShellQuoted(Dir.Path() / "stderr");
    const int status = std::system(command.c_str());
    Stderr = ReadFile(Dir.Path() / "stderr");
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  TempDir Dir;
  fs::path Work = Dir.Path() / "work";
  std::string Stderr;
};

TEST_F(KorvaneMemory, EachCommandReportsTheFileItWasReadingAndWritesNothing) {
#ifdef KORVANE_PACKAGE_MODULE
  // A module with a long tail: loaded, it is read whole.
  fs::copy_file(KORVANE_PACKAGE_MODULE, Work / "Long.so");
  fs::resize_file(Work / "Long.so", fs::file_size(Work / "Long.so") + (200u << 20));
#endif
  std::ofstream(Work / "Small.dfm") << "object Small: TDataModule\nend\n";
  const std::string big = ReadFile(Work / "Big.dfm");
  struct Case {
    std::string args;
    std::string message;
  };
  const Case cases[] = {
      {"check Big.dfm",
       "korvane check: out of memory while reading Big.dfm; nothing was written\n"},
      {"check Small.dfm Big.dfm",
       "korvane check: out of memory while reading Small.dfm and Big.dfm; nothing was written\n"},
      {"open Big.dfm", "korvane open: out of memory while reading Big.dfm; nothing was written\n"},
      {"tables Big.dfm set t1 t0",
       "korvane tables: out of memory while reading Big.dfm; nothing was written\n"},
      {"convert Big.dfm Out.dfm --to text",
       "korvane convert: out of memory while reading Big.dfm; nothing was written\n"},
#ifdef KORVANE_PACKAGE_MODULE
      {"package info ./Long.so",
       "korvane package info: out of memory while reading ./Long.so; nothing was written\n"},
#endif
  };
  const std::set<std::string> before = Listing(Work);
  for (const Case& c : cases) {
    EXPECT_EQ(RunLimited(c.args), 2) << c.args << "\n" << Stderr;
    EXPECT_EQ(Stderr, c.message) << c.args;
    EXPECT_EQ(Listing(Work), before) << c.args << ": a file was written or left behind";
  }
  EXPECT_EQ(ReadFile(Work / "Big.dfm"), big);
}

}  // namespace
