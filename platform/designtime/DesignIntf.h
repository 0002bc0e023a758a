// DesignIntf: the interfaces between a designer host and design-time code.
//
// Interfaces are reference-counted, as the host's are: whoever keeps an
// interface holds a counted reference (TInterfaceRef) for as long as it
// keeps it, and the object frees itself when the last reference goes.
//
//   auto designer = korvane::MakeInterfaced<TMyDesigner>(module);  // count 1
//   IFormDesignerRef ref = designer;                                 // count 2
//   ref = nullptr;                                                   // count 1
//
// Everything here runs on the user-interface thread; the counts are not
// atomic.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/core/Classes.h"
#include "platform/core/Scopes.h"
#include "platform/core/TypInfo.h"

// The root of every interface: the two counting operations.
class IInterface {
 public:
  virtual int _AddRef() noexcept = 0;
  // Frees the object when the count reaches zero.
  virtual int _Release() noexcept = 0;

 protected:
  IInterface() = default;
  IInterface(const IInterface&) = default;
  IInterface& operator=(const IInterface&) = default;
  ~IInterface() = default;
};

namespace korvane {

// A counted reference to an interface (or to a class that implements one).
template <typename I>
class TInterfaceRef {
 public:
  TInterfaceRef() noexcept = default;
  TInterfaceRef(std::nullptr_t) noexcept {}  // NOLINT: 'ref = nullptr' releases
  // Takes a further reference to P.
  explicit TInterfaceRef(I* P) noexcept : FPtr(P) {
    if (FPtr)
      FPtr->_AddRef();
  }
  TInterfaceRef(const TInterfaceRef& Other) noexcept : TInterfaceRef(Other.FPtr) {}
  TInterfaceRef(TInterfaceRef&& Other) noexcept : FPtr(std::exchange(Other.FPtr, nullptr)) {}
  template <typename J>
  requires std::is_convertible_v<J*, I*> TInterfaceRef(const TInterfaceRef<J>& Other)  // NOLINT
  noexcept : TInterfaceRef(static_cast<I*>(Other.Get())) {}
  ~TInterfaceRef() { Reset(); }

  TInterfaceRef& operator=(TInterfaceRef Other) noexcept {
    std::swap(FPtr, Other.FPtr);
    return *this;
  }

  void Reset() noexcept {
    if (I* p = std::exchange(FPtr, nullptr))
      p->_Release();
  }

  I* Get() const noexcept { return FPtr; }
  I* operator->() const noexcept { return FPtr; }
  I& operator*() const noexcept { return *FPtr; }
  explicit operator bool() const noexcept { return FPtr != nullptr; }
  friend bool operator==(const TInterfaceRef& A, const TInterfaceRef& B) noexcept {
    return A.FPtr == B.FPtr;
  }

 private:
  I* FPtr = nullptr;
};

// Implements the counting of interface I; the object frees itself when the
// count drops to zero. Create it with MakeInterfaced.
template <typename I>
class TInterfacedObject : public I {
 public:
  TInterfacedObject() = default;
  TInterfacedObject(const TInterfacedObject&) = delete;
  TInterfacedObject& operator=(const TInterfacedObject&) = delete;
  virtual ~TInterfacedObject() = default;

  int _AddRef() noexcept override { return ++FRefCount; }
  int _Release() noexcept override {
    const int count = --FRefCount;
    if (count == 0)
      delete this;
    return count;
  }
  // The number of counted references held now.
  int RefCount() const noexcept { return FRefCount; }

 private:
  int FRefCount = 0;
};

// Creates a reference-counted T and returns the first reference to it.
template <typename T, typename... Args>
TInterfaceRef<T> MakeInterfaced(Args&&... args) {
  return TInterfaceRef<T>(new T(std::forward<Args>(args)...));  // NOLINT: freed by _Release
}

}  // namespace korvane

