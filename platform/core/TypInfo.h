// TypInfo: published properties and published methods.
//
// A class publishes its properties in one static function, one line per
// property, in the order in which form files store them. Inherited
// properties come first: a class lists only what it adds.
//
//   // Header, in a public section of the class:
//   class TTable : public TDBDataSet {
//     KORVANE_CLASS(TTable, TDBDataSet)
//    public:
//     static void DeclareProperties(korvane::TPropertyList& P);
//     ...
//   };
//
//   // Source file (includes "platform/core/TypInfo.h"):
//   void TTable::DeclareProperties(korvane::TPropertyList& P) {
//     P.String("TableName", &TTable::TableName, &TTable::SetTableName);
//     P.Boolean("ReadOnly", &TTable::ReadOnly, &TTable::SetReadOnly, false);
//     P.Enum("TableType", &TTable::TableType, &TTable::SetTableType, ttDefault);
//     P.Component("MasterSource", &TTable::MasterSource, &TTable::SetMasterSource);
//     P.Strings("IndexFieldNames", &TTable::IndexFields);
//     P.Event("OnFilterRecord", &TTable::OnFilterRecord);
//   }
//
// DeclareProperties must be public and static; a class that declares none
// simply has its parent's properties. Classes that form files create by name
// are registered with RegisterClass (below).
//
// Read and write access is a getter/setter member function or a data member
// (a field read or written directly); pass nullptr as the setter of a
// read-only property. The last argument, where there is one, is the default:
// a value equal to it is not written. An ordinal property declared without a
// default is always written; a string is written when it is not the default
// (empty unless given), a float when it is not the default (0 unless given).
// The result can be refined on the same line:
//
//   P.Integer("Left", ...).Stored(&TX::IsLeftStored);   // a stored rule
//   P.String("Name", ...).Stored(false);                 // never written
//
// Kinds and their stored forms:
//   Integer, Int64     numbers                      Tag = 5
//   Boolean            True / False                 Active = True
//   Enum               the member's identifier      Align = alTop
//   Set (TSet<E>)      [members]                    Style = [fsBold, fsItalic]
//   String             quoted text                  TableName = 'customer.db'
//   Float              a number with a point        Ratio = 1.5
//   Object             a persistent sub-object whose own properties are
//                      stored under dotted names    Font.Name = 'Arial'
//   Component          a reference by name          DataSource = DataSource1
//                      (nil when empty; qualified with the module's name
//                      when the component belongs to another module)
//   Collection         an item list                 Tables = < item ... end >
//   Strings (TStrings) a list of strings            SQL.Strings = ( 'a' 'b' )
//   Binary             custom binary data, stored after the published
//                      properties                   Data = { 0A0B }
//   Event (TEvent)     the handler's name           OnError = Module1Error
//
// Enumerations need their identifiers, declared once next to the enum, in the
// enum's namespace (the lookup is by argument-dependent lookup):
//
//   enum TAlign { alNone, alTop, alBottom };
//   KORVANE_ENUM(TAlign, "alNone", "alTop", "alBottom");
//
// Published methods, the handlers that form files name, are declared the same
// way by the form or data module class that has them:
//
//   static void DeclareMethods(korvane::TMethodList& M);
//   void TDataModule1::DeclareMethods(korvane::TMethodList& M) {
//     M.Method("VYXKorvane1Error", &TDataModule1::VYXKorvane1Error);
//   }
//
// A handler is bound to an event only when its parameters are the event's.
#pragma once

#include <concepts>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <vector>

#include "platform/core/Classes.h"

namespace korvane {

// ---------------------------------------------------------------------------
// Enumerations

// The identifiers of an enumeration whose members are 0 .. Count() - 1.
class TEnumInfo {
 public:
  TEnumInfo(const char* TypeName, std::initializer_list<const char*> Names);

  const char* TypeName() const noexcept { return FTypeName; }
  int Count() const noexcept { return static_cast<int>(FNames.size()); }
  // The identifier of a member; nullptr outside 0 .. Count() - 1.
  const char* Name(std::int64_t Value) const noexcept;
  // The member with this identifier (case-insensitive); -1 when none has it.
  int Value(std::string_view Name) const noexcept;

