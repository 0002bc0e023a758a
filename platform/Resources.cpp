/*
 * Keeps a process-wide table of resource bytes, keyed by type, name and language, behind one
 * mutex. RegisterResource copies data in; FindResource and LoadResource hand out views into the
 * stored strings, which stay valid after the lock is released because entries are neither changed
 * nor erased here. Names are normalised when a TResourceName is built, so lookups compare them in
 * one form.
 */
#include "platform/Resources.h"

#include <map>
#include <mutex>

namespace korvane {

namespace {

struct ResourceRegistry {
  std::mutex lock;
  // Node-based, so that the bytes handed out stay where they are.
  std::map<TResourceKey, std::string> resources;
};

ResourceRegistry& Registry() {
  // A function-local static, so that static initialisers in other units can register resources
  // before main.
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
    // At most five digits keeps value at 99999 or below, so it cannot overflow before the range
    // test. "#258" builds 2, 25, 258; "#70000" passes the digit test but fails the range test, and
    // a lone "#" is refused.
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
    FId = static_cast<std::uint16_t>(value);
    return;
  }
  FName.assign(Name);
  for (char& c : FName) {
    // Only ASCII letters are folded, independent of the locale: "icon1" is stored as "ICON1" and
    // other bytes stay as they are.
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
  // An existing entry is not overwritten. Registering the same bytes again does nothing; different
  // bytes raise, and the first contents stay.
  const auto [it, added] = r.resources.try_emplace(key, Data);
  if (!added && it->second != Data)
    throw EInvalidOperation(
        Format("Resource %s is registered already, with other contents", Describe(key)));
}

std::optional<std::string_view> FindResource(TResourceType Type, const TResourceName& Name,
                                             TLangId Language) {
  ResourceRegistry& r = Registry();
  std::lock_guard guard(r.lock);
  // The exact language wins, then the neutral one. With entries for languages 7 and 9 and no
  // neutral one, a request for 12 falls through to 7 below.
  for (const TLangId lang : {Language, LangNeutral}) {
    if (const auto it = r.resources.find({Type, Name, lang}); it != r.resources.end())
      return std::string_view(it->second);
  }
  // Any language: the entries of one type and name stand together, lowest
  // language first.
  const auto it = r.resources.lower_bound({Type, Name, 0});
  // lower_bound may land on the next type or name, so both are checked. An empty resource still
  // counts as found, unlike nullopt.
  if (it != r.resources.end() && it->first.Type == Type && it->first.Name == Name)
    return std::string_view(it->second);
  return std::nullopt;
}

std::string_view LoadResource(TResourceType Type, const TResourceName& Name, TLangId Language) {
  if (const auto data = FindResource(Type, Name, Language))
    return *data;
  throw EResNotFound(Format("Resource %s not found", Name.ToString()));
}

std::vector<TResourceKey> EnumResources(TResourceType Type) {
  ResourceRegistry& r = Registry();
  std::lock_guard guard(r.lock);
  std::vector<TResourceKey> keys;
  // Starts at number 0, which relies on numbered names sorting before text names. The keys are
  // copied, so the caller walks them without the lock.
  for (auto it = r.resources.lower_bound({Type, std::uint16_t{0}, 0});
       it != r.resources.end() && it->first.Type == Type; ++it)
    keys.push_back(it->first);
  return keys;
}

}  // namespace korvane
