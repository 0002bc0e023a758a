// Any bytes as a bitmap property's data and as a bitmap file: either read,
// or refused with EReadError. A bitmap that was read has every pixel
// readable, and writes back the bytes it was read from.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/controls/Graphics.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  TBitmap bitmap;
  try {
    bitmap.ReadData(bytes);
    if (bitmap.WriteData() != bytes)
      std::abort();
  } catch (const EReadError&) {
  }
  try {
    bitmap.LoadFromBytes(bytes);
    if (bitmap.SaveToBytes() != bytes)
      std::abort();
  } catch (const EReadError&) {
  }
  // Every pixel of what was read is readable (a refused read leaves the
  // last good one) and can be drawn over.
  TColor last = clNone;
  for (int y = 0; y < bitmap.Height(); ++y) {
    for (int x = 0; x < bitmap.Width(); ++x)
      last = bitmap.Pixel(x, y);
  }
  if (!bitmap.Empty()) {
    bitmap.SetPixel(bitmap.Width() - 1, 0, last);
    if (bitmap.Pixel(bitmap.Width() - 1, 0) == clNone)
      std::abort();
  }
  return 0;
}