 private:
  const char* FTypeName;
  std::vector<const char*> FNames;
};

template <typename E>
concept HasEnumInfo = std::is_enum_v<E> && requires(E e) {
  { KorvaneEnumInfo(e) } -> std::same_as<const TEnumInfo&>;
};

}  // namespace korvane

// Declares the identifiers of an enumeration, in member order. Use it in the
// namespace of the enumeration.
#define KORVANE_ENUM(Type, ...)                                             \
  [[maybe_unused]] inline const korvane::TEnumInfo& KorvaneEnumInfo(Type) { \
    static const korvane::TEnumInfo info(#Type, {__VA_ARGS__});             \
    return info;                                                            \
  }                                                                         \
  static_assert(true, "KORVANE_ENUM ends like a declaration")

namespace korvane {

// ---------------------------------------------------------------------------
// Identifier-valued integers: colours (clBtnFace), cursors (crHourGlass),
// character sets (DEFAULT_CHARSET), modal results. A form file may give such
// a value as an identifier or as a number; it is written as the identifier
// when the value has one.

struct TIdentMapEntry {
  std::int64_t Value;
  const char* Name;
};

class TIdentMap {
 public:
  TIdentMap(const char* TypeName, std::initializer_list<TIdentMapEntry> Entries);

  const char* TypeName() const noexcept { return FTypeName; }
  // The identifier of a value; nullptr when it has none (the first entry
  // wins when several share a value).
  const char* Name(std::int64_t Value) const noexcept;
  // The value of an identifier (case-insensitive), if it is one.
  std::optional<std::int64_t> Value(std::string_view Name) const noexcept;
  const std::vector<TIdentMapEntry>& Entries() const noexcept { return FEntries; }

 private:
  const char* FTypeName;
  std::vector<TIdentMapEntry> FEntries;
};

// ---------------------------------------------------------------------------
// Properties

enum class TPropKind {
  Integer,
  Int64,
  Boolean,
  Enumeration,
  Set,
  String,
  Float,
  Object,
  Component,
  Collection,
  Strings,
  Binary,
  Event
};

const char* PropKindName(TPropKind Kind) noexcept;

struct TMethodInfo;

// One published property: its name, kind, access, default and stored rule.
// The access functions take the object whose property it is; they must be
// called only with the accessor of the property's kind.
class TPropInfo {
 public:
  const std::string& Name() const noexcept { return FName; }
  TPropKind Kind() const noexcept { return FKind; }
  // Enumeration and Set: the identifiers of the (member) enumeration.
  const TEnumInfo* EnumType() const noexcept { return FEnumType; }
  // Object, Component, Collection, Strings: the class of the value.
  TClass PropClass() const noexcept { return FPropClass; }
  // Binary properties stand after the published ones in a form file.
  bool IsDefinedProperty() const noexcept { return FKind == TPropKind::Binary || FDefined; }
  // Not written for the root of the module being written.
  bool NotOnRoot() const noexcept { return FNotOnRoot; }
  bool ReadOnly() const noexcept { return FReadOnly; }
  // Ordinal kinds: the default (absent: always written).
  std::optional<std::int64_t> DefaultOrd() const noexcept { return FDefaultOrd; }
  // Integer and Int64: the identifiers its values may have (nullptr: none).
  const TIdentMap* IdentMap() const noexcept { return FIdentMap; }

  // Integer, Int64, Boolean (0/1), Enumeration, Set (the member bits).
  std::int64_t GetOrd(const TObject* Obj) const { return FGetOrd(Obj); }
  void SetOrd(TObject* Obj, std::int64_t Value) const { FSetOrd(Obj, Value); }
  // Float.
  long double GetFloat(const TObject* Obj) const { return FGetFloat(Obj); }
  void SetFloat(TObject* Obj, long double Value) const { FSetFloat(Obj, Value); }
  // String.
  std::string GetStr(const TObject* Obj) const { return FGetStr(Obj); }
  void SetStr(TObject* Obj, const std::string& Value) const { FSetStr(Obj, Value); }
  // Object, Component, Collection, Strings: the value. SetObject is for
  // Component (a reference; nullptr clears it), or a writable sub-object.
  TObject* GetObject(const TObject* Obj) const { return FGetObj(Obj); }
  void SetObject(TObject* Obj, TObject* Value) const { FSetObj(Obj, Value); }
  // Binary: the bytes, read and written through the class's own functions.
  std::string GetBinary(const TObject* Obj) const { return FGetStr(Obj); }
  void SetBinary(TObject* Obj, const std::string& Value) const { FSetStr(Obj, Value); }

  // Event: the handler name (empty when none) and whether code is bound.
  std::string GetHandlerName(const TObject* Obj) const { return FGetHandlerName(Obj); }
  bool EventAssigned(const TObject* Obj) const { return FEventAssigned(Obj); }
  // Keeps only the handler name, with no code behind it (designing, or a
  // handler the module does not have); an empty name unassigns the event.
  void SetHandlerName(TObject* Obj, const std::string& Name) const { FSetHandlerName(Obj, Name); }
  // Binds Method of Instance to the event. False when the method's
  // parameters are not the event's: the event is then left as it was.
  bool SetMethod(TObject* Obj, TObject* Instance, const TMethodInfo& Method) const;
  // The event type (typeid of its TEvent<...>).
  std::type_index EventType() const noexcept { return FEventType; }

  // The stored rule alone (Stored(...)), without looking at the default.
  bool IsStored(const TObject* Obj) const { return !FStored || FStored(Obj); }
  // True when the value is the default, so that it need not be written:
  // an ordinal equal to its default, an empty string/float/reference, a
  // collection or string list without entries, an unassigned event.
  bool IsDefaultValue(const TObject* Obj) const;

  // Refinements, chained on the declaring line.
  TPropInfo& Stored(bool Value);
  template <typename C>
  TPropInfo& Stored(bool (C::*Pred)() const) {
    FStored = [Pred](const TObject* o) { return (static_cast<const C*>(o)->*Pred)(); };
    return *this;
  }
  TPropInfo& Stored(std::function<bool(const TObject*)> Pred);
  // Written after the published properties, as binary ones are.
  TPropInfo& Defined() noexcept {
    FDefined = true;
    return *this;
  }
  TPropInfo& ExcludeOnRoot() noexcept {
    FNotOnRoot = true;
    return *this;
  }
  // Always written, whatever the value.
  TPropInfo& NoDefault();
  // An Integer or Int64 whose values may be stored as identifiers. The map
  // must outlive the property (a function-local static, say).
  TPropInfo& Idents(const TIdentMap& Map) noexcept {
    FIdentMap = &Map;
    return *this;
  }

 private:
  friend class TPropertyList;
  std::string FName;
  TPropKind FKind = TPropKind::Integer;
  const TEnumInfo* FEnumType = nullptr;
  TClass FPropClass = nullptr;
  bool FDefined = false;
  bool FNotOnRoot = false;
  bool FReadOnly = false;
  bool FNoDefault = false;
  std::optional<std::int64_t> FDefaultOrd;
  const TIdentMap* FIdentMap = nullptr;
  long double FDefaultFloat = 0;
  std::string FDefaultStr;
  std::type_index FEventType = typeid(void);

  std::function<std::int64_t(const TObject*)> FGetOrd;
  std::function<void(TObject*, std::int64_t)> FSetOrd;
  std::function<long double(const TObject*)> FGetFloat;
  std::function<void(TObject*, long double)> FSetFloat;
  std::function<std::string(const TObject*)> FGetStr;
  std::function<void(TObject*, const std::string&)> FSetStr;
  std::function<TObject*(const TObject*)> FGetObj;
  std::function<void(TObject*, TObject*)> FSetObj;
  std::function<std::string(const TObject*)> FGetHandlerName;
  std::function<bool(const TObject*)> FEventAssigned;
  std::function<void(TObject*, const std::string&)> FSetHandlerName;
  std::function<void*(TObject*)> FEventAddress;
  std::function<bool(const TObject*)> FStored;
};

// ---------------------------------------------------------------------------
// Access adapters: a member function or a data member, as getter or setter.

namespace typinfo_detail {

template <typename G>
struct TGetter;
template <typename R, typename C>
struct TGetter<R (C::*)() const> {
  using Class = C;
  using Value = std::remove_cvref_t<R>;
  static decltype(auto) Get(R (C::*g)() const, const TObject* o) {
    return (static_cast<const C*>(o)->*g)();
  }
};
template <typename R, typename C>
struct TGetter<R (C::*)() const noexcept> {
  using Class = C;
  using Value = std::remove_cvref_t<R>;
  static decltype(auto) Get(R (C::*g)() const noexcept, const TObject* o) {
    return (static_cast<const C*>(o)->*g)();
  }
};
template <typename R, typename C>
struct TGetter<R (C::*)()> {
  using Class = C;
  using Value = std::remove_cvref_t<R>;
  static decltype(auto) Get(R (C::*g)(), const TObject* o) {
    return (const_cast<C*>(static_cast<const C*>(o))->*g)();
  }
};
template <typename R, typename C>
struct TGetter<R (C::*)() noexcept> {
  using Class = C;
  using Value = std::remove_cvref_t<R>;
  static decltype(auto) Get(R (C::*g)() noexcept, const TObject* o) {
    return (const_cast<C*>(static_cast<const C*>(o))->*g)();
  }
};
template <typename R, typename C>
requires(!std::is_function_v<R>) struct TGetter<R C::*> {
  using Class = C;
  using Value = R;
  static const R& Get(R C::*f, const TObject* o) { return static_cast<const C*>(o)->*f; }
};

template <typename S>
struct TSetter;
template <typename V, typename C>
struct TSetter<void (C::*)(V)> {
  template <typename T>
  static void Set(void (C::*s)(V), TObject* o, T&& v) {
    (static_cast<C*>(o)->*s)(std::forward<T>(v));
  }
};
template <typename V, typename C>
struct TSetter<void (C::*)(V) noexcept> {
  template <typename T>
  static void Set(void (C::*s)(V) noexcept, TObject* o, T&& v) {
    (static_cast<C*>(o)->*s)(std::forward<T>(v));
  }
};
template <typename R, typename C>
requires(!std::is_function_v<R>) struct TSetter<R C::*> {
  template <typename T>
  static void Set(R C::*f, TObject* o, T&& v) {
    static_cast<C*>(o)->*f = static_cast<R>(std::forward<T>(v));
  }
};

template <typename G>
using ValueOf = typename TGetter<G>::Value;

template <typename G>
decltype(auto) Get(G g, const TObject* o) {
  return TGetter<G>::Get(g, o);
}

template <typename S, typename T>
void Set(S s, TObject* o, T&& v) {
  TSetter<S>::Set(s, o, std::forward<T>(v));
}

template <typename T>
struct IsTSet : std::false_type {};
template <typename E>
struct IsTSet<TSet<E>> : std::true_type {
  using Member = E;
};

template <typename T>
struct IsTEvent : std::false_type {};
template <typename... Args>
struct IsTEvent<TEvent<Args...>> : std::true_type {};

}  // namespace typinfo_detail

// The builder that a class's DeclareProperties fills, one call per property.
class TPropertyList {
 public:
  template <typename G, typename S>
  TPropInfo& Integer(std::string Name, G Get, S Set, std::optional<std::int64_t> Default = {}) {
    return Ordinal(TPropKind::Integer, std::move(Name), Get, Set, Default);
  }
  template <typename G, typename S>
  TPropInfo& Int64(std::string Name, G Get, S Set, std::optional<std::int64_t> Default = {}) {
    return Ordinal(TPropKind::Int64, std::move(Name), Get, Set, Default);
  }
  template <typename G, typename S>
  TPropInfo& Boolean(std::string Name, G Get, S Set, std::optional<bool> Default = {}) {
    std::optional<std::int64_t> d;
    if (Default)
      d = *Default ? 1 : 0;
    return Ordinal(TPropKind::Boolean, std::move(Name), Get, Set, d);
  }
  template <typename G, typename S>
  requires HasEnumInfo<typinfo_detail::ValueOf<G>> TPropInfo& Enum(
      std::string Name, G Get, S Set, std::optional<typinfo_detail::ValueOf<G>> Default = {}) {
    std::optional<std::int64_t> d;
    if (Default)
      d = static_cast<std::int64_t>(*Default);
    TPropInfo& p = Ordinal(TPropKind::Enumeration, std::move(Name), Get, Set, d);
    p.FEnumType = &KorvaneEnumInfo(typinfo_detail::ValueOf<G>{});
    return p;
  }
  // A set (korvane::TSet<E>); its default is the empty set unless given.
  template <typename G, typename S>
  requires typinfo_detail::IsTSet<typinfo_detail::ValueOf<G>>::value TPropInfo& Set(
      std::string Name, G Get, S Set, typinfo_detail::ValueOf<G> Default = {}) {
    using SetT = typinfo_detail::ValueOf<G>;
    using E = typename typinfo_detail::IsTSet<SetT>::Member;
    static_assert(HasEnumInfo<E>, "declare the member identifiers with KORVANE_ENUM");
    TPropInfo& p = Add(TPropKind::Set, std::move(Name));
    p.FEnumType = &KorvaneEnumInfo(E{});
    p.FDefaultOrd = static_cast<std::int64_t>(Default.Bits());
    p.FGetOrd = [Get](const TObject* o) {
      return static_cast<std::int64_t>(typinfo_detail::Get(Get, o).Bits());
    };
    SetAccess<S>(p, p.FSetOrd, [Set](TObject* o, std::int64_t v) {
      if constexpr (!std::is_null_pointer_v<S>)
        typinfo_detail::Set(Set, o, SetT::FromBits(static_cast<std::uint64_t>(v)));
    });
    return p;
  }
  template <typename G, typename S>
  TPropInfo& String(std::string Name, G Get, S Set, std::string Default = {}) {
    TPropInfo& p = Add(TPropKind::String, std::move(Name));
    p.FDefaultStr = std::move(Default);
    p.FGetStr = [Get](const TObject* o) { return std::string(typinfo_detail::Get(Get, o)); };
    SetAccess<S>(p, p.FSetStr, [Set](TObject* o, const std::string& v) {
      if constexpr (!std::is_null_pointer_v<S>)
        typinfo_detail::Set(Set, o, v);
    });
    return p;
  }
  template <typename G, typename S>
  TPropInfo& Float(std::string Name, G Get, S Set, long double Default = 0) {
    using V = typinfo_detail::ValueOf<G>;
    TPropInfo& p = Add(TPropKind::Float, std::move(Name));
    p.FDefaultFloat = Default;
    p.FGetFloat = [Get](const TObject* o) {
      return static_cast<long double>(typinfo_detail::Get(Get, o));
    };
    SetAccess<S>(p, p.FSetFloat, [Set](TObject* o, long double v) {
      if constexpr (!std::is_null_pointer_v<S>)
        typinfo_detail::Set(Set, o, static_cast<V>(v));
    });
    return p;
  }
  // A persistent sub-object that the owner keeps; its own properties are
  // read and written in place (Font.Name).
  template <typename G>
  TPropInfo& Object(std::string Name, G Get) {
    return ObjectKind<G>(TPropKind::Object, std::move(Name), Get);
  }
  // A reference to a component; Set receives nullptr or a component of the
  // property's class.
  template <typename G, typename S>
  TPropInfo& Component(std::string Name, G Get, S Set) {
    using T = std::remove_pointer_t<typinfo_detail::ValueOf<G>>;
    static_assert(std::is_base_of_v<TComponent, T>, "a component reference");
    TPropInfo& p = ObjectKind<G>(TPropKind::Component, std::move(Name), Get);
    p.FReadOnly = false;
    SetAccess<S>(p, p.FSetObj, [Set](TObject* o, TObject* v) {
      if constexpr (!std::is_null_pointer_v<S>)
        typinfo_detail::Set(Set, o, static_cast<T*>(v));
    });
    return p;
  }
  // A collection the owner keeps; the stored items replace its items.
  template <typename G>
  TPropInfo& Collection(std::string Name, G Get) {
    static_assert(
        std::is_base_of_v<TCollection, std::remove_pointer_t<typinfo_detail::ValueOf<G>>>);
    return ObjectKind<G>(TPropKind::Collection, std::move(Name), Get);
  }
  // A string list the owner keeps; the stored strings replace its rows.
  template <typename G>
  TPropInfo& Strings(std::string Name, G Get) {
    static_assert(std::is_base_of_v<TStrings, std::remove_pointer_t<typinfo_detail::ValueOf<G>>>);
    return ObjectKind<G>(TPropKind::Strings, std::move(Name), Get);
  }
  // Custom binary data: Write gives the bytes to store, Read takes the
  // stored bytes. Stored when Write gives any bytes, unless a Stored rule says
  // otherwise.
  template <typename C>
  TPropInfo& Binary(std::string Name, void (C::*Read)(const std::string&),
                    std::string (C::*Write)() const) {
    TPropInfo& p = Add(TPropKind::Binary, std::move(Name));
    p.FGetStr = [Write](const TObject* o) { return (static_cast<const C*>(o)->*Write)(); };
    p.FSetStr = [Read](TObject* o, const std::string& v) { (static_cast<C*>(o)->*Read)(v); };
    return p;
  }
  // An event: a TEvent<...> data member.
  template <typename E, typename C>
  requires typinfo_detail::IsTEvent<E>::value TPropInfo& Event(std::string Name, E C::*Field) {
    TPropInfo& p = Add(TPropKind::Event, std::move(Name));
    p.FEventType = typeid(E);
    p.FGetHandlerName = [Field](const TObject* o) {
      return (static_cast<const C*>(o)->*Field).HandlerName();
    };
    p.FEventAssigned = [Field](const TObject* o) {
      return (static_cast<const C*>(o)->*Field).Assigned();
    };
    p.FSetHandlerName = [Field](TObject* o, const std::string& name) {
      E e;
      e.SetHandlerName(name);
      static_cast<C*>(o)->*Field = std::move(e);
    };
    p.FEventAddress = [Field](TObject* o) -> void* { return &(static_cast<C*>(o)->*Field); };
    return p;
  }

  // The declarations made so far (the builder's result).
  std::vector<std::unique_ptr<TPropInfo>>& Items() noexcept { return FItems; }

 private:
  TPropInfo& Add(TPropKind Kind, std::string Name);

  // A setter slot, or read-only for a nullptr setter.
  template <typename S, typename Slot, typename F>
  static void SetAccess(TPropInfo& p, Slot& slot, F&& fn) {
    if constexpr (std::is_null_pointer_v<S>) {
      p.FReadOnly = true;
    } else {
      slot = std::forward<F>(fn);
    }
  }

  template <typename G, typename S>
  TPropInfo& Ordinal(TPropKind Kind, std::string Name, G Get, S Set,
                     std::optional<std::int64_t> Default) {
    using V = typinfo_detail::ValueOf<G>;
    TPropInfo& p = Add(Kind, std::move(Name));
    p.FDefaultOrd = Default;
    p.FGetOrd = [Get](const TObject* o) {
      return static_cast<std::int64_t>(typinfo_detail::Get(Get, o));
    };
    SetAccess<S>(p, p.FSetOrd, [Set](TObject* o, std::int64_t v) {
      if constexpr (!std::is_null_pointer_v<S>)
        typinfo_detail::Set(Set, o, static_cast<V>(v));
    });
    return p;
  }

  template <typename G>
  TPropInfo& ObjectKind(TPropKind Kind, std::string Name, G Get) {
    using T = std::remove_pointer_t<typinfo_detail::ValueOf<G>>;
    static_assert(std::is_base_of_v<TObject, T>, "a published class value is a TObject");
    TPropInfo& p = Add(Kind, std::move(Name));
    p.FPropClass = T::StaticClass();
    p.FReadOnly = true;
    p.FGetObj = [Get](const TObject* o) -> TObject* { return typinfo_detail::Get(Get, o); };
    return p;
  }

  std::vector<std::unique_ptr<TPropInfo>> FItems;
};

// The published properties of a class: its ancestors' first, then its own,
// each group in declaration order. A property that a class declares again
// under an inherited name takes the inherited one's place.
class TPropList {
 public:
  int Count() const noexcept { return static_cast<int>(FProps.size()); }
  const TPropInfo& operator[](int Index) const { return *FProps[static_cast<size_t>(Index)]; }
  auto begin() const noexcept { return FProps.begin(); }
  auto end() const noexcept { return FProps.end(); }
  // By name, case-insensitive; nullptr when the class has no such property.
  const TPropInfo* Find(std::string_view Name) const noexcept;

 private:
  friend const TPropList& GetPropList(TClass AClass);
  std::vector<const TPropInfo*> FProps;
  std::vector<std::unique_ptr<TPropInfo>> FOwn;
};

// The properties of a class (published first, then the defined ones such as
// binary data). Built on first use and kept for the program's life.
const TPropList& GetPropList(TClass AClass);
const TPropInfo* GetPropInfo(TClass AClass, std::string_view PropName);
inline const TPropInfo* GetPropInfo(const TObject* Obj, std::string_view PropName) {
  return GetPropInfo(Obj->ClassType(), PropName);
}

// ---------------------------------------------------------------------------
// Published methods

struct TMethodInfo {
  std::string Name;
  // typeid of the TEvent<...> whose parameters the method has.
  std::type_index EventType;
  // Assigns the method of Instance, under Name, to the event at Event (an
  // event of type EventType).
  std::function<void(void* Event, TObject* Instance)> AssignTo;
};

class TMethodList {
 public:
  template <typename C, typename... Args>
  void Method(std::string Name, void (C::*Code)(Args...)) {
    static_assert(std::is_base_of_v<TObject, C>);
    std::string name = Name;
    FItems.push_back(std::make_unique<TMethodInfo>(TMethodInfo{
        std::move(Name), typeid(TEvent<Args...>), [Code, name](void* event, TObject* instance) {
          *static_cast<TEvent<Args...>*>(event) =
              TEvent<Args...>(static_cast<C*>(instance), Code, name);
        }}));
  }

  std::vector<std::unique_ptr<TMethodInfo>>& Items() noexcept { return FItems; }

 private:
  std::vector<std::unique_ptr<TMethodInfo>> FItems;
};

// The published method of this name (case-insensitive) of the class or an
// ancestor; nullptr when none.
const TMethodInfo* FindMethod(TClass AClass, std::string_view Name);

// ---------------------------------------------------------------------------
// Class registration: the classes that form files may name.
//
// Each unit registers its own classes through one explicit entry point in
// namespace korvane, declared in the unit's header and safe to call again:
//
//   // StdCtrls.h
//   namespace korvane {
//   // Registers TButton, TLabel, ... so that form files can name them.
//   // Calling it again does nothing.
//   void RegisterStdCtrlsClasses();
//   }
//
//   // StdCtrls.cpp
//   void korvane::RegisterStdCtrlsClasses() {
//     RegisterClasses({TButton::StaticClass(), TLabel::StaticClass()});
//   }
//
// Thread model: the class registry below and the property and method tables
// (GetPropList, GetPropInfo, FindMethod) are guarded by locks, so any thread
// may register and look up classes and read the tables (a loader thread
// resolving class names, say); a table, once built, never changes. The
// objects they describe are not: components, and the property accessors
// called on them, belong to the user-interface thread (Forms.h).
//
// Whoever reads form files that name the classes calls the entry points it
// needs before reading (the host at start-up, a test suite in its set-up, a
// fuzz target in its initializer): RegisterFormsClasses (Forms.h),
// RegisterDBTablesClasses (DBTables.h), RegisterKorvaneClasses
// (runtime/VYXKorvane.h), ... No unit registers at static initialization,
// and the streaming code registers nothing: it knows only this registry.

// Registers a class under its name. Registering the same class again does
// nothing; another class of the same name raises EFilerError.
void RegisterClass(TClass AClass);
void RegisterClasses(std::initializer_list<TClass> Classes);
void UnRegisterClass(TClass AClass);
// The registered class of this name (case-insensitive); nullptr when none.
TClass GetClass(std::string_view ClassName);
// As GetClass, but raises EClassNotFound ("Class TFoo not found").
TClass FindClass(std::string_view ClassName);
// Every registered class, by name.
std::vector<TClass> RegisteredClasses();

}  // namespace korvane
