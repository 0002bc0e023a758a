/*
 * Drives the life of a data set: SetActive, the one path through which Open, Close and form
 * loading pass, runs the engine's InternalOpen and InternalFirst, or InternalClose, with the
 * events around them. The fields hold no data; each read goes through TField::Value to the
 * engine's GetFieldData for the current record. FState and FEof decide whether there is such a
 * record, so every transition keeps both in step with the field list.
 */
#include "platform/data/DB.h"

#include "platform/core/Scopes.h"
#include "platform/core/TypInfo.h"

#include <charconv>
#include <cmath>

#include <fmt/format.h>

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

// SetActive(false) wipes the remembered state, so this is how it is put back after a close. On an
// open data set the call is ignored.
void TDataSet::KeepStoredActive(bool Value) noexcept {
  if (!Active())
    FStreamedActive = Value;
}

void TDataSet::SetActive(bool Value) {
  if (ComponentState().Contains(csReading)) {
    FStreamedActive = Value;
    return;
  }
  // This stands before the equal-state test so that closing an already closed data set still drops
  // a remembered true, which StoredActive would otherwise go on reporting.
  if (!Value)
    FStreamedActive = false;
  if (Active() == Value)
    return;
  if (Value) {
    if (BeforeOpen)
      BeforeOpen(this);
    {
      // InternalClose does not run on this path: an InternalOpen that throws has to release what
      // it acquired itself. Only the fields it had already added are dropped here.
      korvane::TScopeFail clear([&] { ClearFields(); });
      InternalOpen();  // a failure leaves the state inactive
    }
    {
      // Opened but unreadable: release the cursor, keep the first error.
      korvane::TScopeFail release([&] {
        ClearFields();
        FEof = true;
        InternalClose();
      });
      // FState is still dsInactive while the first record is sought, so a field read through
      // TField::Value during InternalFirst gives null.
      FEof = !InternalFirst();
    }
    FState = dsBrowse;
    if (AfterOpen)
      AfterOpen(this);
  } else {
    if (BeforeClose)
      BeforeClose(this);
    // The state changes before the engine is called, so a throwing InternalClose still leaves the
    // data set closed and without fields; AfterClose then does not fire.
    FState = dsInactive;
    FEof = true;
    ClearFields();
    InternalClose();
    if (AfterClose)
      AfterClose(this);
  }
}

void TDataSet::Loaded() {
  inherited::Loaded();
  // Reading never opens a data set that is being designed; the stored state
  // stays for writing the module back.
  if (FStreamedActive && !ComponentState().Contains(csDesigning)) {
    // Cleared before the attempt, so a failed open does not leave the data set stored as active.
    FStreamedActive = false;
    SetActive(true);
  }
}

void TDataSet::BeforeDestruction() noexcept {
  // An open data set releases its cursor; a failure to close at this point
  // cannot be reported to anyone and is dropped.
  if (Active()) {
    // This repeats the closing steps of SetActive without BeforeClose and AfterClose, so no
    // handler is called during destruction.
    FState = dsInactive;
    FEof = true;
    ClearFields();
    try {
      InternalClose();
    } catch (const Exception&) {
    }
  }
  inherited::BeforeDestruction();
}

// ---------------------------------------------------------------------------
// Fields and the forward walk

namespace korvane {

std::string ShownName(std::string_view Name) {
  if (Name.size() <= 100)
    return std::string(Name);
  // Bytes of the form 10xxxxxx continue a UTF-8 character. If byte 60 is the second byte of a
  // character starting at 59, the cut moves back to 59 and the whole character is left out.
  size_t cut = 60;
  while (cut > 0 && (static_cast<unsigned char>(Name[cut]) & 0xC0) == 0x80)
    --cut;
  return Format("%s... (%d bytes)", Name.substr(0, cut), static_cast<int>(Name.size()));
}

const char* FieldTypeName(TFieldType Type) noexcept {
  switch (Type) {
    case ftUnknown:
      return "ftUnknown";
    case ftString:
      return "ftString";
    case ftInteger:
      return "ftInteger";
    case ftBoolean:
      return "ftBoolean";
    case ftFloat:
      return "ftFloat";
    case ftDate:
      return "ftDate";
    case ftTime:
      return "ftTime";
    case ftDateTime:
      return "ftDateTime";
    case ftBlob:
      return "ftBlob";
  }
  return "ftUnknown";
}

}  // namespace korvane

TField::TField(TDataSet* DataSet, int Index, std::string FieldName, TFieldType DataType)
    : FDataSet(DataSet), FIndex(Index), FFieldName(std::move(FieldName)), FDataType(DataType) {}

korvane::TVariant TField::Value() const {
  if (!FDataSet->Active() || FDataSet->Eof())
    return {};
  return FDataSet->GetFieldData(FIndex);
}

bool TField::IsNull() const {
  return std::holds_alternative<std::monostate>(Value());
}

