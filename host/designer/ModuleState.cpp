#include "host/designer/ModuleState.h"

#include <algorithm>
#include <unordered_map>

#include "platform/streaming/FormStream.h"
#include "platform/streaming/Streaming.h"

namespace korvane::designer {

namespace {

// Skips one component (header, properties, what it holds) and collects the
// names of it and of the components inside it.
void SkipComponent(TBinaryFormReader& R, std::vector<std::string>& Names) {
  const TComponentHeaderView h = R.ReadComponentHeaderView();
  if (!h.Name.empty())
    Names.emplace_back(h.Name);
  while (!R.EndOfList()) {
    R.ReadStrView();
    R.SkipValue();
  }
  R.ReadListEnd();
  while (!R.EndOfList())
    SkipComponent(R, Names);
  R.ReadListEnd();
}

// Copies one value, renaming the identifiers that name a renamed component.
void CopyValue(TBinaryFormReader& R, std::string_view Data, TBinaryFormWriter& W,
               const std::function<std::string(std::string_view)>& Rename) {
  const std::size_t start = R.Position();
  const TValueType t = R.NextValue();
  if (t == TValueType::vaIdent && Rename) {
    const std::string ident = R.ReadIdent();
    const std::size_t dot = ident.find('.');
    const std::string renamed = Rename(std::string_view(ident).substr(0, dot));
    W.WriteIdent(renamed.empty() ? ident
                                 : renamed + (dot == std::string::npos ? "" : ident.substr(dot)));
    return;
  }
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
    W.WriteListEnd();
    return;
  }
  R.SkipValue();
  W.WriteRaw(Data.substr(start, R.Position() - start));
}

void CopyComponent(TBinaryFormReader& R, std::string_view Data, TBinaryFormWriter& W,
                   const std::function<bool(std::string_view)>& Exists,
                   const std::function<std::string(std::string_view)>& Rename) {
  TComponentHeader h = R.ReadComponentHeader();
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
    CopyComponent(R, Data, W, Exists, Rename);
  R.ReadListEnd();
  W.WriteListEnd();
}

bool ContainsName(const std::vector<std::string>& Names, std::string_view Name) {
  return std::any_of(Names.begin(), Names.end(),
                     [Name](const std::string& n) { return SameText(n, Name); });
}

}  // namespace

TModuleState TModuleState::Capture(const TFormModule& Module) {
  return Parse(WriteComponentBinary(Module.Root.get(), Module.StoredClassName), Module.FileName);
}

TModuleState TModuleState::Parse(std::string Stream, const std::string& SourceName) {
  TModuleState state;
  TBinaryFormReader r(Stream, SourceName);
  r.ReadSignature();
  r.ReadComponentHeaderView();
  while (!r.EndOfList()) {
    r.ReadStrView();
    r.SkipValue();
  }
  r.ReadListEnd();
  state.FHead = Stream.substr(0, r.Position());
  while (!r.EndOfList()) {
    const std::size_t at = r.Position();
    TStatePiece piece;
    SkipComponent(r, piece.Names);
    piece.Name = piece.Names.empty() ? std::string() : piece.Names.front();
    piece.Bytes = Stream.substr(at, r.Position() - at);
    state.FPieces.push_back(std::move(piece));
  }
  r.ReadListEnd();
  return state;
}

const TStatePiece* TModuleState::Find(std::string_view Name) const {
  for (const TStatePiece& p : FPieces) {
    if (SameText(p.Name, Name))
      return &p;
  }
  return nullptr;
}

