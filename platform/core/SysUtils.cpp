/*
 * Turns printf-style formats and typed arguments into text, looks up resource strings by
 * identifier, and holds small identifier, case and UTF-8 helpers. FormatArgs walks the format
 * once, collects each specifier's index, width and precision, and passes floating-point values
 * through Scientific, General or GroupThousands before padding. Resource strings live in one
 * lock-guarded registry: registering a table copies its texts into a merged map, and LoadStr asks
 * the replacements first, then the system's table, then that map. A bad format raises
 * EConvertError, while an unknown string identifier yields an empty string.
 */
#include "platform/core/SysUtils.h"

#include <algorithm>

#include <fmt/format.h>

#include <cctype>
#include <cmath>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/core/SysUtilsPort.h"

namespace {

[[noreturn]] void InvalidFormat(std::string_view format) {
  throw EConvertError(fmt::format("Format '{}' invalid or incompatible with argument", format));
}

[[noreturn]] void ArgumentMissing(std::string_view format) {
  throw EConvertError(fmt::format("No argument for format '{}'", format));
}

// Groups the integer part of a fixed-point number in threes (the 'n' type).
std::string GroupThousands(const std::string& fixed) {
  // A leading minus takes no part in the counting. In -1234567.89 the digits run from 1 up to 8,
  // and a comma follows a digit when a multiple of three is still to come: 6 after the 1, 3 after
  // the 4, giving -1,234,567.89.
  size_t start = (fixed.empty() || fixed[0] != '-') ? 0 : 1;
  size_t end = fixed.find('.');
  if (end == std::string::npos)
    end = fixed.size();
  std::string out = fixed.substr(0, start);
  for (size_t i = start; i < end; ++i) {
    out += fixed[i];
    const size_t left = end - i - 1;
    if (left > 0 && left % 3 == 0)
      out += ',';
  }
  return out + fixed.substr(end);
}

// Exponent form of the class library: d.ddd...E+ddd, at least three digits.
std::string Scientific(long double v, int precision) {
  if (precision < 1)
    precision = 1;
  // Precision counts all significant digits, so one fewer goes after the point: 1234.5 with
  // precision 5 gives 1.2345E+03, padded below to 1.2345E+003.
  std::string s = fmt::format("{:.{}E}", v, precision - 1);
  const auto e = s.find('E');
  if (e == std::string::npos)
    return s;  // inf, nan
  std::string mantissa = s.substr(0, e);
  std::string exponent = s.substr(e + 1);
  const char sign = exponent[0] == '-' ? '-' : '+';
  if (exponent[0] == '-' || exponent[0] == '+')
    exponent.erase(0, 1);
  if (exponent.size() < 3)
    exponent.insert(0, 3 - exponent.size(), '0');
  return fmt::format("{}E{}{}", mantissa, sign, exponent);
}

std::string General(long double v, int precision) {
  if (precision < 1 || precision > 18)
    precision = 15;
  std::string s = fmt::format("{:.{}G}", v, precision);
  const auto e = s.find('E');
  if (e == std::string::npos)
    return s;
  std::string exponent = s.substr(e + 1);
  const char sign = exponent[0] == '-' ? '-' : '+';
  if (exponent[0] == '-' || exponent[0] == '+')
    exponent.erase(0, 1);
  // Leading zeros go but the last digit stays, so 1E-05 becomes 1E-5.
  while (exponent.size() > 1 && exponent[0] == '0')
    exponent.erase(0, 1);
  return s.substr(0, e) + "E" + sign + exponent;
}

struct StringRegistry {
  // Guards the three containers below; Load takes no lock itself and relies on its caller holding
  // this one.
  std::mutex lock;
  // The registered tables in order; loaded is what they give together.
  std::vector<std::span<const korvane::TStringResource>> tables;
  std::map<int, std::string> loaded;
  std::map<int, std::string> replaced;
};

StringRegistry& Strings() {
  // Built on the first call, so a table registered during static initialisation finds it ready.
  static StringRegistry registry;
  return registry;
}

}  // namespace

