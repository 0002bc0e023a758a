/*
 * Turns a module into a byte stream cut into a head (the root's own header and properties) and one
 * piece per component in the root's child list, and works out, joins and replays the differences
 * between two such states. Parse makes the cut, Diff and DiffPieces compare pieces by name and
 * bytes, and Compose folds a later delta into an earlier one. Splice then applies a delta to a
 * state's bytes without touching a component, while ApplyDelta deletes, resets and reads into the
 * live ones. Both expect to start from the side opposite to the one asked for, and both take an
 * empty HeadAfter to mean an unchanged head.
 */
#include "host/designer/ModuleState.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "platform/core/Scopes.h"
#include "platform/streaming/FormStream.h"
#include "platform/streaming/Streaming.h"

namespace korvane::designer {

namespace {

// Skips one component (header, properties, what it holds) and calls Name
// with where the names of it and of the components inside it stand.
template <typename F>
void SkipComponent(TBinaryFormReader& R, std::string_view Data, F&& Name) {
  const TComponentHeaderView h = R.ReadComponentHeaderView();
  // The name is a view into the buffer being read, so its place is found by subtracting pointers.
  // That holds only while Data is the very buffer R reads.
  if (!h.Name.empty())
    Name(static_cast<std::size_t>(h.Name.data() - Data.data()), h.Name.size());
  while (!R.EndOfList()) {
    R.ReadStrView();
    R.SkipValue();
  }
  // Two lists follow the header, the properties and then the children, and each has its own end
  // marker. Both markers must be consumed even when a list is empty, or the next read starts in
  // the wrong place.
  R.ReadListEnd();
  while (!R.EndOfList())
    SkipComponent(R, Data, Name);
  R.ReadListEnd();
}

// The names of the properties each component of a piece stores, by the
// component's name in capitals.
using TStoredNames = std::unordered_map<std::string, std::unordered_set<std::string>>;

void CollectNames(TBinaryFormReader& R, TStoredNames& Out) {
  const TComponentHeaderView h = R.ReadComponentHeaderView();
  // The entry is made even when the component stores no property, so a later lookup can tell "in
  // this piece, storing nothing" from "not in this piece". Nested components land in the same flat
  // map.
  auto& names = Out[UpperCase(h.Name)];
  while (!R.EndOfList()) {
    names.insert(UpperCase(R.ReadStrView()));
    R.SkipValue();
  }
  R.ReadListEnd();
  while (!R.EndOfList())
    CollectNames(R, Out);
  R.ReadListEnd();
}

TStoredNames StoredNames(std::string_view Piece) {
  // A piece is cut from the middle of a stream and has no signature, so one is put in front before
  // a reader can open it.
  const std::string framed = "TPF0" + std::string(Piece);
  TBinaryFormReader r(framed, "piece");
  r.ReadSignature();
  TStoredNames names;
  CollectNames(r, names);
  return names;
}

// Copies one value, renaming the identifiers that name a renamed component.
void CopyValue(TBinaryFormReader& R, std::string_view Data, TBinaryFormWriter& W,
               const std::function<std::string(std::string_view)>& Rename) {
  // Remembered before the value is looked at, so that a value needing no change can be copied from
  // here as raw bytes.
  const std::size_t start = R.Position();
  const TValueType t = R.NextValue();
  if (t == TValueType::vaIdent && Rename) {
    const std::string ident = R.ReadIdent();
    // Only the part before the first dot names a component. With Query1 renamed to Query2,
    // "Query1.Field" has its dot at 6, "Query1" is looked up, and "Query2" + ".Field" is written.
    // An empty answer from Rename keeps the identifier as it was.
    const std::size_t dot = ident.find('.');
    const std::string renamed = Rename(std::string_view(ident).substr(0, dot));
    W.WriteIdent(renamed.empty() ? ident
                                 : renamed + (dot == std::string::npos ? "" : ident.substr(dot)));
    return;
  }
  // A list is rebuilt element by element rather than copied whole, since identifiers to rename may
  // stand at any depth inside it.
  if (t == TValueType::vaList) {
    R.ReadValue();
    W.WriteListBegin();
    while (!R.EndOfList())
      CopyValue(R, Data, W, Rename);
    R.ReadListEnd();
    W.WriteListEnd();
    return;
  }
  if (t == TValueType::vaCollection) {
    R.ReadValue();
    W.WriteCollectionBegin();
    while (!R.EndOfList()) {
      // An item may have an index value in front of its property list. It is copied raw, and only
      // then does the item itself begin.
      if (R.NextValue() != TValueType::vaList) {
        const std::size_t at = R.Position();
        R.SkipValue();  // the item's index
        W.WriteRaw(Data.substr(at, R.Position() - at));
      }
      R.ReadValue();
      W.WriteListBegin();
      while (!R.EndOfList()) {
        W.WriteStr(R.ReadStrView());
        CopyValue(R, Data, W, Rename);
      }
      R.ReadListEnd();
      W.WriteListEnd();
    }
    R.ReadListEnd();
    // A collection closes with the same end marker as a list.
    W.WriteListEnd();
    return;
  }
  // Whatever is left holds nothing to rename and is copied byte for byte, which keeps its encoding
  // exactly as stored. Without a Rename, identifiers come this way too.
  R.SkipValue();
  W.WriteRaw(Data.substr(start, R.Position() - start));
}

void CopyComponent(TBinaryFormReader& R, std::string_view Data, TBinaryFormWriter& W,
                   const std::function<bool(std::string_view)>& Exists,
                   const std::function<std::string(std::string_view)>& Rename,
                   std::vector<TComponentHeader>* Headers) {
  TComponentHeader h = R.ReadComponentHeader();
  // Recorded before the name and flags are changed below, so the caller gets each header as the
  // piece stores it, a parent ahead of its children. ApplyDelta needs those original flags once
  // the read is over.
  if (Headers)
    Headers->push_back(h);
  // Renaming comes before the question to Exists, which is therefore asked about the new name.
  if (Rename) {
    if (std::string renamed = Rename(h.Name); !renamed.empty())
      h.Name = std::move(renamed);
  }
  // Read into the live component, or created anew; a child's place among
  // its siblings is not kept by either.
  h.Flags = (!h.Name.empty() && Exists && Exists(h.Name)) ? ffInherited : 0;
  W.WriteComponentHeader(h);
  while (!R.EndOfList()) {
    W.WriteStr(R.ReadStrView());
    CopyValue(R, Data, W, Rename);
  }
  R.ReadListEnd();
  W.WriteListEnd();
  while (!R.EndOfList())
    CopyComponent(R, Data, W, Exists, Rename, Headers);
  R.ReadListEnd();
  W.WriteListEnd();
}

}  // namespace

// Has the writer note where each child begins and ends while it writes, so that Parse can cut the
// stream without walking through every property.
TModuleState TModuleState::Capture(const TFormModule& Module) {
  TFormChildSpans spans;
  std::string stream = WriteComponentBinary(Module.Root.get(), Module.StoredClassName, &spans,
                                            Module.Baseline.size());
  return Parse(std::move(stream), Module.FileName, &spans);
}

namespace {

// Where the name of the component whose header starts at At stands,
// counted from At.
std::pair<std::uint32_t, std::uint8_t> HeaderName(TBinaryFormReader& R, std::string_view Data,
                                                  std::size_t At) {
  // Moves the reader and leaves it just behind the header, so callers seek again before reading
  // on. The offset counts from the start of the component, not of the stream, and so stays right
  // when Splice copies the bytes elsewhere. An unnamed component gives {0, 0}.
  R.Seek(At);
  const TComponentHeaderView h = R.ReadComponentHeaderView();
  if (h.Name.empty())
    return {0, 0};
  return {static_cast<std::uint32_t>(h.Name.data() - Data.data() - At),
          static_cast<std::uint8_t>(h.Name.size())};
}

// The names of a piece's component and of those inside it, in order.
std::vector<std::string> NamesIn(std::string_view Data, std::size_t At, const std::string& Source) {
  // At lets the caller point past a signature or at one piece within a whole stream. A component
  // comes before those it holds, an order ApplyDelta relies on when it deletes from the back, and
  // unnamed components leave no entry.
  TBinaryFormReader r(Data, Source);
  r.Seek(At);
  std::vector<std::string> names;
  SkipComponent(r, Data, [&](std::size_t NameAt, std::size_t Size) {
    names.emplace_back(Data.substr(NameAt, Size));
  });
  return names;
}

// Maps over component names, as names compare.
template <typename T>
using TByName = std::unordered_map<std::string_view, T, TNameHash, TNameEqual>;

}  // namespace

// Walks the root's header and properties to find the head, then lists the pieces, from Spans if
// they fit the stream and by skipping through each component if not. Pieces are kept as offsets
// into FStream rather than as views, so they stay right when the state is moved or copied.
TModuleState TModuleState::Parse(std::string Stream, const std::string& SourceName,
                                 const TFormChildSpans* Spans) {
  TModuleState state;
  state.FStream = std::move(Stream);
  const std::string_view data = state.FStream;
  TBinaryFormReader r(data, SourceName);
  r.ReadSignature();
  r.ReadComponentHeaderView();
  while (!r.EndOfList()) {
    r.ReadStrView();
    r.SkipValue();
  }
  r.ReadListEnd();
  // The head runs through the end marker of the root's property list, so the first piece starts
  // exactly here.
  state.FHeadSize = r.Position();
  // The writer's spans follow one another from the head to the end of the
  // root's list: then only each piece's header is read.
  if (Spans && !Spans->empty() && Spans->back().second < data.size()) {
    state.FPieces.reserve(Spans->size());
    std::size_t at = state.FHeadSize;
    for (const auto& [begin, end] : *Spans) {
      // The spans must join without a gap and none may be empty. One that does not fit drops them
      // all, and the full walk below takes over.
      if (begin != at || end <= begin) {
        state.FPieces.clear();
        break;
      }
      const auto [offset, size] = HeaderName(r, data, begin);
      state.FPieces.push_back({begin, end - begin, offset, size});
      at = end;
    }
    r.Seek(at);
    // The byte after the last span must be the end marker of the root's list. This shows that the
    // spans covered every child.
    if (!state.FPieces.empty() && r.EndOfList())
      return state;
    state.FPieces.clear();
    // Reading the headers moved the reader, so the full walk has to be put back at the first
    // child.
    r.Seek(state.FHeadSize);
  }
  while (!r.EndOfList()) {
    const std::size_t at = r.Position();
    const auto [offset, size] = HeaderName(r, data, at);
    // HeaderName stopped behind the header. SkipComponent must start at it again to measure the
    // whole component.
    r.Seek(at);
    SkipComponent(r, data, [](std::size_t, std::size_t) {});
    state.FPieces.push_back({at, r.Position() - at, offset, size});
  }
  r.ReadListEnd();
  return state;
}

// Copies the name, the bytes and the nested names, so that a delta made of such pieces does not
// depend on the state they came from.
TStatePiece TModuleState::Piece(std::size_t I) const {
  TStatePiece piece;
  piece.Name = std::string(PieceName(I));
  piece.Bytes = std::string(PieceBytes(I));
  piece.Names = NamesIn(FStream, FPieces[I].At, "module state");
  return piece;
}

// Counts the contents in use, not the spare capacity of the containers.
std::size_t TModuleState::Bytes() const noexcept {
  return FStream.size() + FPieces.size() * sizeof(TSpan);
}

std::size_t TStateDelta::Bytes() const noexcept {
  std::size_t n = sizeof(*this) + HeadBefore.size() + HeadAfter.size();
  for (const TPieceChange& c : Changes) {
    n += sizeof(c) + c.BeforePrev.size() + c.AfterPrev.size();
    for (const auto* p : {&c.Before, &c.After}) {
      if (*p) {
        n += (*p)->Bytes.size() + (*p)->Name.size();
        for (const std::string& name : (*p)->Names)
          n += sizeof(name) + name.size();
      }
    }
  }
  return n;
}

// Compares the heads, then the pieces. For A, B, C becoming A, C, D the side-by-side walk stops
// after A. B is then recorded as removed (index 1, then -1), C is compared by its bytes at 2 and
// 1, and D is recorded as created at 2 behind C. A piece that only moved, with the same bytes,
// gives no change.
TStateDelta Diff(const TModuleState& Before, const TModuleState& After) {
  TStateDelta delta;
  delta.HeadBefore = std::string(Before.Head());
  // HeadAfter is filled only when the heads differ. Empty stands for "unchanged" in Splice,
  // Compose and ApplyDelta.
  if (After.Head() != Before.Head())
    delta.HeadAfter = std::string(After.Head());
  const std::size_t nb = Before.PieceCount(), na = After.PieceCount();
  const auto prevOf = [](const TModuleState& S, std::size_t i) {
    // The predecessor's name is kept beside the index, since it still finds the place when other
    // pieces have come or gone. The first piece has an empty one.
    return i == 0 ? std::string() : std::string(S.PieceName(i - 1));
  };
  const auto changed = [&](std::size_t i, std::size_t j) {
    delta.Changes.push_back({Before.Piece(i), After.Piece(j), static_cast<int>(i),
                             static_cast<int>(j), prevOf(Before, i), prevOf(After, j)});
  };
  // Most edits leave the order as it was: the pieces are walked side by
  // side while their names agree, and only the rest is matched by name.
  std::size_t same = 0;
  while (same < nb && same < na && !Before.PieceName(same).empty() &&
         Before.PieceName(same) == After.PieceName(same)) {
    if (Before.PieceBytes(same) != After.PieceBytes(same))
      changed(same, same);
    ++same;
  }
  if (same == nb && same == na)
    return delta;
  std::unordered_map<std::string, std::size_t> after;
  after.reserve(na - same);
  // The map's keys are in capitals, so a name that changed only in case still matches its earlier
  // piece, though the walk above stopped at it.
  for (std::size_t j = same; j < na; ++j)
    after.emplace(UpperCase(After.PieceName(j)), j);
  std::vector<bool> matched(na, false);
  for (std::size_t i = same; i < nb; ++i) {
    const std::string_view name = Before.PieceName(i);
    // An unnamed piece cannot be matched, so it is recorded as removed here and its counterpart as
    // created below, even if their bytes are equal.
    const auto it = name.empty() ? after.end() : after.find(UpperCase(name));
    if (it == after.end()) {
      delta.Changes.push_back(
          {Before.Piece(i), std::nullopt, static_cast<int>(i), -1, prevOf(Before, i), {}});
      continue;
    }
    matched[it->second] = true;
    if (After.PieceBytes(it->second) != Before.PieceBytes(i))
      changed(i, it->second);
  }
  for (std::size_t j = same; j < na; ++j) {
    if (!matched[j])
      delta.Changes.push_back(
          {std::nullopt, After.Piece(j), -1, static_cast<int>(j), {}, prevOf(After, j)});
  }
  return delta;
}

namespace {

// At least one side has to be present. Compose keeps to this by erasing a change that loses both.
const std::string& NameOf(const TPieceChange& C) {
  return C.Before ? C.Before->Name : C.After->Name;
}

}  // namespace

// Passes each piece of From through, swaps it for the target side or drops it, then inserts the
// created ones and writes the stream anew. The result has the layout Parse expects: head, pieces,
// end marker.
TModuleState Splice(const TModuleState& From, const TStateDelta& Delta, TDirection Direction) {
  const bool back = Direction == TDirection::Back;
  TByName<const TPieceChange*> byName;
  byName.reserve(Delta.Changes.size());
  for (const TPieceChange& c : Delta.Changes)
    byName.emplace(NameOf(c), &c);
  // Each piece of the result: its bytes, and where its name stands in them.
  struct TPlaced {
    std::string_view Bytes;
    std::uint32_t NameOffset;
    std::uint8_t NameSize;
    std::string_view Name() const noexcept { return Bytes.substr(NameOffset, NameSize); }
  };
  const auto placed = [](const TStatePiece& P) {
    TBinaryFormReader r(P.Bytes, "module state");
    const auto [offset, size] = HeaderName(r, P.Bytes, 0);
    return TPlaced{P.Bytes, offset, size};
  };
  // These hold views into From and Delta. Nothing is copied until the new stream is put together
  // at the end, so both must outlive this list.
  std::vector<TPlaced> pieces;
  pieces.reserve(From.PieceCount() + Delta.Changes.size());
  for (std::size_t i = 0; i < From.PieceCount(); ++i) {
    const auto it = byName.empty() ? byName.end() : byName.find(From.PieceName(i));
    if (it == byName.end()) {
      const TModuleState::TSpan& span = From.FPieces[i];
      pieces.push_back({From.PieceBytes(i), span.NameOffset, span.NameSize});
      continue;
    }
    const auto& target = back ? it->second->Before : it->second->After;
    if (target)
      pieces.push_back(placed(*target));
  }
  std::vector<const TPieceChange*> created;
  for (const TPieceChange& c : Delta.Changes) {
    const auto& target = back ? c.Before : c.After;
    const auto& other = back ? c.After : c.Before;
    if (target && !other)
      created.push_back(&c);
  }
  // Sorted by their place on the target side, so that a created piece whose predecessor is also
  // created finds it already inserted. If D and E are both new and E follows D, D goes in first.
  std::sort(created.begin(), created.end(), [back](const TPieceChange* a, const TPieceChange* b) {
    return (back ? a->BeforeIndex : a->AfterIndex) < (back ? b->BeforeIndex : b->AfterIndex);
  });
  for (const TPieceChange* c : created) {
    const TStatePiece& target = back ? *c->Before : *c->After;
    const std::string& prev = back ? c->BeforePrev : c->AfterPrev;
    // No predecessor means the front. A named one that is not found leaves the piece at the end.
    std::size_t at = 0;
    if (!prev.empty()) {
      at = pieces.size();
      for (std::size_t i = pieces.size(); i-- > 0;) {
        if (SameText(pieces[i].Name(), prev)) {
          at = i + 1;
          break;
        }
      }
    }
    pieces.insert(pieces.begin() + static_cast<std::ptrdiff_t>(at), placed(target));
  }
  TModuleState state;
  state.FStream = back || Delta.HeadAfter.empty() ? Delta.HeadBefore : Delta.HeadAfter;
  state.FHeadSize = state.FStream.size();
  // The extra byte is for the end marker of the root's list.
  std::size_t size = state.FStream.size() + 1;
  for (const TPlaced& p : pieces)
    size += p.Bytes.size();
  state.FStream.reserve(size);
  state.FPieces.reserve(pieces.size());
  for (const TPlaced& p : pieces) {
    // The start is taken before the bytes are appended. The name's offset counts from the piece's
    // own start and carries over unchanged.
    state.FPieces.push_back({state.FStream.size(), p.Bytes.size(), p.NameOffset, p.NameSize});
    state.FStream += p.Bytes;
  }
  // A zero byte ends the root's list of children, where Parse looks for it.
  state.FStream.push_back(0);
  return state;
}

// Writes only the pieces that hold the given components and compares them with those in Before.
// The root is passed over and no removal is looked for, so the delta shows neither a change of the
// head nor a deleted component.
TStateDelta DiffPieces(const TModuleState& Before, TComponent* Root,
                       const std::vector<TComponent*>& Components) {
  TStateDelta delta;
  delta.HeadBefore = std::string(Before.Head());
  std::vector<TComponent*> tops;
  std::unordered_set<const TComponent*> seen;
  for (TComponent* c : Components) {
    if (!c || c == Root)
      continue;
    // A component inside another is stored within the outermost one's piece, so the climb stops
    // just below the root. Two buttons on one panel lead to the same panel, which is taken once.
    while (c->HasParent() && c->GetParentComponent() && c->GetParentComponent() != Root)
      c = c->GetParentComponent();
    if (seen.insert(c).second)
      tops.push_back(c);
  }
  if (tops.empty())
    return delta;
  // Each piece is found where the component's place in its owner puts it
  // in the common case (a module of components without parents), by name
  // otherwise.
  std::optional<TByName<std::size_t>> index;
  const auto find = [&](const TComponent* C) -> std::size_t {
    // The component index equals the piece index only when no component sits inside another, so
    // the guess counts only if the name there agrees. PieceCount() serves as "not found"
    // throughout.
    const std::size_t guess =
        C->Owner() == Root ? static_cast<std::size_t>(C->ComponentIndex()) : Before.PieceCount();
    if (guess < Before.PieceCount() && SameText(Before.PieceName(guess), C->Name()))
      return guess;
    if (!index) {
      // Built at the first wrong guess and then kept, so many components cost one pass over the
      // pieces. Its keys are views into Before.
      index.emplace();
      index->reserve(Before.PieceCount());
      for (std::size_t i = 0; i < Before.PieceCount(); ++i) {
        if (!Before.PieceName(i).empty())
          index->emplace(Before.PieceName(i), i);
      }
    }
    const auto it = C->Name().empty() ? index->end() : index->find(C->Name());
    return it == index->end() ? Before.PieceCount() : it->second;
  };
  std::vector<std::string> written = WriteComponentPieces(Root, tops);
  std::string lastName =
      Before.PieceCount() ? std::string(Before.PieceName(Before.PieceCount() - 1)) : std::string();
  int added = 0;
  for (std::size_t t = 0; t < tops.size(); ++t) {
    const std::size_t i = find(tops[t]);
    if (i < Before.PieceCount() && Before.PieceBytes(i) == written[t])
      continue;
    TStatePiece piece;
    piece.Name = tops[t]->Name();
    // The names are read before the next line moves the bytes away. The four signature bytes in
    // front put the piece at offset 4.
    piece.Names = NamesIn("TPF0" + written[t], 4, "module state");
    piece.Bytes = std::move(written[t]);
    if (i < Before.PieceCount()) {
      const std::string prev = i ? std::string(Before.PieceName(i - 1)) : std::string();
      // A piece that exists already is taken to stand where it stood, so both sides get the same
      // index and predecessor.
      delta.Changes.push_back({Before.Piece(i), std::move(piece), static_cast<int>(i),
                               static_cast<int>(i), prev, prev});
    } else {
      // Copied before the piece is moved into the change, as the next new piece needs it for its
      // predecessor. With five pieces before, new ones X and Y get the indexes 5 and 6, X behind
      // the old last piece and Y behind X.
      const std::string name = piece.Name;
      delta.Changes.push_back({std::nullopt,
                               std::move(piece),
                               -1,
                               static_cast<int>(Before.PieceCount()) + added++,
                               {},
                               lastName});
      lastName = name;
    }
  }
  return delta;
}

// Makes one delta out of two in a row, where Later starts from the state Earlier ends in. For a
// piece in both, the Before of Earlier and the After of Later remain, and the state between them
// is lost.
void Compose(TStateDelta& Earlier, TStateDelta Later) {
  if (!Later.HeadAfter.empty())
    Earlier.HeadAfter = std::move(Later.HeadAfter);
  for (TPieceChange& l : Later.Changes) {
    const auto it =
        std::find_if(Earlier.Changes.begin(), Earlier.Changes.end(),
                     [&](const TPieceChange& e) { return SameText(NameOf(e), NameOf(l)); });
    if (it == Earlier.Changes.end()) {
      Earlier.Changes.push_back(std::move(l));
      continue;
    }
    it->After = std::move(l.After);
    it->AfterIndex = l.AfterIndex;
    it->AfterPrev = std::move(l.AfterPrev);
    // Created by the earlier delta and removed by the later one, the piece exists on neither side,
    // so nothing is left to undo.
    if (!it->Before && !it->After)
      Earlier.Changes.erase(it);
  }
}

namespace {

// Sub-objects, collections and string lists are emptied in place, ahead of the read-only test,
// because their owner's reference to them is not replaced. Other kinds are set only when they
// differ from the default, so that no setter runs without need.
void ResetProperty(TObject* Object, const TPropInfo* p) {
  switch (p->Kind()) {
    case TPropKind::Object:
      if (TObject* sub = p->GetObject(Object))
        ResetStoredProperties(sub);
      return;
    case TPropKind::Collection:
      if (auto* c = dynamic_cast<TCollection*>(p->GetObject(Object)); c && c->Count() > 0)
        c->Clear();
      return;
    case TPropKind::Strings:
      if (auto* s = dynamic_cast<TStrings*>(p->GetObject(Object)); s && s->Count() > 0)
        s->Clear();
      return;
    default:
      break;
  }
  if (p->ReadOnly() || p->IsDefaultValue(Object))
    return;
  switch (p->Kind()) {
    case TPropKind::Integer:
    case TPropKind::Int64:
    case TPropKind::Boolean:
    case TPropKind::Enumeration:
    case TPropKind::Set:
      // Without a default the value is always written: the piece read next
      // sets it.
      if (p->DefaultOrd())
        p->SetOrd(Object, *p->DefaultOrd());
      break;
    case TPropKind::String:
      p->SetStr(Object, {});
      break;
    case TPropKind::Float:
      p->SetFloat(Object, 0);
      break;
    case TPropKind::Component:
      p->SetObject(Object, nullptr);
      break;
    case TPropKind::Binary:
      p->SetBinary(Object, {});
      break;
    case TPropKind::Event:
      p->SetHandlerName(Object, {});
      break;
    default:
      break;
  }
}

}  // namespace

namespace {

// Resets the property a form file stores under Name ("Font.Charset",
// "SQL.Strings", "Tables") on Object, or drops it from what Object keeps
// beyond its class.
void ResetStoredName(TComponent* Object, std::string_view Name) {
  // Stored extras are looked up by the whole name, dots included. A property found there ends the
  // work, but after dropping a reference the walk below still resets the property of the class, if
  // it has one.
  if (TStoredExtras* extras = StoredExtrasOf(Object)) {
    if (extras->FindProperty(Name)) {
      extras->RemoveProperty(Name);
      return;
    }
    if (extras->FindReference(Name))
      extras->RemoveReference(Name);
  }
  TObject* obj = Object;
  while (obj) {
    const std::size_t dot = Name.find('.');
    const TPropInfo* p = GetPropInfo(obj, Name.substr(0, dot));
    if (!p)
      return;
    // "Font.Charset" steps into Font and resets Charset there. "SQL.Strings" stops at SQL, which
    // is a string list and not a plain sub-object, and clears it, the rest of the name being
    // ignored. An unknown name changes nothing.
    if (dot == std::string_view::npos || p->Kind() != TPropKind::Object) {
      ResetProperty(obj, p);
      return;
    }
    obj = p->GetObject(obj);
    Name = Name.substr(dot + 1);
  }
}

bool IsSwitch(TComponent* Object, std::string_view Name) {
  // A dotted name belongs to a sub-object, so it never counts as a switch of the component itself.
  const TPropInfo* p =
      Name.find('.') == std::string_view::npos ? GetPropInfo(Object, Name) : nullptr;
  return p && p->Kind() == TPropKind::Boolean;
}

}  // namespace

// Both sets must hold their names in the same case, as CollectNames leaves them in capitals,
// because they are compared exactly. With Current {ACTIVE, SQL.STRINGS, TAG} and Target {TAG}, the
// first two are reset, ACTIVE ahead of SQL.STRINGS.
void ResetStoredDifference(TComponent* Object, const std::unordered_set<std::string>& Current,
                           const std::unordered_set<std::string>& Target) {
  std::vector<std::string> gone;
  for (const std::string& name : Current) {
    if (!Target.contains(name))
      gone.push_back(name);
  }
  // The switches first (Active, Connected): an open data set or a connected
  // database refuses a change of what it is open on.
  std::stable_partition(gone.begin(), gone.end(),
                        [&](const std::string& n) { return IsSwitch(Object, n); });
  for (const std::string& name : gone)
    ResetStoredName(Object, name);
}

void ResetStoredProperties(TObject* Object, bool IsRoot) {
  // What the class does not hold is read back as stored, or not at all.
  if (TStoredExtras* extras = StoredExtrasOf(dynamic_cast<TPersistent*>(Object))) {
    extras->Properties.clear();
    extras->References.clear();
  }
  const auto resets = [&](const TPropInfo* p) {
    // Name is left alone because the component is found by it when the stream is read. On the
    // root, properties marked as not for a root are passed over too.
    return !SameText(p->Name(), "Name") && !(IsRoot && p->NotOnRoot()) && p->IsStored(Object);
  };
  // The switches first (Active, Connected): an open data set or a connected
  // database refuses a change of what it is open on.
  for (const TPropInfo* p : GetPropList(Object->ClassType())) {
    if (p->Kind() == TPropKind::Boolean && resets(p))
      ResetProperty(Object, p);
  }
  for (const TPropInfo* p : GetPropList(Object->ClassType())) {
    if (p->Kind() != TPropKind::Boolean && resets(p))
      ResetProperty(Object, p);
  }
}

// Decodes one component with all it holds and encodes it again, flagging each by whether Exists
// knows it, so that a reader fills live components and creates the others. Takes and returns a
// piece without a signature.
std::string RewritePiece(std::string_view Piece,
                         const std::function<bool(std::string_view)>& Exists,
                         const std::function<std::string(std::string_view)>& Rename,
                         std::vector<TComponentHeader>* Headers) {
  // The reader wants a signature; the writer adds none of its own.
  const std::string framed = "TPF0" + std::string(Piece);
  TBinaryFormReader r(framed, "piece");
  r.ReadSignature();
  TBinaryFormWriter w;
  // The framed copy is passed, not Piece, because the reader's positions include the four
  // signature bytes.
  CopyComponent(r, framed, w, Exists, Rename, Headers);
  return w.TakeData();
}

// Brings the live components to one side of the delta: deletes what that side lacks, resets
// properties it does not store, reads the head and the target pieces as one stream, then restores
// headers and order. The module must be in the state of the other side when this is called.
void ApplyDelta(TFormModule& Module, const TStateDelta& Delta, TDirection Direction,
                const TReferenceResolver& Resolve) {
  TComponent* root = Module.Root.get();
  const bool back = Direction == TDirection::Back;
  const auto target = [back](const TPieceChange& c) -> const std::optional<TStatePiece>& {
    return back ? c.Before : c.After;
  };
  const auto current = [back](const TPieceChange& c) -> const std::optional<TStatePiece>& {
    return back ? c.After : c.Before;
  };
  // What the target lacks goes first, so that its names are free.
  std::unordered_set<std::string> wanted;
  // Names are gathered over all changes before anything is deleted. A button moved from one panel
  // to another is missing from the first panel's target piece but present in the second's, and so
  // stays alive.
  for (const TPieceChange& c : Delta.Changes) {
    if (target(c)) {
      for (const std::string& name : target(c)->Names)
        wanted.insert(UpperCase(name));
    }
  }
  for (const TPieceChange& c : Delta.Changes) {
    if (!current(c))
      continue;
    // The innermost first: a control frees the controls it holds.
    for (auto it = current(c)->Names.rbegin(); it != current(c)->Names.rend(); ++it) {
      if (wanted.contains(UpperCase(*it)))
        continue;
      // Looked up again by name each time, since deleting one component may already have freed
      // others.
      if (TComponent* gone = root->FindComponent(*it))
        delete gone;
    }
  }
  const std::string& head = back || Delta.HeadAfter.empty() ? Delta.HeadBefore : Delta.HeadAfter;
  // Composed deltas can carry a HeadAfter equal to HeadBefore, when a later edit took the earlier
  // one back. The root then needs no reset.
  const bool headChanged = !Delta.HeadAfter.empty() && Delta.HeadAfter != Delta.HeadBefore;
  if (headChanged)
    ResetStoredProperties(root, true);
  // The head goes in even when unchanged, as the stream needs its signature and the root's header
  // to be readable.
  std::string stream = head;
  const auto exists = [root](std::string_view Name) { return root->FindComponent(Name); };
  std::vector<const TPieceChange*> created;
  std::vector<TComponentHeader> headers;
  for (const TPieceChange& c : Delta.Changes) {
    if (!target(c))
      continue;
    // Only what the live component stores and the target does not goes
    // back to its default: the rest the read sets, and a control's place
    // among its siblings (its tab order) is not disturbed.
    const TStoredNames targetNames = StoredNames(target(c)->Bytes);
    // A piece that is new on this side has no current names, so a live component found in it
    // counts as stored elsewhere and is reset completely.
    const TStoredNames currentNames = current(c) ? StoredNames(current(c)->Bytes) : TStoredNames();
    for (const std::string& name : target(c)->Names) {
      TComponent* live = root->FindComponent(name);
      if (!live)
        continue;
      const auto cur = currentNames.find(UpperCase(name));
      const auto tgt = targetNames.find(UpperCase(name));
      if (cur == currentNames.end())
        ResetStoredProperties(live);  // stored elsewhere before: all of it
      else
        ResetStoredDifference(
            live, cur->second,
            tgt == targetNames.end() ? std::unordered_set<std::string>() : tgt->second);
    }
    // Asked before the read, while a component still to be created can be told from one that is
    // live.
    if (!root->FindComponent(target(c)->Name))
      created.push_back(&c);
    stream += RewritePiece(target(c)->Bytes, exists, {}, &headers);
  }
  stream.push_back(0);  // the end of the root's components
  // The live components are read as stored, as if from the file: their
  // open states are kept, not acted on, whatever order the properties
  // come in. The reader ends the state of those it reaches.
  std::vector<TComponent*> reading;
  for (const TPieceChange& c : Delta.Changes) {
    if (!target(c))
      continue;
    for (const std::string& name : target(c)->Names) {
      if (TComponent* live = root->FindComponent(name)) {
        live->SetComponentStateFlag(csLoading, true);
        live->SetComponentStateFlag(csReading, true);
        reading.push_back(live);
      }
    }
  }
  // Runs when the function is left, also by an exception from the read, so that no component
  // remains marked as loading.
  const TScopeExit done([&] {
    for (TComponent* c : reading) {
      c->SetComponentStateFlag(csReading, false);
      c->SetComponentStateFlag(csLoading, false);
    }
  });
  TFormReadOptions options;
  options.SourceName = Module.FileName;
  options.Designing = true;
  options.DeferModuleReferences = true;
  TFormReadReport report;
  ReadComponentResource(stream, root, options, &report);
  // The reader reports references it could not bind instead of failing. Those that Resolve cannot
  // settle, or all of them when it is empty, stay with the module as unresolved.
  for (const TUnresolvedReference& ref : report.UnresolvedReferences) {
    if (!Resolve || !Resolve(ref))
      Module.Unresolved.push_back(ref);
  }
  // Read into as existing, each keeps the header its piece stores.
  for (const TComponentHeader& h : headers) {
    TComponent* c = h.Name.empty() ? nullptr : root->FindComponent(h.Name);
    // The rewritten pieces carried flags meant for the read alone, so the stored ones are put back
    // from the recorded headers. A component with no flags and no extras is left without any.
    if (c && (h.Flags != 0 || StoredExtrasOf(c))) {
      TStoredExtras& extras = EnsureStoredExtras(c);
      extras.Flags = h.Flags;
      extras.ChildPos = h.ChildPos;
    }
  }
  // Back at their places in the module's order, the earliest first, so that
  // each one's predecessor stands where it belongs.
  std::sort(created.begin(), created.end(), [&](const TPieceChange* a, const TPieceChange* b) {
    return (back ? a->BeforeIndex : a->AfterIndex) < (back ? b->BeforeIndex : b->AfterIndex);
  });
  for (const TPieceChange* c : created) {
    TComponent* comp = root->FindComponent(target(*c)->Name);
    const std::string& prevName = back ? c->BeforePrev : c->AfterPrev;
    TComponent* prev = prevName.empty() ? nullptr : root->FindComponent(prevName);
    if (!comp)
      continue;
    // Taking the component out shifts those behind it down by one. With the component at 2 and its
    // predecessor at 5, at is 6 and drops to 5, right behind the predecessor, which has moved to
    // 4. With the component at 7 and the predecessor at 3, at stays 4. Without a predecessor it
    // goes first.
    int at = prev ? prev->ComponentIndex() + 1 : 0;
    if (at > comp->ComponentIndex())
      --at;
    comp->SetComponentIndex(at);
  }
}

}  // namespace korvane::designer
