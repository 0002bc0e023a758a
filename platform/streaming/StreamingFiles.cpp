// Form files on disk: read whole, written whole (platform/core/Files.h).

#include <string>

#include "platform/core/Files.h"
#include "platform/streaming/Streaming.h"

namespace korvane {

// Connects form reading and writing to files. Reading loads the whole file and lets
// ReadComponentResource tell text from binary.
TComponent* ReadComponentResFile(const std::string& FileName, TComponent* Instance,
                                 TFormReadOptions Options, TFormReadReport* Report) {
  // Options is a copy, so the caller's stays unchanged.
  if (Options.SourceName.empty())
    Options.SourceName = FileName;
  const std::string data = ReadWholeFile(FileName);
  return ReadComponentResource(data, Instance, Options, Report);
}

void WriteComponentResFile(const std::string& FileName, TComponent* Root, TFormFormat Format_,
                           const TFormTextStyle& Style) {
  // The form is built before the file is touched, so a failing writer leaves it alone.
  WriteFileAtomically(FileName, Format_ == TFormFormat::Text ? WriteComponentText(Root, Style)
                                                             : WriteComponentBinary(Root));
}

}  // namespace korvane
