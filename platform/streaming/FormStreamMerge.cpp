// Saving a form file with only what changed: the differences between two
// binary streams of one module (as written right after it was read, and as
// written now) applied onto the bytes the file was read from. Each stream and
// the file are outlined first: every object and property with the span of
// bytes it takes. What did not change is copied as it was read; what did is
// written in the file's own style, at the place the host would put it.
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/core/Classes.h"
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

// A child as its parent's outline holds it: its header and span; the merge
// outlines it in full only when it goes into it.
struct TOutlineChild {
  std::string_view ClassName;
  std::string_view Name;
  std::size_t Begin = 0;
  std::size_t End = 0;
};

struct TOutlineObject {
  std::string_view ClassName;
  std::string_view Name;
  std::size_t Begin = 0;       // the header (text: its keyword)
  std::size_t HeaderEnd = 0;   // after the header
  std::size_t ChildrenAt = 0;  // binary: where the first child goes; text: 'end'
  std::size_t End = 0;         // after the object (text: after 'end')
  std::vector<TOutlineProp> Props;
  std::vector<TOutlineChild> Children;
};

// -- binary ----------------------------------------------------------------

// O's header and properties (kept when Full), up to where its children
// start.
void OutlineBinaryHead(TBinaryFormReader& R, TOutlineObject& O, bool Full) {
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
    if (Full)
      O.Props.push_back(p);
  }
  R.ReadListEnd();
  O.ChildrenAt = R.Position();
}

// Full: O gets its properties and its children, each of those with its
// header and span only (expanded when the merge goes into it); otherwise
// only O's header and span.
void OutlineBinaryObject(TBinaryFormReader& R, TOutlineObject& O, int Depth, bool Full) {
  if (Depth > MaxFormNesting)
    R.Error("components nest too deep");
  OutlineBinaryHead(R, O, Full);
  while (!R.EndOfList()) {
    TOutlineObject child;
    OutlineBinaryObject(R, child, Depth + 1, false);
    if (Full)
      O.Children.push_back({child.ClassName, child.Name, child.Begin, child.End});
  }
  R.ReadListEnd();
  O.End = R.Position();
}

// O's children from where the writer noted them: each one's header is read,
// the rest passed over. False, O's children left empty, when the spans do
// not follow one another from ChildrenAt up to the end of the list.
bool BinaryChildrenFrom(TBinaryFormReader& R, std::string_view Stream, TOutlineObject& O,
                        const TFormChildSpans& Spans) {
  std::size_t at = O.ChildrenAt;
  O.Children.reserve(Spans.size());
  for (const auto& [begin, end] : Spans) {
    if (begin != at || end <= begin || end >= Stream.size()) {
      O.Children.clear();
      return false;
    }
    R.Seek(begin);
    const TComponentHeaderView h = R.ReadComponentHeaderView();
    O.Children.push_back({h.ClassName, h.Name, begin, end});
    at = end;
  }
  R.Seek(at);
  if (!R.EndOfList()) {
    O.Children.clear();
    return false;
  }
  R.ReadListEnd();
  O.End = R.Position();
  return true;
}

// The object at At of a stream that starts with "TPF0" (the root at 4); the
// root's children from Spans when they fit.
TOutlineObject OutlineBinary(std::string_view Stream, std::size_t At = 4,
                             const TFormChildSpans* Spans = nullptr) {
  TBinaryFormReader r(Stream, "stream");
  r.ReadSignature();
  r.Seek(At);
  TOutlineObject o;
  if (Spans && At == 4 && !Spans->empty()) {
    // Only the header and the properties: the children come from the spans.
    OutlineBinaryHead(r, o, true);
    if (BinaryChildrenFrom(r, Stream, o, *Spans))
      return o;
    o = TOutlineObject();
    r.Seek(At);
  }
  OutlineBinaryObject(r, o, 1, true);
  return o;
}

// -- text ------------------------------------------------------------------

// The text has been read once already, so it is well formed; this only
// finds where each thing starts and ends. It works on the file's bytes as
// they are, whatever their code page: outside quoted strings the text form
// is ASCII.
class TTextOutliner {
 public:
  explicit TTextOutliner(std::string_view Text) : S(Text) {}