std::size_t TModuleState::Bytes() const noexcept {
  std::size_t n = FHead.size();
  for (const TStatePiece& p : FPieces)
    n += p.Bytes.size() + p.Name.size();
  return n;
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

TStateDelta Diff(const TModuleState& Before, const TModuleState& After) {
  TStateDelta delta;
  delta.HeadBefore = Before.Head();
  delta.HeadAfter = After.Head();
  // Pieces by name: a module holds thousands, and most stay as they were.
  std::unordered_map<std::string, int> after;
  after.reserve(After.Pieces().size());
  const auto key = [](const std::string& Name) { return UpperCase(Name); };
  for (std::size_t i = 0; i < After.Pieces().size(); ++i)
    after.emplace(key(After.Pieces()[i].Name), static_cast<int>(i));
  std::vector<bool> matched(After.Pieces().size(), false);
  const auto prevOf = [](const TModuleState& S, std::size_t i) {
    return i == 0 ? std::string() : S.Pieces()[i - 1].Name;
  };
  for (std::size_t i = 0; i < Before.Pieces().size(); ++i) {
    const TStatePiece& b = Before.Pieces()[i];
    const auto it = b.Name.empty() ? after.end() : after.find(key(b.Name));
    if (it != after.end()) {
      const auto j = static_cast<std::size_t>(it->second);
      matched[j] = true;
      if (After.Pieces()[j].Bytes == b.Bytes)
        continue;
      delta.Changes.push_back({b, After.Pieces()[j], static_cast<int>(i), static_cast<int>(j),
                               prevOf(Before, i), prevOf(After, j)});
    } else {
      delta.Changes.push_back({b, std::nullopt, static_cast<int>(i), -1, prevOf(Before, i), {}});
    }
  }
  for (std::size_t j = 0; j < After.Pieces().size(); ++j) {
    if (!matched[j])
      delta.Changes.push_back(
          {std::nullopt, After.Pieces()[j], -1, static_cast<int>(j), {}, prevOf(After, j)});
  }
  if (delta.HeadBefore == delta.HeadAfter) {
    // Kept once: both sides read the same root header.
    delta.HeadAfter.clear();
    delta.HeadAfter.shrink_to_fit();
  }
  return delta;
}

namespace {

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

void ResetStoredProperties(TObject* Object, bool IsRoot) {
  const auto resets = [&](const TPropInfo* p) {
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

std::string RewritePiece(std::string_view Piece,
                         const std::function<bool(std::string_view)>& Exists,
                         const std::function<std::string(std::string_view)>& Rename) {
  // The reader wants a signature; the writer adds none of its own.
  const std::string framed = "TPF0" + std::string(Piece);
  TBinaryFormReader r(framed, "piece");
  r.ReadSignature();
  TBinaryFormWriter w;
  CopyComponent(r, framed, w, Exists, Rename);
  return w.TakeData();
}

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
  std::vector<std::string> wanted;
  for (const TPieceChange& c : Delta.Changes) {
    if (target(c))
      wanted.insert(wanted.end(), target(c)->Names.begin(), target(c)->Names.end());
  }
  for (const TPieceChange& c : Delta.Changes) {
    if (!current(c))
      continue;
    // The innermost first: a control frees the controls it holds.
    for (auto it = current(c)->Names.rbegin(); it != current(c)->Names.rend(); ++it) {
      if (ContainsName(wanted, *it))
        continue;
      if (TComponent* gone = root->FindComponent(*it))
        delete gone;
    }
  }
  const std::string& head = back || Delta.HeadAfter.empty() ? Delta.HeadBefore : Delta.HeadAfter;
  const bool headChanged = !Delta.HeadAfter.empty() && Delta.HeadAfter != Delta.HeadBefore;
  if (headChanged)
    ResetStoredProperties(root, true);
  std::string stream = head;
  const auto exists = [root](std::string_view Name) { return root->FindComponent(Name); };
  std::vector<const TPieceChange*> created;
  for (const TPieceChange& c : Delta.Changes) {
    if (!target(c))
      continue;
    for (const std::string& name : target(c)->Names) {
      if (TComponent* live = root->FindComponent(name))
        ResetStoredProperties(live);
    }
    if (!root->FindComponent(target(c)->Name))
      created.push_back(&c);
    stream += RewritePiece(target(c)->Bytes, exists);
  }
  stream.push_back(0);  // the end of the root's components
  TFormReadOptions options;
  options.SourceName = Module.FileName;
  options.Designing = true;
  options.DeferModuleReferences = true;
  TFormReadReport report;
  ReadComponentResource(stream, root, options, &report);
  for (const TUnresolvedReference& ref : report.UnresolvedReferences) {
    if (!Resolve || !Resolve(ref))
      Module.Unresolved.push_back(ref);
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
    int at = prev ? prev->ComponentIndex() + 1 : 0;
    if (at > comp->ComponentIndex())
      --at;
    comp->SetComponentIndex(at);
  }
}

}  // namespace korvane::designer
