// Saving a form file with only what changed: the differences between two
// binary streams of one module (as written right after it was read, and as
// written now) applied onto the bytes the file was read from. Each stream and
// the file are outlined first: every object and property with the span of
// bytes it takes. What did not change is copied as it was read; what did is
// written in the file's own style, at the place the host would put it.
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/streaming/FormStream.h"
#include "platform/streaming/FormStreamDetail.h"

namespace korvane {

using namespace formstream;

namespace {

// The merge cannot place a change: the caller writes the module whole.
struct TNoMerge {};

struct TOutlineProp {
  std::string_view Name;
  std::size_t Begin = 0;  // the name
  std::size_t End = 0;    // after the value
};

struct TOutlineObject {
  std::string_view ClassName;
  std::string_view Name;
  std::size_t Begin = 0;       // the header (text: its keyword)
  std::size_t HeaderEnd = 0;   // after the header
  std::size_t ChildrenAt = 0;  // binary: where the first child goes
  std::size_t End = 0;         // after the object (text: after 'end')
  std::vector<TOutlineProp> Props;
  std::vector<TOutlineObject> Children;
};

// -- binary ----------------------------------------------------------------

void OutlineBinaryObject(TBinaryFormReader& R, TOutlineObject& O, int Depth) {
  if (Depth > MaxFormNesting)
    R.Error("components nest too deep");
  O.Begin = R.Position();
  const TComponentHeaderView h = R.ReadComponentHeaderView();
  O.ClassName = h.ClassName;
  O.Name = h.Name;
  O.HeaderEnd = R.Position();
  while (!R.EndOfList()) {
    TOutlineProp p;
    p.Begin = R.Position();
    p.Name = R.ReadStrView();
    R.SkipValue();
    p.End = R.Position();
    O.Props.push_back(p);
  }
  R.ReadListEnd();
  O.ChildrenAt = R.Position();
  while (!R.EndOfList())
    OutlineBinaryObject(R, O.Children.emplace_back(), Depth + 1);
  R.ReadListEnd();
  O.End = R.Position();
}

// Stream starts with "TPF0".
TOutlineObject OutlineBinary(std::string_view Stream) {
  TBinaryFormReader r(Stream, "stream");
  r.ReadSignature();
  TOutlineObject root;
  OutlineBinaryObject(r, root, 1);
  return root;
}

// -- text ------------------------------------------------------------------

// The text has been read once already, so it is well formed; this only
// finds where each thing starts and ends. It works on the file's bytes as
// they are, whatever their code page: outside quoted strings the text form
// is ASCII.
class TTextOutliner {
 public:
  explicit TTextOutliner(std::string_view Text) : S(Text) {}

  TOutlineObject Run() {
    if (S.substr(0, 3) == "\xEF\xBB\xBF")
      P = 3;
    TOutlineObject root;
    Object(root, 1);
    return root;
  }

 private:
  [[noreturn]] static void Fail() { throw TNoMerge{}; }

  void Blank() {
    while (P < S.size() && static_cast<unsigned char>(S[P]) <= ' ' && S[P] != 0)
      ++P;
  }
  std::string_view Word() {
    Blank();
    const std::size_t start = P;
    while (P < S.size() &&
           (IsIdentChar(static_cast<unsigned char>(S[P])) || (S[P] == '.' && P > start)))
      ++P;
    return S.substr(start, P - start);
  }
  std::string_view PeekWord() {
    const std::size_t at = P;
    const std::string_view w = Word();
    P = at;
    return w;
  }
  void Expect(char C) {
    Blank();
    if (P >= S.size() || S[P] != C)
      Fail();
    ++P;
  }

  void Object(TOutlineObject& O, int Depth) {
    if (Depth > MaxFormNesting)
      Fail();
    Blank();
    O.Begin = P;
    const std::string_view kw = Word();
    if (!SameText(kw, "object") && !SameText(kw, "inherited") && !SameText(kw, "inline"))
      Fail();
    const std::string_view first = Word();
    Blank();
    if (P < S.size() && S[P] == ':') {
      ++P;
      O.Name = first;
      O.ClassName = Word();
    } else {
      O.ClassName = first;
    }
    O.HeaderEnd = P;
    Blank();
    if (P < S.size() && S[P] == '[') {
      while (P < S.size() && S[P] != ']')
        ++P;
      Expect(']');
      O.HeaderEnd = P;
    }
    for (;;) {
      Blank();
      const std::string_view w = PeekWord();
      if (w.empty())
        Fail();
      if (IsStructureKeyword(w))
        break;
      TOutlineProp p;
      p.Begin = P;
      p.Name = Word();
      Expect('=');
      Value(Depth);
      p.End = P;
      O.Props.push_back(p);
    }
    for (;;) {
      Blank();
      const std::size_t at = P;
      const std::string_view w = Word();
      if (SameText(w, "end")) {
        O.ChildrenAt = at;
        O.End = P;
        return;
      }
      P = at;
      Object(O.Children.emplace_back(), Depth + 1);
    }
  }

