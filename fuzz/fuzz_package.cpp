// The package readers on any bytes, as a loader meets them before any code
// of the module runs: the check of a module file against what the dynamic
// loader trusts, the section of a module file, the resource image in it,
// and the package information and description among its resources.
// The same bytes are also read as an image and as package information
// themselves. Each reader succeeds or raises its own error.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/core/Resources.h"
#include "platform/designtime/PackageLoader.h"
#include "platform/designtime/PackageLoaderPort.h"
#include "platform/designtime/Packages.h"

namespace {

void Info(std::string_view Data) {
  try {
    korvane::ReadPackageInfo(Data, "fuzz.so");
  } catch (const EPackageError&) {
  }
}

void Image(std::string_view Data) {
  try {
    for (const korvane::TResourceEntry& r : korvane::ReadResourceImage(Data, "fuzz.so")) {
      if (r.Key.Type != korvane::rtRCData)
        continue;
      if (r.Key.Name == korvane::TResourceName("PACKAGEINFO")) {
        Info(r.Data);
      } else if (r.Key.Name == korvane::TResourceName("DESCRIPTION")) {
        try {
          korvane::ReadDescription(r.Data, "fuzz.so");
        } catch (const EPackageError&) {
        }
      }
    }
  } catch (const EReadError&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  try {
    korvane::port::CheckModuleFile(bytes, "fuzz.so");
  } catch (const EPackageError&) {
  }
  try {
    if (const auto section =
            korvane::FindModuleSection(bytes, korvane::ResourceSectionName, "fuzz.so"))
      Image(*section);
  } catch (const EPackageError&) {
  }
  Image(bytes);
  Info(bytes);
  return 0;
}