  // The root, or the object at At; as OutlineBinaryObject outlines it. The
  // root's children from Spans (the reader's) when they fit.
  TOutlineObject Run(const TFormChildSpans* Spans = nullptr) {
    if (S.substr(0, 3) == "\xEF\xBB\xBF")
      P = 3;
    const std::size_t start = P;
    TOutlineObject root;
    if (Spans && !Spans->empty()) {
      RootSpans = Spans;
      try {
        Object(root, 1, true);
        return root;
      } catch (const TNoMerge&) {
        // Found again without them.
      }
      RootSpans = nullptr;
      root = TOutlineObject();
      P = start;
    }
    Object(root, 1, true);
    return root;
  }
  TOutlineObject At(std::size_t At) {
    P = At;
    TOutlineObject o;
    Object(o, 1, true);
    return o;
  }

 private:
  [[noreturn]] static void Fail() { throw TNoMerge{}; }

  // The loops work on locals: a store to P could, for all the compiler
  // knows, change the text's size.
  void Blank() {
    const char* const s = S.data();
    const std::size_t n = S.size();
    std::size_t p = P;
    while (p < n && static_cast<unsigned char>(s[p]) <= ' ' && s[p] != 0)
      ++p;
    P = p;
  }
  std::string_view Word() {
    Blank();
    const char* const s = S.data();
    const std::size_t n = S.size();
    const std::size_t start = P;
    std::size_t p = P;
    while (p < n && (IsIdentChar(static_cast<unsigned char>(s[p])) || (s[p] == '.' && p > start)))
      ++p;
    P = p;
    return S.substr(start, p - start);
  }
  void Expect(char C) {
    Blank();
    if (P >= S.size() || S[P] != C)
      Fail();
    ++P;
  }
  // Past the Close that ends a run opened at P ("[...]", "{...}").
  void SkipTo(char Close) {
    while (P < S.size() && S[P] != Close)
      ++P;
    Expect(Close);
  }
  // The name of the property that starts at the next word, and where it
  // starts, P then at its value; false, P left at the word, when Ends
  // says that word ends the list instead.
  template <typename F>
  bool PropertyName(std::string_view& Name, std::size_t& At, F&& Ends) {
    Blank();
    At = P;
    const std::string_view w = Word();
    if (w.empty())
      Fail();
    if (Ends(w)) {
      P = At;
      return false;
    }
    Name = w;
    Expect('=');
    return true;
  }
  // True, and past it, when Close comes next: the end of a list.
  bool Closes(char Close) {
    Blank();
    if (P < S.size() && S[P] == Close) {
      ++P;
      return true;
    }
    return false;
  }
  // An object's keyword, name and class ("object TMain" has no name); Fail
  // when it is none. HeaderEnd: after the class, or after its one word.
  void Header(std::string_view& Name, std::string_view& ClassName, std::size_t& HeaderEnd) {
    const std::string_view kw = Word();
    if (!SameText(kw, "object") && !SameText(kw, "inherited") && !SameText(kw, "inline"))
      Fail();
    const std::string_view first = Word();
    // A header of a class alone ("object TMain") ends after its word, not
    // after the blanks and line break that follow it.
    const std::size_t afterFirst = P;
    Blank();
    if (P < S.size() && S[P] == ':') {
      ++P;
      Name = first;
      ClassName = Word();
      HeaderEnd = P;
    } else {
      ClassName = first;
      HeaderEnd = afterFirst;
    }
  }

