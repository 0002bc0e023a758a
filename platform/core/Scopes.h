// Scopes: work undone when a block ends, instead of try/catch rollbacks.
//
//   TScopeExit restore([&] { Saved.Apply(); });         // always
//   TScopeFail undo([&] { List.Delete(Index); });       // only when leaving by
//                                                       // an exception
//   TScopeValue keep(FUpdating, true);                  // a value set for the
//                                                       // block, restored after
//
// An undo step runs in a destructor, so it must not throw; what it might
// raise is dropped, and the exception that is unwinding the block is the
// one the caller sees.
#pragma once

#include <exception>
#include <type_traits>
#include <utility>

namespace korvane {

template <class F>
class TScopeExit {
 public:
  explicit TScopeExit(F Work) noexcept(std::is_nothrow_move_constructible_v<F>)
      : FWork(std::move(Work)) {}
  TScopeExit(const TScopeExit&) = delete;
  TScopeExit& operator=(const TScopeExit&) = delete;
  ~TScopeExit() {
    if (FArmed) {
      try {
        FWork();
      } catch (...) {  // a destructor cannot raise; the block's own error wins
      }
    }
  }
  // The work will not run: the block's result is kept as it is.
  void Release() noexcept { FArmed = false; }

 private:
  F FWork;
  bool FArmed = true;
};

// Runs its work only when the block is left by an exception.
template <class F>
class TScopeFail {
 public:
  explicit TScopeFail(F Work) noexcept(std::is_nothrow_move_constructible_v<F>)
      : FWork(std::move(Work)), FUncaught(std::uncaught_exceptions()) {}
  TScopeFail(const TScopeFail&) = delete;
  TScopeFail& operator=(const TScopeFail&) = delete;
  ~TScopeFail() {
    if (std::uncaught_exceptions() > FUncaught) {
      try {
        FWork();
      } catch (...) {  // the exception that is unwinding stays the one raised
      }
    }
  }

 private:
  F FWork;
  int FUncaught;
};

// Sets a variable for the block and gives its old value back after it.
template <class T>
class TScopeValue {
 public:
  template <class U>
  TScopeValue(T& Var, U&& Value) : FVar(Var), FOld(std::move(Var)) {
    FVar = std::forward<U>(Value);
  }
  TScopeValue(const TScopeValue&) = delete;
  TScopeValue& operator=(const TScopeValue&) = delete;
  ~TScopeValue() { FVar = std::move(FOld); }

 private:
  T& FVar;
  T FOld;
};

template <class T, class U>
TScopeValue(T&, U&&) -> TScopeValue<T>;

}  // namespace korvane
