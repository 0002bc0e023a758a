// The opener used from code: a data module with two tables and a
// TVYXKorvane that opens them in order. One table does not exist, so the
// opener reports it (here through OnError) and goes on.
//
//   build/examples/opener-demo examples/data/orders.sqlite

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
  module->SetName("OrdersData");

  auto* customers = new TTable(module.get());
  customers->SetName("tblCustomer");
  customers->SetDatabaseName(argv[1]);
  customers->SetTableName("customer");

  auto* vendors = new TTable(module.get());
  vendors->SetName("tblVendors");
  vendors->SetDatabaseName(argv[1]);
  vendors->SetTableName("vendors");  // not in the database

  auto* opener = new TVYXKorvane(module.get());
  opener->Tables()->Add()->SetTableToOpen(customers);
  opener->Tables()->Add()->SetTableToOpen(vendors);
  opener->OnBeforeOpen = [](TObject*) { std::puts("opening..."); };
  opener->OnAfterOpen = [](TObject*) { std::puts("done"); };
  // Without this handler the error would go to the exception display and a
  // message box "Can't open Table - vendors".
  opener->OnError = [](TObject*, TDataSet* DataSet, EDatabaseError* Error) {
    std::printf("  %s failed: %s\n", DataSet->Name().c_str(), Error->Message().c_str());
  };

  opener->SetActive(true);

  for (TDataSet* ds : {static_cast<TDataSet*>(customers), static_cast<TDataSet*>(vendors)}) {
    std::printf("%-12s %s", ds->Name().c_str(), ds->Active() ? "open" : "closed");
    if (ds->Active())
      std::printf(", %lld records", static_cast<long long>(ds->RecordCount()));
    std::puts("");
  }
  opener->SetActive(false);
  return 0;
}
