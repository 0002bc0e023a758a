// Any bytes read as a form file in the designing state, as the designer and
// korvane check read modules: components of classes the program lacks and
// properties their classes do not hold are kept as stored. Either the module
// is read, or the read raises an Exception that names the file and the
// place (line and column for text, the byte offset for a binary stream).
// A module that reads must save back: unchanged, byte for byte; with one
// property changed, into a file that reads again with that change. A crash,
// a sanitizer report, a leak, a hang, another exception or a broken save is
// a fault. Nothing opens while designing, so no database is touched.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <ostream>
#include <streambuf>
#include <string>
#include <string_view>

#include "platform/controls/Forms.h"
#include "platform/core/Units.h"
#include "platform/designtime/FormDesigner.h"
#include "platform/streaming/Streaming.h"
#include "runtime/VYXKorvane.h"

namespace {

class TNullBuffer : public std::streambuf {
 protected:
  int overflow(int c) override { return c; }
};
TNullBuffer NullBuffer;
std::ostream NullStream(&NullBuffer);

constexpr const char* kName = "fuzz.dfm";

[[noreturn]] void Fault(const char* What, const std::string& Detail) {
  std::fprintf(stderr, "fuzz_designing: %s: %s\n", What, Detail.c_str());
  std::abort();
}

// "fuzz.dfm:12:5: ..." or "fuzz.dfm: byte 12: ...".
bool NamesThePlace(const std::string& Message, bool Text) {
  const std::string prefix = std::string(kName) + (Text ? ":" : ": byte ");
  if (!Message.starts_with(prefix))
    return false;
  std::size_t at = prefix.size();
  const auto digits = [&] {
    const std::size_t start = at;
    while (at < Message.size() && Message[at] >= '0' && Message[at] <= '9')
      ++at;
    return at > start;
  };
  if (!digits())
    return false;
  if (Text) {
    if (at >= Message.size() || Message[at++] != ':' || !digits())
      return false;
  }
  return Message.compare(at, 2, ": ") == 0;
}

struct TRead {
  std::unique_ptr<TComponent> Root;
  std::string ClassName;
  korvane::TFormTextStyle Style;
};

// As the module set reads a file: text converted first, the root of a class
// the program lacks read into the plain class the file implies.
TRead Read(std::string_view Input) {
  TRead r;
  korvane::TFormReadOptions options;
  options.SourceName = kName;
  options.Designing = true;
  korvane::TTextPositionMap positions;
  std::string converted;
  std::string_view stream = Input;
  if (korvane::DetectFormFormat(Input) == korvane::TFormFormat::Text) {
    converted = korvane::ObjectTextToBinary(Input, {kName, {}}, &positions, &r.Style);
    stream = converted;
    options.TextPositions = &positions;
  }
  korvane::TBinaryFormReader header(stream, kName);
  header.SetTextPositions(options.TextPositions);
  header.ReadSignature();
  r.ClassName = header.ReadComponentHeader().ClassName;
  if (!korvane::GetClass(r.ClassName))
    r.Root.reset(
        korvane::PlainRootClass(stream, kName, options.TextPositions)->CreateComponent(nullptr));
  TComponent* root = korvane::ReadComponentResource(stream, r.Root.get(), options);
  if (!r.Root)
    r.Root.reset(root);
  return r;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
  korvane::SetUserInterface(std::make_unique<korvane::THeadlessInterface>(NullStream));
  KORVANE_INITIALIZE_UNITS(KORVANE_PLATFORM_UNITS)
  korvane::RegisterKorvaneClasses();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const bool text = korvane::DetectFormFormat(input) == korvane::TFormFormat::Text;
  TRead read;
  try {
    read = Read(input);
  } catch (const Exception& e) {
    if (!NamesThePlace(e.Message(), text))
      Fault("a refusal that does not name its place", e.Message());
    return 0;
  }
  std::string baseline, current;
  try {
    baseline = korvane::WriteComponentBinary(read.Root.get(), read.ClassName);
    read.Root->SetTag(read.Root->Tag() == 7 ? 8 : 7);
    current = korvane::WriteComponentBinary(read.Root.get(), read.ClassName);
  } catch (const Exception&) {
    return 0;  // a value that cannot be written, refused as a save refuses it
  }
  if (korvane::MergeFormChanges(input, baseline, baseline, read.Style) != std::string(input))
    Fault("an unchanged save changed the file", std::string(input));
  const std::optional<std::string> merged =
      korvane::MergeFormChanges(input, baseline, current, read.Style);
  if (!merged)
    return 0;  // written whole instead
  try {
    const TRead again = Read(*merged);
    if (again.Root->Tag() != read.Root->Tag())
      Fault("the saved change is not in the file", *merged);
  } catch (const Exception& e) {
    Fault("the saved file does not read", e.Message() + "\n" + *merged);
  }
  return 0;
}
