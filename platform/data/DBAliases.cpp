// The alias file: where it is found and how it is read (with inih). Engine-
// neutral: every engine resolves names through the same file.
#include <ini.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>

#include "platform/core/Files.h"
#include "platform/data/DBAliases.h"
#include "platform/data/ServerLocation.h"

namespace fs = std::filesystem;

namespace korvane {

namespace {

std::string& AliasFileOption() {
  static std::string option;
  return option;
}

std::string Getenv(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

struct TAliasSource {
  std::string FileName;
  // Named by the command line or the environment: it must exist.
  bool Required = false;
  const char* Origin = "";
};

std::optional<TAliasSource> FindAliasSource() {
  if (!AliasFileOption().empty())
    return TAliasSource{AliasFileOption(), true, "--aliases"};
  if (std::string env = Getenv("KORVANE_ALIASES"); !env.empty())
    return TAliasSource{fs::absolute(env).string(), true, "KORVANE_ALIASES"};
  // A relative XDG_CONFIG_HOME is invalid and ignored, as the XDG rules say.
  fs::path config = Getenv("XDG_CONFIG_HOME");
  if (config.empty() || !config.is_absolute()) {
    const std::string home = Getenv("HOME");
    if (home.empty())
      return std::nullopt;
    config = fs::path(home) / ".config";
  }
  return TAliasSource{(config / "korvane" / "aliases.ini").string(), false, "the default place"};
}

// The file's text; EAliasFileError with the system's reason when it cannot
// be read.
std::string LoadAliasText(const std::string& FileName) {
  try {
    return ReadWholeFile(FileName);
  } catch (const EFOpenError& e) {
    throw EAliasFileError(Format("Cannot read the alias file %s: %s", FileName, e.Reason()));
  }
}

// What inih reads through: the file's text, handed out line by line so
// that the handler knows the line it is called for.
struct TParse {
  std::string_view Rest;
  fs::path BaseDir;
  std::vector<TAlias> Aliases;
  int Line = 0;
  // inih takes an indented line after an entry of the same section as more
  // of that entry's value; these follow its state to say so.
  bool Indented = false;
  bool AfterEntry = false;
  int ErrorLine = 0;
  std::string Error;
  // The section of the alias being read, and each alias's keys with their
  // lines.
  std::string Section;
  std::vector<std::map<std::string, int>> Keys;
  // Every section header, so that one without a line of its own is not
  // silently no alias at all.
  struct THeader {
    std::string Name;
    int Line = 0;
    bool HasKeys = false;
  };
  std::vector<THeader> Headers;

  void Fail(std::string Message) { FailAt(Line, std::move(Message)); }
  // The error on the earliest line is the one reported.
  void FailAt(int At, std::string Message) {
    if (ErrorLine == 0 || At < ErrorLine) {
      ErrorLine = At;
      Error = std::move(Message);
    }
  }
};

char* ReadLine(char* Str, int Num, void* Stream) {
  auto& p = *static_cast<TParse*>(Stream);
  if (p.Rest.empty() || Num < 2)
    return nullptr;
  ++p.Line;
  const size_t newline = p.Rest.find('\n');
  const size_t length = newline == std::string_view::npos ? p.Rest.size() : newline + 1;
  std::string_view line = p.Rest.substr(0, length);
  p.Rest.remove_prefix(length);
  p.Indented = !line.empty() && (line[0] == ' ' || line[0] == '\t');
  const size_t first = line.find_first_not_of(" \t");
  if (first != std::string_view::npos && line[first] == '[') {
    p.AfterEntry = false;
    p.Section.clear();  // a header starts an alias, even one of the same name
    const size_t close = line.find(']', first);
    if (close != std::string_view::npos)
      p.Headers.push_back({std::string(line.substr(first + 1, close - first - 1)), p.Line});
  } else if (first != std::string_view::npos && line[first] != ';' && line[first] != '#' &&
             line[first] != '\r' && line[first] != '\n' && !p.Headers.empty()) {
    p.Headers.back().HasKeys = true;  // an entry, or a line that is an error of its own
  }
  if (line.find('\0') != std::string_view::npos) {
    p.Fail("the line holds a NUL byte");
    line = "\n";
  } else if (line.find_last_not_of("\r\n") + 1 > static_cast<size_t>(Num - 3) ||
             line.size() + 1 > static_cast<size_t>(Num)) {
    // Room for CR LF and the NUL; inih would read the rest as lines of
    // their own. The whole line must fit inih's buffer, however many
    // carriage returns end it.
    p.Fail(Format("the line is longer than %d characters", Num - 3));
    line = "\n";
  }
  std::memcpy(Str, line.data(), line.size());
  Str[line.size()] = '\0';
  return Str;
}

// The keys of a server alias besides 'path' and 'driver'.
constexpr const char* kServerKeys[] = {
    "host",        "port", "dbname", "user", "service", "connect_timeout", "statement_timeout",
    "wait_forever"};

std::string Lower(std::string_view Text) {
  std::string out(Text);
  for (char& c : out)
    c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return out;
}

bool IsServerKey(const std::string& Key) {
  return std::find(std::begin(kServerKeys), std::end(kServerKeys), Key) != std::end(kServerKeys);
}

const char* const kPasswordAdvice =
    "give it in the password file (~/.pgpass or PGPASSFILE), PGPASSWORD or a service file";

int OnEntry(void* User, const char* Section, const char* Name, const char* Value) {
  auto& p = *static_cast<TParse*>(User);
  const std::string section = Section;
  const std::string name = Name;
  const std::string value = Value ? Value : "";
  const bool continuation = p.Indented && p.AfterEntry;
  p.AfterEntry = true;

  if (continuation) {
    p.Fail(Format("a value must stand on one line (this line continues '%s')", name));
    return 0;
  }
  if (section.empty()) {
    p.Fail(Format("'%s' stands before the first [alias] section", name));
    return 0;
  }
  if (section.find('/') != std::string::npos) {
    p.Fail(Format("the alias name [%s] holds a '/': names with one are paths", section));
    return 0;
  }
  const std::string key = Lower(name);
  if (key == "password") {
    p.Fail(Format("alias [%s]: a password does not belong in the alias file; %s", section,
                  kPasswordAdvice));
    return 0;
  }
  if (key != "path" && key != "driver" && !IsServerKey(key)) {
    p.Fail(
        Format("unknown key '%s' in alias [%s] (the key is 'path'; a server alias also has "
               "'driver', 'host', 'port', 'dbname', 'user', 'service', 'connect_timeout', "
               "'statement_timeout', 'wait_forever')",
               name, section));
    return 0;
  }
  if (p.Aliases.empty() || p.Section != section) {
    for (const TAlias& alias : p.Aliases) {
      if (SameText(alias.Name, section)) {
        p.Fail(Format("alias [%s] is defined twice (first on line %d)", section, alias.Line));
        return 0;
      }
    }
    p.Section = section;
    p.Aliases.push_back(TAlias{section, "sqlite", {}, {}, p.Line});
    p.Keys.emplace_back();
  }
  TAlias& alias = p.Aliases.back();
  auto& keys = p.Keys.back();
  if (keys.count(key)) {
    p.Fail(Format("key '%s' is given twice in alias [%s] (first on line %d)", name, section,
                  keys[key]));
    return 0;
  }
  keys[key] = p.Line;
  if (value.empty()) {
    p.Fail(Format("alias [%s] has an empty %s", section, key));
    return 0;
  }
  if (key == "driver") {
    alias.Driver = Lower(value);
    if (alias.Driver != "sqlite" && alias.Driver != "postgresql") {
      p.Fail(
          Format("alias [%s] names the unknown driver '%s' (the drivers are 'sqlite' and "
                 "'postgresql')",
                 section, value));
      return 0;
    }
  } else if (key == "path") {
    alias.Path = value;
  } else {
    alias.Settings.emplace_back(key, value);
  }
  return 1;
}

// What can be checked only once an alias's every key is known: the keys
// its driver takes, and its path.
void CheckAliases(TParse& p) {
  for (const TParse::THeader& header : p.Headers) {
    if (!header.HasKeys)
      p.FailAt(header.Line, Format("alias [%s] has no path", header.Name));
  }
  for (size_t i = 0; i < p.Aliases.size(); ++i) {
    TAlias& alias = p.Aliases[i];
    auto& keys = p.Keys[i];
    if (alias.Driver == "sqlite") {
      for (const auto& [key, value] : alias.Settings) {
        p.FailAt(keys[key], Format("key '%s' in alias [%s] is for a server alias (driver = "
                                   "postgresql)",
                                   key, alias.Name));
      }
      if (alias.Path.empty()) {
        p.FailAt(alias.Line, Format("alias [%s] has no path", alias.Name));
        continue;
      }
      const fs::path path =
          fs::path(alias.Path).is_absolute() ? fs::path(alias.Path) : p.BaseDir / alias.Path;
      alias.Path = path.lexically_normal().string();
      continue;
    }
    // The settings that name no server: timeouts and how long to wait.
    const auto namesServer = [](const std::string& Key) {
      return Key != "connect_timeout" && Key != "statement_timeout" && Key != "wait_forever";
    };
    if (alias.Path.empty() &&
        std::none_of(alias.Settings.begin(), alias.Settings.end(),
                     [&](const auto& setting) { return namesServer(setting.first); })) {
      p.FailAt(alias.Line, Format("server alias [%s] names no server (give 'path' or any of "
                                  "'host', 'port', 'dbname', 'user', 'service')",
                                  alias.Name));
    }
    if (!alias.Path.empty()) {
      const std::string_view uri = alias.Path;
      if (!uri.starts_with("postgresql://") && !uri.starts_with("postgres://")) {
        p.FailAt(keys["path"],
                 Format("the path of server alias [%s] is a postgresql:// URI", alias.Name));
        continue;
      }
    }
    bool waitForever = false;
    for (const auto& [key, value] : alias.Settings) {
      if (key != "wait_forever")
        continue;
      try {
        waitForever = WaitForeverValue(value);
      } catch (const EDatabaseError& e) {
        p.FailAt(keys[key], Format("alias [%s]: %s", alias.Name, e.Message()));
      }
    }
    std::vector<std::pair<std::string, std::string>> settings = alias.Settings;
    if (!alias.Path.empty())
      settings.emplace_back("path", alias.Path);
    for (const auto& [key, value] : settings) {
      try {
        CheckServerSetting(key, value, waitForever);
      } catch (const EDatabaseError& e) {
        p.FailAt(keys[key], Format("alias [%s]: %s", alias.Name, e.Message()));
      }
    }
  }
}

struct TCache {
  std::string FileName;
  struct stat Stat {};
  std::vector<TAlias> Aliases;
  bool Valid = false;
};

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
         a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

}  // namespace

void SetAliasFile(const std::string& FileName) {
  AliasFileOption() = FileName.empty() ? std::string() : fs::absolute(FileName).string();
}

std::string AliasFileName() {
  const auto source = FindAliasSource();
  if (!source)
    return {};
  // A file that cannot even be looked at (no permission on its folder, say)
  // counts as there, so that reading it reports why.
  std::error_code error;
  if (!source->Required && !fs::exists(source->FileName, error) && !error)
    return {};
  return source->FileName;
}

std::vector<TAlias> ReadAliasFile(const std::string& FileName) {
  return ReadAliasText(LoadAliasText(FileName), FileName);
}

std::vector<TAlias> ReadAliasText(std::string_view Text, const std::string& FileName) {
  TParse p;
  p.Rest = Text;
  p.BaseDir = fs::absolute(FileName).parent_path();
  const int rc = ini_parse_stream(ReadLine, &p, OnEntry, &p);
  if (rc == -2)
    throw EAliasFileError(Format("%s: out of memory while reading the alias file", FileName));
  CheckAliases(p);
  // inih reports the first line it disliked; ours may come earlier.
  if (p.ErrorLine != 0 && (rc <= 0 || p.ErrorLine <= rc))
    throw EAliasFileError(Format("%s:%d: %s", FileName, p.ErrorLine, p.Error));
  if (rc > 0) {
    throw EAliasFileError(
        Format("%s:%d: expected a [section] header, 'path = ...' or a comment", FileName, rc));
  }
  return std::move(p.Aliases);
}

void CheckAliasFile() {
  const auto source = FindAliasSource();
  if (source && source->Required)
    (void)Aliases();
}

const std::vector<TAlias>& Aliases() {
  static TCache cache;
  static const std::vector<TAlias> none;
  const auto source = FindAliasSource();
  if (!source)
    return none;
  struct stat st {};
  if (::stat(source->FileName.c_str(), &st) != 0) {
    const int error = errno;
    if (!source->Required && (error == ENOENT || error == ENOTDIR))
      return none;
    throw EAliasFileError(Format("Cannot read the alias file %s (from %s): %s", source->FileName,
                                 source->Origin, std::strerror(error)));
  }
  if (cache.Valid && cache.FileName == source->FileName && SameFile(cache.Stat, st))
    return cache.Aliases;
  cache.Valid = false;
  cache.Aliases = ReadAliasFile(source->FileName);
  cache.FileName = source->FileName;
  cache.Stat = st;
  cache.Valid = true;
  return cache.Aliases;
}

}  // namespace korvane