std::string FormatArgs(std::string_view format, std::span<const TVarRec> args) {
  std::string out;
  out.reserve(format.size() + 16);
  size_t next = 0;  // index of the next argument
  size_t i = 0;
  const size_t n = format.size();
  while (i < n) {
    const char c = format[i];
    if (c != '%') {
      out += c;
      ++i;
      continue;
    }
    if (++i >= n)
      InvalidFormat(format);
    if (format[i] == '%') {
      out += '%';
      ++i;
      continue;
    }

    auto takeArg = [&]() -> const TVarRec& {
      if (next >= args.size())
        ArgumentMissing(format);
      return args[next++];
    };
    // A number, or '*' for one taken from the arguments.
    auto readNumber = [&]() -> std::optional<long long> {
      if (i < n && format[i] == '*') {
        ++i;
        const TVarRec& a = takeArg();
        // The same bound as for a number written in the format.
        if (a.Kind() != TVarRec::vtInteger || a.AsInteger() > 1'000'000)
          InvalidFormat(format);
        // A negative value passes the bound: as an index it is rejected later, as a width it pads
        // nothing, and as a precision it acts as if none were given.
        return a.AsInteger();
      }
      if (i >= n || !std::isdigit(static_cast<unsigned char>(format[i])))
        return std::nullopt;
      long long v = 0;
      while (i < n && std::isdigit(static_cast<unsigned char>(format[i]))) {
        v = v * 10 + (format[i] - '0');
        // Checked after every digit, so v is at most 1,000,000 before the next multiplication and
        // cannot overflow.
        if (v > 1'000'000)
          InvalidFormat(format);  // no sane width is that large
        ++i;
      }
      return v;
    };

    // The number is an index if ':' follows and a width otherwise. In %1:-8s the 1 becomes the
    // index and is cleared, then '-' and 8 are read; in %8s the 8 stays in first and becomes the
    // width.
    std::optional<long long> first = readNumber();
    if (i < n && format[i] == ':') {  // argument index
      if (!first || *first < 0)
        InvalidFormat(format);
      // The index sticks: after %1:d the next plain specifier takes argument 2.
      next = static_cast<size_t>(*first);
      ++i;
      first.reset();
    }
    bool left = false;
    if (!first && i < n && format[i] == '-') {
      left = true;
      ++i;
    }
    std::optional<long long> width = first ? first : readNumber();
    std::optional<long long> precision;
    if (i < n && format[i] == '.') {
      ++i;
      precision = readNumber();
      if (!precision)
        precision = 0;
    }
    if (i >= n)
      InvalidFormat(format);
    const char type = static_cast<char>(std::tolower(static_cast<unsigned char>(format[i++])));
    // Taken only now because '*' uses up arguments first: %*.*f consumes width, precision and
    // value in that order.
    const TVarRec& arg = takeArg();

    std::string text;
    switch (type) {
      case 'd':
      case 'u': {
        if (arg.Kind() != TVarRec::vtInteger)
          InvalidFormat(format);
        // %u, and an unsigned argument, show the bits as an unsigned number
        // of the argument's width; %d a signed one.
        const bool negative = type == 'd' && !arg.IsUnsigned() && arg.AsInteger() < 0;
        // The magnitude as unsigned, so the most negative value has digits too.
        const std::uint64_t magnitude =
            negative ? std::uint64_t{0} - static_cast<std::uint64_t>(arg.AsInteger())
            : type == 'd' && !arg.IsUnsigned() ? static_cast<std::uint64_t>(arg.AsInteger())
                                               : arg.AsUnsigned();
        std::string digits = fmt::format("{}", magnitude);
        // Precision is a minimum digit count, and the sign is added afterwards: %.5d of -42 gives
        // -00042.
        if (precision && static_cast<long long>(digits.size()) < *precision)
          digits.insert(0, static_cast<size_t>(*precision) - digits.size(), '0');
        text = negative ? "-" + digits : digits;
        break;
      }
      case 'x': {
        if (arg.Kind() != TVarRec::vtInteger)
          InvalidFormat(format);
        std::string digits = fmt::format("{:X}", arg.AsUnsigned());
        if (precision && static_cast<long long>(digits.size()) < *precision)
          digits.insert(0, static_cast<size_t>(*precision) - digits.size(), '0');
        text = digits;
        break;
      }
      case 'e':
      case 'f':
      case 'g':
      case 'n':
      case 'm': {
        if (arg.Kind() != TVarRec::vtExtended)
          InvalidFormat(format);
        const long double v = arg.AsExtended();
        // -1 means no precision, so each type picks its default: 15 significant digits for e and
        // g, two decimals for the others.
        const int p = precision ? static_cast<int>(std::min<long long>(*precision, 18)) : -1;
        if (type == 'e') {
          text = Scientific(v, p < 0 ? 15 : p);
        } else if (type == 'g') {
          text = General(v, p < 0 ? 15 : p);
        } else {
          text = fmt::format("{:.{}f}", v, p < 0 ? 2 : p);
          if (type != 'f')
            text = GroupThousands(text);
        }
        break;
      }
      case 'p':
        if (arg.Kind() != TVarRec::vtPointer)
          InvalidFormat(format);
        text = fmt::format("{:08X}", reinterpret_cast<std::uintptr_t>(arg.AsPointer()));
        break;
      case 's':
        if (arg.Kind() == TVarRec::vtString) {
          text = std::string(arg.AsString());
        } else if (arg.Kind() == TVarRec::vtChar) {
          text = std::string(1, arg.AsChar());
        } else {
          InvalidFormat(format);
        }
        if (precision && *precision >= 0 && static_cast<size_t>(*precision) < text.size())
          text.resize(static_cast<size_t>(*precision));
        break;
      default:
        InvalidFormat(format);
    }
    // Width never cuts: a longer text goes out whole.
    if (width && *width > static_cast<long long>(text.size())) {
      const size_t pad = static_cast<size_t>(*width) - text.size();
      if (left) {
        text.append(pad, ' ');
      } else {
        text.insert(0, pad, ' ');
      }
    }
    out += text;
  }
  return out;
}

