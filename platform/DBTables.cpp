/*
 * Keeps database and table names fixed while a data set is open; TTable's own InternalOpen always
 * raises EDatabaseError.
 */
#include "platform/DBTables.h"

void TDBDataSet::SetDatabaseName(const std::string& Value) {
  if (Value == FDatabaseName)
    return;
  if (Active())
    DatabaseError("Cannot perform this operation on an open dataset", this);
  FDatabaseName = Value;
}

void TTable::SetTableName(const std::string& Value) {
  // Tested before the open check, so assigning the current name again never raises.
  if (Value == FTableName)
    return;
  if (Active())
    DatabaseError("Cannot perform this operation on an open dataset", this);
  FTableName = Value;
}

void TTable::InternalOpen() {
  DatabaseError("No database engine is linked in", this);
}

void TTable::InternalClose() {}
