// korvane convert, run as the built program: exit codes, messages on
// standard error and output that is written whole or not at all.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/streaming/FormStream.h"
#include "tests/support/Files.h"

namespace fs = std::filesystem;

namespace {

using korvane::test::ReadFile;
using korvane::test::ShellQuoted;

// The path comes from the KORVANE_SOURCE_DIR macro, so the working directory does not matter. A
// vector is a .txt and a .bin with the same stem; module_example also has a .res beside them.
const fs::path kVectors = fs::path(KORVANE_SOURCE_DIR) / "tests" / "fixtures" / "forms" / "vectors";

// Writes the bytes as given and replaces an existing file. The stream is a temporary, so it is
// flushed and closed at the end of the statement, and a program run next reads a complete file.
void Spit(const fs::path& p, std::string_view data) {
  std::ofstream(p, std::ios::binary) << data;
}

// Gives a test an empty directory of its own and one way to run the program. Stdout and Stderr
// hold the output of the latest Run, so they have to be checked before the next one.
class KorvaneConvert : public testing::Test {
 protected:
  void SetUp() override {
    // The process id and the test name together keep tests that run at the same time out of one
    // another's directory.
    Dir =
        fs::temp_directory_path() / ("korvane-convert-" + std::to_string(::getpid()) + "-" +
                                     testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clears what a killed run with the same process id may have left. The test that counts the
    // files in Dir depends on starting empty. A missing directory is no error for remove_all.
    fs::remove_all(Dir);
    fs::create_directories(Dir);
  }
  void TearDown() override { fs::remove_all(Dir); }

  // Runs korvane with the arguments (a shell word list); returns its exit
  // code and keeps its standard error.
  int Run(const std::string& args) {
    korvane::test::TProgramRun run = korvane::test::RunKorvane(Dir, args);
    Stdout = std::move(run.Stdout);
    Stderr = std::move(run.Stderr);
    return run.ExitCode;
  }

  // Run takes a shell word list, so an unquoted path with a space in it would split into two
  // arguments.
  std::string Q(const fs::path& p) const { return ShellQuoted(p); }

  fs::path Dir;
  std::string Stderr;
  std::string Stdout;
};

// Text must give the stored bytes exactly. The way back is judged indirectly: the text written
// from the .bin is not compared with the fixture's text, but must turn into the same bytes again.
TEST_F(KorvaneConvert, EveryVectorHoldsBothWays) {
  for (const auto& e : fs::directory_iterator(kVectors)) {
    // The .txt files drive the loop, and the .bin of the same stem is looked up as the partner.
    if (e.path().extension() != ".txt")
      continue;
    const std::string name = e.path().stem().string();
    const fs::path bin = Dir / (name + ".bin");
    const fs::path txt = Dir / (name + ".txt");
    const fs::path again = Dir / (name + ".again.bin");
    // Without --to the input decides the direction: text becomes binary here, and binary becomes
    // text in the run after it.
    ASSERT_EQ(Run("convert " + Q(e.path()) + " " + Q(bin)), 0) << name << Stderr;
    EXPECT_EQ(ReadFile(bin), ReadFile(kVectors / (name + ".bin"))) << name;
    ASSERT_EQ(Run("convert " + Q(kVectors / (name + ".bin")) + " " + Q(txt)), 0) << name << Stderr;
    ASSERT_EQ(Run("convert " + Q(txt) + " " + Q(again)), 0) << name << Stderr;
    EXPECT_EQ(ReadFile(again), ReadFile(kVectors / (name + ".bin"))) << name;
  }
}

TEST_F(KorvaneConvert, ResourceHeaderOnRequestAndReadEitherWay) {
  const fs::path res = Dir / "m.res";
  ASSERT_EQ(
      Run("convert " + Q(kVectors / "module_example.txt") + " " + Q(res) + " --resource-header"), 0)
      << Stderr;
  EXPECT_EQ(ReadFile(res), ReadFile(kVectors / "module_example.res"));
  // Binary to binary drops the header; the stream is read in full on the way.
  const fs::path plain = Dir / "m.bin";
  // Binary input would become text by default, so --to binary has to be given to stay in binary.
  ASSERT_EQ(Run("convert " + Q(kVectors / "module_example.res") + " " + Q(plain) + " --to binary"),
            0)
      << Stderr;
  EXPECT_EQ(ReadFile(plain), ReadFile(kVectors / "module_example.bin"));
}

TEST_F(KorvaneConvert, TextInTextOutRewritesInTheHostsStyle) {
  const fs::path in = Dir / "in.dfm";
  const fs::path out = Dir / "out.dfm";
  // Upper-case keywords, tabs around the equals sign and a missing final newline go in. Lower-case
  // keywords, a two-space indent, single spaces and a closing newline come out, while the names A,
  // TB and X keep their case.
  Spit(in, "OBJECT A: TB\n\tX\t=\t1\nEND");
  ASSERT_EQ(Run("convert " + Q(in) + " " + Q(out) + " --to text"), 0) << Stderr;
  EXPECT_EQ(ReadFile(out), "object A: TB\n  X = 1\nend\n");
}

TEST_F(KorvaneConvert, TextKeepsItsStyleUnlessAnotherIsAsked) {
  const fs::path in = Dir / "older.dfm";
  const fs::path out = Dir / "out.dfm";
  // The styles differ in two places. The older one writes the number with the 10 decimals it needs
  // and doubles an apostrophe inside a string; the newer one pads to 18 decimals and writes the
  // apostrophe as #39 between two quoted pieces.
  const std::string older = "object A: TB\n  D = 38364.9607981713\n  S = 'I''m'\nend\n";
  const std::string newer = "object A: TB\n  D = 38364.960798171300000000\n  S = 'I'#39'm'\nend\n";
  Spit(in, older);
  ASSERT_EQ(Run("convert " + Q(in) + " " + Q(out) + " --to text"), 0) << Stderr;
  EXPECT_EQ(ReadFile(out), older);
  ASSERT_EQ(Run("convert " + Q(in) + " " + Q(out) + " --to text --style newer"), 0) << Stderr;
  EXPECT_EQ(ReadFile(out), newer);
  // Binary input is written in the style asked for, newer by default.
  const fs::path bin = Dir / "older.bin";
  // Binary does not record the style of the text it came from, so the older-style input comes back
  // in the newer style unless --style says otherwise.
  ASSERT_EQ(Run("convert " + Q(in) + " " + Q(bin)), 0) << Stderr;
  ASSERT_EQ(Run("convert " + Q(bin) + " " + Q(out)), 0) << Stderr;
  EXPECT_EQ(ReadFile(out), newer);
  ASSERT_EQ(Run("convert " + Q(bin) + " " + Q(out) + " --style older"), 0) << Stderr;
  EXPECT_EQ(ReadFile(out), older);
  // Binary output has no style.
  EXPECT_EQ(Run("convert " + Q(in) + " " + Q(Dir / "x.bin") + " --style older"), 2);
  EXPECT_NE(Stderr.find("--style applies to text output"), std::string::npos) << Stderr;
  EXPECT_FALSE(fs::exists(Dir / "x.bin"));
}

TEST_F(KorvaneConvert, EncodingOptionReadsOtherCodePages) {
  const fs::path in = Dir / "gbk.dfm";
  const fs::path out = Dir / "out.dfm";
  Spit(in, "object A: TB\n  Font.Name = '\xCB\xCE\xCC\xE5'\nend\n");
  EXPECT_EQ(Run("convert " + Q(in) + " " + Q(out)), 2);
  EXPECT_NE(Stderr.find("gbk.dfm:2:16: invalid UTF-8"), std::string::npos) << Stderr;
  EXPECT_NE(Stderr.find("--encoding"), std::string::npos) << Stderr;
  EXPECT_FALSE(fs::exists(out));
  ASSERT_EQ(Run("convert " + Q(in) + " " + Q(out) + " --to text --encoding GBK"), 0) << Stderr;
  // The four GBK bytes are two characters, and both are written as decimal character codes, so the
  // output is plain ASCII.
  EXPECT_EQ(ReadFile(out), "object A: TB\n  Font.Name = #23435#20307\nend\n");
}

TEST_F(KorvaneConvert, BadFileExitsTwoWithItsPositionAndLeavesTheOutputAlone) {
  const fs::path out = Dir / "out.bin";
  Spit(out, "previous contents");
  // Text positions are line and column from 1: 3:4 is just past "end", where the text stops.
  // Binary positions count bytes from 0: twelve bytes are given and the last one, 0x7F, is byte
  // 11. The literal is split before "A" because a hex escape would otherwise take that letter in
  // as another digit.
  struct Row {
    const char* name;
    std::string content;
    std::string position;
  } rows[] = {{"bad.dfm", "object A: TB\n  X = \nend", "bad.dfm:3:4: "},
              {"bad.bin",
               std::string("TPF0\x02TB\x01"
                           "A\x01X\x7F",
                           12),
               "bad.bin: byte 11: "}};
  for (const Row& row : rows) {
    Spit(Dir / row.name, row.content);
    EXPECT_EQ(Run("convert " + Q(Dir / row.name) + " " + Q(out)), 2) << row.name;
    EXPECT_NE(Stderr.find(row.position), std::string::npos) << Stderr;
    EXPECT_EQ(ReadFile(out), "previous contents");
  }
  // No temporary file is left behind.
  int files = 0;
  // The iterator also returns names that start with a dot, so a hidden leftover would raise the
  // count.
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(Dir))
    ++files;
  EXPECT_EQ(files, 5);  // the two inputs, out.bin, stdout, stderr
}

// Files of megabytes go to disk in pieces while they convert: the pieces
// join up to exactly what the converters make in memory, and a fault near
// the end, found after most pieces were written, still leaves the old
// output as it was and nothing beside it.
TEST_F(KorvaneConvert, LargeFilesConvertInPiecesAndAFaultAtTheEndWritesNothing) {
  // The text is laid out just as the converter writes it, so that the way back from binary can be
  // compared byte for byte.
  std::string text = "object Big: TDataModule\n";
  for (int i = 0; i < 40000; ++i) {
    const std::string n = std::to_string(i);
    text += "  object T" + n + ": TTable\n    TableName = 'customer" + n + "'\n    Tag = " + n +
            "\n  end\n";
  }
  text += "end\n";
  const std::string binary = korvane::ObjectTextToBinary(text, {"big.dfm", {}});
  // Guards the purpose of the test: with fewer objects the binary could fall below one mebibyte,
  // and the checks would pass without covering a large file.
  ASSERT_GT(binary.size(), std::size_t{1} << 20);  // pieces of it
  Spit(Dir / "big.dfm", text);
  Spit(Dir / "big.bin", binary);
  ASSERT_EQ(Run("convert " + Q(Dir / "big.dfm") + " " + Q(Dir / "out.bin")), 0) << Stderr;
  // EXPECT_EQ would print both strings on a mismatch, and they are megabytes long.
  EXPECT_TRUE(ReadFile(Dir / "out.bin") == binary);
  ASSERT_EQ(Run("convert " + Q(Dir / "big.bin") + " " + Q(Dir / "out.dfm")), 0) << Stderr;
  EXPECT_TRUE(ReadFile(Dir / "out.dfm") == text);

  // Both faults lie just past a valid file. The text has 1 + 40000 * 4 + 1 = 160002 lines, so the
  // extra x is at 160003:1. The extra zero byte has the offset binary.size(), since offsets count
  // from 0.
  struct Row {
    const char* name;
    std::string content;
    std::string message;
  } rows[] = {
      {"bad.dfm", text + "x", "bad.dfm:160003:1: expected the end of the file"},
      {"bad.bin", binary + '\0', "bad.bin: byte " + std::to_string(binary.size()) + ": expected "},
  };
  for (const Row& row : rows) {
    Spit(Dir / row.name, row.content);
    Spit(Dir / "out", "previous contents");
    EXPECT_EQ(Run("convert " + Q(Dir / row.name) + " " + Q(Dir / "out")), 2) << row.name;
    EXPECT_NE(Stderr.find(row.message), std::string::npos) << Stderr;
    EXPECT_EQ(ReadFile(Dir / "out"), "previous contents");
    // A leading dot is taken as the mark of a temporary file here, so the test need not know the
    // exact name.
    for (const auto& e : fs::directory_iterator(Dir))
      EXPECT_NE(e.path().filename().string().front(), '.') << "left behind: " << e.path();
  }
}

TEST_F(KorvaneConvert, UsageErrorsExitTwoAndHelpAndVersionExitZero) {
  const fs::path out = Dir / "o";
  const std::string in = Q(kVectors / "minimal.txt");
  // No row may create the output, and that also keeps the later rows meaningful, as they share the
  // same path. A missing input file counts as a usage error with status 2.
  const std::string bad[] = {"",
                             "convert",
                             "convert " + in,
                             "convert " + in + " " + Q(out) + " --to pdf",
                             "convert " + Q(Dir / "missing.dfm") + " " + Q(out),
                             "convert " + in + " " + Q(out) + " --to text --resource-header",
                             "convert " + in + " " + Q(out) + " --style oldest",
                             "convert " + in + " " + Q(out) + " --to binary --style older",
                             "frobnicate"};
  for (const std::string& args : bad) {
    EXPECT_EQ(Run(args), 2) << args;
    EXPECT_FALSE(Stderr.empty()) << args;
    EXPECT_FALSE(fs::exists(out)) << args;
  }
  EXPECT_EQ(Run("--help"), 0);
  EXPECT_NE(Stdout.find("convert"), std::string::npos);
  EXPECT_EQ(Run("convert --help"), 0);
  EXPECT_NE(Stdout.find("--encoding"), std::string::npos);
  EXPECT_EQ(Run("--version"), 0);
  EXPECT_NE(Stdout.find("korvane "), std::string::npos);
}

TEST_F(KorvaneConvert, UnwritableOutputFailsWithoutTouchingIt) {
  // The output's folder does not exist: nothing can be created there.
  EXPECT_EQ(
      Run("convert " + Q(kVectors / "minimal.txt") + " " + Q(Dir / "no" / "such" / "out.bin")), 1);
  // Status 1 sets a failure to write apart from bad input or usage, which give 2. The message
  // shows that the temporary file is made before the output itself is touched.
  EXPECT_NE(Stderr.find("cannot create a temporary file"), std::string::npos) << Stderr;
}

// An output that is not a regular file, or a dangling link, is refused with
// exit status 1 and left as it was; a link to a file writes that file; the
// input converted onto itself is replaced.
TEST_F(KorvaneConvert, OutputIsARegularFileOrALinkToOne) {
  const fs::path in = kVectors / "module_example.txt";
  ASSERT_EQ(::mkfifo((Dir / "fifo").c_str(), 0644), 0);
  fs::create_symlink("missing.bin", Dir / "dangling.bin");
  for (const char* out : {"fifo", "dangling.bin"}) {
    EXPECT_EQ(Run("convert " + Q(in) + " " + Q(Dir / out)), 1) << out;
    EXPECT_NE(Stderr.find("korvane convert: " + (Dir / out).string() + ": "), std::string::npos)
        << Stderr;
  }
  EXPECT_TRUE(fs::is_fifo(Dir / "fifo"));
  EXPECT_FALSE(fs::exists(Dir / "missing.bin"));

  Spit(Dir / "real.bin", "old");
  fs::create_symlink("real.bin", Dir / "link.bin");
  ASSERT_EQ(Run("convert " + Q(in) + " " + Q(Dir / "link.bin")), 0) << Stderr;
  EXPECT_TRUE(fs::is_symlink(Dir / "link.bin"));
  EXPECT_EQ(ReadFile(Dir / "real.bin").substr(0, 4), "TPF0");

  ASSERT_EQ(Run("convert " + Q(Dir / "real.bin") + " " + Q(Dir / "real.bin") + " --to text"), 0)
      << Stderr;
  EXPECT_EQ(ReadFile(Dir / "real.bin").substr(0, 7), "object ");
}

#ifdef KORVANE_EXE
// A file-size limit (ulimit -f) stops the write: an error naming the file
// and the limit, exit status 1, the old output kept and nothing beside it;
// not the end of the process by SIGXFSZ.
TEST_F(KorvaneConvert, FileSizeLimitIsAnError) {
  std::string text = "object Big: TDataModule\n";
  for (int i = 0; i < 5000; ++i)
    text += "  object T" + std::to_string(i) + ": TTable\n    Tag = 1\n  end\n";
  text += "end\n";
  Spit(Dir / "big.dfm", text);
  Spit(Dir / "out.bin", "previous contents");
  const std::string command = "ulimit -f 64; exec " + ShellQuoted(KORVANE_EXE) + " convert " +
                              Q(Dir / "big.dfm") + " " + Q(Dir / "out.bin");
  const korvane::test::TProgramRun run =
      korvane::test::RunProgram(Dir, "/bin/sh", "-c " + ShellQuoted(command));
  EXPECT_EQ(run.ExitCode, 1) << run.Stderr;
  EXPECT_NE(run.Stderr.find("out.bin: cannot write: File too large (the limit of the size of a "
                            "file, ulimit -f, is 32768 bytes)"),
            std::string::npos)
      << run.Stderr;
  EXPECT_EQ(ReadFile(Dir / "out.bin"), "previous contents");
  for (const auto& e : fs::directory_iterator(Dir))
    EXPECT_NE(e.path().filename().string().front(), '.') << "left behind: " << e.path();
}
#endif

}  // namespace
