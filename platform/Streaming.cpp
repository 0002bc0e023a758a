/*
 * Turns form streams into live components and live components back into streams, working from
 * property lists instead of code for each class. ReadComponentResource converts text to binary
 * first, and TModuleReader then works in fixed phases: create or take the root, read properties
 * and children recursively, bind component references, and call Loaded. References wait because a
 * property may name a component that comes later in the stream. TModuleWriter walks the same
 * structure and leaves out default values, so its layout and the reader's must change together.
 * FindUnboundHandlers afterwards lists the event names for which no method was bound.
 */
#include "platform/Streaming.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <limits>
#include <mutex>
#include <sstream>
#include <system_error>

#include <unistd.h>

#include "platform/DBTables.h"
#include "platform/Forms.h"
#include "platform/TypInfo.h"

namespace korvane {

namespace {

// Supplies the "found" half of the message for a wrong kind of value, while ExpectedFor supplies
// the other: "expected an integer, found a string". Kinds that differ only in storage size share
// one wording.
const char* ValueKindName(TValueType t) noexcept {
  switch (t) {
    case TValueType::vaNull:
      return "the end of a list";
    case TValueType::vaList:
      return "a list";
    case TValueType::vaInt8:
    case TValueType::vaInt16:
    case TValueType::vaInt32:
    case TValueType::vaInt64:
      return "an integer";
    case TValueType::vaExtended:
    case TValueType::vaSingle:
    case TValueType::vaCurrency:
    case TValueType::vaDate:
      return "a floating-point number";
    case TValueType::vaString:
    case TValueType::vaLString:
    case TValueType::vaWString:
    case TValueType::vaUTF8String:
      return "a string";
    case TValueType::vaIdent:
      return "an identifier";
    case TValueType::vaFalse:
    case TValueType::vaTrue:
      return "a boolean";
    case TValueType::vaBinary:
      return "binary data";
    case TValueType::vaSet:
      return "a set";
    case TValueType::vaNil:
      return "nil";
    case TValueType::vaCollection:
      return "a collection";
  }
  return "a value";
}

const char* ExpectedFor(TPropKind k) noexcept {
  switch (k) {
    case TPropKind::Integer:
    case TPropKind::Int64:
      return "an integer";
    case TPropKind::Boolean:
      return "True or False";
    case TPropKind::Enumeration:
      return "an identifier";
    case TPropKind::Set:
      return "a set";
    case TPropKind::String:
      return "a string";
    case TPropKind::Float:
      return "a number";
    case TPropKind::Object:
      return "its properties by dotted names";
    case TPropKind::Component:
      return "a component name or nil";
    case TPropKind::Collection:
      return "a collection";
    case TPropKind::Strings:
      return "a list of strings";
    case TPropKind::Binary:
      return "binary data";
    case TPropKind::Event:
      return "a handler name";
  }
  return "a value";
}

bool IsIntegerValue(TValueType t) noexcept {
  return t == TValueType::vaInt8 || t == TValueType::vaInt16 || t == TValueType::vaInt32 ||
         t == TValueType::vaInt64;
}

bool IsStringValue(TValueType t) noexcept {
  return t == TValueType::vaString || t == TValueType::vaLString || t == TValueType::vaWString ||
         t == TValueType::vaUTF8String;
}

// Integers count as well, since a whole number may be stored as one even for a floating-point
// property; ReadValue converts it.
bool IsFloatValue(TValueType t) noexcept {
  return t == TValueType::vaExtended || t == TValueType::vaSingle || t == TValueType::vaCurrency ||
         t == TValueType::vaDate || IsIntegerValue(t);
}

bool IsIdentValue(TValueType t) noexcept {
  return t == TValueType::vaIdent || t == TValueType::vaFalse || t == TValueType::vaTrue ||
         t == TValueType::vaNil || t == TValueType::vaNull;
}

// An item of a collection, for messages: "VYXKorvane1.Tables[0]".
std::string ItemPath(const std::string& Owner, const std::string& Prop, int Index) {
  return Format("%s.%s[%d]", Owner, Prop, Index);
}

// A name, or names joined by single dots.
bool IsQualifiedName(std::string_view s) noexcept {
  for (;;) {
    const std::size_t dot = s.find('.');
    // Without a dot the count is npos and the whole rest is tested. "Form1.Table1" tests "Form1",
    // then "Table1".
    if (!IsValidIdent(s.substr(0, dot)))
      return false;
    if (dot == std::string_view::npos)
      return true;
    s = s.substr(dot + 1);
  }
}

// The path by which messages name an object of a module: a component by
// its name, an item by its collection and position, a sub-object by the
// property that holds it ("VYXKorvane1.Tables[0]").
std::string ObjectPath(const TObject* Obj) {
  // A component without a name is shown by its class in angle brackets, such as "<TButton>".
  if (const auto* c = dynamic_cast<const TComponent*>(Obj))
    return c->Name().empty() ? std::string("<").append(c->ClassName()).append(">") : c->Name();
  if (const auto* item = dynamic_cast<const TCollectionItem*>(Obj)) {
    // The collection is itself an owned object, so the recursive call finds the property that
    // holds it and this adds the position.
    if (item->Collection())
      return ObjectPath(item->Collection()) + "[" + std::to_string(item->Index()) + "]";
  } else if (const auto* p = dynamic_cast<const TPersistent*>(Obj)) {
    if (const TPersistent* owner = p->GetOwner()) {
      for (const TPropInfo* prop : GetPropList(owner->ClassType())) {
        // Component properties are left out: they point at objects that live elsewhere, and a
        // match there would give a wrong path.
        const bool holds = prop->Kind() == TPropKind::Object ||
                           prop->Kind() == TPropKind::Collection ||
                           prop->Kind() == TPropKind::Strings;
        if (holds && prop->GetObject(owner) == Obj)
          return ObjectPath(owner) + "." + prop->Name();
      }
    }
  }
  // Reached by an item without a collection and by an object whose owner has no property holding
  // it.
  return Obj->ClassName();
}

// ---------------------------------------------------------------------------
// The reader: the binary stream value by value into live objects.

// Where in the module a value belongs, for messages, built only when one is
// needed: "VYXKorvane1.Tables[0].TableToOpen".
struct TPath {
  // Nodes are linked by plain pointers, mostly to the stack of the calling methods, so a parent
  // must outlive the nodes below it.
  const TPath* Parent = nullptr;
  std::string_view Name;  // an object or a property
  int Index = -1;         // an item of the collection Parent

