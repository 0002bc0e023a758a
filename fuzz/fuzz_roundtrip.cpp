// Conversion loses nothing: whatever either reader accepts must convert to
// the other form and back to the same thing.
//   binary B -> text T -> binary B2 -> text T2:   T2 == T
//   text   T -> binary B -> text T2 -> binary B2: B2 == B
//   and the text in the older style gives the same binary.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/streaming/FormStream.h"

namespace {

void Check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "round trip failed: %s\n", what);
    std::abort();
  }
}

std::string ToBinary(std::string_view text) {
  return korvane::ObjectTextToBinary(text, korvane::TTextReadOptions{"fuzz.dfm", {}});
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  std::string first;
  const bool binary = korvane::DetectFormFormat(input) == korvane::TFormFormat::Binary;
  try {
    first = binary ? korvane::ObjectBinaryToText(input, "fuzz.dfm") : ToBinary(input);
  } catch (const EReadError&) {
    return 0;  // not a form file; the readers' own targets cover refusals
  }
  // From here on every conversion must succeed.
  try {
    if (binary) {
      const std::string again = ToBinary(first);
      Check(korvane::ObjectBinaryToText(again, "fuzz.dfm") == first,
            "binary -> text -> binary -> text");
    } else {
      const std::string text = korvane::ObjectBinaryToText(first, "fuzz.dfm");
      Check(ToBinary(text) == first, "text -> binary -> text -> binary");
    }
    // The older style holds the same stream.
    const std::string stream = binary ? ToBinary(first) : first;
    const std::string older =
        korvane::ObjectBinaryToText(stream, "fuzz.dfm", korvane::TFormTextStyle::Older());
    Check(ToBinary(older) == stream, "binary -> older text -> binary");
  } catch (const EReadError& e) {
    std::fprintf(stderr, "round trip refused its own output: %s\n", e.Message().c_str());
    std::abort();
  }
  return 0;
}