  void Object(TOutlineObject& O, int Depth, bool Full) {
    if (Depth > MaxFormNesting)
      Fail();
    Blank();
    O.Begin = P;
    Header(O.Name, O.ClassName, O.HeaderEnd);
    Blank();
    if (P < S.size() && S[P] == '[') {
      SkipTo(']');
      O.HeaderEnd = P;
    }
    // Only words of these letters can end the properties.
    const auto ends = [](std::string_view W) {
      const char first = static_cast<char>(W[0] | 0x20);
      return (first == 'o' || first == 'i' || first == 'e') && IsStructureKeyword(W);
    };
    for (;;) {
      TOutlineProp p;
      if (!PropertyName(p.Name, p.Begin, ends))
        break;
      Value(Depth);
      p.End = P;
      if (Full)
        O.Props.push_back(p);
    }
    if (Depth == 1 && RootSpans)
      ChildrenFromSpans(O);
    for (;;) {
      Blank();
      const std::size_t at = P;
      const std::string_view w = Word();
      if (SameText(w, "end")) {
        O.ChildrenAt = at;
        O.End = P;
        return;
      }
      if (Depth == 1 && RootSpans)
        Fail();
      P = at;
      TOutlineObject child;
      Object(child, Depth + 1, false);
      if (Full)
        O.Children.push_back({child.ClassName, child.Name, child.Begin, child.End});
    }
  }

