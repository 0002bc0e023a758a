// Connection strings, the server defaults and ServerLocation, read as
// libpq reads them (ServerLocation.h). The parsers follow the library's
// step by step, fault for fault, so that a message names the server the
// engine will connect to and a bad string fails here as it would there.
#include "platform/data/ServerLocation.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string_view>

#include "platform/core/Files.h"
#include "platform/data/DBEngine.h"
#include "platform/data/ServerLocationPort.h"

namespace korvane {

namespace {

constexpr const char* kKeywords[] = {
    "service",
    "user",
    "password",
    "passfile",
    "channel_binding",
    "connect_timeout",
    "dbname",
    "host",
    "hostaddr",
    "port",
    "client_encoding",
    "options",
    "application_name",
    "fallback_application_name",
    "keepalives",
    "keepalives_idle",
    "keepalives_interval",
    "keepalives_count",
    "tcp_user_timeout",
    "sslmode",
    "sslcompression",
    "sslcert",
    "sslkey",
    "sslpassword",
    "sslrootcert",
    "sslcrl",
    "sslcrldir",
    "sslsni",
    "requirepeer",
    "ssl_min_protocol_version",
    "ssl_max_protocol_version",
    "gssencmode",
    "krbsrvname",
    "gsslib",
    "replication",
    "target_session_attrs",
};

// libpq's built-in port, and the folder of the system's service file in
// Debian's build of it.
constexpr const char* kDefaultPort = "5432";
constexpr const char* kSystemConfigFolder = "/etc/postgresql-common";

bool IsKeyword(std::string_view Key) {
  return std::find(std::begin(kKeywords), std::end(kKeywords), Key) != std::end(kKeywords);
}

// isspace of the C locale.
bool IsSpace(char C) {
  return C == ' ' || C == '\t' || C == '\n' || C == '\v' || C == '\f' || C == '\r';
}

std::optional<std::string> Environment(const char* Name) {
  const char* value = std::getenv(Name);
  if (!value)
    return std::nullopt;
  return std::string(value);
}

[[noreturn]] void Fail(std::string Message) {
  throw EDatabaseError(std::move(Message));
}

// Stores a value; requiressl is the old spelling of an sslmode.
// UnknownMessage words the fault of a keyword libpq does not know.
void Store(TConnectionSettings& Settings, std::string Key, std::string Value,
           const char* UnknownMessage = "invalid connection option \"%s\"") {
  const std::string given = Key;
  if (Key == "requiressl") {
    Key = "sslmode";
    Value = !Value.empty() && Value[0] == '1' ? "require" : "prefer";
  }
  if (!IsKeyword(Key))
    Fail(Format(UnknownMessage, given));
  Settings[Key] = std::move(Value);
}

// %XX escapes of a URI's parts; a NUL byte is refused.
std::string Decode(std::string_view Text) {
  const auto hex = [](char C, int& Digit) {
    if (C >= '0' && C <= '9')
      Digit = C - '0';
    else if (C >= 'a' && C <= 'f')
      Digit = C - 'a' + 10;
    else if (C >= 'A' && C <= 'F')
      Digit = C - 'A' + 10;
    else
      return false;
    return true;
  };
  std::string out;
  for (size_t i = 0; i < Text.size(); ++i) {
    if (Text[i] != '%') {
      out += Text[i];
      continue;
    }
    int high = 0;
    int low = 0;
    if (i + 1 >= Text.size() || !hex(Text[i + 1], high) || i + 2 >= Text.size() ||
        !hex(Text[i + 2], low))
      Fail(Format("invalid percent-encoded token: \"%s\"", Text));
    const int c = (high << 4) | low;
    if (c == 0)
      Fail(Format("forbidden value %%00 in percent-encoded value: \"%s\"", Text));
    out += static_cast<char>(c);
    i += 2;
  }
  return out;
}

// The query of a URI: key=value pairs joined by '&', each part decoded.
void ParseUriQuery(std::string_view Query, TConnectionSettings& Settings) {
  size_t at = 0;
  while (at < Query.size()) {
    const size_t keyStart = at;
    size_t keyEnd = std::string_view::npos;
    size_t valueStart = std::string_view::npos;
    size_t p = at;
    while (true) {
      const char c = p < Query.size() ? Query[p] : '\0';
      if (c == '=') {
        if (valueStart != std::string_view::npos)
          Fail(Format("extra key/value separator \"=\" in URI query parameter: \"%s\"",
                      Query.substr(keyStart, keyEnd - keyStart)));
        keyEnd = p;
        valueStart = ++p;
      } else if (c == '&' || c == '\0') {
        if (valueStart == std::string_view::npos)
          Fail(Format("missing key/value separator \"=\" in URI query parameter: \"%s\"",
                      Query.substr(keyStart, p - keyStart)));
        at = c ? p + 1 : p;
        break;
      } else {
        ++p;
      }
    }
    std::string key = Decode(Query.substr(keyStart, keyEnd - keyStart));
    std::string value = Decode(Query.substr(valueStart, p - valueStart));
    // Spelled so by other clients' URIs.
    if (key == "ssl" && value == "true") {
      key = "sslmode";
      value = "require";
    }
    Store(Settings, std::move(key), std::move(value), "invalid URI query parameter: \"%s\"");
  }
}

// postgresql://[user[:password]@][host][:port][,...][/dbname][?key=value&...]
// Prefix is the length of the scheme with its "://".
TConnectionSettings ParseUri(std::string_view Uri, size_t Prefix) {
  TConnectionSettings settings;
  const auto at = [&](size_t I) { return I < Uri.size() ? Uri[I] : '\0'; };
  const size_t start = Prefix;
  size_t p = start;
  while (at(p) && at(p) != '@' && at(p) != '/')
    ++p;
  char last = '\0';
  if (at(p) == '@') {
    p = start;
    while (at(p) != ':' && at(p) != '@')
      ++p;
    last = at(p);
    if (p > start)
      Store(settings, "user", Decode(Uri.substr(start, p - start)));
    if (last == ':') {
      const size_t password = ++p;
      while (at(p) != '@')
        ++p;
      if (p > password)
        Store(settings, "password", Decode(Uri.substr(password, p - password)));
    }
    ++p;
  } else {
    p = start;
  }

  // host[:port], or [IPv6 address][:port], separated by commas.
  std::string hosts;
  std::string ports;
  while (true) {
    size_t host = p;
    size_t hostEnd = p;
    if (at(p) == '[') {
      host = ++p;
      while (at(p) && at(p) != ']')
        ++p;
      if (!at(p))
        Fail(
            Format("end of string reached when looking for matching \"]\" in IPv6 host address "
                   "in URI: \"%s\"",
                   Uri));
      if (p == host)
        Fail(Format("IPv6 host address may not be empty in URI: \"%s\"", Uri));
      hostEnd = p++;
      if (at(p) && at(p) != ':' && at(p) != '/' && at(p) != '?' && at(p) != ',')
        Fail(
            Format("unexpected character \"%s\" at position %d in URI (expected \":\" or "
                   "\"/\"): \"%s\"",
                   std::string(1, at(p)), static_cast<int>(p + 1), Uri));
    } else {
      while (at(p) && at(p) != ':' && at(p) != '/' && at(p) != '?' && at(p) != ',')
        ++p;
      hostEnd = p;
    }
    last = at(p);
    hosts += Uri.substr(host, hostEnd - host);
    if (last == ':') {
      const size_t port = ++p;
      while (at(p) && at(p) != '/' && at(p) != '?' && at(p) != ',')
        ++p;
      last = at(p);
      ports += Uri.substr(port, p - port);
    }
    if (last != ',')
      break;
    ++p;
    hosts += ',';
    ports += ',';
  }
  if (!hosts.empty())
    Store(settings, "host", Decode(hosts));
  if (!ports.empty())
    Store(settings, "port", Decode(ports));

  if (last && last != '?') {
    const size_t dbname = ++p;
    while (at(p) && at(p) != '?')
      ++p;
    last = at(p);
    // An empty name is no name: the environment's default still counts.
    if (p > dbname)
      Store(settings, "dbname", Decode(Uri.substr(dbname, p - dbname)));
  }
  if (last)
    ParseUriQuery(Uri.substr(p + 1), settings);
  return settings;
}

// keyword = value pairs separated by blanks; a value may be in single
// quotes, and a backslash takes the next character as it is.
TConnectionSettings ParseKeywordValues(std::string_view Text) {
  TConnectionSettings settings;
  size_t p = 0;
  const size_t n = Text.size();
  while (p < n) {
    if (IsSpace(Text[p])) {
      ++p;
      continue;
    }
    const size_t name = p;
    size_t nameEnd = n;
    while (p < n) {
      if (Text[p] == '=') {
        nameEnd = p;
        break;
      }
      if (IsSpace(Text[p])) {
        nameEnd = p++;
        while (p < n && IsSpace(Text[p]))
          ++p;
        break;
      }
      ++p;
    }
    const std::string key(Text.substr(name, std::min(nameEnd, p) - name));
    if (p >= n || Text[p] != '=')
      Fail(Format("missing \"=\" after \"%s\" in connection info string", key));
    ++p;
    while (p < n && IsSpace(Text[p]))
      ++p;
    std::string value;
    if (p >= n || Text[p] != '\'') {
      while (p < n) {
        if (IsSpace(Text[p])) {
          ++p;
          break;
        }
        if (Text[p] == '\\') {
          if (++p < n)
            value += Text[p++];
        } else {
          value += Text[p++];
        }
      }
    } else {
      ++p;
      while (true) {
        if (p >= n)
          Fail("unterminated quoted string in connection info string");
        if (Text[p] == '\\') {
          if (++p < n)
            value += Text[p++];
          continue;
        }
        if (Text[p] == '\'') {
          ++p;
          break;
        }
        value += Text[p++];
      }
    }
    Store(settings, key, std::move(value));
  }
  return settings;
}

// ---------------------------------------------------------------------------
// The service file

enum class TServiceRead { Ok, Failed };

// Reads the section [Service] of a service file into Settings (a value
// already there stays). Found tells whether the file has the section.
TServiceRead ReadServiceFile(const std::string& FileName, const std::string& Service,
                             TConnectionSettings& Settings, bool& Found) {
  Found = false;
  std::string text;
  std::error_code error;
  if (std::filesystem::is_directory(FileName, error))
    return TServiceRead::Ok;  // opens, and reads as no lines
  try {
    text = ReadWholeFile(FileName);
  } catch (const Exception&) {
    return TServiceRead::Failed;
  }
  // libpq reads lines of up to 1022 characters and their newline.
  constexpr size_t kLineBuffer = 1024;
  std::string_view rest = text;
  while (!rest.empty()) {
    const size_t newline = rest.find('\n');
    const size_t length =
        std::min(newline == std::string_view::npos ? rest.size() : newline + 1, kLineBuffer - 1);
    std::string_view line = rest.substr(0, length);
    rest.remove_prefix(length);
    line = line.substr(0, line.find('\0'));
    if (line.size() >= kLineBuffer - 1)
      return TServiceRead::Failed;
    while (!line.empty() && IsSpace(line.back()))
      line.remove_suffix(1);
    while (!line.empty() && IsSpace(line.front()))
      line.remove_prefix(1);
    if (line.empty() || line[0] == '#')
      continue;
    if (line[0] == '[') {
      if (Found)
        return TServiceRead::Ok;  // the end of the service's section
      Found = line.substr(1).starts_with(Service) && line.size() > Service.size() + 1 &&
              line[Service.size() + 1] == ']';
      continue;
    }
    if (!Found)
      continue;
    // A directory look-up is the library's own to make; here it counts as
    // one that found nothing, after which libpq reads on.
    if (line.starts_with("ldap"))
      continue;
    const size_t eq = line.find('=');
    if (eq == std::string_view::npos)
      return TServiceRead::Failed;
    const std::string key(line.substr(0, eq));
    if (key == "service" || !IsKeyword(key))
      return TServiceRead::Failed;
    Settings.emplace(key, std::string(line.substr(eq + 1)));
  }
  return TServiceRead::Ok;
}

bool FileExists(const std::string& FileName) {
  std::error_code error;
  return std::filesystem::status(FileName, error).type() != std::filesystem::file_type::not_found &&
         !error;
}

// The settings of a service: from the user's service file, else the
// system's. A file named by PGSERVICEFILE must be there; the one in the
// home folder and the system's may be missing. A file that cannot be read,
// or a fault in one, ends the reading: what was read until then counts.
void ReadService(const std::string& Service, TConnectionSettings& Settings) {
  bool found = false;
  std::optional<std::string> file = Environment("PGSERVICEFILE");
  if (!file) {
    const std::string home = port::LoginAccount().Home;
    if (!home.empty() && FileExists(home + "/.pg_service.conf"))
      file = home + "/.pg_service.conf";
  }
  if (file) {
    if (ReadServiceFile(*file, Service, Settings, found) == TServiceRead::Failed || found)
      return;
  }
  const std::string system =
      Environment("PGSYSCONFDIR").value_or(kSystemConfigFolder) + "/pg_service.conf";
  if (FileExists(system))
    ReadServiceFile(system, Service, Settings, found);
}

bool IsServerUri(std::string_view Value) {
  return Value.starts_with("postgresql://") || Value.starts_with("postgres://");
}

// The keys a server's settings may have, as alias files and a TDatabase's
// Params spell them, and the libpq keyword each stands for.
struct TServerKey {
  const char* Name;
  const char* Keyword;
};
constexpr TServerKey kServerKeys[] = {
    {"path", "uri"},
    {"host", "host"},
    {"port", "port"},
    {"dbname", "dbname"},
    {"user", "user"},
    {"user name", "user"},
    {"service", "service"},
    {"connect_timeout", "connect_timeout"},
    // Ours, not libpq's: the engine takes them out.
    {"statement_timeout", "statement_timeout"},
    {"wait_forever", "wait_forever"},
};

}  // namespace

std::span<const char* const> ConnectionKeywords() noexcept {
  return kKeywords;
}

TConnectionSettings ParseConnectionString(const std::string& Text) {
  const std::string_view text = std::string_view(Text).substr(0, Text.find('\0'));
  if (text.starts_with("postgresql://"))
    return ParseUri(text, std::string_view("postgresql://").size());
  if (text.starts_with("postgres://"))
    return ParseUri(text, std::string_view("postgres://").size());
  return ParseKeywordValues(text);
}

namespace {

std::string LowerAscii(std::string_view Text) {
  std::string out(Text);
  for (char& c : out)
    c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return out;
}

// %XX escapes decoded where they are well formed; the rest kept as it is.
std::string DecodeLeniently(std::string_view Text) {
  std::string out;
  for (size_t i = 0; i < Text.size(); ++i) {
    const auto hex = [&](size_t At) {
      return At < Text.size() && std::isxdigit(static_cast<unsigned char>(Text[At]));
    };
    if (Text[i] == '%' && hex(i + 1) && hex(i + 2)) {
      out += static_cast<char>(std::stoi(std::string(Text.substr(i + 1, 2)), nullptr, 16));
      i += 2;
    } else {
      out += Text[i];
    }
  }
  return out;
}

// A malformed URI may still hold a password: user:password@ before the
// host, as libpq splits it (its look-ahead for an '@' stops only at a '/')
// and as a reader of the authority would, or any part naming a password.
bool UriMayHoldSecret(std::string_view Uri) {
  const size_t scheme = Uri.find("://");
  const std::string_view rest = scheme == std::string_view::npos ? Uri : Uri.substr(scheme + 3);
  const auto colonBefore = [](std::string_view Part, size_t At) {
    return At != std::string_view::npos &&
           DecodeLeniently(Part.substr(0, At)).find(':') != std::string::npos;
  };
  const std::string_view head = rest.substr(0, rest.find('/'));
  const std::string_view authority = rest.substr(0, rest.find_first_of("/?"));
  return colonBefore(head, head.find('@')) || colonBefore(authority, authority.rfind('@')) ||
         LowerAscii(DecodeLeniently(rest)).find("password") != std::string::npos;
}

bool IsWholeNumber(const std::string& Value) {
  return !Value.empty() && Value.size() <= 9 &&
         std::all_of(Value.begin(), Value.end(), [](char C) { return C >= '0' && C <= '9'; });
}

}  // namespace

std::string SecretIn(std::string_view ConnectionString) {
  const std::string_view text = ConnectionString.substr(0, ConnectionString.find('\0'));
  const bool uri = IsServerUri(text);
  if (!uri && text.find('=') == std::string_view::npos)
    return {};
  TConnectionSettings settings;
  try {
    settings = ParseConnectionString(std::string(text));
  } catch (const EDatabaseError&) {
    if (uri)
      return UriMayHoldSecret(text) ? "password" : "";
    return LowerAscii(text).find("password") != std::string::npos ? "password" : "";
  }
  for (const char* secret : {"password", "sslpassword"}) {
    if (const auto it = settings.find(secret); it != settings.end() && !it->second.empty())
      return secret;
  }
  if (const auto it = settings.find("user");
      uri && it != settings.end() && it->second.find(':') != std::string::npos)
    return "password";
  return {};
}

bool WaitForeverValue(const std::string& Value) {
  const std::string value = LowerAscii(Value);
  if (value == "yes" || value == "true" || value == "on" || value == "1")
    return true;
  if (value == "no" || value == "false" || value == "off" || value == "0")
    return false;
  throw EDatabaseError(Format("wait_forever is yes or no, not '%s'", Value));
}

void CheckServerSetting(const std::string& Key, const std::string& Value, bool WaitForever) {
  const auto checkTimeout = [&](const char* Name, const std::string& Seconds) {
    // The server counts a statement's time in milliseconds, in an int.
    if (Key == "statement_timeout" && IsWholeNumber(Seconds) &&
        std::stoi(Seconds) > kMaxStatementTimeout)
      throw EDatabaseError(Format("statement_timeout is at most %d seconds, not '%s'",
                                  kMaxStatementTimeout, Seconds));
    if (IsWholeNumber(Seconds) && (std::stoi(Seconds) > 0 || WaitForever))
      return;
    if (IsWholeNumber(Seconds))
      throw EDatabaseError(
          Format("%s = 0 would wait for ever for a server that does not answer; give a number "
                 "of seconds, or also wait_forever = yes",
                 Name));
    throw EDatabaseError(
        Format("%s is a whole number of seconds, 1 or more, not '%s'", Name, Seconds));
  };
  if (Key == "connect_timeout" || Key == "statement_timeout") {
    checkTimeout(Key.c_str(), Value);
    return;
  }
  if (Key == "wait_forever") {
    (void)WaitForeverValue(Value);
    return;
  }
  if (Key != "path" && Key != "dbname")
    return;
  // libpq reads either as a connection string when it looks like one.
  const std::string secret = SecretIn(Value);
  const char* what = Key == "path" ? "the URI" : "the dbname";
  if (secret == "sslpassword")
    throw EDatabaseError(
        Format("%s holds the password of the SSL key (sslpassword), which does "
               "not belong in the database settings",
               what));
  if (!secret.empty())
    throw EDatabaseError(
        Format("%s holds a password, which does not belong in the database "
               "settings; give it in the password file (~/.pgpass or "
               "PGPASSFILE), PGPASSWORD or a service file",
               what));
  if (Key == "path" && IsServerUri(Value)) {
    TConnectionSettings given;
    try {
      given = ParseConnectionString(Value);
    } catch (const EDatabaseError&) {
      return;  // reported where the URI is used
    }
    if (const auto it = given.find("connect_timeout"); it != given.end())
      checkTimeout("the URI's connect_timeout", it->second);
  }
}

TConnectionSettings ServerDefaults() {
  TConnectionSettings settings;
  if (const std::optional<std::string> service = Environment("PGSERVICE"))
    ReadService(*service, settings);
  TConnectionSettings defaults;
  struct TDefault {
    const char* Keyword;
    const char* Variable;
  };
  for (const TDefault d :
       {TDefault{"service", "PGSERVICE"}, TDefault{"user", "PGUSER"},
        TDefault{"dbname", "PGDATABASE"}, TDefault{"host", "PGHOST"}, TDefault{"port", "PGPORT"}}) {
    if (const auto it = settings.find(d.Keyword); it != settings.end())
      defaults[d.Keyword] = it->second;
    else if (const std::optional<std::string> value = Environment(d.Variable))
      defaults[d.Keyword] = *value;
  }
  if (!defaults.count("port"))
    defaults["port"] = kDefaultPort;
  if (!defaults.count("user")) {
    if (std::string name = port::LoginAccount().Name; !name.empty())
      defaults["user"] = std::move(name);
  }
  return defaults;
}

TDatabaseLocation ServerLocation(const TServerParams& Params) {
  TDatabaseLocation location;
  location.Kind = TDatabaseLocation::lkServer;
  TConnectionSettings shown;
  // The messages of the checks, as sentences of their own.
  const auto check = [](const auto& Check) {
    try {
      Check();
    } catch (const EDatabaseError& e) {
      std::string message = e.Message();
      if (!message.empty() && message[0] >= 'a' && message[0] <= 'z')
        message[0] = static_cast<char>(message[0] - 'a' + 'A');
      throw EDatabaseError(message);
    }
  };
  bool waitForever = false;
  for (const auto& [name, value] : Params) {
    if (LowerAscii(name) == "wait_forever" && !value.empty())
      check([&, &value = value] { waitForever = WaitForeverValue(value); });
  }
  for (const auto& [name, value] : Params) {
    const std::string key = LowerAscii(name);
    if (key == "driver")
      continue;
    if (key == "password")
      throw EDatabaseError(
          "A password does not belong in the database settings: give it in the password file "
          "(~/.pgpass or PGPASSFILE), PGPASSWORD or a service file, or let LoginPrompt ask");
    const auto known = std::find_if(std::begin(kServerKeys), std::end(kServerKeys),
                                    [&](const TServerKey& k) { return key == k.Name; });
    if (known == std::end(kServerKeys))
      throw EDatabaseError(
          Format("Unknown setting '%s' of a postgresql database (known: path, host, port, "
                 "dbname, user, service, connect_timeout, statement_timeout, wait_forever)",
                 name));
    const std::string keyword = known->Keyword;
    if (keyword == "uri") {
      // A value that libpq would read as keyword=value pairs may hold a
      // password: it is not quoted.
      if (!IsServerUri(value))
        throw EDatabaseError(value.find('=') == std::string::npos
                                 ? Format("The path of a postgresql database is a "
                                          "postgresql:// URI, not '%s'",
                                          value)
                                 : std::string("The path of a postgresql database is a "
                                               "postgresql:// URI"));
      if (SecretIn(value) == "password")
        throw EDatabaseError(
            "A password does not belong in the URI: give it in the password file (~/.pgpass or "
            "PGPASSFILE), PGPASSWORD or a service file, or let LoginPrompt ask");
      TConnectionSettings given;
      try {
        given = ParseConnectionString(value);
      } catch (const EDatabaseError& e) {
        // SecretIn found no secret for the fault to quote.
        throw EDatabaseError(Format("The URI is malformed: %s", e.Message()));
      }
      for (const auto& [option, setting] : given) {
        if (!setting.empty())
          shown[option] = setting;
      }
    } else if (value.empty()) {
      throw EDatabaseError(Format("The setting '%s' of a postgresql database is empty", name));
    } else {
      shown[keyword] = value;
    }
    check([&, &value = value] { CheckServerSetting(known->Name, value, waitForever); });
    location.Server.emplace_back(keyword, value);
  }
  // The messages name the server as libpq will find it: what is given,
  // else the environment's defaults.
  for (const auto& [option, setting] : ServerDefaults()) {
    if (!setting.empty() && !shown.count(option))
      shown[option] = setting;
  }
  std::string path = "postgresql://";
  if (shown.count("user"))
    path += shown["user"] + "@";
  if (shown.count("host"))
    path += shown["host"];
  if (shown.count("port"))
    path += ":" + shown["port"];
  path += "/";
  if (shown.count("dbname"))
    path += shown["dbname"];
  if (shown.count("service"))
    path += "?service=" + shown["service"];
  location.Path = path;
  return location;
}

}  // namespace korvane
