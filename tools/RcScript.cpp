// The reader and compiler of resource scripts (see RcScript.h).
#include "tools/RcScript.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <optional>
#include <sstream>

#include "platform/core/Files.h"
#include "platform/streaming/FormStream.h"

namespace korvane::rc {

namespace {

// ---------------------------------------------------------------------------
// Reading: includes, defines and conditionals, then tokens.

struct Token {
  // Keywords and resource names are both Word; the compiler tells them apart by position. A name
  // from KnownNames becomes a Number, so LANG_ENGLISH and 0x09 reach the compiler alike, and text
  // keeps the spelling for error messages.
  enum Kind { Word, Number, String, Comma, Bar } kind;
  std::string text;
  std::uint32_t value = 0;
  std::string where;  // file:line
};

const std::map<std::string, std::uint32_t>& KnownNames() {
  static const std::map<std::string, std::uint32_t> names{{"LANG_NEUTRAL", 0x00},
                                                          {"LANG_ENGLISH", 0x09},
                                                          {"LANG_HEBREW", 0x0D},
                                                          {"SUBLANG_NEUTRAL", 0},
                                                          {"SUBLANG_DEFAULT", 1},
                                                          {"SUBLANG_SYS_DEFAULT", 2},
                                                          {"VOS_UNKNOWN", 0},
                                                          {"VOS__WINDOWS32", 4},
                                                          {"VOS_NT_WINDOWS32", 0x40004},
                                                          {"VFT_UNKNOWN", 0},
                                                          {"VFT_APP", 1},
                                                          {"VFT_DLL", 2},
                                                          {"VFT2_UNKNOWN", 0},
                                                          {"VS_FFI_FILEFLAGSMASK", 0x3F}};
  return names;
}

// Reads a script and its includes into one flat token list. Read handles lines and conditionals,
// Directive acts on # lines and calls Read for includes, and Tokenize splits the live lines,
// calling itself to expand definitions. Definitions, tokens and the work counters are shared by
// all files, so a definition made in an include holds for the lines after it. FFiles is a
// reference and must outlive the script.
class Script {
 public:
  Script(std::vector<std::filesystem::path> includes, std::set<std::string> defines,
         const TScriptFiles& files)
      : FIncludes(std::move(includes)), FFiles(files) {
    for (const auto& d : defines)
      FDefines[d] = "1";
  }

  void Read(const std::filesystem::path& path, int depth = 0) {
    // The script itself is depth 0, so sixteen levels of includes are allowed and the seventeenth
    // fails.
    if (depth > 16)
      throw ScriptError(path.string() + ": includes nested too deeply");
    // Nesting alone does not bound the work: a few files that each include
    // the next several times read it exponentially often.
    if (++FFilesRead > kMaxFilesRead)
      throw ScriptError(path.string() + ": more than " + std::to_string(kMaxFilesRead) +
                        " files read; are files included over and over?");
    std::istringstream in(FFiles.Read(path));
    std::string line;
    int lineNo = 0;
    std::vector<bool> active;  // one per open #ifdef
    // Local to the file: a comment left open at the end of an include does not swallow the lines
    // after the #include.
    bool comment = false;
    while (std::getline(in, line)) {
      ++lineNo;
      const std::string where = path.string() + ":" + std::to_string(lineNo);
      const std::string t = Trim(line);
      // A # line inside a block comment is not a directive. Directives in skipped text still go
      // through, because nested conditionals must be paired.
      if (!comment && t.rfind('#', 0) == 0) {
        Directive(t, where, path, depth, active);
        continue;
      }
      // One false level is enough to skip the line, whatever the levels inside it say. Skipped
      // lines are not tokenized, so they cannot open a comment or raise a token error.
      if (std::find(active.begin(), active.end(), false) != active.end())
        continue;
      Tokenize(line, where, comment);
    }
    if (!active.empty())
      throw ScriptError(path.string() + ": #ifdef without #endif");
  }

  std::vector<Token>& Tokens() { return FTokens; }
  const std::filesystem::path& Base() const { return FBase; }
  void SetBase(std::filesystem::path p) { FBase = std::move(p); }

