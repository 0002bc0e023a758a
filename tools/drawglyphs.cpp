// drawglyphs: draws the button glyphs of the Tables To Open dialog and
// prints bitmap files in the form-file layout.
//
//   drawglyphs OUTDIR                   writes the six glyphs to OUTDIR
//   drawglyphs --package OUTDIR         writes the package's palette bitmap
//                                       (TVYXKORVANE.bmp) and icon (Korvane.ico)
//   drawglyphs --data FILE.bmp [INDENT] prints "Glyph.Data = {...}" for FILE,
//                                       the property line indented by INDENT
//                                       spaces (default 6)
//
// Every glyph is a 16-colour bitmap on light grey (192, 192, 192), the
// colour its button draws transparent. The four transfer glyphs (20 x 20)
// are one or two solid blue triangles with a black outline pointing toward
// the list that receives the rows; the up and down glyphs (13 x 13) are an
// arrow, a triangular head on a short shaft, in dark cyan with a black
// outline.
//
// The package's pictures are on white: the palette bitmap (24 x 24) two
// overlapping table grids, each with a coloured title row, above the caption
// "DATA"; the icon (32 x 32) the same grids, larger, above "VYX".

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace {

struct ToolError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct Rgb {
  std::uint8_t R, G, B;
};

using Palette = std::vector<Rgb>;

// The 16 standard colours in the order of a 4-bit colour table.
const Palette StandardPalette = {{0, 0, 0},       {128, 0, 0},   {0, 128, 0},   {128, 128, 0},
                                 {0, 0, 128},     {128, 0, 128}, {0, 128, 128}, {192, 192, 192},
                                 {128, 128, 128}, {255, 0, 0},   {0, 255, 0},   {255, 255, 0},
                                 {0, 0, 255},     {255, 0, 255}, {0, 255, 255}, {255, 255, 255}};

// The up and down glyphs' dark cyan (0, 191, 191) is not a standard colour:
// their table is the standard one with teal (index 6) replaced by it.
Palette ArrowPalette() {
  Palette p = StandardPalette;
  p[6] = {0, 191, 191};
  return p;
}

// Colour-table indices.
constexpr std::uint8_t Black = 0;
constexpr std::uint8_t DarkCyan = 6;
constexpr std::uint8_t LightGrey = 7;
constexpr std::uint8_t Blue = 12;

// Pixels as colour-table indices, row 0 at the top.
struct Glyph {
  int Width, Height;
  std::vector<std::uint8_t> Pixels;
  Palette Colors;

  Glyph(int w, int h, Palette colors)
      : Width(w),
        Height(h),
        Pixels(static_cast<std::size_t>(w * h), LightGrey),
        Colors(std::move(colors)) {}
  std::uint8_t& At(int x, int y) { return Pixels[static_cast<std::size_t>(y * Width + x)]; }
};

using Shape = std::function<bool(int x, int y)>;

// Fills the shape with Fill and draws its edge, the pixels of the shape that
// have a neighbour outside it, in black.
void Draw(Glyph& g, const Shape& inside, std::uint8_t fill) {
  auto in = [&](int x, int y) {
    return x >= 0 && y >= 0 && x < g.Width && y < g.Height && inside(x, y);
  };
  for (int y = 0; y < g.Height; ++y) {
    for (int x = 0; x < g.Width; ++x) {
      if (!in(x, y))
        continue;
      const bool edge = !in(x - 1, y) || !in(x + 1, y) || !in(x, y - 1) || !in(x, y + 1);
      g.At(x, y) = edge ? Black : fill;
    }
  }
}

// A triangle pointing right (Right) or left, its base column at Base (the
// apex Size columns away), centred on row Middle, half as tall as Size.
Shape Triangle(int base, int middle, int size, bool right) {
  return [=](int x, int y) {
    const int along = right ? x - base : base - x;
    const int across = y > middle ? y - middle : middle - y;
    return along >= 0 && along <= size && across <= size - along;
  };
}

// Transfer glyph: Count triangles side by side, pointing right or left.
Glyph Transfer(int count, bool right) {
  Glyph g(20, 20, StandardPalette);
  constexpr int size = 6;  // 7 columns wide, 13 rows tall
  const int width = count * (size + 1);
  const int left = (20 - width) / 2;
  for (int i = 0; i < count; ++i) {
    const int start = left + i * (size + 1);
    Draw(g, right ? Triangle(start, 9, size, true) : Triangle(start + size, 9, size, false), Blue);
  }
  return g;
}

// Up or down glyph: a head six rows deep and eleven columns wide on a shaft
// five columns wide and five rows long.
Glyph Arrow(bool up) {
  Glyph g(13, 13, ArrowPalette());
  const Shape upward = [](int x, int y) {
    const int across = x > 6 ? x - 6 : 6 - x;
    if (y >= 1 && y <= 6)
      return across <= y - 1;
    return y >= 7 && y <= 11 && across <= 2;
  };
  Draw(g, up ? upward : Shape([&](int x, int y) { return upward(x, 12 - y); }), DarkCyan);
  return g;
}

// --- The package's pictures -------------------------------------------------

// The package's pictures use the 16 colours in the order the host's palette
// images have them: grey (128) before silver (192).
Palette PackagePalette() {
  Palette p = StandardPalette;
  std::swap(p[7], p[8]);
  return p;
}

constexpr std::uint8_t Navy = 4;
constexpr std::uint8_t Teal = 6;
constexpr std::uint8_t Grey = 7;  // in PackagePalette
constexpr std::uint8_t White = 15;

// A table grid: a black frame, a title row in Title, cells Cell pixels wide
// and high, white inside.
void Grid(Glyph& g, int left, int top, int columns, int rows, int cell, std::uint8_t title) {
  const int right = left + columns * cell, bottom = top + (rows + 1) * cell;
  for (int y = top; y <= bottom; ++y) {
    for (int x = left; x <= right; ++x) {
      const bool line = (x - left) % cell == 0 || (y - top) % cell == 0;
      g.At(x, y) = line ? Black : (y - top < cell ? title : White);
    }
  }
}

// Capital letters 3 pixels wide and 5 high, one row of bits (4: left) each.
void Caption(Glyph& g, int left, int top, const std::string& text) {
  const auto glyph = [](char c) -> std::array<int, 5> {
    switch (c) {
      case 'A':
        return {2, 5, 7, 5, 5};
      case 'D':
        return {6, 5, 5, 5, 6};
      case 'T':
        return {7, 2, 2, 2, 2};
      case 'V':
        return {5, 5, 5, 5, 2};
      case 'X':
        return {5, 5, 2, 5, 5};
      case 'Y':
        return {5, 5, 2, 2, 2};
      default:
        throw ToolError(std::string("no letter ") + c);
    }
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto rows = glyph(text[i]);
    for (int y = 0; y < 5; ++y) {
      for (int x = 0; x < 3; ++x) {
        if (rows[static_cast<std::size_t>(y)] & (4 >> x))
          g.At(left + static_cast<int>(i) * 4 + x, top + y) = Black;
      }
    }
  }
}

Glyph PaletteBitmap() {
  Glyph g(24, 24, PackagePalette());
  std::fill(g.Pixels.begin(), g.Pixels.end(), White);
  Grid(g, 1, 1, 3, 3, 4, Navy);
  Grid(g, 9, 5, 3, 2, 4, Teal);
  Caption(g, 5, 18, "DATA");
  return g;
}

Glyph IconImage() {
  Glyph g(32, 32, PackagePalette());
  std::fill(g.Pixels.begin(), g.Pixels.end(), White);
  Grid(g, 2, 2, 3, 3, 5, Navy);
  Grid(g, 12, 7, 3, 2, 6, Teal);
  Caption(g, 10, 25, "VYX");
  for (int x = 9; x < 22; ++x)
    g.At(x, 31) = Grey;  // a shadow under the caption
  return g;
}

void PutU16(std::string& s, std::uint32_t v) {
  s += static_cast<char>(v & 0xFF);
  s += static_cast<char>((v >> 8) & 0xFF);
}

void PutU32(std::string& s, std::uint32_t v) {
  PutU16(s, v & 0xFFFF);
  PutU16(s, v >> 16);
}

// The bitmap file: file header, info header, colour table, rows bottom-up.
std::string BitmapFile(const Glyph& g) {
  const std::uint32_t rowSize = (static_cast<std::uint32_t>(g.Width) * 4 + 31) / 32 * 4;
  const std::uint32_t pixelBytes = rowSize * static_cast<std::uint32_t>(g.Height);
  const std::uint32_t offset = 14 + 40 + 4 * 16;
  std::string b = "BM";
  PutU32(b, offset + pixelBytes);
  PutU32(b, 0);
  PutU32(b, offset);
  PutU32(b, 40);
  PutU32(b, static_cast<std::uint32_t>(g.Width));
  PutU32(b, static_cast<std::uint32_t>(g.Height));
  PutU16(b, 1);
  PutU16(b, 4);
  PutU32(b, 0);  // uncompressed
  PutU32(b, pixelBytes);
  for (int i = 0; i < 4; ++i)
    PutU32(b, 0);  // resolution, colours used and important: the defaults
  for (const Rgb& c : g.Colors) {
    b += static_cast<char>(c.B);
    b += static_cast<char>(c.G);
    b += static_cast<char>(c.R);
    b += '\0';
  }
  for (int y = g.Height - 1; y >= 0; --y) {
    std::string row(rowSize, '\0');
    for (int x = 0; x < g.Width; ++x) {
      const auto index = g.Pixels[static_cast<std::size_t>(y * g.Width + x)];
      row[static_cast<std::size_t>(x / 2)] |= static_cast<char>(x % 2 ? index : index << 4);
    }
    b += row;
  }
  return b;
}

// The icon file of one image: the directory, then the image as a bitmap of
// twice the height (the colours, then an all-clear mask).
std::string IconFile(const Glyph& g) {
  std::string image = BitmapFile(g).substr(14);
  const std::uint32_t maskRow = (static_cast<std::uint32_t>(g.Width) + 31) / 32 * 4;
  const std::uint32_t maskBytes = maskRow * static_cast<std::uint32_t>(g.Height);
  std::string height;
  PutU32(height, static_cast<std::uint32_t>(g.Height) * 2);
  image.replace(8, 4, height);
  std::string size;
  PutU32(size, static_cast<std::uint32_t>(image.size() - 40 - 64) + maskBytes);
  image.replace(20, 4, size);
  image.append(maskBytes, '\0');
  std::string f;
  PutU16(f, 0);
  PutU16(f, 1);  // icons
  PutU16(f, 1);  // one image
  f += static_cast<char>(g.Width);
  f += static_cast<char>(g.Height);
  f += static_cast<char>(16);  // colours
  f += '\0';
  PutU16(f, 1);  // planes
  PutU16(f, 4);  // bits per pixel
  PutU32(f, static_cast<std::uint32_t>(image.size()));
  PutU32(f, 6 + 16);
  return f + image;
}

void WriteReplacing(const std::filesystem::path& path, const std::string& content) {
  // Written beside the target and renamed, so a failed run leaves no half file.
  const std::filesystem::path tmp = path.string() + ".tmp";
  {
    std::ofstream file(tmp, std::ios::binary | std::ios::trunc);
    file << content;
    file.close();
    if (!file) {
      std::filesystem::remove(tmp);
      throw ToolError(tmp.string() + ": cannot write");
    }
  }
  std::filesystem::rename(tmp, path);
}

std::string ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in)
    throw ToolError(path + ": cannot open");
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The form file's binary property: the length, then the file, in hex, 64
// digits to a line, indented two spaces deeper than the property.
std::string DataBlock(const std::string& file, int indent) {
  std::string data;
  PutU32(data, static_cast<std::uint32_t>(file.size()));
  data += file;
  const std::string pad(static_cast<std::size_t>(indent), ' ');
  std::string out = pad + "Glyph.Data = {";
  for (std::size_t i = 0; i < data.size(); ++i) {
    if (i % 32 == 0)
      out += "\n" + pad + "  ";
    char hex[3];
    std::snprintf(hex, sizeof hex, "%02X", static_cast<unsigned char>(data[i]));
    out += hex;
  }
  return out + "}\n";
}

}  // namespace

