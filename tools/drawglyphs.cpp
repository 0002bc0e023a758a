// drawglyphs: draws the button glyphs of the Tables To Open dialog and
// prints bitmap files in the form-file layout.
//
//   drawglyphs OUTDIR                   writes the six glyphs to OUTDIR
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
    if (argc != 2 || argv[1][0] == '-') {
      std::cerr << "usage: drawglyphs OUTDIR\n       drawglyphs --data FILE.bmp [INDENT]\n";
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