  // A file the script names: beside the script, then in the -I folders.
  std::filesystem::path Find(const std::string& name, const std::string& where) const {
    // FBase is the folder of the main script, so a resource file named in an include is still
    // looked for beside the main script, not beside the include.
    std::vector<std::filesystem::path> dirs{FBase};
    dirs.insert(dirs.end(), FIncludes.begin(), FIncludes.end());
    for (const auto& d : dirs) {
      const auto p = d / name;
      if (FFiles.Exists(p))
        return p;
    }
    throw ScriptError(where + ": file not found: " + name);
  }

 private:
  static std::string Trim(const std::string& s) {
    const auto first = s.find_first_not_of(" \t\r");
    if (first == std::string::npos)
      return {};
    return s.substr(first, s.find_last_not_of(" \t\r") - first + 1);
  }

  void Directive(const std::string& t, const std::string& where, const std::filesystem::path& path,
                 int depth, std::vector<bool>& active) {
    std::istringstream d(t.substr(1));
    std::string word, arg;
    d >> word >> arg;
    const bool live = std::find(active.begin(), active.end(), false) == active.end();
    if (word == "ifdef" || word == "ifndef") {
      // Pushed even in skipped text, so that each #endif pops its own conditional. count gives 0
      // or 1: for an undefined name, #ifdef pushes false and #ifndef pushes true.
      active.push_back(FDefines.count(arg) == (word == "ifdef" ? 1u : 0u));
    } else if (word == "endif") {
      if (active.empty())
        throw ScriptError(where + ": #endif without #ifdef");
      active.pop_back();
    } else if (!live) {
    } else if (word == "define") {
      std::string value;
      // The rest of the line is kept as text and tokenized where the name is used, so a definition
      // may use names that are defined later. With an empty value the name yields no tokens.
      std::getline(d, value);
      FDefines[arg] = Trim(value);
    } else if (word == "include") {
      if (arg.size() < 2 || arg.front() != '"' || arg.back() != '"')
        throw ScriptError(where + ": #include needs a quoted file name");
      const std::string name = arg.substr(1, arg.size() - 2);
      // Starts from the including file's own folder, so nested includes can name their neighbours.
      std::vector<std::filesystem::path> dirs{path.parent_path()};
      dirs.insert(dirs.end(), FIncludes.begin(), FIncludes.end());
      for (const auto& dir : dirs) {
        if (FFiles.Exists(dir / name)) {
          Read(dir / name, depth + 1);
          return;
        }
      }
      throw ScriptError(where + ": cannot find the included file " + name);
    } else {
      throw ScriptError(where + ": unknown directive #" + word);
    }
  }