  void AppendTo(std::string& Out) const {
    if (Parent) {
      Parent->AppendTo(Out);
      // An item is written as its position alone, with no dot and no Name: "Tables" with index 0
      // gives "Tables[0]".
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
  std::string Str() const {
    std::string s;
    AppendTo(s);
    return s;
  }
};

class TModuleReader {
 public:
  // Positions: the stream was converted from text with this map.
  TModuleReader(std::string_view Stream, const TFormReadOptions& Options,
                const TTextPositionMap* Positions)
      : R(Stream, Options.SourceName.empty() ? "form" : Options.SourceName), FOptions(Options) {
    R.SetTextPositions(Positions);
  }

  TComponent* Run(TComponent* Instance, TFormReadReport* Report);

 private:
  // A component reference that waits until the whole module has been read. Name is a view, so the
  // stream must stay in memory until ResolveFixups is done.
  struct TFixup {
    TObject* Instance;
    const TPropInfo* Prop;
    std::string_view Name;  // the stored name, in the stream
    std::size_t Offset;
    // The property, for messages: found again from the instance.
    std::string Path() const { return ObjectPath(Instance) + "." + Prop->Name(); }
  };

  std::string Where(std::size_t Offset) const;
  [[noreturn]] void Fail(std::size_t Offset, const std::string& What) const {
    throw EReadError(Where(Offset) + What);
  }
  [[noreturn]] void FailProp(std::size_t Offset, const std::string& Path,
                             const std::string& What) const {
    Fail(Offset, "Error reading " + Path + ": " + What);
  }
  [[noreturn]] void FailProp(std::size_t Offset, const TPath& Path, const std::string& What) const {
    FailProp(Offset, Path.Str(), What);
  }

  // Runs a setter; its exception keeps its class and gains the property's name.
  template <typename F>
  void Assign(std::size_t Offset, const TPath& Path, F&& Set) {
    try {
      Set();
    } catch (Exception& e) {
      // The message is changed in place and the same object thrown on, which keeps its class for
      // callers that catch by type. Exceptions not derived from Exception pass without the prefix.
      e.SetMessage(Where(Offset) + "Error reading " + Path.Str() + ": " + e.Message());
      throw;
    }
  }

  void CheckDepth(int Depth) const {
    // The root is level 1 and its children level 2; each nested component or collection adds one.
    // The limit keeps a damaged or extreme stream from using up the call stack, since reading is
    // recursive.
    if (Depth > MaxFormNesting)
      Fail(R.Position(),
           Format("objects and collections nest deeper than %d levels", MaxFormNesting));
  }

  TClass ClassByName(std::string_view Name, std::size_t Offset);
  const TPropList& PropsOf(TClass C);
  void ReadComponent(TComponent* Parent, int Depth);
  void ReadProperties(TObject* Obj, const TPath& ObjPath, int Depth);
  void ReadProperty(TObject* Obj, const TPath& ObjPath, std::string_view Name, std::size_t NameAt,
                    int Depth);
  void ReadValue(TObject* Obj, const TPropInfo& P, const TPath& Path, std::size_t NameAt,
                 int Depth);
  void ReadCollection(TCollection* C, const TPath& Path, int Depth);
  void ReadStringList(TStrings* S, const TPath& Path);
  void BindEvent(TObject* Obj, const TPropInfo& P, const TPath& Path, std::size_t At,
                 const std::string& Handler);
  void DropFixupsOf(const TCollection* C);
  TComponent* ResolveName(std::string_view Name) const;
  void ResolveFixups(TFormReadReport* Report);
  void Cleanup(bool CreatedRoot) noexcept;

  TBinaryFormReader R;
  // Held by reference, so the options must outlive the reader.
  const TFormReadOptions& FOptions;
  TComponent* FRoot = nullptr;
  // Taken after the root has received its name from the stream, as references may name the root
  // itself.
  std::string FRootName;
  // Components in the order read (the root first): their Loaded runs in
  // this order. FLoadedAt holds where each one's header stands.
  std::vector<TComponent*> FLoaded;
  std::vector<std::size_t> FLoadedAt;
  // Only the components made by this read, without the root and without inherited ones: these are
  // what Cleanup may delete when the root belongs to the caller.
  std::vector<TComponent*> FCreated;
  std::vector<TFixup> FFixups;
  // The last class looked up by name and by property list: modules hold
  // runs of components of one class.
  std::string FLastClassName;
  TClass FLastClass = nullptr;
  TClass FLastPropClass = nullptr;
  const TPropList* FLastProps = nullptr;
};

// A text file was converted first: its errors give the line and column in
// the text through the conversion's map, as offsets of the converted stream
// would mean nothing to its reader.
std::string TModuleReader::Where(std::size_t Offset) const {
  return R.Location(Offset) + ": ";
}

TClass TModuleReader::ClassByName(std::string_view Name, std::size_t Offset) {
  // The exact comparison comes first because it is cheap and usually enough within a run of one
  // class; SameText then accepts another case.
  if (FLastClass && (FLastClassName == Name || SameText(FLastClassName, Name)))
    return FLastClass;
  TClass c = GetClass(Name);
  // Thrown before the last class is replaced, so a failed lookup leaves the remembered pair
  // matching.
  if (!c)
    throw EClassNotFound(Where(Offset) + Format("Class %s not found", Name));
  FLastClassName = std::string(Name);
  FLastClass = c;
  return c;
}

const TPropList& TModuleReader::PropsOf(TClass C) {
  if (C != FLastPropClass) {
    // A pointer to the list is kept, and fixups keep pointers to its entries, so the lists must
    // stay in place while the reader is in use.
    FLastProps = &GetPropList(C);
    FLastPropClass = C;
  }
  return *FLastProps;
}

TComponent* TModuleReader::Run(TComponent* Instance, TFormReadReport* Report) {
  // Decides what a failure undoes: a root made here is deleted, one passed in is kept.
  const bool createdRoot = Instance == nullptr;
  try {
    R.ReadSignature();
    const std::size_t at = R.Position();
    const TComponentHeader h = R.ReadComponentHeader();
    // The header ends with the name, which follows a single length byte. If "Form1" ends at
    // position 20, the name starts at 20 - 1 - 5 = 14, counting that byte.
    const std::size_t nameAt = R.Position() - 1 - h.Name.size();
    const TPath path{nullptr, h.Name.empty() ? std::string_view(h.ClassName) : h.Name};
    if (createdRoot) {
      const TClass c = ClassByName(h.ClassName, at);
      // The class must have a way to create instances and must be a component, as the result is
      // used as the root and as owner of the rest.
      if (!c->CreateComponent || !c->InheritsFrom(TComponent::StaticClass()))
        Fail(at, Format("Cannot create an instance of %s", h.ClassName));
      Assign(at, path, [&] { FRoot = c->CreateComponent(FOptions.Owner); });
    } else {
      FRoot = Instance;
    }
    // Set before any property is assigned, so that setters can tell loading from a change made by
    // the program; TCustomCheckBox::SetState, for one, raises no click now.
    FRoot->SetComponentStateFlag(csLoading, true);
    FRoot->SetComponentStateFlag(csReading, true);
    FLoaded.push_back(FRoot);
    FLoadedAt.push_back(at);
    if (!h.Name.empty())
      Assign(nameAt, path, [&] { FRoot->SetName(h.Name); });
    FRootName = FRoot->Name();
    ReadProperties(FRoot, path, 1);
    // The root's children follow its property list and have an end mark of their own.
    while (!R.EndOfList())
      ReadComponent(FRoot, 2);
    R.ReadListEnd();
    // Anything behind the root's end mark means that the stream is not one whole module.
    if (!R.AtEnd())
      Fail(R.Position(), "expected the end of the stream after the root object");
    // Before the first Loaded, so that these methods find their references bound even to
    // components that stand later in the stream.
    ResolveFixups(Report);
    // The reading flag goes from all of them before any Loaded runs, while the loading flag stays
    // on each until its own Loaded has returned.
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
  // The components were created with the root as their owner, so deleting the root frees them too.
  if (CreatedRoot) {
    if (FRoot)
      delete FRoot;
    FRoot = nullptr;
    return;
  }
  // Flags are cleared before anything is deleted, because this list also holds the components
  // freed below. Values already assigned to the caller's instance are not put back.
  for (TComponent* c : FLoaded) {
    c->SetComponentStateFlag(csReading, false);
    c->SetComponentStateFlag(csLoading, false);
  }
  // Last first, as an owner frees them.
  for (auto it = FCreated.rbegin(); it != FCreated.rend(); ++it)
    delete *it;
}

// Reads one component with everything below it: header, properties up to an end mark, then
// children up to a second one. TModuleWriter::WriteComponent lays them out in the same order.
void TModuleReader::ReadComponent(TComponent* Parent, int Depth) {
  CheckDepth(Depth);
  const std::size_t at = R.Position();
  const TComponentHeader h = R.ReadComponentHeader();
  const std::size_t nameAt = R.Position() - 1 - h.Name.size();
  const TPath path{nullptr, h.Name.empty() ? std::string_view(h.ClassName) : h.Name};
  TComponent* c = nullptr;
  if (h.Flags & ffInherited) {
    // The ancestor's form already made it: read into that one.
    c = h.Name.empty() ? nullptr : FRoot->FindComponent(h.Name);
    // A header without a name cannot be matched with an existing component and fails here as well.
    if (!c)
      Fail(nameAt, Format("the inherited component %s does not exist in %s", path.Name, FRootName));
  } else {
    const TClass cls = ClassByName(h.ClassName, at);
    if (!cls->CreateComponent || !cls->InheritsFrom(TComponent::StaticClass()))
      Fail(at, Format("Cannot create an instance of %s", h.ClassName));
    // The root owns components at every depth, which lets FindComponent on the root find them by
    // name. The visual parent is a separate matter, set further down.
    Assign(at, path, [&] { c = cls->CreateComponent(FRoot); });
    // Recorded at once, so that a failure in the naming below still leaves the component where
    // Cleanup finds it.
    FCreated.push_back(c);
    c->SetComponentStateFlag(csLoading, true);
    c->SetComponentStateFlag(csReading, true);
    if (!h.Name.empty())
      Assign(nameAt, path, [&] { c->SetName(h.Name); });
  }
  FLoaded.push_back(c);
  FLoadedAt.push_back(at);
  // Components below the root's direct children get their parent here, before their properties are
  // read, so that setters can already use it.
  if (Parent != FRoot)
    Assign(at, path, [&] { c->SetParentComponent(Parent); });
  // Passes the component's own depth; a collection among the properties adds a level by itself.
  ReadProperties(c, path, Depth);
  while (!R.EndOfList())
    ReadComponent(c, Depth + 1);
  R.ReadListEnd();
}

void TModuleReader::ReadProperties(TObject* Obj, const TPath& ObjPath, int Depth) {
  while (!R.EndOfList()) {
    const std::size_t at = R.Position();
    const std::string_view name = R.ReadStrView();
    // An empty name cannot belong to a property, so the stream is refused here instead of
    // reporting a missing property with a blank name.
    if (name.empty())
      FailProp(at, ObjPath, "expected a property name");
    ReadProperty(Obj, ObjPath, name, at, Depth);
  }
  R.ReadListEnd();
}

// Errors about the property (it does not exist, cannot be written) name the
// place of its name; errors about its value, the setter's included, the
// place of the value.
void TModuleReader::ReadProperty(TObject* Obj, const TPath& ObjPath, std::string_view Name,
                                 std::size_t NameAt, int Depth) {
  // Always throws, so the code after a call can rely on the pointer it tested.
  const auto missing = [&](const TPath& where, std::string_view part) {
    FailProp(NameAt, TPath{&where, part}, Format("Property %s does not exist", part));
  };
  std::size_t dot = Name.find('.');
  if (dot == std::string_view::npos) {
    const TPropInfo* p = PropsOf(Obj->ClassType()).Find(Name);
    if (!p)
      missing(ObjPath, Name);
    ReadValue(Obj, *p, TPath{&ObjPath, Name}, NameAt, Depth);
    return;
  }
  // A dotted name walks into sub-objects (Font.Name) or names the rows of a
  // string list (SQL.Strings). The path nodes must stay where they are.
  std::vector<TPath> nodes;
  // One node for each part: "Font.Name" has one dot and needs two. Without the reserve, growth
  // would move the nodes and break the pointers between them.
  nodes.reserve(static_cast<std::size_t>(std::count(Name.begin(), Name.end(), '.')) + 1);
  const TPath* where = &ObjPath;
  TObject* obj = Obj;
  std::string_view rest = Name;
  for (;;) {
    dot = rest.find('.');
    const std::string_view part = rest.substr(0, dot);
    const TPropInfo* p = PropsOf(obj->ClassType()).Find(part);
    if (!p)
      missing(*where, part);
    where = &nodes.emplace_back(TPath{where, part});
    // The last part is the property that gets the value; the parts before it only lead to the
    // object that has it.
    if (dot == std::string_view::npos) {
      ReadValue(obj, *p, *where, NameAt, Depth);
      return;
    }
    rest = rest.substr(dot + 1);
    // "Strings" is a fixed word here, not a property to look up. For "SQL.Strings" the part is
    // "SQL" and the rest "Strings", and the rows go into the list that SQL holds.
    if (p->Kind() == TPropKind::Strings && SameText(rest, "Strings")) {
      auto* list = static_cast<TStrings*>(p->GetObject(obj));
      if (!list)
        FailProp(NameAt, *where, "the string list does not exist");
      ReadStringList(list, TPath{where, rest});
      return;
    }
    // Only a sub-object can have further parts. "Caption.Size" on a string property reports that
    // Size does not exist below Caption.
    if (p->Kind() != TPropKind::Object)
      missing(*where, rest.substr(0, rest.find('.')));
    obj = p->GetObject(obj);
    if (!obj)
      FailProp(NameAt, *where, "the object does not exist");
  }
}

// Handles one value by the property's kind: check the stored kind, read it, check its range or
// name, then assign. The checks run before the setter, so a bad value never reaches the object.
void TModuleReader::ReadValue(TObject* Obj, const TPropInfo& P, const TPath& Path,
                              std::size_t NameAt, int Depth) {
  const std::size_t valueAt = R.Position();
  // Only looks at the kind; the value stays in the stream for the typed read that follows.
  const TValueType t = R.NextValue();
  const auto wrongKind = [&] {
    FailProp(valueAt, Path,
             Format("Invalid property value: expected %s, found %s", ExpectedFor(P.Kind()),
                    ValueKindName(t)));
  };
  // Called after the kind, and where needed the value, has been checked, so for a property that is
  // wrong in both ways the value's fault is reported first.
  const auto needWritable = [&] {
    if (P.ReadOnly())
      FailProp(NameAt, Path, Format("Property %s is read-only", P.Name()));
  };
  switch (P.Kind()) {
    case TPropKind::Integer:
    case TPropKind::Int64: {
      if (!IsIntegerValue(t))
        wrongKind();
      const std::int64_t v = R.ReadInteger();
      // An Integer property takes 32 bits although the stream may hold 64: 2147483648 is refused
      // here, while an Int64 property accepts it.
      if (P.Kind() == TPropKind::Integer && (v < std::numeric_limits<std::int32_t>::min() ||
                                             v > std::numeric_limits<std::int32_t>::max()))
        FailProp(valueAt, Path, Format("Invalid property value: %s is out of range", IntToStr(v)));
      needWritable();
      Assign(valueAt, Path, [&] { P.SetOrd(Obj, v); });
      return;
    }
    case TPropKind::Boolean: {
      if (t != TValueType::vaFalse && t != TValueType::vaTrue)
        wrongKind();
      const bool v = R.ReadBoolean();
      needWritable();
      Assign(valueAt, Path, [&] { P.SetOrd(Obj, v ? 1 : 0); });
      return;
    }
    case TPropKind::Enumeration: {
      if (!IsIdentValue(t))
        wrongKind();
      const std::string ident = R.ReadIdent();
      const int v = P.EnumType()->Value(ident);
      // A negative result means the name is not in the enumeration.
      if (v < 0)
        FailProp(valueAt, Path,
                 Format("Invalid property value: %s is not a value of %s", ident,
                        P.EnumType()->TypeName()));
      needWritable();
      Assign(valueAt, Path, [&] { P.SetOrd(Obj, v); });
      return;
    }
    case TPropKind::Set: {
      if (t != TValueType::vaSet)
        wrongKind();
      std::uint64_t bits = 0;
      for (const std::string& e : R.ReadSet()) {
        const int v = P.EnumType()->Value(e);
        // The set is kept in 64 bits, so a position above 63 has no bit, and shifting that far
        // would be undefined.
        if (v < 0 || v > 63)
          FailProp(valueAt, Path,
                   Format("Invalid property value: %s is not a value of %s", e,
                          P.EnumType()->TypeName()));
        // Members at positions 0 and 3 give 1 + 8 = 9. The 1 must be 64 bits wide, or positions
        // from 32 up would be lost.
        bits |= std::uint64_t{1} << v;
      }
      needWritable();
      Assign(valueAt, Path, [&] { P.SetOrd(Obj, static_cast<std::int64_t>(bits)); });
      return;
    }
    case TPropKind::String: {
      if (!IsStringValue(t))
        wrongKind();
      const std::string v = R.ReadString();
      needWritable();
      Assign(valueAt, Path, [&] { P.SetStr(Obj, v); });
      return;
    }
    case TPropKind::Float: {
      if (!IsFloatValue(t))
        wrongKind();
      // Each form needs its own read call, as an integer is stored differently from a
      // floating-point number.
      const long double v =
          IsIntegerValue(t) ? static_cast<long double>(R.ReadInteger()) : R.ReadFloat();
      needWritable();
      Assign(valueAt, Path, [&] { P.SetFloat(Obj, v); });
      return;
    }
    case TPropKind::Component: {
      if (t != TValueType::vaNil && t != TValueType::vaIdent)
        wrongKind();
      needWritable();
      // Nil needs no lookup and is assigned at once; only names wait for ResolveFixups.
      if (t == TValueType::vaNil) {
        R.ReadValue();
        Assign(valueAt, Path, [&] { P.SetObject(Obj, nullptr); });
        return;
      }
      // The name stays in the stream until the references are bound.
      R.ReadValue();
      const std::string_view name = R.ReadStrView();
      // Checks the form of the name only. Whether such a component exists is not known until the
      // whole module has been read.
      if (!IsQualifiedName(name))
        FailProp(valueAt, Path, Format("Invalid property value: %s is not a component name", name));
      FFixups.push_back(TFixup{Obj, &P, name, valueAt});
      return;
    }
    case TPropKind::Collection: {
      if (t != TValueType::vaCollection)
        wrongKind();
      R.ReadValue();
      // The cast relies on the property's kind alone, so a property declared as a collection must
      // really hold one.
      auto* c = static_cast<TCollection*>(P.GetObject(Obj));
      if (!c)
        FailProp(NameAt, Path, "the collection does not exist");
      ReadCollection(c, Path, Depth + 1);
      return;
    }
    case TPropKind::Strings: {
      if (t != TValueType::vaList)
        wrongKind();
      // Unlike a collection's, the list's opening mark is left in the stream, because
      // ReadStringList reads it itself. The dotted "SQL.Strings" form relies on that as well.
      auto* list = static_cast<TStrings*>(P.GetObject(Obj));
      if (!list)
        FailProp(NameAt, Path, "the string list does not exist");
      ReadStringList(list, Path);
      return;
    }
    case TPropKind::Binary: {
      if (t != TValueType::vaBinary)
        wrongKind();
      const std::string bytes = R.ReadBinary();
      Assign(valueAt, Path, [&] { P.SetBinary(Obj, bytes); });
      return;
    }
    case TPropKind::Event: {
      if (t != TValueType::vaNil && t != TValueType::vaIdent)
        wrongKind();
      if (t == TValueType::vaNil) {
        R.ReadValue();
        Assign(valueAt, Path, [&] { P.SetHandlerName(Obj, {}); });
        return;
      }
      // The handler is bound at once, not deferred: it is looked up in the root's class, which is
      // known from the start.
      BindEvent(Obj, P, Path, valueAt, R.ReadIdent());
      return;
    }
    case TPropKind::Object:
      // A sub-object has no value of its own and is reached only through dotted names, so any
      // value here is wrong.
      wrongKind();
  }
}

void TModuleReader::BindEvent(TObject* Obj, const TPropInfo& P, const TPath& Path, std::size_t At,
                              const std::string& Handler) {
  if (!IsValidIdent(Handler))
    FailProp(At, Path, Format("Invalid property value: %s is not a method name", Handler));
  // While designing the handler's code is not there: keep the name.
  const TMethodInfo* m = FRoot->ComponentState().Contains(csDesigning)
                             ? nullptr
                             : FindMethod(FRoot->ClassType(), Handler);
  // A handler that is not found is no error. The name stays with the property, and
  // FindUnboundHandlers can list it later.
  if (!m) {
    Assign(At, Path, [&] { P.SetHandlerName(Obj, Handler); });
    return;
  }
  bool fits = false;
  Assign(At, Path, [&] { fits = P.SetMethod(Obj, FRoot, *m); });
  // Raised outside Assign, which would otherwise put the place and the property's path before the
  // message a second time.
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
  C->BeginUpdate();
  // Ends the update on every way out, so an error in the middle of an item does not leave the
  // collection locked in its updating state.
  struct TEndUpdate {
    TCollection* C;
    ~TEndUpdate() { C->EndUpdate(); }
  } endUpdate{C};
  // Items are replaced, not added to: those the collection already had, from its constructor or an
  // earlier value, go first.
  Assign(R.Position(), Path, [&] { C->Clear(); });
  while (!R.EndOfList()) {
    // An item may be preceded by its index, which its position gives anyway.
    if (IsIntegerValue(R.NextValue()))
      R.ReadInteger();
    const std::size_t itemAt = R.Position();
    // The count before Add is the position the new item will get, so errors while creating it
    // already name the right one.
    const TPath itemPath{&Path, {}, C->Count()};
    if (R.ReadValue() != TValueType::vaList)
      FailProp(itemAt, itemPath, "expected an item of the collection");
    TCollectionItem* item = nullptr;
    Assign(itemAt, itemPath, [&] { item = C->Add(); });
    // Items do not add a level themselves; only a collection or component inside them does.
    ReadProperties(item, itemPath, Depth);
  }
  R.ReadListEnd();
}

void TModuleReader::ReadStringList(TStrings* S, const TPath& Path) {
  const std::size_t listAt = R.Position();
  if (R.ReadValue() != TValueType::vaList)
    FailProp(listAt, Path, "Invalid property value: expected a list of strings");
  // All rows are read before the list is touched, so a malformed stream leaves the old rows in
  // place.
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
    // The update is ended on success and on failure alike, so that a throwing Add does not leave
    // the list in its updating state.
    S->BeginUpdate();
    try {
      S->Clear();
      for (const std::string& row : rows)
        S->Add(row);
    } catch (...) {
      S->EndUpdate();
      throw;
    }
    S->EndUpdate();
  });
}

// Removes waiting references of everything inside the collection, which would point at freed items
// once it is cleared.
void TModuleReader::DropFixupsOf(const TCollection* C) {
  std::erase_if(FFixups, [C](const TFixup& f) {
    const auto* p = dynamic_cast<const TPersistent*>(f.Instance);
    // Climbs from the object to its owners, so a reference on a sub-object of an item is found as
    // well as one on the item itself.
    for (; p; p = p->GetOwner()) {
      if (p == C)
        return true;
    }
    return false;
  });
}

// Finds the module by the first part of a dotted name and then goes down part by part. For
// "DataModule1.Table1", unknown in the root, the Screen supplies DataModule1, and Table1 is looked
// up among its components. Null means not found.
TComponent* TModuleReader::ResolveName(std::string_view Name) const {
  std::size_t dot = Name.find('.');
  const std::string_view first = Name.substr(0, dot);
  TComponent* c = FRoot->FindComponent(first);
  // Tried only after the root's components, so a component with the same name as its root wins.
  if (!c && (SameText(first, "Owner") || SameText(first, FRootName)))
    c = FRoot;
  // A name without a dot never leaves the module, so a misspelled local name cannot be bound to
  // some other form by chance.
  if (!c && dot != std::string_view::npos && Screen) {
    // Another module, by its name: the forms and data modules of the Screen.
    for (int i = 0; i < Screen->DataModuleCount() && !c; ++i) {
      if (SameText(Screen->DataModules(i)->Name(), first))
        c = Screen->DataModules(i);
    }
    for (int i = 0; i < Screen->FormCount() && !c; ++i) {
      if (SameText(Screen->Forms(i)->Name(), first))
        c = Screen->Forms(i);
    }
  }
  while (c && dot != std::string_view::npos) {
    Name = Name.substr(dot + 1);
    dot = Name.find('.');
    const std::string_view part = Name.substr(0, dot);
    TComponent* next = c->FindComponent(part);
    // As the last part, "Owner" stands for the component reached so far: "Form2.Owner" is Form2
    // itself. ReferenceName writes such names for modules.
    if (!next && SameText(part, "Owner") && dot == std::string_view::npos)
      next = c;
    c = next;
  }
  return c;
}

// Binds the waiting references in the order read. A name not found is not an error: the property
// keeps its value, and the report, when given, lists it.
void TModuleReader::ResolveFixups(TFormReadReport* Report) {
  for (const TFixup& f : FFixups) {
    TComponent* c = ResolveName(f.Name);
    if (!c) {
      if (Report)
        Report->UnresolvedReferences.push_back(
            {f.Instance, f.Path(), std::string(f.Name), R.Location(f.Offset)});
      continue;
    }
    // Checked before the assignment, as SetObject takes any object and its setter would treat it
    // as the declared class.
    if (!c->InheritsFrom(f.Prop->PropClass()))
      FailProp(f.Offset, f.Path(),
               Format("Invalid property value: %s is a %s, not a %s", f.Name, c->ClassName(),
                      f.Prop->PropClass()->Name));
    try {
      f.Prop->SetObject(f.Instance, c);
    } catch (Exception& e) {
      e.SetMessage(Where(f.Offset) + "Error reading " + f.Path() + ": " + e.Message());
      throw;
    }
  }
  FFixups.clear();
}

// ---------------------------------------------------------------------------
// The writer.

class TModuleWriter {
 public:
  // Writes from the root down and never takes ownership; the root must stay alive until Run
  // returns.
  explicit TModuleWriter(TComponent* Root) : FRoot(Root) {}