  void Value(int Depth) {
    if (Depth > MaxFormNesting * 4)
      Fail();
    Blank();
    if (P >= S.size())
      Fail();
    const char c = S[P];
    if (c == '\'' || c == '#') {
      StringValue();
    } else if (c == '[') {
      while (P < S.size() && S[P] != ']')
        ++P;
      Expect(']');
    } else if (c == '(') {
      ++P;
      for (;;) {
        Blank();
        if (P < S.size() && S[P] == ')') {
          ++P;
          return;
        }
        Value(Depth + 1);
      }
    } else if (c == '<') {
      ++P;
      for (;;) {
        Blank();
        if (P < S.size() && S[P] == '>') {
          ++P;
          return;
        }
        if (!SameText(Word(), "item"))
          Fail();
        Blank();
        if (P < S.size() && S[P] == '[') {
          while (P < S.size() && S[P] != ']')
            ++P;
          Expect(']');
        }
        for (;;) {
          Blank();
          const std::size_t at = P;
          const std::string_view w = Word();
          if (w.empty())
            Fail();
          if (SameText(w, "end"))
            break;
          P = at;
          Word();
          Expect('=');
          Value(Depth + 1);
        }
      }
    } else if (c == '{') {
      while (P < S.size() && S[P] != '}')
        ++P;
      Expect('}');
    } else if (c == '-' || c == '$' || (c >= '0' && c <= '9')) {
      ++P;
      while (P < S.size()) {
        const char d = S[P];
        if (IsIdentChar(static_cast<unsigned char>(d)) || d == '.' || d == '$') {
          ++P;
        } else if ((d == '+' || d == '-') && (S[P - 1] == 'e' || S[P - 1] == 'E') &&
                   S[P - 2] != '$') {
          ++P;
        } else {
          break;
        }
      }
    } else if (IsIdentStart(static_cast<unsigned char>(c))) {
      Word();
    } else {
      Fail();
    }
  }

  // Quoted pieces and #nnn codes, joined by '+' across lines.
  void StringValue() {
    for (;;) {
      while (P < S.size() && (S[P] == '\'' || S[P] == '#')) {
        if (S[P] == '#') {
          ++P;
          while (P < S.size() && (std::isalnum(static_cast<unsigned char>(S[P])) || S[P] == '$'))
            ++P;
          continue;
        }
        ++P;
        for (;;) {
          if (P >= S.size() || S[P] == '\n' || S[P] == '\r')
            Fail();
          if (S[P] == '\'') {
            if (P + 1 < S.size() && S[P + 1] == '\'') {
              P += 2;
              continue;
            }
            ++P;
            break;
          }
          ++P;
        }
      }
      const std::size_t at = P;
      Blank();
      if (P < S.size() && S[P] == '+') {
        ++P;
        Blank();
        continue;
      }
      P = at;
      return;
    }
  }