  // Appends the tokens of one line. comment carries an open block comment from line to line; depth
  // counts nested definitions and is 0 for a line of a file. Outside strings and comments a
  // character that starts no token is an error, so braces, minus signs and parentheses are
  // refused.
  void Tokenize(const std::string& line, const std::string& where, bool& comment, int depth = 0) {
    std::size_t i = 0;
    while (i < line.size()) {
      if (comment) {
        const auto end = line.find("*/", i);
        if (end == std::string::npos)
          return;
        comment = false;
        i = end + 2;
        continue;
      }
      const char c = line[i];
      if (c == ' ' || c == '\t' || c == '\r') {
        ++i;
      } else if (line.compare(i, 2, "//") == 0) {
        return;
      } else if (line.compare(i, 2, "/*") == 0) {
        comment = true;
        i += 2;
      } else if (c == ',') {
        FTokens.push_back({Token::Comma, ",", 0, where});
        ++i;
      } else if (c == '|') {
        FTokens.push_back({Token::Bar, "|", 0, where});
        ++i;
      } else if (c == '"') {
        std::string text;
        for (++i;; ++i) {
          if (i >= line.size())
            throw ScriptError(where + ": unterminated string");
          if (line[i] == '"') {
            // Two quotes in a row are one quote in the text: "a""b" gives a"b. A lone one ends the
            // string.
            if (i + 1 < line.size() && line[i + 1] == '"') {
              text += '"';
              ++i;
              continue;
            }
            ++i;
            break;
          }
          if (line[i] == '\\' && i + 1 < line.size()) {
            // The character after the backslash is consumed here, so an escaped quote does not end
            // the string. A backslash in a path must be doubled: "res\new.bmp" would hold a line
            // feed.
            const char e = line[++i];
            const std::map<char, char> escapes{{'n', '\n'},  {'t', '\t'}, {'r', '\r'},
                                               {'\\', '\\'}, {'"', '"'},  {'0', '\0'}};
            const auto it = escapes.find(e);
            if (it == escapes.end())
              throw ScriptError(where + ": unknown escape \\" + std::string(1, e));
            text += it->second;
            continue;
          }
          text += line[i];
        }
        FTokens.push_back({Token::String, text, 0, where});
      } else if (std::isalnum(static_cast<unsigned char>(c)) || c == '_') {
        std::size_t j = i;
        while (j < line.size() &&
               (std::isalnum(static_cast<unsigned char>(line[j])) || line[j] == '_'))
          ++j;
        std::string word = line.substr(i, j - i);
        i = j;
        // The script's definitions are tried before numbers and KnownNames, so they take
        // precedence. The value's tokens replace the word: a name defined as 0x1L | 0x2L adds
        // three tokens, which Number later combines.
        if (const auto d = FDefines.find(word); d != FDefines.end()) {
          // With #define A B and #define B A the expansion would never end by itself; the depth
          // limit turns it into an error.
          if (depth > 16)
            throw ScriptError(where + ": #define " + word + " refers to itself");
          // As with includes: definitions that each use the next several
          // times expand exponentially.
          if (depth == 0)
            FUsed = word;
          if (++FExpansions > kMaxExpansions || FTokens.size() > kMaxTokens)
            throw ScriptError(where + ": #define " + FUsed + " expands to too much (more than " +
                              std::to_string(kMaxExpansions) + " uses or " +
                              std::to_string(kMaxTokens) + " tokens)");
          bool inner = false;
          Tokenize(d->second, where, inner, depth + 1);
          continue;
        }
        // One trailing L is dropped, as in 0x3FL. Base 0 lets strtoul read 0x as hexadecimal and a
        // leading 0 as octal, so 010 is 8. Letters left over, as in 12ab, and values above 32 bits
        // are errors.
        if (std::isdigit(static_cast<unsigned char>(word[0]))) {
          std::string digits = word;
          if (digits.back() == 'L' || digits.back() == 'l')
            digits.pop_back();
          char* end = nullptr;
          const unsigned long v = std::strtoul(digits.c_str(), &end, 0);
          if (digits.empty() || *end != '\0' || v > 0xFFFFFFFFul)
            throw ScriptError(where + ": bad number " + word);
          FTokens.push_back({Token::Number, word, static_cast<std::uint32_t>(v), where});
        } else if (const auto k = KnownNames().find(word); k != KnownNames().end()) {
          FTokens.push_back({Token::Number, word, k->second, where});
        } else {
          FTokens.push_back({Token::Word, word, 0, where});
        }
      } else {
        throw ScriptError(where + ": unexpected character '" + std::string(1, c) + "'");
      }
    }
  }

  static constexpr int kMaxFilesRead = 4096;
  static constexpr int kMaxExpansions = 1 << 18;
  static constexpr std::size_t kMaxTokens = 1 << 18;

