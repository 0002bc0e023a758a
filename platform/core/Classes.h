// Classes: the object model of the class library.
//
//   TObject          class references (TClass), ClassName, InheritsFrom
//   TPersistent      GetOwner, Assign
//   TComponent       owner, Name, owned components, notifications, state
//   TCollection      owned items of one item class
//   TStrings         string lists with objects; TStringList
//   TEvent           method references (TNotifyEvent) that carry a handler name
//
// Every class of the library declares itself with KORVANE_CLASS, which gives
// it a class reference: its name, its parent and, for components and
// collection items, the virtual constructor through which a class can be
// created from its reference alone.
#pragma once

#include <concepts>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <unordered_map>
#include <vector>

#include "platform/core/SysUtils.h"

class TObject;
class TPersistent;
class TComponent;
class TCollection;
class TCollectionItem;

enum TOperation { opInsert, opRemove };

namespace korvane {
class TPropertyList;
class TMethodList;
}  // namespace korvane

// ---------------------------------------------------------------------------
// Class references.

struct TClassInfo {
  const char* Name;
  const TClassInfo* Parent;
  // The virtual constructor of a component class (null when the class is
  // abstract or no component).
  TComponent* (*CreateComponent)(TComponent* Owner);
  // The virtual constructor of a collection item class.
  std::unique_ptr<TCollectionItem> (*CreateItem)(TCollection* Collection);
  // The published properties and methods that the class itself declares
  // (null when it declares none); see platform/core/TypInfo.h.
  void (*DeclareProperties)(korvane::TPropertyList& P) = nullptr;
  void (*DeclareMethods)(korvane::TMethodList& M) = nullptr;
  // True when the class, or a class between it and TComponent, overrides
  // TComponent::Notification: only such components need to hear of their
  // siblings' comings and goings.
  bool HandlesNotification = false;

  // The steps from this class up to an ancestor (0 for the class itself),
  // -1 when it is none: registries of editors and peers take the nearest.
  int DistanceTo(const TClassInfo* ancestor) const noexcept {
    int d = 0;
    for (const TClassInfo* c = this; c; c = c->Parent, ++d) {
      if (c == ancestor)
        return d;
    }
    return -1;
  }

  bool InheritsFrom(const TClassInfo* ancestor) const noexcept {
    for (const TClassInfo* c = this; c; c = c->Parent) {
      if (c == ancestor)
        return true;
    }
    return false;
  }
};

using TClass = const TClassInfo*;

namespace korvane {

// A class's own DeclareProperties / DeclareMethods, or null; an inherited one
// is told apart by comparing with the parent's.
template <typename T>
auto DeclaredProperties() noexcept -> void (*)(TPropertyList&) {
  if constexpr (requires { static_cast<void (*)(TPropertyList&)>(&T::DeclareProperties); })
    return &T::DeclareProperties;
  return nullptr;
}
template <typename T>
auto DeclaredMethods() noexcept -> void (*)(TMethodList&) {
  if constexpr (requires { static_cast<void (*)(TMethodList&)>(&T::DeclareMethods); })
    return &T::DeclareMethods;
  return nullptr;
}

// One class reference per class in the whole process. A class's record is
// built where StaticClass is first called; a shared module (a package) that
// uses the class builds a copy of its own, which must not become a second
// class: every copy is traded here, by the class's type name, for the first
// one made. The returned reference is the one to use.
TClass ShareClassInfo(const char* TypeName, TClass Info) noexcept;

template <typename T, typename Parent>
TClass ClassInfoOf(const char* name) noexcept {
  static const TClassInfo info = [name] {
    TClassInfo i{name, Parent::StaticClass(), nullptr, nullptr};
    if (DeclaredProperties<T>() != DeclaredProperties<Parent>())
      i.DeclareProperties = DeclaredProperties<T>();
    if (DeclaredMethods<T>() != DeclaredMethods<Parent>())
      i.DeclareMethods = DeclaredMethods<T>();
    if constexpr (std::is_base_of_v<TComponent, T> && !std::is_same_v<T, TComponent>) {
      // &T::Notification names the class that declares the override; an
      // inaccessible one counts as an override.
      if constexpr (requires { &T::Notification; }) {
        i.HandlesNotification = !std::is_same_v<decltype(&T::Notification),
                                                void (TComponent::*)(TComponent*, TOperation)>;
      } else {
        i.HandlesNotification = true;
      }
    }
    if constexpr (!std::is_abstract_v<T> && std::is_base_of_v<TComponent, T> &&
                  std::is_constructible_v<T, TComponent*>) {
      i.CreateComponent = [](TComponent* owner) -> TComponent* { return new T(owner); };
    }
    if constexpr (!std::is_abstract_v<T> && std::is_base_of_v<TCollectionItem, T> &&
                  std::is_constructible_v<T, TCollection*>) {
      i.CreateItem = [](TCollection* c) -> std::unique_ptr<TCollectionItem> {
        return std::make_unique<T>(c);
      };
    }
    return i;
  }();
  static const TClass shared = ShareClassInfo(typeid(T).name(), &info);
  return shared;
}

}  // namespace korvane

