// Code-page conversion of text form files on POSIX systems, with iconv: any
// encoding name that the system's iconv knows.
#include <iconv.h>

#include <cerrno>
#include <string>

#include "platform/core/Scopes.h"
#include "platform/streaming/FormStream.h"
#include "platform/streaming/FormStreamDetail.h"

namespace korvane {

namespace {

// "source:line:column" of the character after 'converted', the UTF-8 text
// that the input before it gave: lines and columns as the text reader counts
// them, so that they name the same place in the file whatever its encoding.
std::string ConvertedPlace(const std::string& sourceName, std::string_view converted) {
  const formstream::TTextPlace place = formstream::TextPlaceOf(converted, converted.size());
  return sourceName + ":" + std::to_string(place.Line) + ":" + std::to_string(place.Column);
}

}  // namespace

std::string ConvertToUTF8(std::string_view text, const std::string& encoding,
                          const std::string& sourceName) {
  const iconv_t cd = iconv_open("UTF-8", encoding.c_str());
  if (cd == reinterpret_cast<iconv_t>(-1))
    throw EReadError(sourceName + ": unknown encoding '" + encoding + "'");
  const TScopeExit close([cd] { iconv_close(cd); });
  std::string out(text.size() + text.size() / 2 + 16, '\0');
  char* in = const_cast<char*>(text.data());
  std::size_t inLeft = text.size();
  std::size_t used = 0;
  // Runs iconv until it needs no more room; 'flush' ends any shift state.
  auto step = [&](bool flush) {
    for (;;) {
      char* o = out.data() + used;
      std::size_t outLeft = out.size() - used;
      const std::size_t r =
          flush ? iconv(cd, nullptr, nullptr, &o, &outLeft) : iconv(cd, &in, &inLeft, &o, &outLeft);
      used = out.size() - outLeft;
      if (r != static_cast<std::size_t>(-1))
        return;
      const std::size_t offset = text.size() - inLeft;
      if (errno == E2BIG) {
        out.resize(out.size() * 2);
      } else if (errno == EILSEQ) {
        throw EReadError(ConvertedPlace(sourceName, std::string_view(out.data(), used)) +
                         ": not a valid character in the encoding " + encoding + " (byte 0x" +
                         formstream::Hex2(static_cast<unsigned char>(text[offset])) + ")");
      } else {
        throw EReadError(ConvertedPlace(sourceName, std::string_view(out.data(), used)) +
                         ": the file ends inside a character of the encoding " + encoding);
      }
    }
  };
  step(false);
  step(true);
  out.resize(used);
  return out;
}

}  // namespace korvane