  std::vector<std::filesystem::path> FIncludes;
  const TScriptFiles& FFiles;
  int FFilesRead = 0;
  int FExpansions = 0;
  std::string FUsed;  // the definition the script uses, whose expansion runs
  std::map<std::string, std::string> FDefines;
  std::vector<Token> FTokens;
  std::filesystem::path FBase;
};

// ---------------------------------------------------------------------------
// Binary forms of the resources

void PutU16(std::string& out, std::uint32_t v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>((v >> 8) & 0xFF);
}

// Low half first, and low byte first within it: 0x00010002 becomes the bytes 02 00 01 00.
void PutU32(std::string& out, std::uint32_t v) {
  PutU16(out, v & 0xFFFF);
  PutU16(out, v >> 16);
}

void Align4(std::string& out) {
  // A size of 6 gets (4 - 2) % 4 = 2 bytes; a size of 8 gets (4 - 0) % 4 = 0, which is why the
  // second remainder is needed.
  out.append((4 - out.size() % 4) % 4, '\0');
}

// UTF-8 to UTF-16LE code units (a byte that is no UTF-8 is taken as Latin-1).
std::u16string Wide(const std::string& s) {
  std::u16string out;
  for (std::size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    std::uint32_t cp = c;
    std::size_t n = 1;
    // The bytes C3 A9 give (0x03 << 6) | 0x29 = 0xE9. A lead byte with too few bytes after it is
    // taken as it stands.
    if (c >= 0xC0 && c < 0xE0 && i + 1 < s.size())
      cp = (c & 0x1Fu) << 6 | (static_cast<unsigned char>(s[i + 1]) & 0x3Fu), n = 2;
    else if (c >= 0xE0 && c < 0xF0 && i + 2 < s.size())
      cp = (c & 0x0Fu) << 12 | (static_cast<unsigned char>(s[i + 1]) & 0x3Fu) << 6 |
           (static_cast<unsigned char>(s[i + 2]) & 0x3Fu),
      n = 3;
    out += static_cast<char16_t>(cp);
    i += n;
  }
  return out;
}

void PutWide(std::string& out, const std::u16string& s, bool terminate) {
  for (const char16_t c : s)
    PutU16(out, c);
  if (terminate)
    PutU16(out, 0);
}

// A version-information node: length, value length, type, key, value,
// children, each part aligned to 4 bytes.
std::string VersionNode(const std::string& key, const std::string& value, std::uint16_t valueLength,
                        bool text, const std::vector<std::string>& children) {
  // Six zero bytes hold the place of the three header words, which are filled in last because the
  // length includes the children. Padding is counted from the start of this node; since children
  // begin at a multiple of 4, nested nodes stay aligned as well. With the key "VS_VERSION_INFO"
  // the header and key take 6 + 32 = 38 bytes, padded to 40.
  std::string node(6, '\0');
  PutWide(node, Wide(key), true);
  Align4(node);
  node += value;
  for (const std::string& child : children) {
    Align4(node);
    node += child;
  }
  const auto length = static_cast<std::uint16_t>(node.size());
  node[0] = static_cast<char>(length & 0xFF);
  node[1] = static_cast<char>(length >> 8);
  // The caller chooses the unit of valueLength: characters with the terminator for text, bytes for
  // binary values.
  node[2] = static_cast<char>(valueLength & 0xFF);
  node[3] = static_cast<char>(valueLength >> 8);
  node[4] = text ? 1 : 0;
  return node;
}

// Walks the token list once, with FPos as the position, and turns statements into resources. Next
// hands out a token and moves on, while Peek looks without moving. The references to tokens stay
// valid because nothing adds tokens during the run, so the script must be read completely first.
// The first bad token raises an error and ends the run.
class Compiler {
 public:
  // Without ReadFiles the files that resources name are not read (the string
  // tables alone are wanted).
  Compiler(Script& script, bool readFiles, const TScriptFiles& files)
      : FScript(script), FTokens(script.Tokens()), FReadFiles(readFiles), FFiles(files) {}

  void Run() {
    while (FPos < FTokens.size()) {
      const Token& t = FTokens[FPos];
      if (t.kind == Token::Word && t.text == "LANGUAGE") {
        ++FPos;
        FLanguage = Language();
      } else if (t.kind == Token::Word && t.text == "STRINGTABLE") {
        ++FPos;
        StringTable();
      } else {
        Named();
      }
    }
    // Strings are collected by block and written last, since several STRINGTABLE statements may
    // fill the same block. All sixteen slots are written, each as a length in UTF-16 units and
    // then the text without a terminator; an unused slot is just a zero length.
    for (auto& [key, strings] : FStringBlocks) {
      std::string data;
      for (const auto& s : strings)
        PutU16(data, static_cast<std::uint32_t>(s.size())), PutWide(data, s, false);
      FResources.push_back(
          {korvane::TResourceKey{korvane::rtString, key.first, key.second}, std::move(data)});
    }
  }

  const std::vector<Resource>& Resources() const { return FResources; }
  const std::map<int, std::string>& Strings() const { return FStrings; }

