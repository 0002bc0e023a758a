// Data sets for tests: they open and close without an engine, record what
// happens to them in a shared log and can be told to fail.
#pragma once

#include <string>
#include <vector>

#include "platform/data/DB.h"
#include "platform/data/DBTables.h"

namespace korvane::test {

enum class Fail { Nothing, WithDatabaseError, WithOtherError };

// Raises what `how` asks for, naming the data set.
void FailAs(Fail how, const TComponent& who, const char* what);

template <typename Base>
class TScripted : public Base {
 public:
  explicit TScripted(TComponent* AOwner) : Base(AOwner) {}

  Fail FailOpen = Fail::Nothing;
  Fail FailClose = Fail::Nothing;
  std::vector<std::string>* Log = nullptr;
  int Opened = 0;
  int Closed = 0;

 protected:
  void InternalOpen() override {
    if (Log)
      Log->push_back("open " + this->Name());
    FailAs(FailOpen, *this, "open");
    ++Opened;
  }
  void InternalClose() override {
    if (Log)
      Log->push_back("close " + this->Name());
    ++Closed;
    FailAs(FailClose, *this, "close");
  }
};

// A data set of its own class (not a table).
class TTestDataSet : public TScripted<TDataSet> {
  KORVANE_CLASS(TTestDataSet, TDataSet)
 public:
  explicit TTestDataSet(TComponent* AOwner) : TScripted(AOwner) {}
};

// A table whose engine is the script.
class TTestTable : public TScripted<TTable> {
  KORVANE_CLASS(TTestTable, TTable)
 public:
  explicit TTestTable(TComponent* AOwner) : TScripted(AOwner) {}
};

}  // namespace korvane::test
