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

}  // namespace korvane::test