  // The root's children where the reader found them: each one's header
  // is read, the rest passed over. Only blanks may stand between them.
  void ChildrenFromSpans(TOutlineObject& O) {
    O.Children.reserve(RootSpans->size());
    for (const auto& [begin, end] : *RootSpans) {
      Blank();
      if (begin != P || end <= begin || end > S.size())
        Fail();
      TOutlineChild c;
      c.Begin = begin;
      c.End = end;
      std::size_t headerEnd = 0;
      Header(c.Name, c.ClassName, headerEnd);
      if (end < 3 || !SameText(S.substr(end - 3, 3), "end"))
        Fail();
      O.Children.push_back(c);
      P = end;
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
      SkipTo(']');
    } else if (c == '(') {
      ++P;
      while (!Closes(')'))
        Value(Depth + 1);
    } else if (c == '<') {
      ++P;
      while (!Closes('>')) {
        if (!SameText(Word(), "item"))
          Fail();
        Blank();
        if (P < S.size() && S[P] == '[')
          SkipTo(']');
        std::string_view name;
        std::size_t at = 0;
        while (PropertyName(name, at, [](std::string_view W) { return SameText(W, "end"); }))
          Value(Depth + 1);
        Word();  // the item's end
      }
    } else if (c == '{') {
      SkipTo('}');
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
  const TFormChildSpans* RootSpans = nullptr;
};

// -- the merge -------------------------------------------------------------

struct TEdit {
  std::size_t Begin;
  std::size_t End;
  std::string Text;
  // A component added directly inside the root: where it lies in Text.
  std::size_t ChildBegin = std::string::npos;
  std::size_t ChildEnd = 0;
};

// Case-insensitive maps over names in the streams, as names compare.
template <typename T>
using TByName = std::unordered_map<std::string_view, T, TNameHash, TNameEqual>;

// Children by name, found without regard to case; those without a name
// (rare) by class and count among the unnamed.
class TChildIndex {
 public:
  explicit TChildIndex(const std::vector<TOutlineChild>& Children) {
    FByName.reserve(Children.size());
    for (const TOutlineChild& c : Children) {
      if (!c.Name.empty())
        FByName.emplace(c.Name, &c);
      else
        FUnnamed.push_back(&c);
    }
  }
  // Key is a child of another list: the one here that it stands for.
  const TOutlineChild* Find(const TOutlineChild& Key,
                            const std::vector<TOutlineChild>& KeyList) const {
    if (!Key.Name.empty()) {
      const auto it = FByName.find(Key.Name);
      return it == FByName.end() ? nullptr : it->second;
    }
    std::size_t n = 0;
    for (const TOutlineChild& c : KeyList) {
      if (&c == &Key)
        break;
      if (c.Name.empty() && SameText(c.ClassName, Key.ClassName))
        ++n;
    }
    for (const TOutlineChild* c : FUnnamed) {
      if (SameText(c->ClassName, Key.ClassName) && n-- == 0)
        return c;
    }
    return nullptr;
  }

 private:
  TByName<const TOutlineChild*> FByName;
  std::vector<const TOutlineChild*> FUnnamed;
};

class TMerger {
 public:
  TMerger(std::string_view Original, bool Text, std::string_view Base, std::string_view Cur,
          const TFormTextStyle& Style)
      : File(Original), IsText(Text), BaseS(Base), CurS(Cur), Style(Style) {
    if (IsText)
      Eol = File.find("\r\n") != std::string_view::npos ? "\r\n" : "\n";
  }

  // Spans, when given, receives where the root's components lie in the
  // result.
  std::string Run(const TOutlineObject& BaseRoot, const TOutlineObject& CurRoot,
                  const TOutlineObject& OrigRoot, TFormChildSpans* Spans = nullptr) {
    Root = &OrigRoot;
    Merge(BaseRoot, CurRoot, OrigRoot);
    std::stable_sort(Edits.begin(), Edits.end(),
                     [](const TEdit& a, const TEdit& b) { return a.Begin < b.Begin; });
    std::string out;
    out.reserve(File.size() + 256);
    std::vector<std::size_t> starts;  // of each edit's text in the result
    starts.reserve(Edits.size());
    std::size_t at = 0;
    for (const TEdit& e : Edits) {
      if (e.Begin < at)
        throw TNoMerge{};
      out.append(File.substr(at, e.Begin - at));
      starts.push_back(out.size());
      out.append(e.Text);
      at = e.End;
    }
    out.append(File.substr(at));
    if (Spans)
      NoteSpans(OrigRoot, starts, out.size(), *Spans);
    return out;
  }

 private:
  template <typename T>
  std::string_view BaseRaw(const T& O) const {
    return BaseS.substr(O.Begin, O.End - O.Begin);
  }
  template <typename T>
  std::string_view CurRaw(const T& O) const {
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
  // Whether only blanks stand after At on its line.
  bool LineEndsAt(std::size_t At) const {
    std::size_t e = At;
    while (e < File.size() && (File[e] == ' ' || File[e] == '\t'))
      ++e;
    return e >= File.size() || File[e] == '\r' || File[e] == '\n';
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
  // A component inserted directly inside the root, which lies in Text
  // from Skip bytes on up to Trim bytes before its end.
  void InsertChild(std::size_t At, std::string Text, std::size_t Skip, std::size_t Trim) {
    const std::size_t end = Text.size() - Trim;
    Edits.push_back(TEdit{At, At, std::move(Text), Skip, end});
  }

  // The root's components in the result: those of the file that stay, moved
  // by the edits before them and grown by those inside them, and those the
  // edits insert. Edits are sorted and do not overlap, so each walk of them
  // goes one way; an insertion at a component's first byte goes before it,
  // one at the byte after its end after it.
  void NoteSpans(const TOutlineObject& OrigRoot, const std::vector<std::size_t>& Starts,
                 std::size_t Size, TFormChildSpans& Spans) const {
    Spans.clear();
    if (Size > UINT32_MAX)
      return;
    Spans.reserve(OrigRoot.Children.size() + Edits.size());
    const auto grown = [](const TEdit& E) {
      return static_cast<std::ptrdiff_t>(E.Text.size()) -
             static_cast<std::ptrdiff_t>(E.End - E.Begin);
    };
    std::size_t toBegin = 0, toEnd = 0;  // the edits wholly before each point
    std::ptrdiff_t byBegin = 0, byEnd = 0;
    std::size_t inserted = 0;  // the next edit that may insert a component
    const auto insertedBefore = [&](std::size_t Limit) {
      for (; inserted < Limit; ++inserted) {
        const TEdit& e = Edits[inserted];
        if (e.ChildBegin != std::string::npos)
          Spans.emplace_back(static_cast<std::uint32_t>(Starts[inserted] + e.ChildBegin),
                             static_cast<std::uint32_t>(Starts[inserted] + e.ChildEnd));
      }
    };
    for (const TOutlineChild& c : OrigRoot.Children) {
      if (Removed.contains(c.Begin))
        continue;
      while (toBegin < Edits.size() && Edits[toBegin].End <= c.Begin)
        byBegin += grown(Edits[toBegin++]);
      while (toEnd < Edits.size() && Edits[toEnd].End <= c.End && Edits[toEnd].Begin < c.End)
        byEnd += grown(Edits[toEnd++]);
      insertedBefore(toBegin);
      Spans.emplace_back(static_cast<std::uint32_t>(static_cast<std::ptrdiff_t>(c.Begin) + byBegin),
                         static_cast<std::uint32_t>(static_cast<std::ptrdiff_t>(c.End) + byEnd));
    }
    insertedBefore(Edits.size());
  }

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
    // A property stored twice in one object (the last one read wins) has no
    // one place to take an edit: the object is written whole.
    TByName<const TOutlineProp*> base, orig, cur;
    const auto index = [](TByName<const TOutlineProp*>& Map, const TOutlineObject& O) {
      for (const TOutlineProp& p : O.Props) {
        if (!Map.emplace(p.Name, &p).second)
          throw TNoMerge{};
      }
    };
    index(base, Base);
    index(orig, Orig);
    index(cur, Cur);
    const std::string indent = IsText ? PropIndent(Orig) : std::string();
    std::size_t anchor = Orig.HeaderEnd;
    for (const TOutlineProp& p : Cur.Props) {
      const std::string_view raw = CurS.substr(p.Begin, p.End - p.Begin);
      const auto b = base.find(p.Name);
      const auto o = orig.find(p.Name);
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
      std::string text = IsText ? After(Render(raw, {}), indent) : std::string(raw);
      // What stood on the same line after the anchor goes on a line of its
      // own, not glued to the value ("Tag = 7inherited").
      if (IsText && !LineEndsAt(anchor))
        text += Eol + indent;
      Insert(anchor, std::move(text));
    }
    for (const TOutlineProp& p : Base.Props) {
      if (cur.contains(p.Name))
        continue;
      const auto o = orig.find(p.Name);
      if (o != orig.end())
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
    const std::vector<TOutlineChild>& bs = Base.Children;
    const std::vector<TOutlineChild>& cs = Cur.Children;
    // Modules are large and edits few: the runs at both ends that did not
    // change are passed over without looking them up.
    std::size_t head = 0;
    while (head < bs.size() && head < cs.size() && BaseRaw(bs[head]) == CurRaw(cs[head]))
      ++head;
    std::size_t tail = 0;
    while (tail < bs.size() - head && tail < cs.size() - head &&
           BaseRaw(bs[bs.size() - 1 - tail]) == CurRaw(cs[cs.size() - 1 - tail]))
      ++tail;
    if (head == bs.size() && head == cs.size())
      return;
    // The indexes are made only when a child is not where the same place
    // in the other list would have it.
    std::optional<TChildIndex> baseIndex, origIndex, curIndex;
    const auto find = [](std::optional<TChildIndex>& Index, const std::vector<TOutlineChild>& In,
                         std::size_t Guess, const TOutlineChild& Key,
                         const std::vector<TOutlineChild>& KeyList) -> const TOutlineChild* {
      if (Guess < In.size() && !Key.Name.empty() && SameText(In[Guess].Name, Key.Name))
        return &In[Guess];
      if (!Index)
        Index.emplace(In);
      return Index->Find(Key, KeyList);
    };
    const auto indexIn = [](const std::vector<TOutlineChild>& List, const TOutlineChild* C) {
      return static_cast<std::size_t>(C - List.data());
    };
    const std::string indent = IsText ? IndentAt(Orig.Begin) + "  " : std::string();
    const bool root = &Orig == Root;
    const auto insert = [&](std::size_t At, std::string Text, std::size_t Skip, std::size_t Trim) {
      if (root)
        InsertChild(At, std::move(Text), Skip, Trim);
      else
        Insert(At, std::move(Text));
    };
    // The child of the file that an added one follows.
    const TOutlineChild* previous =
        head > 0 ? find(origIndex, Orig.Children, head - 1, cs[head - 1], cs) : nullptr;
    for (std::size_t i = head; i < cs.size() - tail; ++i) {
      const TOutlineChild& c = cs[i];
      const TOutlineChild* b = find(baseIndex, bs, i, c, cs);
      const TOutlineChild* o = find(origIndex, Orig.Children, b ? indexIn(bs, b) : i, c, cs);
      if (b) {
        if (!o)
          throw TNoMerge{};
        if (BaseRaw(*b) != CurRaw(c))
          Merge(OutlineBinary(BaseS, b->Begin), OutlineBinary(CurS, c.Begin),
                IsText ? TTextOutliner(File).At(o->Begin) : OutlineBinary(File, o->Begin));
        previous = o;
        continue;
      }
      const std::string_view raw = CurRaw(c);
      if (!IsText) {
        insert(previous                 ? previous->End
               : !Orig.Children.empty() ? Orig.Children.front().Begin
                                        : Orig.ChildrenAt,
               std::string(raw), 0, 0);
        continue;
      }
      const std::vector<std::string> lines = Render({}, raw);
      if (previous) {
        insert(previous->End, After(lines, indent), Eol.size() + indent.size(), 0);
        continue;
      }
      const std::size_t at = !Orig.Children.empty() ? Orig.Children.front().Begin : Orig.ChildrenAt;
      const std::size_t start = LineStart(at);
      if (start == at && (at == 0 || File[at - 1] != '\n'))
        throw TNoMerge{};
      insert(start, Before(lines, indent), indent.size(), Eol.size());
    }
    for (std::size_t i = head; i < bs.size() - tail; ++i) {
      if (find(curIndex, cs, i, bs[i], bs))
        continue;
      if (const TOutlineChild* o = find(origIndex, Orig.Children, i, bs[i], bs)) {
        Remove(o->Begin, o->End);
        if (root)
          Removed.insert(o->Begin);
      }
    }
  }

  std::string_view File;
  bool IsText;
  std::string_view BaseS;
  std::string_view CurS;
  const TFormTextStyle& Style;
  std::string Eol;
  std::vector<TEdit> Edits;
  // The file's root, and the components directly inside it that the merge
  // takes out (by their first byte).
  const TOutlineObject* Root = nullptr;
  std::unordered_set<std::size_t> Removed;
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
                                            std::string_view Current, const TFormTextStyle& Style,
                                            const TFormMergeSpans& Spans,
                                            TFormChildSpans* MergedSpans) {
  if (MergedSpans)
    MergedSpans->clear();
  if (Baseline == Current) {
    if (MergedSpans && Spans.Original)
      *MergedSpans = *Spans.Original;
    return std::string(Original);
  }
  try {
    const TOutlineObject base = OutlineBinary(Baseline, 4, Spans.Baseline);
    const TOutlineObject cur = OutlineBinary(Current, 4, Spans.Current);
    if (DetectFormFormat(Original) == TFormFormat::Text) {
      const TOutlineObject orig = TTextOutliner(Original).Run(Spans.Original);
      return TMerger(Original, true, Baseline, Current, Style).Run(base, cur, orig, MergedSpans);
    }
    const std::string_view stream = StripResourceHeader(Original, "file");
    // The header ends where the stream begins; bytes after the stream the
    // header gives (padding, say) stay as they were.
    const auto headerSize = static_cast<std::size_t>(stream.data() - Original.data());
    const std::string_view after = Original.substr(headerSize + stream.size());
    const TOutlineObject orig = OutlineBinary(stream, 4, Spans.Original);
    std::string merged =
        TMerger(stream, false, Baseline, Current, Style).Run(base, cur, orig, MergedSpans);
    if (headerSize == 0)
      return merged.append(after);
    // The header as it was, with the stream's new size in its last field.
    std::string out(Original.substr(0, headerSize));
    const auto size = static_cast<std::uint32_t>(merged.size());
    for (int i = 0; i < 4; ++i)
      out[headerSize - 4 + static_cast<std::size_t>(i)] = static_cast<char>(size >> (8 * i));
    return out.append(merged).append(after);
  } catch (const TNoMerge&) {
  } catch (const EReadError&) {
  }
  if (MergedSpans)
    MergedSpans->clear();
  return std::nullopt;
}

}  // namespace korvane