// The designer of one form or data module: what design-time code tells the
// host about the module it edits, and asks of it. Only Modified must be
// implemented; the other operations have a default over GetRoot (a designer
// without a root has no selection and creates nothing), so that a small
// designer (a test's, a command's) stays small.
class IFormDesigner : public IInterface {
 public:
  // The module changed: the host marks it as needing to be saved and
  // refreshes what shows it.
  virtual void Modified() = 0;
  // The form or data module being designed; nullptr by default.
  virtual TComponent* GetRoot();
  // The selected objects, in the order they were selected; by default none.
  virtual std::vector<TPersistent*> GetSelection();
  virtual void SetSelection(const std::vector<TPersistent*>& Selection);
  // A component name that no component of the module has, made from
  // BaseName ("TVYXKorvane" and "VYXKorvane" give "VYXKorvane1", ...).
  virtual std::string UniqueName(const std::string& BaseName);
  // Creates a component of ComponentClass owned by the root, with a unique
  // name, selects it and marks the module changed. Raises EComponentError
  // when there is no root or the class cannot be created.
  virtual TComponent* CreateComponent(TClass ComponentClass);
  // Frees a component of the module (not the root), takes it out of the
  // selection and marks the module changed; raises EComponentError for
  // a component the root does not own.
  virtual void DeleteComponent(TComponent* Component);

 protected:
  ~IFormDesigner() = default;
};

using IFormDesignerRef = korvane::TInterfaceRef<IFormDesigner>;

namespace korvane {

// What every designer does the same way; a designer's implementation calls
// these from its own operations.

// BaseName without a leading T, then the lowest number from 1 on that gives
// a name no component owned by Root has (nor Root itself).
std::string UniqueComponentName(const TComponent* Root, std::string_view BaseName);
// Creates a component of the class owned by Root, named with
// UniqueComponentName from the class name.
TComponent* CreateDesignComponent(TComponent* Root, TClass ComponentClass);

}  // namespace korvane

// ---------------------------------------------------------------------------
// Registrations: which editor edits which component and property, and which
// classes stand on the component palette. A package's Register calls the
// three functions below; a host asks the look-ups in korvane::TDesignRegistry.

class TComponentEditor;
class TPropertyEditor;

namespace korvane {

// An editor class: its name and its virtual constructor (see
// DesignEditors.h, ComponentEditorClass<T>() and PropertyEditorClass<T>()).
struct TComponentEditorClassInfo {
  TClass Class;
  std::unique_ptr<TComponentEditor> (*Create)(TComponent* Component,
                                              const IFormDesignerRef& Designer);
};
struct TPropertyEditorClassInfo {
  TClass Class;
  std::unique_ptr<TPropertyEditor> (*Create)(const IFormDesignerRef& Designer, int PropCount);
};

}  // namespace korvane

using TComponentEditorClass = const korvane::TComponentEditorClassInfo*;
using TPropertyEditorClass = const korvane::TPropertyEditorClassInfo*;

namespace korvane {

// The type of a property as a registration names it: a class (the property
// is of that class or one derived from it), an enumeration, a set of an
// enumeration, an identifier map (colours), or a whole kind.
class TPropertyType {
 public:
  static TPropertyType OfClass(TClass Class) noexcept;
  static TPropertyType OfEnum(const TEnumInfo& Enum) noexcept;
  static TPropertyType OfSet(const TEnumInfo& Member) noexcept;
  static TPropertyType OfIdents(const TIdentMap& Map) noexcept;
  static TPropertyType OfKind(TPropKind Kind) noexcept;

  // How closely the property's type is this type: -1 when it is not; 0 for
  // the very type; for a class, one more per class between; kinds last.
  int Distance(const TPropInfo& Prop) const noexcept;
  // "TTableList", "TAlign", "set of TFontStyle", "Integer".
  std::string ToString() const;