 private:
  const Token& Next(const char* expected) {
    if (FPos >= FTokens.size())
      throw ScriptError(std::string("end of script: expected ") + expected);
    return FTokens[FPos++];
  }
  [[noreturn]] void Fail(const Token& t, const std::string& what) {
    throw ScriptError(t.where + ": " + what + ", found '" + t.text + "'");
  }
  bool Peek(Token::Kind kind, const char* text = nullptr) const {
    return FPos < FTokens.size() && FTokens[FPos].kind == kind &&
           (!text || FTokens[FPos].text == text);
  }
  void Expect(Token::Kind kind, const char* text) {
    const Token& t = Next(text);
    if (t.kind != kind || (kind == Token::Word && t.text != text))
      Fail(t, std::string("expected ") + text);
  }
  std::uint32_t Number() {
    // Values joined by bars are combined: 0x1 | 0x20 gives 0x21. The loop condition steps over a
    // bar only when there is one.
    std::uint32_t v = 0;
    do {
      const Token& t = Next("a number");
      if (t.kind != Token::Number)
        Fail(t, "expected a number");
      v |= t.value;
    } while (Peek(Token::Bar) && (++FPos, true));
    return v;
  }
  std::string Text() {
    const Token& t = Next("a string");
    if (t.kind != Token::String)
      Fail(t, "expected a string");
    return t.text;
  }
  std::uint16_t Language() {
    const std::uint32_t primary = Number();
    Expect(Token::Comma, ",");
    const std::uint32_t sub = Number();
    // LANG_ENGLISH (9) and SUBLANG_DEFAULT (1) give 1 << 10 | 9 = 0x409.
    return static_cast<std::uint16_t>(sub << 10 | primary);
  }
  void Begin() {
    const Token& t = Next("BEGIN");
    if (t.kind != Token::Word || (t.text != "BEGIN"))
      Fail(t, "expected BEGIN");
  }
  bool AtEnd() {
    if (Peek(Token::Word, "END")) {
      ++FPos;
      return true;
    }
    return false;
  }

  void Add(korvane::TResourceType type, const korvane::TResourceName& name, std::string data,
           const Token& at) {
    // The language is part of the key, so the same type and name may occur once for each language.
    const korvane::TResourceKey key{type, name, FLanguage};
    for (const Resource& r : FResources) {
      if (r.key == key)
        Fail(at, "resource defined twice");
    }
    FResources.push_back({key, std::move(data)});
  }

  void StringTable() {
    // A LANGUAGE inside the statement holds for this table only; FLanguage is left alone.
    std::uint16_t language = FLanguage;
    if (Peek(Token::Word, "LANGUAGE")) {
      ++FPos;
      language = Language();
    }
    Begin();
    while (!AtEnd()) {
      const Token& at = FTokens[std::min(FPos, FTokens.size() - 1)];
      const std::uint32_t id = Number();
      if (id > 0xFFFF)
        Fail(at, "a string identifier is at most 65535");
      if (Peek(Token::Comma))
        ++FPos;
      const std::string text = Text();
      // Identifiers are unique over all tables and languages, because FStrings is keyed by the
      // number alone.
      if (!FStrings.emplace(static_cast<int>(id), text).second)
        Fail(at, "string defined twice");
      // Identifier 35 goes to block 35 / 16 + 1 = 3, slot 35 % 16 = 3. resize keeps the strings
      // already in the block.
      auto& block = FStringBlocks[{static_cast<std::uint16_t>(id / 16 + 1), language}];
      block.resize(16);
      block[id % 16] = Wide(text);
    }
  }

  void Named() {
    const Token& nameToken = Next("a resource");
    std::optional<korvane::TResourceName> name;
    if (nameToken.kind == Token::Number && nameToken.value <= 0xFFFF)
      name = korvane::TResourceName(static_cast<std::uint16_t>(nameToken.value));
    else if (nameToken.kind == Token::Word)
      name = korvane::TResourceName(nameToken.text);
    else
      Fail(nameToken, "expected a resource name");
    const Token& type = Next("a resource type");
    if (type.kind != Token::Word)
      Fail(type, "expected a resource type");
    // When files are not wanted, the file name is consumed and nothing is added. VERSIONINFO names
    // no file, so its body must still be parsed to reach the next statement.
    if (!FReadFiles && type.text != "VERSIONINFO") {
      Text();
      return;
    }
    if (type.text == "RCDATA")
      Add(korvane::rtRCData, *name, RawData(File(type)), type);
    else if (type.text == "BITMAP")
      Add(korvane::rtBitmap, *name, Bitmap(File(type), type), type);
    else if (type.text == "ICON")
      Icon(*name, File(type), type);
    else if (type.text == "VERSIONINFO")
      Add(korvane::rtVersion, *name, VersionInfo(), type);
    else
      Fail(type, "unknown resource type");
  }