// Declares a class of the library: its class reference and 'inherited'.
#define KORVANE_CLASS(Class, ParentClass)                    \
 public:                                                     \
  using inherited = ParentClass;                             \
  static TClass StaticClass() noexcept {                     \
    return korvane::ClassInfoOf<Class, ParentClass>(#Class); \
  }                                                          \
  TClass ClassType() const noexcept override {               \
    return StaticClass();                                    \
  }                                                          \
                                                             \
 private:

class TObject {
 public:
  TObject() = default;
  TObject(const TObject&) = delete;
  TObject& operator=(const TObject&) = delete;
  virtual ~TObject() = default;

  static TClass StaticClass() noexcept;
  virtual TClass ClassType() const noexcept { return StaticClass(); }
  const char* ClassName() const noexcept { return ClassType()->Name; }
  bool InheritsFrom(TClass ancestor) const noexcept { return ClassType()->InheritsFrom(ancestor); }
};

// The class test: true when obj is a T or of a class derived from it.
template <typename T>
bool Is(const TObject* obj) noexcept {
  return dynamic_cast<const T*>(obj) != nullptr;
}

// The class-tested cast: T* for an object of class T (or derived from it),
// nullptr for nullptr, else EInvalidCast.
template <typename T, typename U>
T* As(U* obj) {
  if (!obj)
    return nullptr;
  if (auto* p = dynamic_cast<T*>(obj))
    return p;
  throw EInvalidCast("Invalid class typecast");
}

// ---------------------------------------------------------------------------
// Method references. An event holds the code to call (bound to an object)
// and the name of its handler, which form files store. A name without code
// is what a form file gives while designing: it counts as unassigned.

template <typename... Args>
class TEvent {
 public:
  TEvent() = default;
  TEvent(std::nullptr_t) {}  // NOLINT: 'OnX = nullptr' unassigns

  template <typename T>
  TEvent(T* data, void (T::*method)(Args...), std::string name = {})
      : FCode([data, method](Args... args) { (data->*method)(std::forward<Args>(args)...); }),
        FData(data),
        FName(std::move(name)) {}

  template <typename F>
  requires(std::invocable<F&, Args...> && !std::is_same_v<std::decay_t<F>, TEvent>)
      TEvent(F code, std::string name = {})  // NOLINT
      : FCode(std::move(code)), FName(std::move(name)) {}

  explicit operator bool() const noexcept { return static_cast<bool>(FCode); }
  bool Assigned() const noexcept { return static_cast<bool>(FCode); }

  void operator()(Args... args) const { FCode(std::forward<Args>(args)...); }

  const std::string& HandlerName() const noexcept { return FName; }
  void SetHandlerName(std::string name) { FName = std::move(name); }
  const void* Data() const noexcept { return FData; }

 private:
  std::function<void(Args...)> FCode;
  const void* FData = nullptr;
  std::string FName;
};

using TNotifyEvent = TEvent<TObject*>;

// ---------------------------------------------------------------------------

class TPersistent : public TObject {
  KORVANE_CLASS(TPersistent, TObject)
 public:
  TPersistent() = default;

  // The owner query of the streaming system and the designer.
  virtual TPersistent* GetOwner() const { return nullptr; }

  // Copies Source into this object; a class that cannot raises EConvertError.
  virtual void Assign(TPersistent* Source);

  // The dotted path by which the designer names this object.
  virtual std::string GetNamePath() const;

  // What a form file read while designing stored for this object that its
  // class does not hold (platform/streaming/Streaming.h: TStoredExtras);
  // kept with the object so that it goes when the object goes.
  TObject* StoredExtras() const noexcept { return FStoredExtras.get(); }
  void SetStoredExtras(std::unique_ptr<TObject> Extras) noexcept {
    FStoredExtras = std::move(Extras);
  }

 protected:
  virtual void AssignTo(TPersistent* Dest);

 private:
  std::unique_ptr<TObject> FStoredExtras;
};

// ---------------------------------------------------------------------------

enum TComponentStateFlag {
  csLoading,
  csReading,
  csWriting,
  csDestroying,
  csDesigning,
  csAncestor,
  csUpdating,
  csFixups,
  csFreeNotification,
  csInline,
  csDesignInstance
};
using TComponentState = korvane::TSet<TComponentStateFlag>;

// A component. Create it with 'new TX(owner)'; the owner frees it. 'delete'
// on a component first tells everyone who must know (its free-notification
// partners and, through its owner, its siblings) while the object is still
// whole, so that receivers see its true class; only then do the destructors
// run.
namespace korvane {
// Component names as they compare: ASCII letters without regard to case.
struct TNameHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view s) const noexcept {
    std::uint64_t h = 14695981039346656037ull;
    for (unsigned char c : s)
      h = (h ^ (c >= 'a' && c <= 'z' ? c - 32u : c)) * 1099511628211ull;
    return static_cast<std::size_t>(h);
  }
};
struct TNameEqual {
  using is_transparent = void;
  bool operator()(std::string_view a, std::string_view b) const noexcept {
    if (a.size() != b.size())
      return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
      unsigned char x = static_cast<unsigned char>(a[i]);
      unsigned char y = static_cast<unsigned char>(b[i]);
      if (x != y && ((x | 32u) != (y | 32u) || (x | 32u) < 'a' || (x | 32u) > 'z'))
        return false;
    }
    return true;
  }
};
using TNameIndex = std::unordered_map<std::string, TComponent*, TNameHash, TNameEqual>;
}  // namespace korvane

