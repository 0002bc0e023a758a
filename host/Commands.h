// The subcommands of the korvane command. Each one lives in its own file and
// adds itself to the application with an Add...Command function; main()
// calls them all. A command reports its outcome through the exit code it
// stores.
#pragma once

#include <string>
#include <string_view>

#include <CLI/CLI.hpp>

namespace korvane::host {

// Exit codes of every subcommand.
inline constexpr int ExitSuccess = 0;
inline constexpr int ExitFailure = 1;   // the input was fine, but the output could not be written
inline constexpr int ExitBadInput = 2;  // a bad file or bad usage

// korvane convert IN OUT [--to text|binary] [--encoding NAME] [--resource-header]
void AddConvertCommand(CLI::App& app, int& exitCode);

enum class TConvertTarget { Other, Text, Binary };

struct TConvertOptions {
  std::string Input;
  std::string Output;
  TConvertTarget To = TConvertTarget::Other;  // Other: the form the input is not in
  std::string Encoding;                       // code page of a text input; empty: UTF-8
  bool ResourceHeader = false;                // binary output with the resource header
};

// Converts one form file. A bad input raises EReadError (with its position);
// a failure to write raises EWriteError, and the output is left as it was.
void ConvertFormFile(const TConvertOptions& options);

// The whole file; EReadError naming the path when it cannot be read.
std::string ReadWholeFile(const std::string& path);

// Writes data to a temporary file in path's folder and renames it over path,
// so that readers see the old file or the new one, never a part. On failure
// the temporary file is removed, path is untouched, and EWriteError is raised.
void WriteFileAtomically(const std::string& path, std::string_view data);

}  // namespace korvane::host
