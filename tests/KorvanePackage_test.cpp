// The package Korvane as built: its resources byte for byte, and, once the
// module is built, its exports and what loading it registers.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/core/Files.h"
#include "platform/core/Resources.h"
#include "platform/designtime/PackageLoader.h"

namespace {

using korvane::TResourceEntry;
using korvane::TResourceKey;

// 1037 is 0x040D, the same language that the version resource spells as 040D in its string table
// key.
constexpr korvane::TLangId kHebrew = 1037;

// Reads a little-endian 16-bit value: bytes 0D 04 give 0x040D. The casts to unsigned char stop
// bytes of 0x80 and above from being sign-extended, and at() throws on a short buffer instead of
// reading past its end.
std::uint32_t U16(std::string_view b, std::size_t at) {
  return static_cast<unsigned char>(b.at(at)) | static_cast<unsigned char>(b.at(at + 1)) << 8;
}

// The low half comes first. U16 returns an unsigned 32-bit value, so shifting the high half by 16
// cannot overflow a signed int.
std::uint32_t U32(std::string_view b, std::size_t at) {
  return U16(b, at) | U16(b, at + 2) << 16;
}

// Builds the expected bytes without relying on the host's byte order: 0x4C000002 becomes 02 00 00
// 4C.
std::string Le32(std::uint32_t v) {
  std::string s;
  for (int i = 0; i < 4; ++i)
    s += static_cast<char>((v >> (8 * i)) & 0xFF);
  return s;
}

// The hash byte the package tools document: rotate left by 3, xor the
// upper-cased byte.
char Hash(std::string_view name) {
  unsigned h = 0;
  for (char c : name) {
    if (c >= 'a' && c <= 'z')
      c = static_cast<char>(c - 32);
    // The mask keeps h within eight bits, which the rotation relies on, since h >> 5 must yield
    // just the three bits that wrap around. For "ab", 'A' gives 0x41; rotated that is 0x0A, and
    // xor 0x42 gives 0x48.
    h = ((h << 3 | h >> 5) & 0xFF) ^ static_cast<unsigned char>(c);
  }
  return static_cast<char>(h);
}

// Widens by adding a zero high byte, so it is right for ASCII text only. No terminator is added;
// callers append the zeros they expect.
std::string Utf16(std::string_view text) {
  std::string s;
  for (const char c : text)
    s += std::string{c, '\0'};
  return s;
}

// Reads the built image afresh for each test and indexes it by type, name and language. The data
// is copied into the map, and a repeated key would keep only the last entry's data.
class KorvaneResources : public testing::Test {
 protected:
  void SetUp() override {
    image_ = korvane::ReadWholeFile(KORVANE_PACKAGE_IMAGE);
    for (const TResourceEntry& e : korvane::ReadResourceImage(image_, KORVANE_PACKAGE_IMAGE))
      resources_[e.Key] = std::string(e.Data);
  }
  // Throws on a missing key, so the test fails with the resource's name. The returned reference
  // points into resources_ and lives as long as the fixture.
  const std::string& Get(korvane::TResourceType type, const korvane::TResourceName& name,
                         korvane::TLangId lang) {
    const auto it = resources_.find(TResourceKey{type, name, lang});
    if (it == resources_.end())
      throw std::runtime_error("no resource " + name.ToString());
    return it->second;
  }