  std::string Run() {
    W.WriteSignature();
    WriteComponent(FRoot);
    return W.TakeData();
  }

 private:
  // Marks a component as being written for as long as this object lives, so the flag is cleared
  // even when a property fails to write.
  struct TWriting {
    TComponent* C;
    explicit TWriting(TComponent* c) : C(c) { C->SetComponentStateFlag(csWriting, true); }
    ~TWriting() { C->SetComponentStateFlag(csWriting, false); }
    TWriting(const TWriting&) = delete;
    TWriting& operator=(const TWriting&) = delete;
  };

  void WriteComponent(TComponent* C) {
    TWriting writing(C);
    W.WriteComponentHeader(TComponentHeader{0, 0, C->ClassName(), C->Name()});
    WriteProperties(C, C == FRoot, {});
    // The first end mark closes the properties and the one below closes the children. Both are
    // written even when a list is empty, since the reader expects two.
    W.WriteListEnd();
    // The children are reported by the component itself through the callback, with the root passed
    // along, and each is written completely before the next.
    C->GetChildren([this](TComponent* child) { WriteComponent(child); }, FRoot);
    W.WriteListEnd();
  }

  // Published properties first, then the defined ones (binary data, the
  // designer position), each group in declared order.
  void WriteProperties(const TObject* Obj, bool IsRoot, const std::string& Prefix) {
    const TPropList& props = GetPropList(Obj->ClassType());
    // Pass 0 takes the published properties and pass 1 the defined ones, so one list serves both
    // groups without being sorted.
    for (int pass = 0; pass < 2; ++pass) {
      for (const TPropInfo* p : props) {
        if (p->IsDefinedProperty() != (pass == 1))
          continue;
        // Only the root's own properties are held to NotOnRoot; its sub-objects and collection
        // items are written with IsRoot false.
        if ((IsRoot && p->NotOnRoot()) || !p->IsStored(Obj))
          continue;
        WriteProperty(Obj, *p, Prefix + p->Name());
      }
    }
  }

