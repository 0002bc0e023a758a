// DB: data sets and database errors.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/core/Classes.h"

class TDataSet;

// A database failure. The engines raise EDBEngineError, which carries the
// engine's own error code (and, from a database server, its SQLSTATE).
KORVANE_DECLARE_EXCEPTION(EDatabaseError, Exception);

class EDBEngineError : public EDatabaseError {
 public:
  EDBEngineError(int ErrorCode, std::string Message)
      : EDatabaseError(std::move(Message)), FErrorCode(ErrorCode), FExtendedCode(ErrorCode) {}
  EDBEngineError(int ErrorCode, int ExtendedCode, std::string Message)
      : EDatabaseError(std::move(Message)), FErrorCode(ErrorCode), FExtendedCode(ExtendedCode) {}
  // A server's failure: the five-character SQLSTATE and its code as a
  // number (the server's own packing of the five characters).
  EDBEngineError(std::string SQLState, int ErrorCode, std::string Message)
      : EDatabaseError(std::move(Message)),
        FErrorCode(ErrorCode),
        FExtendedCode(ErrorCode),
        FSQLState(std::move(SQLState)) {}
  const char* ClassName() const noexcept override { return "EDBEngineError"; }
  // The engine's code of the first error (an SQLite result code, say).
  int ErrorCode() const noexcept { return FErrorCode; }
  // The engine's detailed code (an SQLite extended result code); the same as
  // ErrorCode when the engine gives none.
  int ExtendedCode() const noexcept { return FExtendedCode; }
  // The SQLSTATE of a server's failure ("42P01"); empty from SQLite.
  const std::string& SQLState() const noexcept { return FSQLState; }

 private:
  int FErrorCode;
  int FExtendedCode;
  std::string FSQLState;
};

// Raises EDatabaseError; with a component, the message names it first
// ("Table1: ...").
[[noreturn]] void DatabaseError(const std::string& Message, const TComponent* Component = nullptr);

enum TDataSetState { dsInactive, dsBrowse };

enum TFieldType {
  ftUnknown,  // no declared type: each value has its own
  ftString,
  ftInteger,
  ftBoolean,
  ftFloat,
  ftDate,
  ftTime,
  ftDateTime,
  ftBlob
};

namespace korvane {

using TBytes = std::vector<std::uint8_t>;
// A field's value: null (monostate), an integer, a float, text or bytes.
using TVariant = std::variant<std::monostate, std::int64_t, double, std::string, TBytes>;

// "ftString" for ftString, and so on.
const char* FieldTypeName(TFieldType Type) noexcept;

// A name as messages show it: one of more than 100 bytes is cut after its
// first 60 (on a character's boundary), with its length after it.
std::string ShownName(std::string_view Name);

}  // namespace korvane

// A field of an open data set: its name, its type and its value in the data
// set's current record. The data set owns its fields; they live while it is
// open.
class TField : public TObject {
  KORVANE_CLASS(TField, TObject)
 public:
  TField(TDataSet* DataSet, int Index, std::string FieldName, TFieldType DataType);

  TDataSet* DataSet() const noexcept { return FDataSet; }
  int Index() const noexcept { return FIndex; }
  const std::string& FieldName() const noexcept { return FFieldName; }
  TFieldType DataType() const noexcept { return FDataType; }

  // The value in the current record; null at the end of the data set.
  korvane::TVariant Value() const;
  bool IsNull() const;
  // Null reads as "" (or 0); numbers as their shortest decimal text; bytes
  // as they are.
  std::string AsString() const;
  // Text that is not a number, and bytes, raise EConvertError; a float is
  // rounded.
  std::int64_t AsInteger() const;
  double AsFloat() const;

 private:
  TDataSet* FDataSet;
  int FIndex;
  std::string FFieldName;
  TFieldType FDataType;
};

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
  // remembered, and applied when loading ends; a data set read while
  // designing (csDesigning) keeps it without opening.
  void SetActive(bool Value);
  // What a form file stores as Active: the state, or the one a designed
  // data set was read with and has not opened.
  bool StoredActive() const noexcept { return Active() || FStreamedActive; }
  // Gives a closed data set the stored open state back without opening it,
  // as reading a designed one does: a designer that opened and closed it for
  // a trial saves what the file held.
  void KeepStoredActive(bool Value) noexcept;
  TDataSetState State() const noexcept { return FState; }

  void Loaded() override;

  // Active, then the open and close events (platform/core/TypInfo.h).
  static void DeclareProperties(korvane::TPropertyList& P);

  // The fields of an open data set, in column order; a closed one has none.
  int FieldCount() const noexcept { return static_cast<int>(FFields.size()); }
  // EListError for an index outside the fields.
  TField* Fields(int Index) const;
  // Names compare without regard to case. FieldByName raises EDatabaseError
  // for a name that the data set lacks.
  TField* FindField(std::string_view FieldName) const noexcept;
  TField* FieldByName(std::string_view FieldName) const;

  // The forward walk. An open data set stands on its first record, or at
  // the end (Eof) when it has none; a closed one is at the end. First and
  // Next raise EDatabaseError on a closed data set; Next at the end stays
  // there.
  void First();
  void Next();
  bool Eof() const noexcept { return FEof; }
  // The number of records; EDatabaseError on a closed data set.
  std::int64_t RecordCount();

  TDataSetNotifyEvent BeforeOpen;
  TDataSetNotifyEvent AfterOpen;
  TDataSetNotifyEvent BeforeClose;
  TDataSetNotifyEvent AfterClose;

 protected:
  virtual void InternalOpen() = 0;
  virtual void InternalClose() = 0;
  // Moves to the first or the next record: false when there is none. The
  // first record is sought right after InternalOpen; a failure there closes
  // the data set again.
  virtual bool InternalFirst() { return false; }
  virtual bool InternalNext() { return false; }
  virtual std::int64_t GetRecordCount() { return 0; }
  // The value of the field at Index in the current record.
  virtual korvane::TVariant GetFieldData(int /*Index*/) const { return {}; }
  // Engines declare the fields in InternalOpen; closing drops them.
  TField* AddField(std::string FieldName, TFieldType DataType);
  // Raises EDatabaseError unless the data set is open.
  void CheckActive() const;
  void BeforeDestruction() noexcept override;

 private:
  friend class TField;
  void ClearFields() noexcept;

  TDataSetState FState = dsInactive;
  bool FStreamedActive = false;
  bool FEof = true;
  std::vector<std::unique_ptr<TField>> FFields;
};
