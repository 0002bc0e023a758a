/*
 * Holds the run-time type data behind properties, events and registered classes. Classes describe
 * themselves through DeclareProperties and DeclareMethods; GetPropList and FindMethod call those
 * on first use, keep the result per class under one lock, and hand out references and pointers
 * into the kept tables. A property list starts from the parent's, so a lookup on a derived class
 * finds inherited properties too. The class registry is separate, with its own lock, and maps
 * upper-cased names to classes for GetClass and FindClass.
 */
#include "platform/core/TypInfo.h"

#include <algorithm>
#include <mutex>
#include <unordered_map>

namespace korvane {

// ---------------------------------------------------------------------------
// TEnumInfo

TEnumInfo::TEnumInfo(const char* TypeName, std::initializer_list<const char*> Names)
    : FTypeName(TypeName), FNames(Names) {}

const char* TEnumInfo::Name(std::int64_t Value) const noexcept {
  if (Value < 0 || Value >= Count())
    return nullptr;
  return FNames[static_cast<size_t>(Value)];
}

// The ordinal is the position in the list, so reordering the names given to the constructor
// changes what each value means. No match gives -1.
int TEnumInfo::Value(std::string_view Name) const noexcept {
  for (size_t i = 0; i < FNames.size(); ++i) {
    if (SameText(FNames[i], Name))
      return static_cast<int>(i);
  }
  return -1;
}

TIdentMap::TIdentMap(const char* TypeName, std::initializer_list<TIdentMapEntry> Entries)
    : FTypeName(TypeName), FEntries(Entries) {}

const char* TIdentMap::Name(std::int64_t Value) const noexcept {
  // Entries are scanned in order, so if two share a value the first one's name is returned.
  for (const TIdentMapEntry& e : FEntries) {
    if (e.Value == Value)
      return e.Name;
  }
  return nullptr;
}

std::optional<std::int64_t> TIdentMap::Value(std::string_view Name) const noexcept {
  for (const TIdentMapEntry& e : FEntries) {
    if (SameText(e.Name, Name))
      return e.Value;
  }
  // An empty optional marks no match, since -1 may be a genuine value in this map.
  return std::nullopt;
}

const char* PropKindName(TPropKind Kind) noexcept {
  switch (Kind) {
    case TPropKind::Integer:
      return "integer";
    case TPropKind::Int64:
      return "64-bit integer";
    case TPropKind::Boolean:
      return "boolean";
    case TPropKind::Enumeration:
      return "enumeration";
    case TPropKind::Set:
      return "set";
    case TPropKind::String:
      return "string";
    case TPropKind::Float:
      return "float";
    case TPropKind::Object:
      return "object";
    case TPropKind::Component:
      return "component reference";
    case TPropKind::Collection:
      return "collection";
    case TPropKind::Strings:
      return "string list";
    case TPropKind::Binary:
      return "binary data";
    case TPropKind::Event:
      return "event";
  }
  return "property";
}

// ---------------------------------------------------------------------------
// TPropInfo

bool TPropInfo::SetMethod(TObject* Obj, TObject* Instance, const TMethodInfo& Method) const {
  // A method of another event type is refused before the event is touched; the caller learns of it
  // only from the false result.
  if (FKind != TPropKind::Event || Method.EventType != FEventType)
    return false;
  Method.AssignTo(FEventAddress(Obj), Instance);
  return true;
}

bool TPropInfo::IsDefaultValue(const TObject* Obj) const {
  switch (FKind) {
    case TPropKind::Integer:
    case TPropKind::Int64:
    case TPropKind::Boolean:
    case TPropKind::Enumeration:
    case TPropKind::Set:
      // An ordinal without a declared default never counts as default, whereas strings and floats
      // are compared with their default fields unless NoDefault was called.
      return !FNoDefault && FDefaultOrd && GetOrd(Obj) == *FDefaultOrd;
    case TPropKind::String:
      return !FNoDefault && GetStr(Obj) == FDefaultStr;
    case TPropKind::Float:
      return !FNoDefault && GetFloat(Obj) == FDefaultFloat;
    case TPropKind::Object:
      return false;
    case TPropKind::Component:
      return GetObject(Obj) == nullptr;
    case TPropKind::Collection: {
      const auto* c = static_cast<const TCollection*>(GetObject(Obj));
      return !c || c->Count() == 0;
    }
    case TPropKind::Strings: {
      const auto* s = static_cast<const TStrings*>(GetObject(Obj));
      return !s || s->Count() == 0;
    }
    case TPropKind::Binary:
      return !FStored && GetBinary(Obj).empty();
    case TPropKind::Event:
      return GetHandlerName(Obj).empty();
  }
  return false;
}

TPropInfo& TPropInfo::Stored(bool Value) {
  // Replaces any earlier rule, as does the overload below: the last call wins.
  FStored = [Value](const TObject*) { return Value; };
  return *this;
}

TPropInfo& TPropInfo::Stored(std::function<bool(const TObject*)> Pred) {
  FStored = std::move(Pred);
  return *this;
}

TPropInfo& TPropInfo::NoDefault() {
  FNoDefault = true;
  return *this;
}

TPropInfo& TPropertyList::Add(TPropKind Kind, std::string Name) {
  auto p = std::make_unique<TPropInfo>();
  p->FName = std::move(Name);
  p->FKind = Kind;
  // Each descriptor has its own heap block, so the returned reference stays good for chained calls
  // while FItems grows.
  FItems.push_back(std::move(p));
  return *FItems.back();
}

// ---------------------------------------------------------------------------
// Property and method tables, built per class on first use.

namespace {

struct TMethodTable {
  std::vector<std::unique_ptr<TMethodInfo>> Own;
};

struct TTables {
  // Recursive because GetPropList calls itself for the parent class while holding it.
  std::recursive_mutex Lock;
  std::unordered_map<TClass, std::unique_ptr<TPropList>> Props;
  std::unordered_map<TClass, std::unique_ptr<TMethodTable>> Methods;
};

TTables& Tables() {
  static TTables tables;
  return tables;
}

}  // namespace

const TPropInfo* TPropList::Find(std::string_view Name) const noexcept {
  // Files nearly always spell names as they were declared: try that first.
  for (const TPropInfo* p : FProps) {
    if (p->Name() == Name)
      return p;
  }
  for (const TPropInfo* p : FProps) {
    if (TNameEqual{}(p->Name(), Name))
      return p;
  }
  return nullptr;
}

const TPropList& GetPropList(TClass AClass) {
  static const TPropList empty;
  if (!AClass)
    return empty;
  TTables& t = Tables();
  std::lock_guard guard(t.Lock);
  if (auto it = t.Props.find(AClass); it != t.Props.end())
    return *it->second;
  auto list = std::make_unique<TPropList>();
  // Pointers are copied, not descriptors: a class shares its ancestors' entries, which stay owned
  // by the FOwn of the ancestor's cached list.
  if (AClass->Parent)
    list->FProps = GetPropList(AClass->Parent).FProps;
  if (AClass->DeclareProperties) {
    TPropertyList builder;
    AClass->DeclareProperties(builder);
    for (auto& p : builder.Items()) {
      const TPropInfo* added = p.get();
      list->FOwn.push_back(std::move(p));
      bool replaced = false;
      for (const TPropInfo*& q : list->FProps) {
        // A redeclared property takes the inherited one's slot: if the parent lists Name, Tag,
        // Left, a class declaring Tag again keeps Tag second but points it at its own descriptor.
        if (SameText(q->Name(), added->Name())) {
          q = added;
          replaced = true;
          break;
        }
      }
      if (!replaced)
        list->FProps.push_back(added);
    }
  }
  // Bound before the move. The list itself stays where it is on the heap, so the reference
  // survives the move and any later rehash of the map.
  const TPropList& result = *list;
  t.Props.emplace(AClass, std::move(list));
  return result;
}

const TPropInfo* GetPropInfo(TClass AClass, std::string_view PropName) {
  return GetPropList(AClass).Find(PropName);
}

const TMethodInfo* FindMethod(TClass AClass, std::string_view Name) {
  TTables& t = Tables();
  std::lock_guard guard(t.Lock);
  // Goes from the class towards its root, so a derived method hides an inherited one of the same
  // name. Each class caches only the methods it declares itself.
  for (TClass c = AClass; c; c = c->Parent) {
    if (!c->DeclareMethods)
      continue;
    auto it = t.Methods.find(c);
    if (it == t.Methods.end()) {
      TMethodList builder;
      c->DeclareMethods(builder);
      auto table = std::make_unique<TMethodTable>();
      table->Own = std::move(builder.Items());
      it = t.Methods.emplace(c, std::move(table)).first;
    }
    for (const auto& m : it->second->Own) {
      if (SameText(m->Name, Name))
        return m.get();
    }
  }
  return nullptr;
}

// ---------------------------------------------------------------------------
// Class registration

namespace {

struct TRegistry {
  std::mutex Lock;
  std::unordered_map<std::string, TClass> Classes;
};

TRegistry& Registry() {
  static TRegistry registry;
  return registry;
}

}  // namespace

void RegisterClass(TClass AClass) {
  if (!AClass)
    return;
  TRegistry& r = Registry();
  std::lock_guard guard(r.Lock);
  // An existing entry is left alone, so registering the same class again does nothing, while a
  // different class whose name differs at most in case raises.
  auto [it, added] = r.Classes.emplace(UpperCase(AClass->Name), AClass);
  if (!added && it->second != AClass)
    throw EFilerError(Format("A class named %s already exists", AClass->Name));
}

void RegisterClasses(std::initializer_list<TClass> Classes) {
  // If one of them raises, those before it stay registered.
  for (TClass c : Classes)
    RegisterClass(c);
}

void UnRegisterClass(TClass AClass) {
  if (!AClass)
    return;
  TRegistry& r = Registry();
  std::lock_guard guard(r.Lock);
  auto it = r.Classes.find(UpperCase(AClass->Name));
  // The class is compared too, so one that never got the name cannot remove the entry of the class
  // that holds it.
  if (it != r.Classes.end() && it->second == AClass)
    r.Classes.erase(it);
}

TClass GetClass(std::string_view ClassName) {
  TRegistry& r = Registry();
  std::lock_guard guard(r.Lock);
  auto it = r.Classes.find(UpperCase(ClassName));
  return it == r.Classes.end() ? nullptr : it->second;
}

TClass FindClass(std::string_view ClassName) {
  if (TClass c = GetClass(ClassName))
    return c;
  throw EClassNotFound(Format("Class %s not found", ClassName));
}

std::vector<TClass> RegisteredClasses() {
  TRegistry& r = Registry();
  std::vector<TClass> classes;
  {
    // The lock covers only the copying; the sort works on the local vector.
    std::lock_guard guard(r.Lock);
    classes.reserve(r.Classes.size());
    for (const auto& [name, c] : r.Classes)
      classes.push_back(c);
  }
  // The map's order is unspecified, so sorting makes the result repeatable. Names compare by byte,
  // capitals before small letters.
  std::sort(classes.begin(), classes.end(),
            [](TClass a, TClass b) { return std::string_view(a->Name) < b->Name; });
  return classes;
}

}  // namespace korvane

// ---------------------------------------------------------------------------
// The properties of every component.

void TComponent::DeclareProperties(korvane::TPropertyList& P) {
  // The name stands in the object's header line, not among its properties.
  P.String("Name", &TComponent::Name, &TComponent::SetName).Stored(false);
  // Descriptors declared here stand ahead of those a derived class adds, because GetPropList
  // starts from the parent's list.
  P.Integer("Tag", &TComponent::Tag, &TComponent::SetTag, 0);
  // The designer position of a non-visual component: written after the
  // published properties, when not zero, and never for the module itself.
  P.Integer("Left", &TComponent::DesignLeft, &TComponent::SetDesignLeft, 0)
      .Defined()
      .ExcludeOnRoot();
  P.Integer("Top", &TComponent::DesignTop, &TComponent::SetDesignTop, 0).Defined().ExcludeOnRoot();
}