  void WriteProperty(const TObject* Obj, const TPropInfo& P, const std::string& Name) {
    if (P.Kind() == TPropKind::Object) {
      // A sub-object is flattened: its properties are written with the name as prefix, as in
      // "Font.Name", which ReadProperty takes apart again. If all of them have default values,
      // nothing is written.
      if (const TObject* sub = P.GetObject(Obj))
        WriteProperties(sub, false, Name + ".");
      return;
    }
    // A value left out is not reset on reading, so the declared default must equal what the
    // constructor sets; otherwise the property would change on a round trip.
    if (P.IsDefaultValue(Obj))
      return;
    switch (P.Kind()) {
      case TPropKind::Integer:
      case TPropKind::Int64:
        W.WriteStr(Name);
        W.WriteInteger(P.GetOrd(Obj));
        return;
      case TPropKind::Boolean:
        W.WriteStr(Name);
        W.WriteBoolean(P.GetOrd(Obj) != 0);
        return;
      case TPropKind::Enumeration: {
        const std::int64_t v = P.GetOrd(Obj);
        const char* ident = P.EnumType()->Name(v);
        // A value without a name cannot be written as an identifier, and writing stops instead of
        // storing something that could not be read back.
        if (!ident)
          throw EWriteError(Format("Error writing %s: %s is not a value of %s", Name, IntToStr(v),
                                   P.EnumType()->TypeName()));
        W.WriteStr(Name);
        W.WriteIdent(ident);
        return;
      }
      case TPropKind::Set: {
        const auto bits = static_cast<std::uint64_t>(P.GetOrd(Obj));
        std::vector<std::string> members;
        for (int i = 0; i < 64; ++i) {
          // Goes through the bits from the lowest: the value 9 gives the members at positions 0
          // and 3.
          if (!(bits & (std::uint64_t{1} << i)))
            continue;
          const char* ident = P.EnumType()->Name(i);
          if (!ident)
            throw EWriteError(Format("Error writing %s: %d is not a value of %s", Name, i,
                                     P.EnumType()->TypeName()));
          members.emplace_back(ident);
        }
        W.WriteStr(Name);
        W.WriteSet(members);
        return;
      }
      case TPropKind::String:
        W.WriteStr(Name);
        W.WriteString(P.GetStr(Obj));
        return;
      case TPropKind::Float:
        W.WriteStr(Name);
        W.WriteFloat(P.GetFloat(Obj));
        return;
      case TPropKind::Component: {
        const std::string ref = ReferenceName(static_cast<const TComponent*>(P.GetObject(Obj)));
        if (ref.empty())
          return;  // a component without a name cannot be named
        W.WriteStr(Name);
        W.WriteIdent(ref);
        return;
      }
      case TPropKind::Collection: {
        const auto* c = static_cast<const TCollection*>(P.GetObject(Obj));
        W.WriteStr(Name);
        W.WriteCollectionBegin();
        // Each item is a list of properties without a class name or index. The reader creates it
        // with Add and numbers it by its place in the stream, so the order is kept.
        for (int i = 0; i < c->Count(); ++i) {
          W.WriteListBegin();
          WriteProperties(c->GetItem(i), false, {});
          W.WriteListEnd();
        }
        W.WriteListEnd();
        return;
      }
      case TPropKind::Strings: {
        const auto* s = static_cast<const TStrings*>(P.GetObject(Obj));
        // The suffix leads ReadProperty to the string list: SQL is stored as "SQL.Strings".
        W.WriteStr(Name + ".Strings");
        W.WriteListBegin();
        for (int i = 0; i < s->Count(); ++i)
          W.WriteString(s->Strings(i));
        W.WriteListEnd();
        return;
      }
      case TPropKind::Binary:
        W.WriteStr(Name);
        W.WriteBinary(P.GetBinary(Obj));
        return;
      case TPropKind::Event:
        W.WriteStr(Name);
        W.WriteIdent(P.GetHandlerName(Obj));
        return;
      case TPropKind::Object:
        return;
    }
  }