 private:
  enum class Form { Class, Enum, Set, Idents, Kind } FForm = Form::Kind;
  TPropKind FKind = TPropKind::Integer;
  TClass FClass = nullptr;
  const char* FTypeName = nullptr;  // enumerations and maps, compared by name
};

struct TPropertyEditorRegistration {
  TPropertyType PropertyType;
  TClass ComponentClass = nullptr;  // nullptr: every class
  std::string PropertyName;         // empty: every property of the type
  TPropertyEditorClass EditorClass = nullptr;
  int Group = 0;
};

struct TComponentEditorRegistration {
  TClass ComponentClass = nullptr;
  TComponentEditorClass EditorClass = nullptr;
  int Group = 0;
};

struct TPaletteEntry {
  std::string Page;
  TClass ComponentClass = nullptr;
  int Group = 0;
};

struct TPalettePage {
  std::string Name;
  std::vector<TClass> Classes;
};

// A set of registrations. The host keeps one (DesignRegistry); a package
// loader has Register fill a scratch one and merges it on success, under a
// group number by which the package's registrations are taken out again.
class TDesignRegistry {
 public:
  void AddPropertyEditor(TPropertyType PropertyType, TClass ComponentClass,
                         std::string PropertyName, TPropertyEditorClass EditorClass);
  void AddComponentEditor(TClass ComponentClass, TComponentEditorClass EditorClass);
  void AddComponents(const std::string& Page, const std::vector<TClass>& Classes);

  // The editor registered for the component's class or its nearest base
  // class; of several for one class the latest. nullptr when none.
  TComponentEditorClass FindComponentEditor(TClass ComponentClass) const;
  // The editor of a property of a component of ComponentClass: among the
  // registrations whose type, class and name match (an empty name matches
  // every property of the type, names compare without regard to case), the
  // one with the closest type, then the closest class, then a name given,
  // then the latest. nullptr when none.
  TPropertyEditorClass FindPropertyEditor(const TPropInfo& Prop, TClass ComponentClass) const;
  // The palette pages in the order of their first registration, each with
  // its classes in registration order.
  std::vector<TPalettePage> PalettePages() const;
  // The page a class stands on; empty when none.
  std::string PalettePageOf(TClass ComponentClass) const;

  const std::vector<TPropertyEditorRegistration>& PropertyEditors() const noexcept {
    return FPropertyEditors;
  }
  const std::vector<TComponentEditorRegistration>& ComponentEditors() const noexcept {
    return FComponentEditors;
  }
  const std::vector<TPaletteEntry>& Palette() const noexcept { return FPalette; }
  bool Empty() const noexcept;

  // Moves the registrations of Other to the end of this one, under Group.
  void Merge(TDesignRegistry&& Other, int Group);
  // Takes out the registrations of Group.
  void Remove(int Group);

 private:
  std::vector<TPropertyEditorRegistration> FPropertyEditors;
  std::vector<TComponentEditorRegistration> FComponentEditors;
  std::vector<TPaletteEntry> FPalette;
};

// The host's registrations.
TDesignRegistry& DesignRegistry();

// While it lives, the Register... functions add to Target instead of the
// registry they added to before (scopes nest). For the user-interface thread,
// where packages are loaded.
class TRegistrationScope {
 public:
  explicit TRegistrationScope(TDesignRegistry& Target) noexcept;

 private:
  TScopeValue<TDesignRegistry*> FTarget;
};

}  // namespace korvane

// PropertyType, ComponentClass (nullptr: every class) and PropertyName
// (empty: every property of the type) say which properties EditorClass
// edits. Raises EInvalidOperation for a null editor class.
void RegisterPropertyEditor(korvane::TPropertyType PropertyType, TClass ComponentClass,
                            const std::string& PropertyName, TPropertyEditorClass EditorClass);
// Components of ComponentClass and its descendants get EditorClass.
void RegisterComponentEditor(TClass ComponentClass, TComponentEditorClass EditorClass);
// Puts the classes on the palette page Page (created when new). Raises
// EInvalidOperation for an empty page name or a class that is no component.
void RegisterComponents(const std::string& Page, const std::vector<TClass>& ComponentClasses);
