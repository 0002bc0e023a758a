// DB: data sets and database errors.
#pragma once

#include <string>

#include "platform/Classes.h"

class TDataSet;

// A database failure. The engines raise EDBEngineError, which carries the
// engine's own error code.
KORVANE_DECLARE_EXCEPTION(EDatabaseError, Exception);

class EDBEngineError : public EDatabaseError {
 public:
  EDBEngineError(int ErrorCode, std::string Message)
      : EDatabaseError(std::move(Message)), FErrorCode(ErrorCode) {}
  const char* ClassName() const noexcept override { return "EDBEngineError"; }
  // The engine's code of the first error (an SQLite result code, say).
  int ErrorCode() const noexcept { return FErrorCode; }

 private:
  int FErrorCode;
};

// Raises EDatabaseError; with a component, the message names it first
// ("Table1: ...").
[[noreturn]] void DatabaseError(const std::string& Message, const TComponent* Component = nullptr);

enum TDataSetState { dsInactive, dsBrowse };

using TDataSetNotifyEvent = TEvent<TDataSet*>;

// A set of records. Engines override InternalOpen and InternalClose; the
// rest is common to every data set.
class TDataSet : public TComponent {
  KORVANE_CLASS(TDataSet, TComponent)
 public:
  explicit TDataSet(TComponent* AOwner);

  // Opens the data set; opening an open one does nothing. A failure leaves it
  // closed and raises (a database failure as EDatabaseError).
  void Open();
  // Closes the data set; closing a closed one does nothing.
  void Close();
  bool Active() const noexcept { return FState != dsInactive; }
  // While the data set is being read from a form file the value is only
  // remembered, and applied when loading ends.
  void SetActive(bool Value);
  TDataSetState State() const noexcept { return FState; }

  void Loaded() override;

  TDataSetNotifyEvent BeforeOpen;
  TDataSetNotifyEvent AfterOpen;
  TDataSetNotifyEvent BeforeClose;
  TDataSetNotifyEvent AfterClose;

 protected:
  virtual void InternalOpen() = 0;
  virtual void InternalClose() = 0;
  void BeforeDestruction() noexcept override;

 private:
  TDataSetState FState = dsInactive;
  bool FStreamedActive = false;
};