  std::string image_;
  std::map<TResourceKey, std::string> resources_;
};

TEST_F(KorvaneResources, AreExactlyTheListedOnes) {
  std::set<std::string> keys;
  for (const auto& [key, data] : resources_)
    keys.insert(korvane::ResourceTypeName(key.Type) + " " + key.Name.ToString() + " " +
                std::to_string(key.Language));
  std::set<std::string> expected{
      "RCDATA PACKAGEINFO 0", "RCDATA DESCRIPTION 0",    "RCDATA PACKAGEOPTIONS 0",
      "STRING #4096 0",       "BITMAP TVYXKORVANE 1037", "GROUP_ICON MAINICON 1037",
      "ICON #1 1037",         "VERSION #1 1037"};
  // The two form resources are accepted only as a pair. If just one of them is present, the sets
  // differ and the comparison fails.
  if (keys.count("RCDATA TFRMTABLESTOOPEN 0")) {
    expected.insert("RCDATA TFRMTABLESTOOPEN 0");
    expected.insert("RCDATA TFRMFINDDATABASE 0");
  }
  EXPECT_EQ(keys, expected);
}

TEST_F(KorvaneResources, PackageInformation) {
  // The layout is a flags word, a counted list of required packages, then a counted list of units.
  // Each name follows its hash byte and ends in a zero byte; units have a flags byte in front of
  // the hash. Both lists are compared in stored order.
  std::string expected = Le32(0x4C000002) + Le32(4);
  for (const char* p : {"VclSmp40", "Vclx40", "vcldb40", "vcl40"})
    expected += Hash(p) + std::string(p) + '\0';
  expected += Le32(8);
  const std::pair<const char*, char> units[] = {{"Korvane", 0x03},        {"fmTablesToOpen", 0x10},
                                                {"fmFindDatabase", 0x10}, {"SysInit", 0x00},
                                                {"VYXKorvane", 0x00},     {"utConsts", 0x10},
                                                {"KorvaneEditors", 0x00}, {"RegKorvane", 0x00}};
  // The parentheses matter: without them flags + Hash(name) would add two chars as integers
  // instead of joining bytes.
  for (const auto& [name, flags] : units)
    expected += flags + (Hash(name) + std::string(name)) + '\0';
  // Pads to a multiple of four; the outer remainder turns a pad of 4 into 0 when the size already
  // fits. Here 154 bytes leave a remainder of 2, so two zeros bring it to 156.
  expected.append((4 - expected.size() % 4) % 4, '\0');
  EXPECT_EQ(Get(korvane::rtRCData, "PACKAGEINFO", 0), expected);
}

TEST_F(KorvaneResources, DescriptionAndOptions) {
  // Ten characters take 20 bytes, and the four zero bytes bring the resource to 24.
  EXPECT_EQ(Get(korvane::rtRCData, "DESCRIPTION", 0), Utf16("VYX - Data") + std::string(4, '\0'));

  const std::string& options = Get(korvane::rtRCData, "PACKAGEOPTIONS", 0);
  // The size must hold before the fixed offsets below are indexed.
  ASSERT_EQ(options.size(), 128u);
  EXPECT_EQ(U32(options, 28), 16384u);
  EXPECT_EQ(U32(options, 32), 1048576u);
  EXPECT_EQ(U32(options, 36), 0x00400000u);
  const std::string aliases =
      "WinTypes=Windows;WinProcs=Windows;DbiTypes=BDE;DbiProcs=BDE;DbiErrs=BDE;";
  // The strings carry a length byte in front and no terminator. The aliases fill 42 to 113, so the
  // next length byte is at 114, its text runs from 115 to 124, and three zeros complete the 128
  // bytes.
  EXPECT_EQ(options[41], 72);
  EXPECT_EQ(options.substr(42, 72), aliases);
  EXPECT_EQ(options[114], 10);
  EXPECT_EQ(options.substr(115, 10), "VYX - Data");
  EXPECT_EQ(options.substr(125), std::string(3, '\0'));
}

TEST_F(KorvaneResources, StringTableBlock) {
  // A string table block holds 16 strings, and block 4096 covers identifiers 65520 to 65535. Each
  // string is a 16-bit character count followed by unterminated UTF-16 text.
  std::string expected;
  for (const char* s : {"Can't open Table - %s", "Can't open DataSet - %s"}) {
    // The count is in characters, not bytes: 21 for the first message, stored as 15 00 in hex.
    // Writing a zero high byte works only for texts shorter than 256 characters.
    expected += static_cast<char>(std::string_view(s).size()) + std::string(1, '\0');
    expected += Utf16(s);
  }
  // An empty string is just its zero count, two bytes each.
  expected.append(14 * 2, '\0');  // fourteen empty strings
  EXPECT_EQ(Get(korvane::rtString, std::uint16_t{4096}, 0), expected);
}

// The 16 standard colours as a colour table stores them (blue, green, red, 0).
std::string StandardColourTable() {
  // Entries are written as red, green, blue, and their position is the pixel value: 0 is black, 15
  // is white.
  const std::array<std::array<int, 3>, 16> rgb{{{0, 0, 0},
                                                {128, 0, 0},
                                                {0, 128, 0},
                                                {128, 128, 0},
                                                {0, 0, 128},
                                                {128, 0, 128},
                                                {0, 128, 128},
                                                {128, 128, 128},
                                                {192, 192, 192},
                                                {255, 0, 0},
                                                {0, 255, 0},
                                                {255, 255, 0},
                                                {0, 0, 255},
                                                {255, 0, 255},
                                                {0, 255, 255},
                                                {255, 255, 255}}};
  // The loop reverses each triple, so {128, 0, 0} is stored as 00 00 80 00.
  std::string t;
  for (const auto& c : rgb)
    t += std::string{static_cast<char>(c[2]), static_cast<char>(c[1]), static_cast<char>(c[0]), 0};
  return t;
}

TEST_F(KorvaneResources, PaletteBitmap) {
  const std::string& dib = Get(korvane::rtBitmap, "TVYXKORVANE", kHebrew);
  // 392 is a 40-byte header, 64 bytes of colour table and 24 rows of 12 bytes. At four bits a
  // pixel, 24 pixels fill exactly 12 bytes, already a multiple of four, so rows need no padding.
  ASSERT_EQ(dib.size(), 392u);
  EXPECT_EQ(U32(dib, 0), 40u);
  EXPECT_EQ(U32(dib, 4), 24u);
  EXPECT_EQ(U32(dib, 8), 24u);
  EXPECT_EQ(U16(dib, 12), 1u);
  EXPECT_EQ(U16(dib, 14), 4u);
  EXPECT_EQ(U32(dib, 16), 0u);
  EXPECT_EQ(U32(dib, 20), 288u);
  for (std::size_t at = 24; at < 40; at += 4)
    EXPECT_EQ(U32(dib, at), 0u) << at;
  EXPECT_EQ(dib.substr(40, 64), StandardColourTable());
  // On white, with black lines and coloured title rows.
  const auto pixel = [&](int x, int y) {
    // Rows are stored bottom up, so y = 0 is the last one: pixel(0, 0) reads byte 104 + 23 * 12 =
    // 380. Two pixels share a byte, the left one in the high half, hence the odd and even cases
    // below.
    const auto b = static_cast<unsigned char>(
        dib[104 + static_cast<std::size_t>(23 - y) * 12 + static_cast<std::size_t>(x / 2)]);
    return x % 2 ? b & 15 : b >> 4;
  };
  EXPECT_EQ(pixel(0, 0), 15);
  EXPECT_EQ(pixel(23, 23), 15);
  std::set<int> colours;
  for (int y = 0; y < 24; ++y)
    for (int x = 0; x < 24; ++x)
      colours.insert(pixel(x, y));
  // The drawing is checked loosely: at least three colours in use, black among them, besides the
  // two white corners above.
  EXPECT_GE(colours.size(), 3u);
  EXPECT_TRUE(colours.count(0));
}

TEST_F(KorvaneResources, IconAndItsGroup) {
  const std::string& group = Get(korvane::rtGroupIcon, "MAINICON", kHebrew);
  const std::string& icon = Get(korvane::rtIcon, std::uint16_t{1}, kHebrew);
  // A 6-byte header plus one 14-byte entry.
  ASSERT_EQ(group.size(), 20u);
  EXPECT_EQ(U16(group, 0), 0u);
  EXPECT_EQ(U16(group, 2), 1u);
  EXPECT_EQ(U16(group, 4), 1u);
  // Width 32, height 32, 16 colours and a reserved zero. The explicit length keeps the final zero
  // byte, which a plain literal would lose.
  EXPECT_EQ(group.substr(6, 4), std::string("\x20\x20\x10\x00", 4));
  EXPECT_EQ(U16(group, 10), 1u);  // planes
  EXPECT_EQ(U16(group, 12), 4u);  // bits per pixel
  // The group entry must agree with the icon it points to, both in size here and in identifier
  // below.
  EXPECT_EQ(U32(group, 14), icon.size());
  EXPECT_EQ(U16(group, 18), 1u);  // icon 1
  // 40 + 64 + 32 rows of 16 bytes + a mask of 32 rows of 4 bytes.
  ASSERT_EQ(icon.size(), 744u);
  EXPECT_EQ(U32(icon, 4), 32u);
  // The stored height is twice the visible 32 rows, because it counts the colour rows and the mask
  // rows together.
  EXPECT_EQ(U32(icon, 8), 64u);
  EXPECT_EQ(U16(icon, 14), 4u);
  EXPECT_EQ(icon.substr(40, 64), StandardColourTable());
}

// A version-information node: key, value and children.
struct VersionNode {
  // The key is narrowed to one byte per character, while the value keeps its raw bytes, including
  // any UTF-16 terminator. A type of 1 marks text.
  std::string key;
  std::string value;
  int type = 0;
  std::vector<VersionNode> children;
};

// Reads the node at offset at and, by recursion, everything nested in it. Offsets are aligned
// relative to the start of b, so pass the whole resource with an offset, not a slice that starts
// at the node.
VersionNode ReadVersionNode(std::string_view b, std::size_t at) {
  const std::size_t length = U16(b, at), valueLength = U16(b, at + 2);
  VersionNode n;
  n.type = static_cast<int>(U16(b, at + 4));
  std::size_t p = at + 6;
  for (; U16(b, p) != 0; p += 2)
    n.key += static_cast<char>(U16(b, p));
  // p stands on the key's terminator: skip its two bytes, then round up to a multiple of four. For
  // the root, 15 characters end at 36, so the value starts at 40.
  p = (p + 2 + 3) / 4 * 4;
  const std::size_t valueBytes = n.type == 1 ? valueLength * 2 : valueLength;
  n.value = std::string(b.substr(p, valueBytes));
  p = (p + valueBytes + 3) / 4 * 4;
  while (p < at + length) {
    n.children.push_back(ReadVersionNode(b, p));
    // Steps by the child's own stored length, then realigns, because that length does not include
    // the padding before the next sibling.
    p = (p + U16(b, p) + 3) / 4 * 4;
  }
  return n;
}

TEST_F(KorvaneResources, VersionInformation) {
  const std::string& data = Get(korvane::rtVersion, std::uint16_t{1}, kHebrew);
  ASSERT_EQ(U16(data, 0), data.size());
  const VersionNode root = ReadVersionNode(data, 0);
  EXPECT_EQ(root.key, "VS_VERSION_INFO");
  ASSERT_EQ(root.value.size(), 52u);
  const std::uint32_t expected[13] = {0xFEEF04BD, 0x00010000, 0x00010000, 0, 0x00010000, 0, 0x3F,
                                      0,          4,          1,          0, 0,          0};
  for (std::size_t i = 0; i < 13; ++i)
    EXPECT_EQ(U32(root.value, 4 * i), expected[i]) << "field " << i;

  ASSERT_EQ(root.children.size(), 2u);
  const VersionNode& strings = root.children[0];
  EXPECT_EQ(strings.key, "StringFileInfo");
  ASSERT_EQ(strings.children.size(), 1u);
  // Language 040D followed by code page 04E7, which is 1255, both in hex digits.
  EXPECT_EQ(strings.children[0].key, "040D04E7");
  // A vector rather than a map, so the order of the entries is checked too.
  std::vector<std::pair<std::string, std::string>> values;
  for (const VersionNode& v : strings.children[0].children)
    values.emplace_back(v.key, v.value);
  const std::string empty = std::string(2, '\0');
  const std::string version = Utf16("1.0.0.0") + empty;
  const std::vector<std::pair<std::string, std::string>> expectedValues{
      {"CompanyName", empty},      {"FileDescription", empty}, {"FileVersion", version},
      {"InternalName", empty},     {"LegalCopyright", empty},  {"LegalTrademarks", empty},
      {"OriginalFilename", empty}, {"ProductName", empty},     {"ProductVersion", version},
      {"Comments", empty}};
  EXPECT_EQ(values, expectedValues);

  const VersionNode& vars = root.children[1];
  EXPECT_EQ(vars.key, "VarFileInfo");
  ASSERT_EQ(vars.children.size(), 1u);
  EXPECT_EQ(vars.children[0].key, "Translation");
  // The same language and code page pair as in the string table key, here as two little-endian
  // 16-bit numbers.
  EXPECT_EQ(vars.children[0].value, std::string("\x0D\x04\xE7\x04", 4));
}

#ifdef KORVANE_PACKAGE_MODULE

// Lists the demangled names a module defines for dynamic linking, by running nm and reading its
// output. The pipe is closed by its deleter. If it cannot be opened the set is empty, and the
// caller's required names then fail.
std::set<std::string> DynamicSymbols(const std::string& file) {
  const std::string command = "nm -D --defined-only -C --format=posix '" + file + "'";
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  std::set<std::string> names;
  char line[4096];
  while (pipe && fgets(line, sizeof line, pipe.get())) {
    // Each pass cuts the last field together with the blank before it, working from the end.
    // "Korvane::Initialize() T 1a20 5f" loses 5f, then 1a20, then T, which leaves the name.
    std::string l(line);
    // "name type value size": the name may hold blanks, the rest does not.
    for (int i = 0; i < 3 && l.find_last_of(' ') != std::string::npos; ++i)
      l.erase(l.find_last_of(' ', l.find_last_not_of(" \n")));
    names.insert(l);
  }
  return names;
}

// Checks both directions: every required name must be exported, and every exported name must fit
// the allowed list. A new exported class or unit therefore has to be added to the arrays here.
TEST(KorvaneModule, ExportsOnlyThePackagesEntryPointsClassesAndRoutines) {
  const std::set<std::string> symbols = DynamicSymbols(KORVANE_PACKAGE_MODULE);
  const char* const required[] = {"Initialize",
                                  "Finalize",
                                  "GetPackageInfoTable",
                                  "Korvane::Initialize()",
                                  "Korvane::Finalize()",
                                  "Korvane::GetPackageInfoTable()",
                                  "Korvane::Initialization()",
                                  "RegKorvane::Register()",
                                  "VYXKorvane::Initialization()",
                                  "utConsts::Finalization()",
                                  "vtable for TVYXKorvane",
                                  "typeinfo for TTablesEditor",
                                  "typeinfo for TEvent<TObject*, TDataSet*, EDatabaseError*>",
                                  "TTablesComponentEditor::GetVerbCount()",
                                  "TfrmTablesToOpen::btnOKClick(TObject*)"};
  for (const char* name : required)
    EXPECT_TRUE(symbols.count(name)) << name;
  const std::string classes[] = {
      "TTableList",       "TTableItem",       "TCustomKorvane",         "TVYXKorvane",
      "TfrmFindDatabase", "TfrmTablesToOpen", "TTablesComponentEditor", "TTablesEditor"};
  const std::string units[] = {"VYXKorvane",     "utConsts",       "fmFindDatabase",
                               "fmTablesToOpen", "KorvaneEditors", "RegKorvane"};
  for (const std::string& s : symbols) {
    bool listed = s == "Initialize" || s == "Finalize" || s == "GetPackageInfoTable" ||
                  s.rfind("Korvane::", 0) == 0 || s == "RegKorvane::Register()" ||
                  s == "typeinfo for TEvent<TObject*, TDataSet*, EDatabaseError*>";
    for (const std::string& u : units)
      listed = listed || s == u + "::Initialization()" || s == u + "::Finalization()";
    // Members match by prefix, with the colons included so that a longer class name does not slip
    // through. The vtable and typeinfo entries must match in full.
    for (const std::string& c : classes)
      listed =
          listed || s == "vtable for " + c || s == "typeinfo for " + c || s.rfind(c + "::", 0) == 0;
    EXPECT_TRUE(listed) << "exported, but not listed: " << s;
  }
  EXPECT_FALSE(symbols.count(
      "(anonymous namespace)::ShowTablesDialog(korvane::TInterfaceRef<IFormDesigner>, "
      "TComponent*)"));
}

// Whatever the build (a sanitizer's red zones, say), the module's resource
// section is the image and nothing more: the loader reads no padding.
TEST(KorvaneModule, ResourceSectionIsExactlyTheImage) {
  const std::string module = korvane::ReadWholeFile(KORVANE_PACKAGE_MODULE);
  const auto section =
      korvane::FindModuleSection(module, korvane::ResourceSectionName, KORVANE_PACKAGE_MODULE);
  ASSERT_TRUE(section);
  EXPECT_EQ(*section, korvane::ReadWholeFile(KORVANE_PACKAGE_IMAGE));
}

// Each test loads the module anew, and destroying package_ after the test releases it again, so
// registrations should not carry over from one test to the next.
class KorvaneModuleLoaded : public testing::Test {
 protected:
  void SetUp() override { package_ = korvane::TPackageModule::Load(KORVANE_PACKAGE_MODULE); }
  std::unique_ptr<korvane::TPackageModule> package_;
};

TEST_F(KorvaneModuleLoaded, PutsOnlyTheOpenerOnItsPalettePage) {
  const auto pages = package_->Registrations().PalettePages();
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_EQ(pages[0].Name, "VYX - Data");
  ASSERT_EQ(pages[0].Classes.size(), 1u);
  EXPECT_STREQ(pages[0].Classes[0]->Name, "TVYXKorvane");
  EXPECT_EQ(korvane::DesignRegistry().PalettePageOf(pages[0].Classes[0]), "VYX - Data");
  // The parent class was not registered itself, so looking it up must give an empty page name and
  // not the page of its descendant.
  EXPECT_EQ(korvane::DesignRegistry().PalettePageOf(pages[0].Classes[0]->Parent), "");
  EXPECT_EQ(package_->Description(), "VYX - Data");
  EXPECT_EQ(package_->RegisteredUnits(), std::vector<std::string>{"RegKorvane"});
}

TEST_F(KorvaneModuleLoaded, UnitTableRunsSysInitFirstAndRegKorvaneLast) {
  const korvane::TPackageInfoTable* t = package_->UnitTable();
  // Guards the fixed indexes below. The last entry is found through UnitCount, so more units may
  // appear in the middle without breaking the test.
  ASSERT_GE(t->UnitCount, 8);
  EXPECT_EQ(korvane::TPackageModule::RoutineName(
                reinterpret_cast<const void*>(t->UnitInfo[t->UnitCount - 1].Initialization)),
            "RegKorvane::Initialization()");
  EXPECT_EQ(korvane::TPackageModule::RoutineName(
                reinterpret_cast<const void*>(t->UnitInfo[1].Initialization)),
            "korvane::units::System::Initialization()");
  EXPECT_EQ(korvane::TPackageModule::RoutineName(
                reinterpret_cast<const void*>(t->UnitInfo[2].Initialization)),
            "utConsts::Initialization()");
}

TEST_F(KorvaneModuleLoaded, ReleasingTakesItsRegistrationsOut) {
  // Counted while the module is still loaded. It adds a single page, so releasing it must leave
  // exactly one fewer.
  const auto before = korvane::DesignRegistry().Palette().size();
  // Destroys the module now instead of at the end of the test; package_ is null afterwards, so
  // nothing is released twice.
  package_.reset();
  EXPECT_EQ(korvane::DesignRegistry().Palette().size(), before - 1);
  // The module's resources must vanish from the lookup along with its palette page.
  EXPECT_FALSE(korvane::FindResource(korvane::rtBitmap, "TVYXKORVANE", 1037));
}

#endif

}  // namespace
