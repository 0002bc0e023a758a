// The data sets of the Windows package module have no database engine: the
// module is loaded by a design host, which opens data through engines of
// its own. No engine registers (platform/data/DBEngine.cpp), so every open
// fails with a database error that says so, which the opener component
// reports as it reports any database failure.
#include "platform/data/DBEngine.h"

namespace korvane {

TDatabaseLocation ServerLocation(const TServerParams& /*Params*/) {
  throw EDatabaseError("No database server engine in this build of the package module");
}

}  // namespace korvane
