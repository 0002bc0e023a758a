// The places of a form file's components, properties and collection items
// (what korvane check points at) on any bytes, text or binary: the walk
// either ends or raises EReadError; anything else is a fault.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "host/FormPlaces.h"
#include "platform/core/SysUtils.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  try {
    const auto places = korvane::host::TFormPlaces::FromData(bytes, "fuzz.dfm", {});
    static_cast<void>(places.Find("VYXKorvane1.Tables[0].TableToOpen"));
  } catch (const EReadError&) {
  }
  return 0;
}