class TComponent : public TPersistent {
  KORVANE_CLASS(TComponent, TPersistent)
 public:
  explicit TComponent(TComponent* AOwner);
  ~TComponent() override;

  // Out of line: GCC, seeing the global allocation through an inline one,
  // takes the destroying delete for a mismatched deallocation.
  static void* operator new(std::size_t size);
  static void operator delete(TComponent* p, std::destroying_delete_t);
  // Used only when a constructor fails, when no destructor has run yet.
  static void operator delete(void* p) noexcept;

  TComponent* Owner() const noexcept { return FOwner; }
  TPersistent* GetOwner() const override { return FOwner; }
  std::string GetNamePath() const override { return FName; }

  const std::string& Name() const noexcept { return FName; }
  virtual void SetName(const std::string& NewName);

  int ComponentCount() const noexcept { return static_cast<int>(FComponents.size()); }
  TComponent* Components(int Index) const;
  int ComponentIndex() const;
  // Moves this component to Index in its owner's list (clamped), which is
  // the order form files store; no notice is sent, nothing else changes.
  void SetComponentIndex(int Index);
  TComponent* FindComponent(std::string_view AName) const;

  void InsertComponent(TComponent* AComponent);
  void RemoveComponent(TComponent* AComponent);

  // Asks to be told (Notification with opRemove) when AComponent is freed;
  // AComponent is told in turn when this one is freed.
  void FreeNotification(TComponent* AComponent);
  void RemoveFreeNotification(TComponent* AComponent);

  TComponentState ComponentState() const noexcept { return FComponentState; }
  void SetDesigning(bool Value, bool SetChildren = true);
  // For the streaming system: marks the component (not its children) as being
  // read or written.
  void SetComponentStateFlag(TComponentStateFlag Flag, bool On);

  // Called by the streaming system when the whole module has been read.
  virtual void Loaded();

  // The published properties every component has: Name, Tag and, for a
  // non-visual component, its designer position (platform/core/TypInfo.h).
  static void DeclareProperties(korvane::TPropertyList& P);

  // The tree that form files store. GetChildren calls Proc for each
  // component written inside this one: by default, a root gives its owned
  // components that have no parent, any other component none. A component
  // with a parent (a control) is written inside that parent, and reading
  // gives it back through SetParentComponent.
  virtual void GetChildren(const std::function<void(TComponent*)>& Proc,
                           const TComponent* Root) const;
  virtual bool HasParent() const { return false; }
  virtual TComponent* GetParentComponent() const { return nullptr; }
  virtual void SetParentComponent(TComponent* /*Value*/) {}

  virtual void Notification(TComponent* AComponent, TOperation Operation);