  std::filesystem::path File(const Token& at) { return FScript.Find(Text(), at.where); }

  std::string RawData(const std::filesystem::path& path) {
    std::string data = FFiles.Read(path);
    // Forms kept as text are converted to the binary form; a .dfm that is already binary goes in
    // unchanged, like other files.
    if (path.extension() == ".dfm" && korvane::DetectFormFormat(data) == korvane::TFormFormat::Text)
      data = korvane::ObjectTextToBinary(data, {path.string(), ""});
    return data;
  }

  std::string Bitmap(const std::filesystem::path& path, const Token& at) {
    const std::string file = FFiles.Read(path);
    if (file.size() < 14 + 40 || file.compare(0, 2, "BM") != 0)
      Fail(at, path.string() + " is not a bitmap file");
    // The resource leaves out the 14-byte file header and starts at the information header, for
    // which the check above demanded 40 bytes.
    return file.substr(14);
  }

  void Icon(const korvane::TResourceName& name, const std::filesystem::path& path,
            const Token& at) {
    const std::string file = FFiles.Read(path);
    const auto u16 = [&](std::size_t o) {
      return static_cast<std::uint32_t>(static_cast<unsigned char>(file[o]) |
                                        static_cast<unsigned char>(file[o + 1]) << 8);
    };
    const auto u32 = [&](std::size_t o) { return u16(o) | u16(o + 2) << 16; };
    if (file.size() < 6 || u16(0) != 0 || u16(2) != 1)
      Fail(at, path.string() + " is not an icon file");
    const std::uint32_t count = u16(4);
    // At least one image is needed, and each directory entry takes 16 bytes after the 6-byte
    // header: two images need 38 bytes.
    if (count == 0 || file.size() < 6 + 16 * count)
      Fail(at, path.string() + ": its directory is cut short");
    std::string group;
    PutU16(group, 0);
    PutU16(group, 1);
    PutU16(group, count);
    for (std::uint32_t i = 0; i < count; ++i) {
      const std::size_t e = 6 + 16 * i;
      const std::uint32_t size = u32(e + 8), offset = u32(e + 12);
      // Written as a subtraction so that a large offset plus size cannot wrap around; the first
      // test keeps the subtraction from going below zero.
      if (offset > file.size() || size > file.size() - offset)
        Fail(at, path.string() + ": an image lies outside the file");
      // Numbered from 1 across all icons of the script, so that the images of two icons do not
      // collide.
      const auto id = static_cast<std::uint16_t>(++FIconIds);
      Add(korvane::rtIcon, id, file.substr(offset, size), at);
      // The file's entry ends with a 4-byte offset; the resource has the 2-byte identifier of the
      // image there, so entries shrink from 16 to 14 bytes.
      group += file.substr(e, 12);  // width .. size, as the file has them
      PutU16(group, id);
    }
    Add(korvane::rtGroupIcon, name, group, at);
  }

