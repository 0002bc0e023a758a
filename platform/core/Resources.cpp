/*
 * Keeps a mutex-guarded map from type, name and language to a counted copy of the bytes, and
 * converts between resource entries and a packed binary image. A lookup asks the system's port
 * first and falls back to the map. Loading an image parses it whole into views and then registers
 * entry by entry; taking it back parses the image again to learn the keys. Views that a lookup
 * hands out from the map last only as long as their entry, which goes when its registrations have
 * all been taken back.
 */
#include "platform/core/Resources.h"

#include <map>
#include <mutex>

#include "platform/core/ResourcesPort.h"

namespace korvane {

namespace {

struct ResourceRegistry {
  std::mutex lock;
  struct Entry {
    std::string data;
    // The registration that creates the entry is the first one counted.
    int registrations = 1;
  };
  // Node-based, so that the bytes handed out stay where they are.
  std::map<TResourceKey, Entry> resources;
};

ResourceRegistry& Registry() {
  // Built on first use, so that static initializers in other sources can register before this
  // source's own globals are set up.
  static ResourceRegistry r;
  return r;
}

std::string Describe(const TResourceKey& key) {
  return Format("%s %s (language %d)", ResourceTypeName(key.Type), key.Name.ToString(),
                key.Language);
}

}  // namespace

std::string ResourceTypeName(TResourceType Type) {
  switch (Type) {
    case rtCursor:
      return "CURSOR";
    case rtBitmap:
      return "BITMAP";
    case rtIcon:
      return "ICON";
    case rtMenu:
      return "MENU";
    case rtDialog:
      return "DIALOG";
    case rtString:
      return "STRING";
    case rtRCData:
      return "RCDATA";
    case rtGroupCursor:
      return "GROUP_CURSOR";
    case rtGroupIcon:
      return "GROUP_ICON";
    case rtVersion:
      return "VERSION";
    default:
      return "type " + std::to_string(Type);
  }
}

TResourceName::TResourceName(std::string_view Name) {
  if (Name.empty())
    throw EConvertError("A resource name cannot be empty");
  if (Name.find('\0') != std::string_view::npos)
    throw EConvertError("A resource name cannot hold a NUL character");
  if (Name[0] == '#') {
    const std::string_view digits = Name.substr(1);
    unsigned value = 0;
    // Five digits at most keep value within 99999, so the sum below cannot overflow. "#70000"
    // passes here and fails the range check, "#00012" gives 12, and "#" alone is refused.
    bool ok = !digits.empty() && digits.size() <= 5;
    for (const char c : digits) {
      if (c < '0' || c > '9') {
        ok = false;
        break;
      }
      value = value * 10 + static_cast<unsigned>(c - '0');
    }
    if (!ok || value > 0xFFFF)
      throw EConvertError(Format("'%s' is not a resource number (#0 to #65535)", Name));
    // FName stays empty, which is how IsId tells a number from a string.
    FId = static_cast<std::uint16_t>(value);
    return;
  }
  FName.assign(Name);
  // Only ASCII letters are raised, whatever the locale; other bytes stay as they are and must
  // match exactly.
  for (char& c : FName) {
    if (c >= 'a' && c <= 'z')
      c = static_cast<char>(c - 'a' + 'A');
  }
}

std::string TResourceName::ToString() const {
  return IsId() ? "#" + std::to_string(FId) : FName;
}

void RegisterResource(TResourceType Type, const TResourceName& Name, TLangId Language,
                      std::string_view Data) {
  ResourceRegistry& r = Registry();
  const TResourceKey key{Type, Name, Language};
  std::lock_guard guard(r.lock);
  // An existing entry is left untouched by try_emplace, so its bytes can still be compared with
  // the new ones below.
  const auto [it, added] = r.resources.try_emplace(key, ResourceRegistry::Entry{std::string(Data)});
  if (added)
    return;
  if (it->second.data != Data)
    throw EInvalidOperation(
        Format("Resource %s is registered already, with other contents", Describe(key)));
  ++it->second.registrations;
}

void UnregisterResource(const TResourceKey& Key) {
  ResourceRegistry& r = Registry();
  std::lock_guard guard(r.lock);
  // The count drops only when the key is found, and the last drop frees the bytes along with any
  // views of them.
  if (const auto it = r.resources.find(Key);
      it != r.resources.end() && --it->second.registrations == 0)
    r.resources.erase(it);
}

std::optional<std::string_view> FindResource(TResourceType Type, const TResourceName& Name,
                                             TLangId Language) {
  // The module's own resources as the system keeps them come first.
  if (const auto data = port::ModuleResource(Type, Name, Language))
    return data;
  ResourceRegistry& r = Registry();
  std::lock_guard guard(r.lock);
  // An exact language wins over neutral; when neutral itself is asked for, the second pass merely
  // repeats the first.
  for (const TLangId lang : {Language, LangNeutral}) {
    if (const auto it = r.resources.find({Type, Name, lang}); it != r.resources.end())
      return std::string_view(it->second.data);
  }
  // Any language: the entries of one type and name stand together, lowest
  // language first.
  const auto it = r.resources.lower_bound({Type, Name, 0});
  // The bound may land on another name or type, hence the check. With only 1031 and 1033
  // registered, a request for 1037 gets 1031.
  if (it != r.resources.end() && it->first.Type == Type && it->first.Name == Name)
    return std::string_view(it->second.data);
  return std::nullopt;
}

std::string_view LoadResource(TResourceType Type, const TResourceName& Name, TLangId Language) {
  if (const auto data = FindResource(Type, Name, Language))
    return *data;
  throw EResNotFound(Format("Resource %s not found", Name.ToString()));
}

namespace {

constexpr std::string_view kImageMagic = "KRES";
constexpr std::uint32_t kImageVersion = 1;

void PutU16(std::string& out, std::uint16_t v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>(v >> 8);
}

void PutU32(std::string& out, std::uint32_t v) {
  // Lowest byte first: 0x12345678 goes out as 78 56 34 12.
  for (int i = 0; i < 4; ++i)
    out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

// Reads the image front to back; every read checks what is left.
class ImageReader {
 public:
  // Both the image and the where string are only referred to, so they must outlive the reader.
  ImageReader(std::string_view image, const std::string& where) : FImage(image), FWhere(where) {}

  std::string_view Bytes(std::size_t n, const char* what) {
    // Comparing with what is left avoids FPos + n, which could wrap for a huge n; FPos never
    // passes the size, so the subtraction cannot.
    if (n > FImage.size() - FPos)
      Fail(Format("%s runs past the end of the image", what));
    const std::string_view b = FImage.substr(FPos, n);
    FPos += n;
    return b;
  }
  std::uint16_t U16(const char* what) {
    const std::string_view b = Bytes(2, what);
    return static_cast<std::uint16_t>(static_cast<unsigned char>(b[0]) |
                                      static_cast<unsigned char>(b[1]) << 8);
  }
  std::uint32_t U32(const char* what) {
    const std::string_view b = Bytes(4, what);
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
      v = v << 8 | static_cast<unsigned char>(b[static_cast<std::size_t>(i)]);
    return v;
  }
  // Offsets count from the start of the image: at 13 three bytes are skipped, at 16 none. Their
  // values are not checked.
  void Align4() { Bytes((4 - FPos % 4) % 4, "the padding"); }
  bool AtEnd() const noexcept { return FPos == FImage.size(); }
  [[noreturn]] void Fail(const std::string& what) const {
    throw EReadError(Format("%s: bad resource image at offset %d: %s", FWhere, FPos, what));
  }

 private:
  std::string_view FImage;
  const std::string& FWhere;
  std::size_t FPos = 0;
};

}  // namespace

std::string WriteResourceImage(const std::vector<TResourceEntry>& Entries) {
  std::string out(kImageMagic);
  PutU32(out, kImageVersion);
  PutU32(out, static_cast<std::uint32_t>(Entries.size()));
  for (const TResourceEntry& e : Entries) {
    PutU16(out, e.Key.Type);
    PutU16(out, e.Key.Language);
    // A numbered resource has an empty name, so it writes length 0 here and the reader then uses
    // the number that follows.
    PutU16(out, static_cast<std::uint16_t>(e.Key.Name.Name().size()));
    PutU16(out, e.Key.Name.Id());
    out += e.Key.Name.Name();
    PutU32(out, static_cast<std::uint32_t>(e.Data.size()));
    out += e.Data;
    // The header takes 12 bytes, so each entry starts on a multiple of 4. A first entry with a
    // 5-byte name and 4 data bytes ends at 33 and gets three zeros.
    out.append((4 - out.size() % 4) % 4, '\0');
  }
  return out;
}

std::vector<TResourceEntry> ReadResourceImage(std::string_view Image, const std::string& Where) {
  ImageReader in(Image, Where);
  if (in.Bytes(kImageMagic.size(), "the signature") != kImageMagic)
    in.Fail("no KRES signature");
  if (const std::uint32_t version = in.U32("the version"); version != kImageVersion)
    in.Fail(Format("version %d, expected %d", version, kImageVersion));
  const std::uint32_t count = in.U32("the count");
  std::vector<TResourceEntry> entries;
  // No space is reserved from count, so an overstated one fails at the first read past the end
  // instead of causing a large allocation.
  for (std::uint32_t i = 0; i < count; ++i) {
    TResourceEntry e;
    e.Key.Type = in.U16("a resource type");
    e.Key.Language = in.U16("a language");
    const std::uint16_t nameLength = in.U16("a name length");
    const std::uint16_t id = in.U16("a resource number");
    if (nameLength == 0) {
      e.Key.Name = TResourceName(id);
    } else {
      try {
        // The constructor applies its usual rules: lower case is raised, and a stored "#12"
        // becomes the number 12. The separate number field is ignored for a string name.
        e.Key.Name = TResourceName(in.Bytes(nameLength, "a resource name"));
      } catch (const EConvertError& err) {
        in.Fail(err.Message());
      }
    }
    // The inner call reads the size first, then Bytes takes that many; the result is a view into
    // Image, not a copy.
    e.Data = in.Bytes(in.U32("a resource size"), "a resource's data");
    in.Align4();
    entries.push_back(e);
  }
  if (!in.AtEnd())
    in.Fail("bytes after the last resource");
  return entries;
}

void RegisterResourceImage(std::string_view Image, const std::string& Where) {
  const std::vector<TResourceEntry> entries = ReadResourceImage(Image, Where);
  // Counts the entries registered so far. If the third one clashes, done is 2, and the handler
  // takes back entries 1 and 0 but not the one that failed.
  std::size_t done = 0;
  try {
    for (; done < entries.size(); ++done)
      RegisterResource(entries[done].Key.Type, entries[done].Key.Name, entries[done].Key.Language,
                       entries[done].Data);
  } catch (...) {
    // All or nothing: a clash leaves the registry as it was.
    while (done > 0)
      UnregisterResource(entries[--done].Key);
    throw;
  }
}

void UnregisterResourceImage(std::string_view Image, const std::string& Where) {
  // The whole image is parsed before the first removal, so a malformed one raises with the
  // registry unchanged.
  for (const TResourceEntry& e : ReadResourceImage(Image, Where))
    UnregisterResource(e.Key);
}

std::vector<TResourceKey> EnumResources(TResourceType Type) {
  ResourceRegistry& r = Registry();
  std::lock_guard guard(r.lock);
  std::vector<TResourceKey> keys;
  // Number 0 with language 0 is the lowest key a type can have, so the walk starts at the type's
  // first entry and stops at the next type.
  for (auto it = r.resources.lower_bound({Type, std::uint16_t{0}, 0});
       it != r.resources.end() && it->first.Type == Type; ++it)
    keys.push_back(it->first);
  return keys;
}

}  // namespace korvane