  std::string_view S;
  std::size_t P = 0;
};

// -- the merge -------------------------------------------------------------

struct TEdit {
  std::size_t Begin;
  std::size_t End;
  std::string Text;
};

std::string Lower(std::string_view S) {
  std::string out(S);
  for (char& c : out)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Children by name; those without one by class and count.
template <typename F>
void ForEachKeyed(const std::vector<TOutlineObject>& Children, F&& Each) {
  std::unordered_map<std::string, int> unnamed;
  for (const TOutlineObject& c : Children) {
    std::string key;
    if (!c.Name.empty()) {
      key = Lower(c.Name);
    } else {
      key = "\x01" + Lower(c.ClassName);
      key += "#" + std::to_string(unnamed[key]++);
    }
    Each(key, c);
  }
}

class TMerger {
 public:
  TMerger(std::string_view Original, bool Text, std::string_view Base, std::string_view Cur,
          const TFormTextStyle& Style)
      : File(Original), IsText(Text), BaseS(Base), CurS(Cur), Style(Style) {
    if (IsText)
      Eol = File.find("\r\n") != std::string_view::npos ? "\r\n" : "\n";
  }

  std::string Run(const TOutlineObject& BaseRoot, const TOutlineObject& CurRoot,
                  const TOutlineObject& OrigRoot) {
    Merge(BaseRoot, CurRoot, OrigRoot);
    std::stable_sort(Edits.begin(), Edits.end(),
                     [](const TEdit& a, const TEdit& b) { return a.Begin < b.Begin; });
    std::string out;
    out.reserve(File.size() + 256);
    std::size_t at = 0;
    for (const TEdit& e : Edits) {
      if (e.Begin < at)
        throw TNoMerge{};
      out.append(File.substr(at, e.Begin - at));
      out.append(e.Text);
      at = e.End;
    }
    out.append(File.substr(at));
    return out;
  }

 private:
  std::string_view BaseRaw(const TOutlineObject& O) const {
    return BaseS.substr(O.Begin, O.End - O.Begin);
  }
  std::string_view CurRaw(const TOutlineObject& O) const {
    return CurS.substr(O.Begin, O.End - O.Begin);
  }

  // Text: the indentation of the line that holds At.
  std::string IndentAt(std::size_t At) const {
    std::size_t start = File.rfind('\n', At == 0 ? 0 : At - 1);
    start = start == std::string_view::npos ? 0 : start + 1;
    std::size_t e = start;
    while (e < At && (File[e] == ' ' || File[e] == '\t'))
      ++e;
    return std::string(File.substr(start, e - start));
  }
  std::size_t LineStart(std::size_t At) const {
    std::size_t s = At;
    while (s > 0 && (File[s - 1] == ' ' || File[s - 1] == '\t'))
      --s;
    return s == 0 || File[s - 1] == '\n' ? s : At;
  }
  // After the line break that ends the line of At, if only blanks follow.
  std::size_t LineEnd(std::size_t At) const {
    std::size_t e = At;
    while (e < File.size() && (File[e] == ' ' || File[e] == '\t'))
      ++e;
    if (e < File.size() && File[e] == '\r')
      ++e;
    if (e < File.size() && File[e] == '\n')
      return e + 1;
    return e >= File.size() ? e : At;
  }

  // The text of a piece of stream as a root's contents would show it, each
  // line without its indentation.
  std::vector<std::string> Render(std::string_view Props, std::string_view Children) const {
    std::string stream = "TPF0";
    stream.push_back(1);
    stream.push_back('T');
    stream.push_back(1);
    stream.push_back('X');
    stream.append(Props);
    stream.push_back('\0');
    stream.append(Children);
    stream.push_back('\0');
    const std::string text = ObjectBinaryToText(stream, "edit", Style);
    std::vector<std::string> lines;
    std::size_t at = 0;
    while (at < text.size()) {
      std::size_t nl = text.find('\n', at);
      if (nl == std::string::npos)
        nl = text.size();
      lines.emplace_back(text.substr(at, nl - at));
      at = nl + 1;
    }
    // "object X: T" ... "end"
    if (lines.size() < 2)
      throw TNoMerge{};
    lines.erase(lines.begin());
    lines.pop_back();
    for (std::string& l : lines)
      l.erase(0, std::min<std::size_t>(2, l.find_first_not_of(' ')));
    return lines;
  }

  // Lines joined as they stand after At: each on a line of its own.
  std::string After(const std::vector<std::string>& Lines, const std::string& Indent) const {
    std::string out;
    for (const std::string& l : Lines)
      out += Eol + Indent + l;
    return out;
  }
  // The same as lines of their own before a line that starts at At.
  std::string Before(const std::vector<std::string>& Lines, const std::string& Indent) const {
    std::string out;
    for (const std::string& l : Lines)
      out += Indent + l + Eol;
    return out;
  }

  std::string PropIndent(const TOutlineObject& O) const {
    if (!O.Props.empty())
      return IndentAt(O.Props.front().Begin);
    return IndentAt(O.Begin) + "  ";
  }

  void Insert(std::size_t At, std::string Text) { Edits.push_back(TEdit{At, At, std::move(Text)}); }

  void Merge(const TOutlineObject& Base, const TOutlineObject& Cur, const TOutlineObject& Orig) {
    if (BaseRaw(Base) == CurRaw(Cur))
      return;
    if (BaseS.substr(Base.Begin, Base.HeaderEnd - Base.Begin) !=
        CurS.substr(Cur.Begin, Cur.HeaderEnd - Cur.Begin))
      throw TNoMerge{};
    MergeProps(Base, Cur, Orig);
    MergeChildren(Base, Cur, Orig);
  }

  void MergeProps(const TOutlineObject& Base, const TOutlineObject& Cur,
                  const TOutlineObject& Orig) {
    std::unordered_map<std::string, const TOutlineProp*> base, orig, cur;
    for (const TOutlineProp& p : Base.Props)
      base.emplace(Lower(p.Name), &p);
    for (const TOutlineProp& p : Orig.Props)
      orig.emplace(Lower(p.Name), &p);
    for (const TOutlineProp& p : Cur.Props)
      cur.emplace(Lower(p.Name), &p);
    const std::string indent = IsText ? PropIndent(Orig) : std::string();
    std::size_t anchor = Orig.HeaderEnd;
    for (const TOutlineProp& p : Cur.Props) {
      const std::string key = Lower(p.Name);
      const std::string_view raw = CurS.substr(p.Begin, p.End - p.Begin);
      const auto b = base.find(key);
      const auto o = orig.find(key);
      const bool same = b != base.end() &&
                        BaseS.substr(b->second->Begin, b->second->End - b->second->Begin) == raw;
      if (same) {
        if (o != orig.end())
          anchor = o->second->End;
        continue;
      }
      if (o != orig.end()) {
        const TOutlineProp& was = *o->second;
        if (IsText) {
          const std::vector<std::string> lines = Render(raw, {});
          std::string text = lines.empty() ? std::string() : lines.front();
          for (std::size_t i = 1; i < lines.size(); ++i)
            text += Eol + indent + lines[i];
          Edits.push_back(TEdit{was.Begin, was.End, std::move(text)});
        } else {
          Edits.push_back(TEdit{was.Begin, was.End, std::string(raw)});
        }
        anchor = was.End;
        continue;
      }
      Insert(anchor, IsText ? After(Render(raw, {}), indent) : std::string(raw));
    }
    for (const TOutlineProp& p : Base.Props) {
      const std::string key = Lower(p.Name);
      if (cur.contains(key))
        continue;
      const auto o = orig.find(key);
      if (o == orig.end())
        continue;
      Remove(o->second->Begin, o->second->End);
    }
  }

  void Remove(std::size_t Begin, std::size_t End) {
    if (!IsText) {
      Edits.push_back(TEdit{Begin, End, {}});
      return;
    }
    const std::size_t from = LineStart(Begin);
    const std::size_t to = from == Begin ? End : LineEnd(End);
    Edits.push_back(TEdit{from, from == Begin ? End : to, {}});
  }

  void MergeChildren(const TOutlineObject& Base, const TOutlineObject& Cur,
                     const TOutlineObject& Orig) {
    std::unordered_map<std::string, const TOutlineObject*> base, orig, cur;
    ForEachKeyed(Base.Children,
                 [&](const std::string& k, const TOutlineObject& c) { base.emplace(k, &c); });
    ForEachKeyed(Orig.Children,
                 [&](const std::string& k, const TOutlineObject& c) { orig.emplace(k, &c); });
    const TOutlineObject* previous = nullptr;
    const std::string indent = IsText ? IndentAt(Orig.Begin) + "  " : std::string();
    ForEachKeyed(Cur.Children, [&](const std::string& k, const TOutlineObject& c) {
      cur.emplace(k, &c);
      const auto b = base.find(k);
      const auto o = orig.find(k);
      if (b != base.end()) {
        if (o == orig.end())
          throw TNoMerge{};
        Merge(*b->second, c, *o->second);
        previous = o->second;
        return;
      }
      const std::string_view raw = CurRaw(c);
      if (!IsText) {
        Insert(previous                 ? previous->End
               : !Orig.Children.empty() ? Orig.Children.front().Begin
                                        : Orig.ChildrenAt,
               std::string(raw));
        return;
      }
      const std::vector<std::string> lines = Render({}, raw);
      if (previous) {
        Insert(previous->End, After(lines, indent));
      } else {
        const std::size_t at =
            !Orig.Children.empty() ? Orig.Children.front().Begin : Orig.ChildrenAt;
        const std::size_t start = LineStart(at);
        if (start == at && (at == 0 || File[at - 1] != '\n'))
          throw TNoMerge{};
        Insert(start, Before(lines, indent));
      }
    });
    for (const auto& [k, c] : base) {
      if (cur.contains(k))
        continue;
      const auto o = orig.find(k);
      if (o != orig.end())
        Remove(o->second->Begin, o->second->End);
    }
  }

  std::string_view File;
  bool IsText;
  std::string_view BaseS;
  std::string_view CurS;
  const TFormTextStyle& Style;
  std::string Eol;
  std::vector<TEdit> Edits;
};

}  // namespace

std::string FormPropertyStream(std::string_view Name, std::string_view Value) {
  if (!IsQualifiedIdent(Name) || Name.size() > MaxFormNameLength)
    throw EReadError(Format("%s is not a property name", Name));
  std::string text = "object X: T\n  ";
  text.append(Name);
  text += " = ";
  // The value starts on line 2, column len(name) + 6.
  text.append(Value);
  text += "\nend\n";
  std::string stream;
  try {
    stream = ObjectTextToBinary(text, TTextReadOptions{"value", {}});
  } catch (Exception& e) {
    // "value:2:12: expected ..." names a place in the text the person gave.
    std::string message = e.Message();
    const std::string prefix = "value:";
    if (message.starts_with(prefix)) {
      const std::size_t colon = message.find(':', prefix.size());
      const std::size_t colon2 = colon == std::string::npos ? colon : message.find(':', colon + 1);
      if (colon2 != std::string::npos) {
        const long column = std::strtol(message.c_str() + colon + 1, nullptr, 10) -
                            static_cast<long>(Name.size()) - 5;
        message = "column " + std::to_string(std::max(1L, column)) + message.substr(colon2);
      }
    }
    throw EReadError("Invalid value " + std::string(Value) + ": " + message);
  }
  const TOutlineObject o = OutlineBinary(stream);
  if (o.Props.size() != 1 || !o.Children.empty() || !SameText(o.Props[0].Name, Name))
    throw EReadError("Invalid value " + std::string(Value) + ": expected one value");
  return stream.substr(o.Props[0].Begin, o.Props[0].End - o.Props[0].Begin);
}

std::string FormValueText(std::string_view Property, const TFormTextStyle& Style) {
  std::string stream = "TPF0";
  stream += "\x01T\x01X";
  stream.append(Property);
  stream.append(2, '\0');
  const std::string text = ObjectBinaryToText(stream, "value", Style);
  // "object X: T\n  NAME = VALUE...\nend\n"
  const std::size_t eq = text.find(" = ");
  const std::size_t end = text.rfind("end\n");
  if (eq == std::string::npos || end == std::string::npos || end < eq)
    throw EReadError("the value cannot be shown");
  std::string value = text.substr(eq + 3, end - eq - 3);
  while (!value.empty() && value.back() == '\n')
    value.pop_back();
  // Continuation lines lose the indentation of the property.
  std::string out;
  std::size_t at = 0;
  while (at <= value.size()) {
    std::size_t nl = value.find('\n', at);
    if (nl == std::string::npos)
      nl = value.size();
    std::string_view line = std::string_view(value).substr(at, nl - at);
    if (at != 0) {
      out.push_back('\n');
      line.remove_prefix(std::min<std::size_t>(2, line.find_first_not_of(' ')));
    }
    out.append(line);
    at = nl + 1;
  }
  return out;
}

std::optional<std::string> MergeFormChanges(std::string_view Original, std::string_view Baseline,
                                            std::string_view Current, const TFormTextStyle& Style) {
  if (Baseline == Current)
    return std::string(Original);
  try {
    const TOutlineObject base = OutlineBinary(Baseline);
    const TOutlineObject cur = OutlineBinary(Current);
    if (DetectFormFormat(Original) == TFormFormat::Text) {
      const TOutlineObject orig = TTextOutliner(Original).Run();
      return TMerger(Original, true, Baseline, Current, Style).Run(base, cur, orig);
    }
    const std::string_view stream = StripResourceHeader(Original, "file");
    const std::size_t headerSize = Original.size() - stream.size();
    const TOutlineObject orig = OutlineBinary(stream);
    std::string merged = TMerger(stream, false, Baseline, Current, Style).Run(base, cur, orig);
    if (headerSize == 0)
      return merged;
    // The header as it was, with the stream's new size in its last field.
    std::string out(Original.substr(0, headerSize));
    const auto size = static_cast<std::uint32_t>(merged.size());
    for (int i = 0; i < 4; ++i)
      out[headerSize - 4 + static_cast<std::size_t>(i)] = static_cast<char>(size >> (8 * i));
    return out + merged;
  } catch (const TNoMerge&) {
    return std::nullopt;
  } catch (const EReadError&) {
    return std::nullopt;
  }
}

}  // namespace korvane
