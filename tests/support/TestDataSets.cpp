/*
 * Turns a chosen failure into an exception: for a data set "A" and "open", the database error
 * reads "A: cannot open the data set".
 */
#include "tests/support/TestDataSets.h"

namespace korvane::test {

void FailAs(Fail how, const TComponent& who, const char* what) {
  switch (how) {
    case Fail::Nothing:
      return;
    case Fail::WithDatabaseError:
      throw EDBEngineError(14, Format("%s: cannot %s the data set", who.Name(), what));
    case Fail::WithOtherError:
      throw EInvalidOperation(Format("%s: something else broke", who.Name()));
  }
}

}  // namespace korvane::test