  // The designer position of a non-visual component (Left, Top).
  int DesignLeft() const noexcept { return FDesignLeft; }
  int DesignTop() const noexcept { return FDesignTop; }
  void SetDesignLeft(int Value) noexcept { FDesignLeft = Value; }
  void SetDesignTop(int Value) noexcept { FDesignTop = Value; }

  int Tag() const noexcept { return FTag; }
  void SetTag(int Value) noexcept { FTag = Value; }

 protected:
  // Runs while the object is still whole, before any destructor. Overrides
  // must not throw and must call the inherited one.
  virtual void BeforeDestruction() noexcept {}
  virtual void ValidateRename(TComponent* AComponent, const std::string& CurName,
                              const std::string& NewName);

 private:
  void BeginDestruction() noexcept;
  void Destroying() noexcept;
  void DestroyComponents() noexcept;
  void RemoveFreeNotifications() noexcept;
  void UpdateListeners(const TComponent* Inserted);

  TComponent* FOwner = nullptr;
  std::string FName;
  std::vector<TComponent*> FComponents;
  // FComponents by name, built once there are many, so that name lookups
  // (and the rename check) of large modules stay cheap.
  std::unique_ptr<korvane::TNameIndex> FNameIndex;
  std::vector<TComponent*> FFreeNotifies;
  // The owned components that notices are passed on to (see Notification),
  // in owned order, and how many of FComponents have been looked at for it.
  std::vector<TComponent*> FListeners;
  std::size_t FListenersScanned = 0;
  TComponentState FComponentState;
  bool FDestructionStarted = false;
  int FDesignLeft = 0;
  int FDesignTop = 0;
  int FTag = 0;
};

using TComponentClass = TClass;

// Creates a component of the given class through its virtual constructor.
TComponent* CreateComponent(TComponentClass AClass, TComponent* AOwner);

// ---------------------------------------------------------------------------

class TCollectionItem : public TPersistent {
  KORVANE_CLASS(TCollectionItem, TPersistent)
 public:
  explicit TCollectionItem(TCollection* Collection);
  // Freeing an item takes it out of its collection; the items behind it move up.
  ~TCollectionItem() override;

  TCollection* Collection() const noexcept { return FCollection; }
  TPersistent* GetOwner() const override;
  std::string GetNamePath() const override;
  int Index() const;
  void SetIndex(int Value);
  int ID() const noexcept { return FID; }
  virtual std::string GetDisplayName() const { return ClassName(); }

 private:
  friend class TCollection;
  TCollection* FCollection = nullptr;
  int FID = 0;
};

using TCollectionItemClass = TClass;

class TCollection : public TPersistent {
  KORVANE_CLASS(TCollection, TPersistent)
 public:
  explicit TCollection(TCollectionItemClass ItemClass);
  ~TCollection() override;

  TCollectionItemClass ItemClass() const noexcept { return FItemClass; }
  int Count() const noexcept { return static_cast<int>(FItems.size()); }

  TCollectionItem* Add();
  TCollectionItem* Insert(int Index);
  void Clear();
  void Delete(int Index);
  TCollectionItem* GetItem(int Index) const;
  // Assigns Value to the item at Index (the items' own Assign).
  void SetItem(int Index, TCollectionItem* Value);
  TCollectionItem* FindItemID(int ID) const;

  // Replaces the items with copies of Source's items.
  void Assign(TPersistent* Source) override;
  std::string GetNamePath() const override;

  void BeginUpdate() noexcept { ++FUpdateCount; }
  void EndUpdate() noexcept { --FUpdateCount; }

 private:
  friend class TCollectionItem;
  void CheckIndex(int Index) const;
  void InsertItem(std::unique_ptr<TCollectionItem> Item, int Index);
  void RemoveItem(TCollectionItem* Item) noexcept;
  int IndexOfItem(const TCollectionItem* Item) const noexcept;

  TCollectionItemClass FItemClass;
  std::vector<std::unique_ptr<TCollectionItem>> FItems;
  int FNextID = 0;
  int FUpdateCount = 0;
};

// ---------------------------------------------------------------------------
// String lists. Rows are strings with an object each (not owned).

class TStrings : public TPersistent {
  KORVANE_CLASS(TStrings, TPersistent)
 public:
  TStrings() = default;

  virtual int Count() const = 0;
  virtual std::string Strings(int Index) const = 0;
  virtual TObject* Objects(int Index) const;
  virtual void SetStrings(int Index, const std::string& S);
  virtual void SetObjects(int Index, TObject* AObject);

