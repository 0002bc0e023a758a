#include "platform/DB.h"

void DatabaseError(const std::string& Message, const TComponent* Component) {
  if (Component && !Component->Name().empty()) {
    throw EDatabaseError(Format("%s: %s", Component->Name(), Message));
  }
  throw EDatabaseError(Message);
}

TDataSet::TDataSet(TComponent* AOwner) : TComponent(AOwner) {}

void TDataSet::Open() {
  SetActive(true);
}

void TDataSet::Close() {
  SetActive(false);
}

void TDataSet::SetActive(bool Value) {
  if (ComponentState().Contains(csReading)) {
    FStreamedActive = Value;
    return;
  }
  if (Active() == Value)
    return;
  if (Value) {
    if (BeforeOpen)
      BeforeOpen(this);
    InternalOpen();  // a failure leaves the state inactive
    FState = dsBrowse;
    if (AfterOpen)
      AfterOpen(this);
  } else {
    if (BeforeClose)
      BeforeClose(this);
    FState = dsInactive;
    InternalClose();
    if (AfterClose)
      AfterClose(this);
  }
}

void TDataSet::Loaded() {
  inherited::Loaded();
  if (FStreamedActive) {
    FStreamedActive = false;
    SetActive(true);
  }
}

void TDataSet::BeforeDestruction() noexcept {
  // An open data set releases its cursor; a failure to close at this point
  // cannot be reported to anyone and is dropped.
  if (Active()) {
    FState = dsInactive;
    try {
      InternalClose();
    } catch (const Exception&) {
    }
  }
  inherited::BeforeDestruction();
}
