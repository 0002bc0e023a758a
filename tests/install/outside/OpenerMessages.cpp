// An opener without an OnError handler: its failures go to the exception
// display and a message box whose text comes from the package's string
// table, which an installed program gets only if the table is linked in.
//
//   opener-messages DATABASE.sqlite

#include <cstdio>
#include <memory>

#include "platform/controls/Forms.h"
#include "platform/data/DBTables.h"
#include "runtime/VYXKorvane.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s DATABASE.sqlite\n", argv[0]);
    return 2;
  }
  auto module = std::make_unique<TDataModule>(nullptr);
  auto* vendors = new TTable(module.get());
  vendors->SetName("tblVendors");
  vendors->SetDatabaseName(argv[1]);
  vendors->SetTableName("vendors");
  auto* missing = new TQuery(module.get());
  missing->SetName("qryMissing");
  missing->SetDatabaseName(argv[1]);
  missing->SQL()->SetText("select * from nowhere");

  auto* opener = new TVYXKorvane(module.get());
  opener->Tables()->Add()->SetTableToOpen(vendors);
  opener->Tables()->Add()->SetTableToOpen(missing);
  opener->SetActive(true);
  return 0;
}
