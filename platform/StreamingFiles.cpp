// Form files on disk: read whole, written whole.

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>

#include <unistd.h>

#include "platform/Streaming.h"

namespace korvane {

namespace {

std::string ReadWholeFile(const std::string& FileName) {
  std::ifstream in(FileName, std::ios::binary);
  if (!in)
    throw EReadError(Format("%s: cannot open the file: %s", FileName,
                            std::error_code(errno, std::generic_category()).message()));
  std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad())
    throw EReadError(Format("%s: cannot read the file", FileName));
  return data;
}

}  // namespace

TComponent* ReadComponentResFile(const std::string& FileName, TComponent* Instance,
                                 TFormReadOptions Options, TFormReadReport* Report) {
  // A source name given by the caller is kept; Options is a by-value copy, so the caller's own
  // stays unchanged.
  if (Options.SourceName.empty())
    Options.SourceName = FileName;
  const std::string data = ReadWholeFile(FileName);
  return ReadComponentResource(data, Instance, Options, Report);
}

void WriteComponentResFile(const std::string& FileName, TComponent* Root, TFormFormat Format_) {
  // The whole form is built in memory first, so an exception while writing components leaves no
  // temporary file behind.
  const std::string data =
      Format_ == TFormFormat::Text ? WriteComponentText(Root) : WriteComponentBinary(Root);
  // Into a file next to the target, then renamed over it: a failure leaves
  // the old file as it was.
  const std::string temp = FileName + ".tmp" + std::to_string(::getpid());
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out.write(data.data(), static_cast<std::streamsize>(data.size()));
    // Pushes buffered bytes out before the test, so that a full disk shows up in the stream's
    // state. A failed open is caught by the same test, since writing to an unopened stream does
    // nothing but keep it failed.
    out.flush();
    if (!out) {
      std::remove(temp.c_str());
      throw EWriteError(Format("%s: cannot write the file", FileName));
    }
  }
  if (std::rename(temp.c_str(), FileName.c_str()) != 0) {
    // Taken before the remove call, which may itself change errno. The stream was closed at the
    // end of the block above, so the rename acts on a finished file.
    const std::string reason = std::error_code(errno, std::generic_category()).message();
    std::remove(temp.c_str());
    throw EWriteError(Format("%s: cannot replace the file: %s", FileName, reason));
  }
}

}  // namespace korvane
