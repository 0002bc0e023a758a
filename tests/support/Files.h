// File helpers shared by the tests.
#pragma once

#include <filesystem>
#include <string>

namespace korvane::test {

// The repository's tests/fixtures folder, or a folder below it.
std::filesystem::path Fixtures(const std::filesystem::path& Sub = {});

// The whole file, bytes as they are; a file that cannot be read fails the
// calling test and gives an empty string.
std::string ReadFile(const std::filesystem::path& Path);

// Path in single quotes, for a command line run by the shell.
std::string ShellQuoted(const std::filesystem::path& Path);

// What a run of a program left.
struct TProgramRun {
  int ExitCode = -1;  // -1 when it did not exit normally
  std::string Stdout;
  std::string Stderr;
};

// Runs Program in the folder Dir with Args (a shell word list); its two
// output streams pass through files in Dir.
TProgramRun RunProgram(const std::filesystem::path& Dir, const std::filesystem::path& Program,
                       const std::string& Args);

// Runs the built korvane program in the folder Dir with Args (a shell word
// list); its two output streams pass through files in Dir.
TProgramRun RunKorvane(const std::filesystem::path& Dir, const std::string& Args);

}  // namespace korvane::test