std::string LoadStr(int identifier) {
  StringRegistry& r = Strings();
  std::lock_guard guard(r.lock);
  // A replacement wins even over the system's own table. The text is copied while the lock is
  // held, so later changes to the registry cannot touch the caller's string.
  if (auto it = r.replaced.find(identifier); it != r.replaced.end())
    return it->second;
  // The module's string table as the system keeps it.
  if (auto text = korvane::port::ModuleString(identifier))
    return *std::move(text);
  if (auto it = r.loaded.find(identifier); it != r.loaded.end())
    return it->second;
  return {};
}

std::string LoadResString(const TResStringRec& rec) {
  return LoadStr(rec.Identifier);
}

namespace korvane {

namespace {

void Load(StringRegistry& r, std::span<const TStringResource> table) {
  // Assignment overwrites, so the later of two entries with one identifier wins; negative
  // identifiers are passed over.
  for (const TStringResource& s : table) {
    if (s.Identifier >= 0)
      r.loaded[s.Identifier] = s.Text;
  }
}

}  // namespace

void RegisterStringTable(std::span<const TStringResource> table) {
  StringRegistry& r = Strings();
  std::lock_guard guard(r.lock);
  // Only the span is kept, so the caller's array must outlive the registration:
  // UnregisterStringTable reads the remaining tables again.
  r.tables.push_back(table);
  Load(r, table);
}

void UnregisterStringTable(std::span<const TStringResource> table) {
  StringRegistry& r = Strings();
  std::lock_guard guard(r.lock);
  // Tables are matched by address and length, not content, and from the back, so of two equal
  // registrations the latest goes.
  const auto it = std::find_if(r.tables.rbegin(), r.tables.rend(), [&](const auto& t) {
    return t.data() == table.data() && t.size() == table.size();
  });
  if (it == r.tables.rend())
    return;
  // The base of a reverse iterator lies one past its element, hence the step forward before
  // erasing.
  r.tables.erase(std::next(it).base());
  // The removed table may have hidden texts of an earlier one, so the map is rebuilt from the rest
  // in order.
  r.loaded.clear();
  for (const auto& t : r.tables)
    Load(r, t);
}

void SetResourceString(int identifier, std::string text) {
  StringRegistry& r = Strings();
  std::lock_guard guard(r.lock);
  r.replaced[identifier] = std::move(text);
}

void ResetResourceStrings() {
  StringRegistry& r = Strings();
  std::lock_guard guard(r.lock);
  r.replaced.clear();
}

std::int32_t DecodeUTF8(std::string_view s, std::size_t& pos) noexcept {
  const std::size_t n = s.size();
  // The caller must pass pos below s.size(); this read is unchecked.
  const auto c0 = static_cast<unsigned char>(s[pos]);
  if (c0 < 0x80) {
    ++pos;
    return c0;
  }
  int len;
  char32_t cp;
  char32_t min;
  // C0 and C1 are left out because they could only start overlong forms. For each length, min is
  // the smallest code point that needs it.
  if (c0 >= 0xC2 && c0 <= 0xDF) {
    len = 2;
    cp = c0 & 0x1F;
    min = 0x80;
  } else if (c0 >= 0xE0 && c0 <= 0xEF) {
    len = 3;
    cp = c0 & 0x0F;
    min = 0x800;
  } else if (c0 >= 0xF0 && c0 <= 0xF4) {
    len = 4;
    cp = c0 & 0x07;
    min = 0x10000;
  } else {
    return -1;
  }
  if (n - pos < static_cast<std::size_t>(len))
    return -1;
  for (int i = 1; i < len; ++i) {
    const auto c = static_cast<unsigned char>(s[pos + i]);
    if ((c & 0xC0) != 0x80)
      return -1;
    // Each continuation byte adds six bits: C3 A9 starts at 3 and becomes 3 * 64 + 41 = 233.
    cp = (cp << 6) | (c & 0x3F);
  }
  // E0 80 AF, for one, decodes to 2F, which is below 0x800 and so overlong.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
    return -1;
  pos += static_cast<std::size_t>(len);
  return static_cast<std::int32_t>(cp);
}

}  // namespace korvane

bool IsValidIdent(std::string_view ident) noexcept {
  if (ident.empty())
    return false;
  auto alpha = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; };
  if (!alpha(ident[0]))
    return false;
  for (char c : ident) {
    if (!alpha(c) && !(c >= '0' && c <= '9'))
      return false;
  }
  return true;
}

int CompareText(std::string_view a, std::string_view b) noexcept {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    int ca = static_cast<unsigned char>(a[i]);
    int cb = static_cast<unsigned char>(b[i]);
    // Folding to lower case puts '_' (95) before the letters (97 and up). Callers should use only
    // the sign of the result: Abc against abd gives 99 - 100 = -1.
    ca += ca >= 'A' && ca <= 'Z' ? 32 : 0;
    cb += cb >= 'A' && cb <= 'Z' ? 32 : 0;
    if (ca != cb)
      return ca - cb;
  }
  return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

std::string UpperCase(std::string_view s) {
  std::string out(s);
  // The cast keeps bytes from 0x80 up non-negative, as toupper requires; what it makes of them
  // depends on the C locale.
  for (char& c : out)
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

std::string IntToStr(std::int64_t value) {
  return fmt::format("{}", value);
}