  // A component of the module by its name, the module itself as Owner, a
  // component of another module qualified with that module's name.
  std::string ReferenceName(const TComponent* C) const {
    // An empty result tells the caller to leave the property out.
    if (!C)
      return {};
    if (C == FRoot)
      return "Owner";
    if (C->Name().empty())
      return {};
    // Components of the same module need no prefix, as ResolveName looks among the root's
    // components first.
    if (C->Owner() == FRoot)
      return C->Name();
    if (C->Owner() && !C->Owner()->Name().empty())
      return C->Owner()->Name() + "." + C->Name();
    // Taken for a component whose owner is absent or has no name, such as a module standing alone:
    // "DataModule1" becomes "DataModule1.Owner". The dot is needed, because ResolveName searches
    // the Screen only for dotted names.
    return C->Name() + ".Owner";
  }

  TComponent* FRoot;
  TBinaryFormWriter W;
};

// Goes through the events of one object and, by recursion, those of its sub-objects and collection
// items, building up the path for each finding.
void CollectUnbound(const TObject* Obj, const std::string& Path,
                    std::vector<TUnboundHandler>& Out) {
  for (const TPropInfo* p : GetPropList(Obj->ClassType())) {
    switch (p->Kind()) {
      case TPropKind::Event: {
        std::string name = p->GetHandlerName(Obj);
        // A name is kept but no method is assigned, which is how BindEvent leaves a handler it
        // could not find.
        if (!name.empty() && !p->EventAssigned(Obj))
          Out.push_back({const_cast<TObject*>(Obj), Path + "." + p->Name(), std::move(name)});
        break;
      }
      case TPropKind::Object:
        if (const TObject* sub = p->GetObject(Obj))
          CollectUnbound(sub, Path + "." + p->Name(), Out);
        break;
      case TPropKind::Collection:
        if (const auto* c = static_cast<const TCollection*>(p->GetObject(Obj))) {
          for (int i = 0; i < c->Count(); ++i)
            CollectUnbound(c->GetItem(i), ItemPath(Path, p->Name(), i), Out);
        }
        break;
      // Component properties are not followed: they refer to components that are visited on their
      // own, and following them could run in circles.
      default:
        break;
    }
  }
}

std::string ReadWholeFile(const std::string& FileName) {
  std::ifstream in(FileName, std::ios::binary);
  // errno is read straight after the failed opening, before another call can change it.
  if (!in)
    throw EReadError(Format("%s: cannot open the file: %s", FileName,
                            std::error_code(errno, std::generic_category()).message()));
  // The extra parentheses keep the line from being parsed as the declaration of a function.
  std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Reaching the end of the file also sets stream flags, so only bad(), a real read failure, is
  // tested.
  if (in.bad())
    throw EReadError(Format("%s: cannot read the file", FileName));
  return data;
}

}  // namespace

// ---------------------------------------------------------------------------

void RegisterPlatformClasses() {
  static std::once_flag once;
  // Runs once even when several threads start reading forms together; the others wait until the
  // classes are registered. If it throws, the next call tries again.
  std::call_once(once, [] {
    RegisterClasses({TDataModule::StaticClass(), TForm::StaticClass()});
    RegisterDBTablesClasses();
  });
}

TComponent* ReadComponentResource(std::string_view Data, TComponent* Instance,
                                  const TFormReadOptions& Options, TFormReadReport* Report) {
  RegisterPlatformClasses();
  if (DetectFormFormat(Data) == TFormFormat::Text) {
    TTextPositionMap positions;
    const std::string binary = ObjectTextToBinary(
        Data, TTextReadOptions{Options.SourceName, Options.Encoding}, &positions);
    // The reader keeps views into the converted bytes and a pointer to the positions. Both are
    // locals that live until Run has returned, and no view is needed after that.
    return TModuleReader(binary, Options, &positions).Run(Instance, Report);
  }
  // The data is binary already; a caller that converted it from text can pass the map in the
  // options, so that errors still give places in the text.
  return TModuleReader(Data, Options, Options.TextPositions).Run(Instance, Report);
}

TComponent* ReadComponentResFile(const std::string& FileName, TComponent* Instance,
                                 TFormReadOptions Options, TFormReadReport* Report) {
  // Options is a copy, so the caller's own stays unchanged while errors name the file instead of
  // just "form".
  if (Options.SourceName.empty())
    Options.SourceName = FileName;
  const std::string data = ReadWholeFile(FileName);
  return ReadComponentResource(data, Instance, Options, Report);
}

std::string WriteComponentBinary(TComponent* Root) {
  return TModuleWriter(Root).Run();
}

std::string WriteComponentText(TComponent* Root) {
  // Goes through the binary form, so both formats hold the same properties in the same order.
  return ObjectBinaryToText(WriteComponentBinary(Root), Root->Name());
}

void WriteComponentResFile(const std::string& FileName, TComponent* Root, TFormFormat Format_) {
  // Everything is produced in memory first, so an error while writing a property occurs before any
  // file is created.
  const std::string data =
      Format_ == TFormFormat::Text ? WriteComponentText(Root) : WriteComponentBinary(Root);
  // Into a file next to the target, then renamed over it: a failure leaves
  // the old file as it was.
  const std::string temp = FileName + ".tmp" + std::to_string(::getpid());
  {
    // The stream lives in a block of its own, so it is closed before the rename.
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out.write(data.data(), static_cast<std::streamsize>(data.size()));
    out.flush();
    // Tested after the flush, since errors of buffered writes show only then. A failed opening is
    // caught here too, as the stream is already in its failed state.
    if (!out) {
      std::remove(temp.c_str());
      throw EWriteError(Format("%s: cannot write the file", FileName));
    }
  }
  // rename replaces an existing target in one step, and the temporary file has the same directory,
  // so the two are normally on one file system, as rename requires.
  if (std::rename(temp.c_str(), FileName.c_str()) != 0) {
    // Taken before the temporary file is removed, because that call may set errno anew.
    const std::string reason = std::error_code(errno, std::generic_category()).message();
    std::remove(temp.c_str());
    throw EWriteError(Format("%s: cannot replace the file: %s", FileName, reason));
  }
}

// Checks the root and the components it owns. That covers nested ones from a form file too, since
// the reader makes the root owner of each component it creates. A null root gives an empty list.
std::vector<TUnboundHandler> FindUnboundHandlers(const TComponent* Root) {
  std::vector<TUnboundHandler> out;
  if (!Root)
    return out;
  CollectUnbound(Root, Root->Name(), out);
  for (int i = 0; i < Root->ComponentCount(); ++i) {
    const TComponent* c = Root->Components(i);
    CollectUnbound(c, c->Name(), out);
  }
  return out;
}

}  // namespace korvane