  std::string VersionInfo() {
    std::uint32_t fileVersion[4]{}, productVersion[4]{};
    // Defaults for statements that the script leaves out. The statements may come in any order,
    // and a repeated one replaces the earlier value.
    std::uint32_t mask = 0x3F, flags = 0, os = 4, type = 1, subtype = 0;
    while (Peek(Token::Word) && !Peek(Token::Word, "BEGIN")) {
      const Token& t = Next("a fixed-information statement");
      const auto four = [&](std::uint32_t(&v)[4]) {
        for (int i = 0; i < 4; ++i) {
          v[i] = Number();
          if (i < 3)
            Expect(Token::Comma, ",");
        }
      };
      if (t.text == "FILEVERSION")
        four(fileVersion);
      else if (t.text == "PRODUCTVERSION")
        four(productVersion);
      else if (t.text == "FILEFLAGSMASK")
        mask = Number();
      else if (t.text == "FILEFLAGS")
        flags = Number();
      else if (t.text == "FILEOS")
        os = Number();
      else if (t.text == "FILETYPE")
        type = Number();
      else if (t.text == "FILESUBTYPE")
        subtype = Number();
      else
        Fail(t, "unknown VERSIONINFO statement");
    }
    std::string fixed;
    PutU32(fixed, 0xFEEF04BD);
    PutU32(fixed, 0x00010000);
    // FILEVERSION 1,2,3,4 gives 0x00010002 and 0x00030004.
    PutU32(fixed, fileVersion[0] << 16 | fileVersion[1]);
    PutU32(fixed, fileVersion[2] << 16 | fileVersion[3]);
    PutU32(fixed, productVersion[0] << 16 | productVersion[1]);
    PutU32(fixed, productVersion[2] << 16 | productVersion[3]);
    // These seven words bring the block to thirteen, or 52 bytes, which is the value length passed
    // at the end.
    for (const std::uint32_t v : {mask, flags, os, type, subtype, 0u, 0u})
      PutU32(fixed, v);
    Begin();
    std::vector<std::string> blocks;
    while (!AtEnd()) {
      Expect(Token::Word, "BLOCK");
      const std::string kind = Text();
      Begin();
      if (kind == "StringFileInfo") {
        std::vector<std::string> tables;
        while (!AtEnd()) {
          Expect(Token::Word, "BLOCK");
          const std::string language = Text();
          Begin();
          std::vector<std::string> values;
          while (!AtEnd()) {
            Expect(Token::Word, "VALUE");
            const std::string key = Text();
            Expect(Token::Comma, ",");
            const std::u16string value = Wide(Text());
            std::string v;
            PutWide(v, value, true);
            values.push_back(
                VersionNode(key, v, static_cast<std::uint16_t>(value.size() + 1), true, {}));
          }
          tables.push_back(VersionNode(language, "", 0, true, values));
        }
        blocks.push_back(VersionNode(kind, "", 0, true, tables));
      } else if (kind == "VarFileInfo") {
        std::vector<std::string> vars;
        while (!AtEnd()) {
          Expect(Token::Word, "VALUE");
          const std::string key = Text();
          std::string v;
          // Each number after the key adds 2 bytes: 0x409, 1200 gives 09 04 B0 04 and a value
          // length of 4.
          while (Peek(Token::Comma)) {
            ++FPos;
            PutU16(v, Number());
          }
          vars.push_back(VersionNode(key, v, static_cast<std::uint16_t>(v.size()), false, {}));
        }
        blocks.push_back(VersionNode(kind, "", 0, true, vars));
      } else {
        Fail(FTokens[FPos - 1], "unknown version block");
      }
    }
    return VersionNode("VS_VERSION_INFO", fixed, static_cast<std::uint16_t>(fixed.size()), false,
                       blocks);
  }

  Script& FScript;
  std::vector<Token>& FTokens;
  std::size_t FPos = 0;
  std::uint16_t FLanguage = 0;
  bool FReadFiles;
  const TScriptFiles& FFiles;
  int FIconIds = 0;
  std::vector<Resource> FResources;
  std::map<int, std::string> FStrings;
  std::map<std::pair<std::uint16_t, std::uint16_t>, std::vector<std::u16string>> FStringBlocks;
};

}  // namespace

bool TScriptFiles::Exists(const std::filesystem::path& Path) const {
  return std::filesystem::exists(Path);
}

std::string TScriptFiles::Read(const std::filesystem::path& Path) const {
  return korvane::ReadWholeFile(Path.string());
}

TCompiledScript CompileScript(const std::filesystem::path& Path, const TScriptOptions& Options,
                              const TScriptFiles& Files) {
  Script script(Options.Includes, Options.Defines, Files);
  // Find needs the base folder and the compiler needs the full token list, so both are in place
  // before Run.
  script.SetBase(Path.parent_path());
  script.Read(Path);
  Compiler compiler(script, Options.ReadFiles, Files);
  compiler.Run();
  return {compiler.Resources(), compiler.Strings()};
}

}  // namespace korvane::rc
