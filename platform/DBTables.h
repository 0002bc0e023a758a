// DBTables: data sets of a database: TDBDataSet, TTable.
#pragma once

#include <string>

#include "platform/DB.h"

// A data set that belongs to a database, named by DatabaseName.
class TDBDataSet : public TDataSet {
  KORVANE_CLASS(TDBDataSet, TDataSet)
 public:
  explicit TDBDataSet(TComponent* AOwner) : TDataSet(AOwner) {}

  const std::string& DatabaseName() const noexcept { return FDatabaseName; }
  void SetDatabaseName(const std::string& Value);

 private:
  std::string FDatabaseName;
};

// A table of a database, named by TableName.
class TTable : public TDBDataSet {
  KORVANE_CLASS(TTable, TDBDataSet)
 public:
  explicit TTable(TComponent* AOwner) : TDBDataSet(AOwner) {}

  const std::string& TableName() const noexcept { return FTableName; }
  void SetTableName(const std::string& Value);

 protected:
  void InternalOpen() override;
  void InternalClose() override;

 private:
  std::string FTableName;
};