  virtual int Add(const std::string& S);
  virtual int AddObject(const std::string& S, TObject* AObject);
  void Append(const std::string& S) { Add(S); }
  virtual void Insert(int Index, const std::string& S) = 0;
  virtual void InsertObject(int Index, const std::string& S, TObject* AObject);
  virtual void Delete(int Index) = 0;
  virtual void Clear() = 0;

  // Takes the row at CurIndex out and puts it back so that it stands at NewIndex.
  virtual void Move(int CurIndex, int NewIndex);
  virtual void Exchange(int Index1, int Index2);

  // Case-insensitive, as the class library's lists compare.
  virtual int IndexOf(std::string_view S) const;
  int IndexOfObject(const TObject* AObject) const;

  void AddStrings(const TStrings* Strings);
  void Assign(TPersistent* Source) override;
  bool Equals(const TStrings* Strings) const;

  // The rows joined by line breaks; setting it splits at LF, CR LF or CR.
  std::string Text() const;
  void SetText(std::string_view Value);

  void BeginUpdate();
  void EndUpdate();

 protected:
  virtual void SetUpdateState(bool /*Updating*/) {}
  int UpdateCount() const noexcept { return FUpdateCount; }

 private:
  int FUpdateCount = 0;
};

enum TDuplicates { dupIgnore, dupAccept, dupError };

class TStringList : public TStrings {
  KORVANE_CLASS(TStringList, TStrings)
 public:
  TStringList() = default;

  int Count() const override { return static_cast<int>(FList.size()); }
  std::string Strings(int Index) const override;
  TObject* Objects(int Index) const override;
  void SetStrings(int Index, const std::string& S) override;
  void SetObjects(int Index, TObject* AObject) override;

  int Add(const std::string& S) override;
  int AddObject(const std::string& S, TObject* AObject) override;
  void Insert(int Index, const std::string& S) override;
  void InsertObject(int Index, const std::string& S, TObject* AObject) override;
  void Delete(int Index) override;
  void Clear() override;
  void Move(int CurIndex, int NewIndex) override;
  void Exchange(int Index1, int Index2) override;
  int IndexOf(std::string_view S) const override;

  // Binary search of a sorted list: true when found; Index is the position
  // of the first equal row, or where S would be inserted.
  bool Find(std::string_view S, int& Index) const;
  void Sort();

  bool Sorted() const noexcept { return FSorted; }
  void SetSorted(bool Value);
  TDuplicates Duplicates() const noexcept { return FDuplicates; }
  void SetDuplicates(TDuplicates Value) noexcept { FDuplicates = Value; }

  TNotifyEvent OnChange;
  TNotifyEvent OnChanging;

 protected:
  void SetUpdateState(bool Updating) override;
  void Changed();
  void Changing();

 private:
  struct Row {
    std::string Text;
    TObject* Object;
  };
  void CheckIndex(int Index) const;
  void InsertRow(int Index, const std::string& S, TObject* AObject);

  std::vector<Row> FList;
  bool FSorted = false;
  TDuplicates FDuplicates = dupIgnore;
};

namespace korvane {

// One batch of changes to a string list or a collection: BeginUpdate when
// made, EndUpdate when it goes, however the scope is left, so that a failing
// change cannot leave the list inside a batch (where it would never tell of
// its changes again):
//
//   korvane::TUpdateScope update(*List);
//   List->Clear();
//   List->Add(Name);  // may throw
//
// The end of the batch may raise (a string list's OnChange runs then); it
// does so only when the scope is left normally: while another exception
// unwinds it, that one is kept and the end's is dropped.
template <typename T>
class TUpdateScope {
 public:
  explicit TUpdateScope(T& Target) : FTarget(Target), FUnwinding(std::uncaught_exceptions()) {
    FTarget.BeginUpdate();
  }
  TUpdateScope(const TUpdateScope&) = delete;
  TUpdateScope& operator=(const TUpdateScope&) = delete;
  ~TUpdateScope() noexcept(false) {
    if (std::uncaught_exceptions() == FUnwinding) {
      FTarget.EndUpdate();
      return;
    }
    try {
      FTarget.EndUpdate();
    } catch (...) {  // the exception already on its way is the one to report
    }
  }

 private:
  T& FTarget;
  int FUnwinding;
};

// The scope of a string list's batch.
using TStringsUpdate = TUpdateScope<TStrings>;

}  // namespace korvane

// The collation of sorted lists: case-insensitive, then byte order so that
// the order is total.
int CompareStrings(std::string_view a, std::string_view b) noexcept;

[[noreturn]] void ListIndexError(int Index);
