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
#include <type_traits>
#include <utility>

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
// host about the module it edits.
class IFormDesigner : public IInterface {
 public:
  // The module changed: the host marks it as needing to be saved and
  // refreshes what shows it.
  virtual void Modified() = 0;

 protected:
  ~IFormDesigner() = default;
};

using IFormDesignerRef = korvane::TInterfaceRef<IFormDesigner>;
