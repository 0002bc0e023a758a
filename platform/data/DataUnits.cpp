// The data-access units: DBTables publishes the data sets and the database.
#include "platform/core/Units.h"
#include "platform/data/DBTables.h"

KORVANE_DEFINE_PLATFORM_UNIT(DB, (void)0);
KORVANE_DEFINE_PLATFORM_UNIT(DBAliases, (void)0);
KORVANE_DEFINE_PLATFORM_UNIT(DBTables, korvane::RegisterDBTablesClasses());