int main(int argc, char** argv) {
  try {
    if (argc >= 3 && std::string(argv[1]) == "--data" && argc <= 4) {
      const int indent = argc == 4 ? std::atoi(argv[3]) : 6;
      if (indent < 0 || indent > 64)
        throw ToolError(std::string("indent '") + argv[3] + "' is not 0 to 64");
      const std::string file = ReadWhole(argv[2]);
      if (file.size() < 2 || file[0] != 'B' || file[1] != 'M')
        throw ToolError(std::string(argv[2]) + ": not a bitmap file");
      std::cout << DataBlock(file, indent);
      return 0;
    }
    if (argc == 3 && std::string(argv[1]) == "--package") {
      const std::filesystem::path dir = argv[2];
      WriteReplacing(dir / "TVYXKORVANE.bmp", BitmapFile(PaletteBitmap()));
      WriteReplacing(dir / "Korvane.ico", IconFile(IconImage()));
      return 0;
    }
    if (argc != 2 || argv[1][0] == '-') {
      std::cerr << "usage: drawglyphs OUTDIR\n       drawglyphs --package OUTDIR\n"
                   "       drawglyphs --data FILE.bmp [INDENT]\n";
      return 2;
    }
    const std::filesystem::path dir = argv[1];
    const struct {
      const char* Name;
      Glyph Image;
    } glyphs[] = {
        {"AllNotOpen.bmp", Transfer(2, false)},
        {"OneNotOpen.bmp", Transfer(1, false)},
        {"OneToOpen.bmp", Transfer(1, true)},
        {"AllToOpen.bmp", Transfer(2, true)},
        {"Up.bmp", Arrow(true)},
        {"Down.bmp", Arrow(false)},
    };
    for (const auto& g : glyphs)
      WriteReplacing(dir / g.Name, BitmapFile(g.Image));
  } catch (const std::exception& e) {
    std::cerr << "drawglyphs: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
