// The data sets of the Windows package module have no database engine: the
// module is loaded by a design host, which opens data through engines of
// its own. Every open fails with a database error that says so, which the
// opener component reports as it reports any database failure.
#include "platform/DBEngine.h"

namespace korvane {

namespace {

constexpr const char* kNoEngine = "%s: no database engine in this build of the package module";

}  // namespace

std::shared_ptr<TEngineConnection> ConnectEngine(const TDatabaseLocation& /*Location*/,
                                                 const std::string& Context,
                                                 const TLoginPrompt& /*Login*/, bool /*Private*/) {
  throw EDBEngineError(0, Format(kNoEngine, Context));
}

bool IsDatabaseFileOpen(const std::string& /*Path*/) {
  return false;
}

TDatabaseLocation ServerLocation(const TServerParams& /*Params*/) {
  throw EDatabaseError("No database server engine in this build of the package module");
}

}  // namespace korvane
