// The module reader: a binary form stream, converted from text when it was
// text, read into live components. The values themselves are read by the
// codecs of their property kinds (StreamingCodecs.cpp).

#include <algorithm>
#include <string>
#include <unordered_set>
#include <vector>

#include "platform/core/ModuleList.h"
#include "platform/streaming/StreamingDetail.h"

namespace korvane {

namespace streaming {

// The path by which messages name an object of a module: a component by
// its name, an item by its collection and position, a sub-object by the
// property that holds it ("VYXKorvane1.Tables[0]").
std::string ObjectPath(const TObject* Obj) {
  if (const auto* c = dynamic_cast<const TComponent*>(Obj))
    return c->Name().empty() ? std::string("<").append(c->ClassName()).append(">") : c->Name();
  if (const auto* item = dynamic_cast<const TCollectionItem*>(Obj)) {
    if (item->Collection())
      return ObjectPath(item->Collection()) + "[" + std::to_string(item->Index()) + "]";
  } else if (const auto* p = dynamic_cast<const TPersistent*>(Obj)) {
    if (const TPersistent* owner = p->GetOwner()) {
      for (const TPropInfo* prop : GetPropList(owner->ClassType())) {
        if (CodecOf(prop->Kind()).HoldsObject && prop->GetObject(owner) == Obj)
          return ObjectPath(owner) + "." + prop->Name();
      }
    }
  }
  return Obj->ClassName();
}

void TPath::AppendTo(std::string& Out) const {
  if (Parent) {
    Parent->AppendTo(Out);
    if (Index >= 0) {
      Out += '[';
      Out += std::to_string(Index);
      Out += ']';
      return;
    }
    Out += '.';
  }
  Out += Name;
}

TModuleReader::TModuleReader(std::string_view Stream, const TFormReadOptions& Options,
                             const TTextPositionMap* Positions)
    : R(Stream, Options.SourceName.empty() ? "form" : Options.SourceName),
      FOptions(Options),
      FKeep(Options.Designing || Options.KeepUnknown) {
  R.SetTextPositions(Positions);
}

// A text file was converted first: its errors give the line and column in
// the text through the conversion's map, as offsets of the converted stream
// would mean nothing to its reader.
std::string TModuleReader::Where(std::size_t Offset) const {
  return R.Location(Offset) + ": ";
}

TClass TModuleReader::ClassByName(std::string_view Name, std::size_t Offset) {
  if (FLastClass && (FLastClassName == Name || SameText(FLastClassName, Name)))
    return FLastClass;
  TClass c = GetClass(Name);
  if (!c)
    throw EClassNotFound(Where(Offset) + Format("Class %s not found", Name));
  FLastClassName = std::string(Name);
  FLastClass = c;
  return c;
}

TClass TModuleReader::ClassToCreate(std::string_view Name, std::size_t Offset) {
  if (!FKeep)
    return ClassByName(Name, Offset);
  // The last name looked up, as ClassByName keeps it, a class the program
  // lacks included.
  if (FLastClassName == Name || SameText(FLastClassName, Name))
    return FLastClass;
  TClass c = GetClass(Name);
  if (c && (!c->CreateComponent || !c->InheritsFrom(TComponent::StaticClass())))
    c = nullptr;
  FLastClassName = std::string(Name);
  FLastClass = c;
  return c;
}

const TPropList& TModuleReader::PropsOf(TClass C) {
  if (C != FLastPropClass) {
    FLastProps = &GetPropList(C);
    FLastPropClass = C;
  }
  return *FLastProps;
}

TComponent* TModuleReader::Run(TComponent* Instance, TFormReadReport* Report) {
  const bool createdRoot = Instance == nullptr;
  try {
    R.ReadSignature();
    const std::size_t at = R.Position();
    const std::size_t streamAt = at - 4;  // after a resource header
    const TComponentHeader h = R.ReadComponentHeader();
    const std::size_t nameAt = R.Position() - 1 - h.Name.size();
    const TPath path{nullptr, h.Name.empty() ? std::string_view(h.ClassName) : h.Name};
    if (createdRoot) {
      const TClass c = ClassByName(h.ClassName, at);
      if (!c->CreateComponent || !c->InheritsFrom(TComponent::StaticClass()))
        Fail(at, Format("Cannot create an instance of %s", h.ClassName));
      Assign(at, path, [&] { FRoot = c->CreateComponent(FOptions.Owner); });
    } else {
      FRoot = Instance;
    }
    // Before anything is read: the components the read creates take the
    // state from their owner, and their setters see it.
    // A root designed already (a designer reading pieces back into it) has
    // every component in that state.
    if (FOptions.Designing && !FRoot->ComponentState().Contains(csDesigning))
      FRoot->SetDesigning(true);
    FRoot->SetComponentStateFlag(csLoading, true);
    FRoot->SetComponentStateFlag(csReading, true);
    FLoaded.push_back(FRoot);
    FLoadedAt.push_back(at);
    if (!h.Name.empty())
      Assign(nameAt, path, [&] { FRoot->SetName(h.Name); });
    if (FKeep && h.Flags != 0) {
      TStoredExtras& extras = EnsureStoredExtras(FRoot);
      extras.Flags = h.Flags;
      extras.ChildPos = h.ChildPos;
    }
    FRootName = FRoot->Name();
    ReadProperties(FRoot, path, 1);
    if (FOptions.ChildSpans)
      FOptions.ChildSpans->clear();
    while (!R.EndOfList()) {
      const std::size_t begin = R.Position() - streamAt;
      ReadComponent(FRoot, FRoot, 2);
      if (FOptions.ChildSpans)
        FOptions.ChildSpans->emplace_back(static_cast<std::uint32_t>(begin),
                                          static_cast<std::uint32_t>(R.Position() - streamAt));
    }
    R.ReadListEnd();
    // Offsets are kept in 32 bits: a larger stream goes without.
    if (FOptions.ChildSpans && R.Position() - streamAt > UINT32_MAX)
      FOptions.ChildSpans->clear();
    if (!R.AtEnd())
      Fail(R.Position(), "expected the end of the stream after the root object");
    ResolveFixups(Report);
    for (TComponent* c : FLoaded)
      c->SetComponentStateFlag(csReading, false);
    for (std::size_t i = 0; i < FLoaded.size(); ++i) {
      TComponent* c = FLoaded[i];
      try {
        c->Loaded();
      } catch (Exception& e) {
        e.SetMessage(Where(FLoadedAt[i]) + "Error loading " + ObjectPath(c) + ": " + e.Message());
        throw;
      }
      c->SetComponentStateFlag(csLoading, false);
    }
  } catch (...) {
    Cleanup(createdRoot);
    throw;
  }
  return FRoot;
}

void TModuleReader::Cleanup(bool CreatedRoot) noexcept {
  if (CreatedRoot) {
    if (FRoot)
      delete FRoot;
    FRoot = nullptr;
    return;
  }
  for (TComponent* c : FLoaded) {
    c->SetComponentStateFlag(csReading, false);
    c->SetComponentStateFlag(csLoading, false);
  }
  // Last first, as an owner frees them.
  for (auto it = FCreated.rbegin(); it != FCreated.rend(); ++it)
    delete *it;
}

void TModuleReader::ReadComponent(TComponent* Parent, TComponent* Owner, int Depth) {
  CheckDepth(Depth);
  const std::size_t at = R.Position();
  const TComponentHeader h = R.ReadComponentHeader();
  const std::size_t nameAt = R.Position() - 1 - h.Name.size();
  const TPath path{nullptr, h.Name.empty() ? std::string_view(h.ClassName) : h.Name};
  TComponent* c = nullptr;
  bool existed = false;
  if (h.Flags & ffInherited) {
    // The ancestor's form already made it: read into that one. While
    // designing without the ancestor's class it is made here.
    c = h.Name.empty() ? nullptr : Owner->FindComponent(h.Name);
    if (!c && !FKeep)
      Fail(nameAt, Format("the inherited component %s does not exist in %s", path.Name, FRootName));
    existed = c != nullptr;
    // One this read has read already is stored twice: read again, it
    // would stand in two places at once (inside itself, say).
    if (c && ReadAlready(c))
      Fail(nameAt, Format("the inherited component %s is stored twice", path.Name));
  }
  if (!c) {
    const TClass cls = ClassToCreate(h.ClassName, at);
    if (cls && (!cls->CreateComponent || !cls->InheritsFrom(TComponent::StaticClass())))
      Fail(at, Format("Cannot create an instance of %s", h.ClassName));
    Assign(at, path, [&] {
      if (cls) {
        c = cls->CreateComponent(Owner);
      } else {
        auto* stored = new TStoredComponent(Owner);
        stored->SetStoredClassName(h.ClassName);
        c = stored;
      }
    });
    FCreated.push_back(c);
    c->SetComponentStateFlag(csLoading, true);
    c->SetComponentStateFlag(csReading, true);
    if (!h.Name.empty())
      Assign(nameAt, path, [&] { c->SetName(h.Name); });
  }
  if (FKeep && h.Flags != 0) {
    TStoredExtras& extras = EnsureStoredExtras(c);
    extras.Flags = h.Flags;
    extras.ChildPos = h.ChildPos;
  }
  FLoaded.push_back(c);
  FLoadedAt.push_back(at);
  if (FLoadedIndexed)
    FLoadedSet.insert(c);
  if (Parent != FRoot) {
    Assign(at, path, [&] { c->SetParentComponent(Parent); });
    // A parent that would not list it keeps it among its stored children.
    // (A TStoredComponent puts itself there.) One read back into (an undo)
    // is there already.
    if (FKeep && !dynamic_cast<TStoredComponent*>(c) &&
        (dynamic_cast<TStoredComponent*>(Parent) || c->GetParentComponent() != Parent))
      AddStoredChild(Parent, c);
  }
  ReadProperties(c, path, Depth);
  // The components of a frame inside the module belong to the frame.
  TComponent* const owner = FKeep && (h.Flags & ffInline) ? c : Owner;
  const std::size_t first = FLoaded.size();
  while (!R.EndOfList())
    ReadComponent(c, owner, Depth + 1);
  R.ReadListEnd();
  if (existed)
    KeepStoredOrder(c, first);
}

// A component read back into (an undo) lists what it stores in the order
// just read: one made again was put last. Those it stores and this read
// did not reach stay after them, in their order.
void TModuleReader::KeepStoredOrder(TComponent* C, std::size_t First) {
  TStoredExtras* extras = StoredExtrasOf(C);
  if (!extras || extras->Children.size() < 2)
    return;
  std::unordered_set<const TComponent*> unread(extras->Children.begin(), extras->Children.end());
  std::vector<TComponent*> ordered;
  ordered.reserve(extras->Children.size());
  for (std::size_t i = First; i < FLoaded.size(); ++i) {
    if (unread.erase(FLoaded[i]))
      ordered.push_back(FLoaded[i]);
  }
  for (TComponent* child : extras->Children) {
    if (unread.contains(child))
      ordered.push_back(child);
  }
  extras->Children = std::move(ordered);
}

bool TModuleReader::ReadAlready(const TComponent* C) {
  if (!FLoadedIndexed) {
    FLoadedSet.insert(FLoaded.begin(), FLoaded.end());
    FLoadedIndexed = true;
  }
  return FLoadedSet.contains(C);
}

void TModuleReader::ReadProperties(TObject* Obj, const TPath& ObjPath, int Depth) {
  while (!R.EndOfList()) {
    const std::size_t at = R.Position();
    const std::string_view name = R.ReadStrView();
    if (name.empty())
      FailProp(at, ObjPath, "expected a property name");
    ReadProperty(Obj, ObjPath, name, at, Depth);
  }
  R.ReadListEnd();
}

// Errors about the property (it does not exist, cannot be written) name the
// place of its name; errors about its value, the setter's included, the
// place of the value. While designing, a property the class does not hold
// and a value it refuses are kept as stored instead.
void TModuleReader::ReadProperty(TObject* Obj, const TPath& ObjPath, std::string_view Name,
                                 std::size_t NameAt, int Depth) {
  const auto missing = [&](const TPath& where, std::string_view part) {
    if (FKeep) {
      TStoredExtras* extras = FStrict ? StoredExtrasOf(dynamic_cast<TPersistent*>(Obj)) : nullptr;
      if (!FStrict || (extras && extras->FindProperty(Name))) {
        KeepProperty(Obj, Name, R.Position());
        return;
      }
    }
    FailProp(NameAt, TPath{&where, part}, Format("Property %s does not exist", part));
  };
  if (FKeep && Obj->ClassType() == TStoredComponent::StaticClass()) {
    if (FStrict && !EnsureStoredExtras(static_cast<TStoredComponent*>(Obj)).FindProperty(Name))
      missing(ObjPath, Name);
    else
      KeepProperty(Obj, Name, R.Position());
    return;
  }
  std::size_t dot = Name.find('.');
  if (dot == std::string_view::npos) {
    const TPropInfo* p = PropsOf(Obj->ClassType()).Find(Name);
    if (!p)
      return missing(ObjPath, Name);
    ReadKnownValue(Obj, *p, Name, TPath{&ObjPath, Name}, NameAt, Depth);
    return;
  }
  // A dotted name walks into sub-objects (Font.Name) or names the rows of a
  // string list (SQL.Strings). The path nodes must stay where they are.
  std::vector<TPath> nodes;
  nodes.reserve(static_cast<std::size_t>(std::count(Name.begin(), Name.end(), '.')) + 1);
  const TPath* where = &ObjPath;
  TObject* obj = Obj;
  std::string_view rest = Name;
  for (;;) {
    dot = rest.find('.');
    const std::string_view part = rest.substr(0, dot);
    const TPropInfo* p = PropsOf(obj->ClassType()).Find(part);
    if (!p)
      return missing(*where, part);
    where = &nodes.emplace_back(TPath{where, part});
    if (dot == std::string_view::npos) {
      if (obj == Obj) {
        ReadKnownValue(Obj, *p, Name, *where, NameAt, Depth);
      } else {
        // Kept, if at all, on the object that stores it, under its whole name.
        const std::size_t valueAt = R.Position();
        try {
          ReadValue(obj, *p, *where, NameAt, Depth);
        } catch (Exception&) {
          if (!FKeep || FStrict)
            throw;
          KeepProperty(Obj, Name, valueAt);
        }
      }
      return;
    }
    rest = rest.substr(dot + 1);
    if (p->Kind() == TPropKind::Strings && SameText(rest, "Strings")) {
      auto* list = static_cast<TStrings*>(p->GetObject(obj));
      if (!list)
        FailProp(NameAt, *where, "the string list does not exist");
      const std::size_t valueAt = R.Position();
      try {
        ReadStringList(list, TPath{where, rest});
      } catch (Exception&) {
        if (!FKeep || FStrict)
          throw;
        KeepProperty(Obj, Name, valueAt);
        return;
      }
      if (TStoredExtras* extras =
              FStrict ? StoredExtrasOf(dynamic_cast<TPersistent*>(Obj)) : nullptr)
        extras->RemoveProperty(Name);
      return;
    }
    if (p->Kind() != TPropKind::Object)
      return missing(*where, rest.substr(0, rest.find('.')));
    obj = p->GetObject(obj);
    if (!obj)
      FailProp(NameAt, *where, "the object does not exist");
  }
}

void TModuleReader::ReadKnownValue(TObject* Obj, const TPropInfo& P, std::string_view Name,
                                   const TPath& Path, std::size_t NameAt, int Depth) {
  if (!FKeep) {
    ReadValue(Obj, P, Path, NameAt, Depth);
    return;
  }
  const std::size_t valueAt = R.Position();
  try {
    ReadValue(Obj, P, Path, NameAt, Depth);
  } catch (Exception&) {
    if (FStrict)
      throw;
    // A collection read in part gives its items back, and the references
    // waiting on them go with them.
    if (P.Kind() == TPropKind::Collection) {
      if (auto* c = static_cast<TCollection*>(P.GetObject(Obj))) {
        DropFixupsOf(c);
        c->Clear();
      }
    }
    KeepProperty(Obj, Name, valueAt);
    return;
  }
  // A value the class now holds replaces one kept as stored (a property
  // set by hand; a file stores each once).
  if (TStoredExtras* extras = FStrict ? StoredExtrasOf(dynamic_cast<TPersistent*>(Obj)) : nullptr) {
    extras->RemoveProperty(Name);
    if (P.Kind() == TPropKind::Component)
      extras->RemoveReference(Name);
  }
}

void TModuleReader::KeepProperty(TObject* Obj, std::string_view Name, std::size_t ValueAt) {
  auto* owner = dynamic_cast<TPersistent*>(Obj);
  if (!owner)
    Fail(ValueAt, Format("Property %s does not exist", Name));
  R.Seek(ValueAt);
  R.SkipValue();
  const std::string_view value = R.Slice(ValueAt, R.Position() - ValueAt);
  TStoredExtras& extras = EnsureStoredExtras(owner);
  if (TStoredProperty* kept = extras.FindProperty(Name))
    kept->Value = std::string(value);
  else
    extras.Properties.push_back(TStoredProperty{std::string(Name), std::string(value)});
}

void TModuleReader::ReadValue(TObject* Obj, const TPropInfo& P, const TPath& Path,
                              std::size_t NameAt, int Depth) {
  const TValueSite site{Obj, P, Path, NameAt, R.Position(), R.NextValue(), Depth};
  CodecOf(P.Kind()).Read(*this, site);
}

void TModuleReader::WrongKind(const TValueSite& S, const char* Expected) const {
  FailProp(S.ValueAt, S.Path,
           Format("Invalid property value: expected %s, found %s",
                  Expected ? Expected : CodecOf(S.P.Kind()).Expected, ValueKindName(S.Type)));
}

void TModuleReader::NeedWritable(const TValueSite& S) const {
  if (S.P.ReadOnly())
    FailProp(S.NameAt, S.Path, Format("Property %s is read-only", S.P.Name()));
}

void TModuleReader::BindEvent(TObject* Obj, const TPropInfo& P, const TPath& Path, std::size_t At,
                              const std::string& Handler) {
  if (!IsValidIdent(Handler))
    FailProp(At, Path, Format("Invalid property value: %s is not a method name", Handler));
  // While designing the handler's code is not there: keep the name.
  const TMethodInfo* m = FRoot->ComponentState().Contains(csDesigning)
                             ? nullptr
                             : FindMethod(FRoot->ClassType(), Handler);
  if (!m) {
    Assign(At, Path, [&] { P.SetHandlerName(Obj, Handler); });
    return;
  }
  bool fits = false;
  Assign(At, Path, [&] { fits = P.SetMethod(Obj, FRoot, *m); });
  if (!fits)
    FailProp(At, Path,
             Format("the method %s of %s does not have the parameters of %s", Handler,
                    FRoot->ClassName(), P.Name()));
}

void TModuleReader::ReadCollection(TCollection* C, const TPath& Path, int Depth) {
  CheckDepth(Depth);
  if (C->Count() > 0) {
    // A property stored twice: the first list's items go, and so must the
    // references still waiting to be bound on them.
    DropFixupsOf(C);
  }
  const TUpdateScope update(*C);
  Assign(R.Position(), Path, [&] { C->Clear(); });
  while (!R.EndOfList()) {
    // An item may be preceded by its index, which its position gives anyway.
    if (IsIntegerValue(R.NextValue()))
      R.ReadInteger();
    const std::size_t itemAt = R.Position();
    const TPath itemPath{&Path, {}, C->Count()};
    if (R.ReadValue() != TValueType::vaList)
      FailProp(itemAt, itemPath, "expected an item of the collection");
    TCollectionItem* item = nullptr;
    Assign(itemAt, itemPath, [&] { item = C->Add(); });
    ReadProperties(item, itemPath, Depth);
  }
  R.ReadListEnd();
}

void TModuleReader::ReadStringList(TStrings* S, const TPath& Path) {
  const std::size_t listAt = R.Position();
  if (R.ReadValue() != TValueType::vaList)
    FailProp(listAt, Path, "Invalid property value: expected a list of strings");
  std::vector<std::string> rows;
  while (!R.EndOfList()) {
    const std::size_t rowAt = R.Position();
    const TValueType t = R.NextValue();
    if (!IsStringValue(t))
      FailProp(rowAt, Path,
               Format("Invalid property value: expected a string, found %s", ValueKindName(t)));
    rows.push_back(R.ReadString());
  }
  R.ReadListEnd();
  Assign(listAt, Path, [&] {
    const TStringsUpdate update(*S);
    S->Clear();
    for (const std::string& row : rows)
      S->Add(row);
  });
}

void TModuleReader::DropFixupsOf(const TCollection* C) {
  std::erase_if(FFixups, [C](const TFixup& f) {
    const auto* p = dynamic_cast<const TPersistent*>(f.Instance);
    for (; p; p = p->GetOwner()) {
      if (p == C)
        return true;
    }
    return false;
  });
}

TComponent* TModuleReader::ResolveName(std::string_view Name) const {
  std::size_t dot = Name.find('.');
  const std::string_view first = Name.substr(0, dot);
  TComponent* c = FRoot->FindComponent(first);
  if (!c && (SameText(first, "Owner") || SameText(first, FRootName)))
    c = FRoot;
  if (!c && dot != std::string_view::npos) {
    // Another module, by its name: the open data modules and forms, unless
    // the caller binds those itself.
    if (FOptions.DeferModuleReferences)
      return nullptr;
    c = FindOpenModule(first);
  }
  while (c && dot != std::string_view::npos) {
    Name = Name.substr(dot + 1);
    dot = Name.find('.');
    const std::string_view part = Name.substr(0, dot);
    TComponent* next = c->FindComponent(part);
    if (!next && SameText(part, "Owner") && dot == std::string_view::npos)
      next = c;
    c = next;
  }
  return c;
}

void TModuleReader::ResolveFixups(TFormReadReport* Report) {
  for (const TFixup& f : FFixups) {
    TComponent* c = ResolveName(f.Name);
    const bool fits = c && c->InheritsFrom(f.Prop->PropClass());
    if (!c && FStrict)
      FailProp(f.Offset, f.Path(),
               Format("Invalid property value: no component is named %s", f.Name));
    if (!fits && FKeep) {
      // Kept by name, so that saving writes it back.
      if (auto* owner = dynamic_cast<TPersistent*>(f.Instance)) {
        TStoredExtras& extras = EnsureStoredExtras(owner);
        extras.RemoveReference(f.Prop->Name());
        extras.References.push_back(TStoredProperty{f.Prop->Name(), std::string(f.Name)});
      }
      if (c)
        f.Prop->SetObject(f.Instance, nullptr);
    }
    if (!fits && (!c || FKeep)) {
      if (Report)
        Report->UnresolvedReferences.push_back(
            {f.Instance, f.Path(), std::string(f.Name), R.Location(f.Offset), f.Prop});
      continue;
    }
    if (!fits)
      FailProp(f.Offset, f.Path(),
               Format("Invalid property value: %s is a %s, not a %s", f.Name, StoredClassNameOf(c),
                      f.Prop->PropClass()->Name));
    if (FStrict)
      if (TStoredExtras* extras = StoredExtrasOf(dynamic_cast<TPersistent*>(f.Instance)))
        extras->RemoveReference(f.Prop->Name());
    try {
      f.Prop->SetObject(f.Instance, c);
    } catch (Exception& e) {
      e.SetMessage(Where(f.Offset) + "Error reading " + f.Path() + ": " + e.Message());
      throw;
    }
  }
  FFixups.clear();
}

void TModuleReader::RunProperties(TComponent* Root, TObject* Obj) {
  FRoot = Root;
  FRootName = Root->Name();
  FStrict = true;
  const std::string name = ObjectPath(Obj);
  ReadProperties(Obj, TPath{nullptr, name}, 1);
  if (!R.AtEnd())
    Fail(R.Position(), "expected one property");
  ResolveFixups(nullptr);
}

}  // namespace streaming

using streaming::TModuleReader;

TStoredProperty* TStoredExtras::FindProperty(std::string_view Name) {
  for (TStoredProperty& p : Properties) {
    if (SameText(p.Name, Name))
      return &p;
  }
  return nullptr;
}

TStoredProperty* TStoredExtras::FindReference(std::string_view Name) {
  for (TStoredProperty& p : References) {
    if (SameText(p.Name, Name))
      return &p;
  }
  return nullptr;
}

void TStoredExtras::RemoveProperty(std::string_view Name) {
  std::erase_if(Properties, [Name](const TStoredProperty& p) { return SameText(p.Name, Name); });
}

void TStoredExtras::RemoveReference(std::string_view Name) {
  std::erase_if(References, [Name](const TStoredProperty& p) { return SameText(p.Name, Name); });
}

TStoredExtras::~TStoredExtras() {
  if (FStoredIn) {
    if (TStoredExtras* holder = StoredExtrasOf(FStoredIn))
      holder->RemoveChild(FSelf);
  }
  // Each is let go of first, so that none looks for this list as it goes.
  const std::vector<TComponent*> inside = std::move(Children);
  Children.clear();
  for (TComponent* c : inside) {
    if (auto* stored = dynamic_cast<TStoredComponent*>(c))
      stored->FParent = nullptr;
    else if (TStoredExtras* extras = StoredExtrasOf(c))
      extras->FStoredIn = nullptr;
  }
  // Last first, as an owner frees them.
  for (auto it = inside.rbegin(); it != inside.rend(); ++it)
    delete *it;
}

void TStoredExtras::RemoveChild(const TComponent* Child) {
  std::erase(Children, Child);
}

TStoredExtras* StoredExtrasOf(const TPersistent* Obj) noexcept {
  return Obj ? static_cast<TStoredExtras*>(Obj->StoredExtras()) : nullptr;
}

TStoredExtras& EnsureStoredExtras(TPersistent* Obj) {
  if (!Obj->StoredExtras())
    Obj->SetStoredExtras(std::make_unique<TStoredExtras>());
  return *static_cast<TStoredExtras*>(Obj->StoredExtras());
}

void AddStoredChild(TComponent* Parent, TComponent* Child) {
  if (auto* stored = dynamic_cast<TStoredComponent*>(Child)) {
    stored->SetParentComponent(Parent);
    return;
  }
  TStoredExtras& own = EnsureStoredExtras(Child);
  if (own.FStoredIn == Parent)
    return;
  if (own.FStoredIn) {
    if (TStoredExtras* holder = StoredExtrasOf(own.FStoredIn))
      holder->RemoveChild(Child);
  }
  own.FSelf = Child;
  own.FStoredIn = Parent;
  EnsureStoredExtras(Parent).Children.push_back(Child);
}

void TStoredComponent::SetParentComponent(TComponent* Value) {
  if (FParent == Value)
    return;
  if (FParent) {
    if (TStoredExtras* extras = StoredExtrasOf(FParent))
      extras->RemoveChild(this);
  }
  FParent = Value;
  if (FParent)
    EnsureStoredExtras(FParent).Children.push_back(this);
}

void TStoredComponent::BeforeDestruction() noexcept {
  if (FParent) {
    if (TStoredExtras* extras = StoredExtrasOf(FParent))
      extras->RemoveChild(this);
  }
  inherited::BeforeDestruction();
}

std::string_view StoredClassNameOf(const TComponent* C) noexcept {
  if (C->ClassType() == TStoredComponent::StaticClass())
    return static_cast<const TStoredComponent*>(C)->StoredClassName();
  return C->ClassName();
}

void AssignStoredProperty(TComponent* Root, TObject* Obj, std::string_view Property,
                          const std::string& SourceName) {
  std::string stream(Property);
  stream.push_back('\0');
  TFormReadOptions options;
  options.SourceName = SourceName;
  options.Designing = Root->ComponentState().Contains(csDesigning);
  options.KeepUnknown = true;
  TModuleReader(stream, options, nullptr).RunProperties(Root, Obj);
}

void BindReference(const TUnresolvedReference& Ref, TComponent* Target) {
  const std::string where = Ref.Location.empty() ? std::string() : Ref.Location + ": ";
  if (!Ref.Prop || !Ref.Instance || !Target)
    throw EReadError(where + "Error reading " + Ref.PropPath + ": nothing to bind");
  if (!Target->InheritsFrom(Ref.Prop->PropClass()))
    throw EReadError(Format("%sError reading %s: Invalid property value: %s is a %s, not a %s",
                            where, Ref.PropPath, Ref.Name, Target->ClassName(),
                            Ref.Prop->PropClass()->Name));
  try {
    Ref.Prop->SetObject(Ref.Instance, Target);
  } catch (Exception& e) {
    e.SetMessage(where + "Error reading " + Ref.PropPath + ": " + e.Message());
    throw;
  }
}

// ---------------------------------------------------------------------------

TComponent* ReadComponentResource(std::string_view Data, TComponent* Instance,
                                  const TFormReadOptions& Options, TFormReadReport* Report) {
  if (DetectFormFormat(Data) == TFormFormat::Text) {
    TTextPositionMap positions;
    TFormTextStyle style;
    const std::string binary = ObjectTextToBinary(
        Data, TTextReadOptions{Options.SourceName, Options.Encoding}, &positions, &style);
    TComponent* root = TModuleReader(binary, Options, &positions).Run(Instance, Report);
    if (Report)
      Report->TextStyle = style;
    return root;
  }
  if (Report)
    Report->TextStyle.reset();
  return TModuleReader(Data, Options, Options.TextPositions).Run(Instance, Report);
}

}  // namespace korvane