std::string TField::AsString() const {
  const korvane::TVariant v = Value();
  if (const auto* i = std::get_if<std::int64_t>(&v))
    return std::to_string(*i);
  if (const auto* d = std::get_if<double>(&v))
    return fmt::format("{}", *d);
  if (const auto* s = std::get_if<std::string>(&v))
    return *s;
  if (const auto* b = std::get_if<korvane::TBytes>(&v))
    return std::string(b->begin(), b->end());
  return {};
}

std::int64_t TField::AsInteger() const {
  const korvane::TVariant v = Value();
  if (const auto* i = std::get_if<std::int64_t>(&v))
    return *i;
  if (const auto* d = std::get_if<double>(&v)) {
    // Halves round away from zero: 2.5 gives 3 and -2.5 gives -3. The range test is negated so
    // that NaN, which fails both comparisons, raises as well.
    const double r = std::round(*d);
    // 2^63 is the first double past the range; the lower end is exact.
    if (!(r >= -9223372036854775808.0 && r < 9223372036854775808.0))
      throw EConvertError(Format("%s: %s is out of the integer range", FFieldName, AsString()));
    return static_cast<std::int64_t>(r);
  }
  if (const auto* s = std::get_if<std::string>(&v)) {
    std::int64_t out = 0;
    const char* end = s->data() + s->size();
    // The whole text must be consumed: "12abc" stops at 'a' and raises, as do an empty string, a
    // leading space or plus sign, and a value too large for 64 bits.
    const auto [ptr, ec] = std::from_chars(s->data(), end, out);
    if (ec != std::errc() || ptr != end)
      throw EConvertError(Format("%s: '%s' is not a valid integer", FFieldName, *s));
    return out;
  }
  if (std::holds_alternative<korvane::TBytes>(v))
    throw EConvertError(Format("%s: binary data is not an integer", FFieldName));
  // Only null gets this far.
  return 0;
}

double TField::AsFloat() const {
  const korvane::TVariant v = Value();
  if (const auto* i = std::get_if<std::int64_t>(&v))
    return static_cast<double>(*i);
  if (const auto* d = std::get_if<double>(&v))
    return *d;
  if (const auto* s = std::get_if<std::string>(&v)) {
    double out = 0;
    const char* end = s->data() + s->size();
    // The parse ignores the locale: "1.5" and "1e3" are read, while "1,5" stops at the comma and
    // raises.
    const auto [ptr, ec] = std::from_chars(s->data(), end, out);
    if (ec != std::errc() || ptr != end)
      throw EConvertError(Format("%s: '%s' is not a valid number", FFieldName, *s));
    return out;
  }
  if (std::holds_alternative<korvane::TBytes>(v))
    throw EConvertError(Format("%s: binary data is not a number", FFieldName));
  return 0;
}

TField* TDataSet::Fields(int Index) const {
  if (Index < 0 || Index >= FieldCount())
    ListIndexError(Index);
  return FFields[static_cast<size_t>(Index)].get();
}

// If several columns share a name, the first in column order is found.
TField* TDataSet::FindField(std::string_view FieldName) const noexcept {
  for (const auto& field : FFields) {
    if (SameText(field->FieldName(), FieldName))
      return field.get();
  }
  return nullptr;
}

TField* TDataSet::FieldByName(std::string_view FieldName) const {
  if (TField* field = FindField(FieldName))
    return field;
  DatabaseError(Format("Field '%s' not found", FieldName), this);
}

void TDataSet::CheckActive() const {
  if (!Active())
    DatabaseError("Cannot perform this operation on a closed dataset", this);
}

void TDataSet::First() {
  CheckActive();
  FEof = !InternalFirst();
}

void TDataSet::Next() {
  CheckActive();
  // Once the engine has reported the end, it is not asked again until First.
  if (!FEof)
    FEof = !InternalNext();
}

std::int64_t TDataSet::RecordCount() {
  CheckActive();
  return GetRecordCount();
}

TField* TDataSet::AddField(std::string FieldName, TFieldType DataType) {
  // FieldCount is taken before the insertion, so the first field gets index 0, the number later
  // passed to GetFieldData.
  FFields.push_back(std::make_unique<TField>(this, FieldCount(), std::move(FieldName), DataType));
  return FFields.back().get();
}

void TDataSet::ClearFields() noexcept {
  // Every TField pointer handed out earlier dangles after this.
  FFields.clear();
}

// ---------------------------------------------------------------------------
// Published properties

void TDataSet::DeclareProperties(korvane::TPropertyList& P) {
  // Saving reads StoredActive rather than Active, so a closed data set in a designer keeps its
  // stored true.
  P.Boolean("Active", &TDataSet::StoredActive, &TDataSet::SetActive, false);
  P.Event("BeforeOpen", &TDataSet::BeforeOpen);
  P.Event("AfterOpen", &TDataSet::AfterOpen);
  P.Event("BeforeClose", &TDataSet::BeforeClose);
  P.Event("AfterClose", &TDataSet::AfterClose);
}
