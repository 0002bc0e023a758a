/*
 * Drives TTestDataSet through opening, closing, streaming and destruction, and checks that its
 * open and close steps run once per real change of state. The tests call Open, Close or SetActive
 * and read the result back from the Opened and Closed counters, from Active and State, or from a
 * log that the data set and its event handlers share. The last test leaves the open cycle and
 * checks the text that DatabaseError builds.
 */
#include "platform/data/DB.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/TestDataSets.h"

using korvane::test::Fail;
using korvane::test::TTestDataSet;
using testing::ElementsAre;

namespace {

TEST(DataSets, OpeningAnOpenDataSetDoesNothing) {
  TTestDataSet ds(nullptr);
  ds.Open();
  ds.Open();
  ds.SetActive(true);
  EXPECT_EQ(ds.Opened, 1);
  EXPECT_TRUE(ds.Active());
  EXPECT_EQ(ds.State(), dsBrowse);
  ds.Close();
  ds.Close();
  EXPECT_EQ(ds.Closed, 1);
  EXPECT_FALSE(ds.Active());
}

TEST(DataSets, FailedOpenLeavesItClosed) {
  TTestDataSet ds(nullptr);
  ds.SetName("Orders");
  ds.FailOpen = Fail::WithDatabaseError;
  try {
    ds.Open();
    // FAIL records the failure and returns from the test, so an Open that does not throw cannot go
    // unnoticed.
    FAIL() << "no error";
  } catch (const EDBEngineError& e) {
    EXPECT_EQ(e.ErrorCode(), 14);
    EXPECT_EQ(e.Message(), "Orders: cannot open the data set");
  }
  EXPECT_FALSE(ds.Active());
  EXPECT_EQ(ds.State(), dsInactive);
}

TEST(DataSets, EventsSurroundOpenAndClose) {
  std::vector<std::string> log;
  TTestDataSet ds(nullptr);
  ds.SetName("A");
  ds.Log = &log;
  ds.BeforeOpen = [&](TDataSet*) { log.push_back("before open"); };
  // Each After handler logs its normal text just when Active() already has its new value, so the
  // expected log proves the state as well as the order.
  ds.AfterOpen = [&](TDataSet* d) { log.push_back(d->Active() ? "after open" : "?"); };
  ds.BeforeClose = [&](TDataSet*) { log.push_back("before close"); };
  ds.AfterClose = [&](TDataSet* d) { log.push_back(d->Active() ? "?" : "after close"); };
  ds.Open();
  ds.Close();
  EXPECT_THAT(log, ElementsAre("before open", "open A", "after open", "before close", "close A",
                               "after close"));
}

TEST(DataSets, ActiveWhileReadingWaitsUntilLoadingEnds) {
  TTestDataSet ds(nullptr);
  ds.SetComponentStateFlag(csLoading, true);
  ds.SetComponentStateFlag(csReading, true);
  ds.SetActive(true);
  EXPECT_FALSE(ds.Active());
  ds.SetComponentStateFlag(csReading, false);
  // Loaded carries out the opening that SetActive put off, so Opened is still 1 at the end.
  ds.Loaded();
  EXPECT_TRUE(ds.Active());
  EXPECT_EQ(ds.Opened, 1);
}

TEST(DataSets, DestroyingAnOpenDataSetClosesIt) {
  std::vector<std::string> log;
  // On the heap, so that the destructor runs before the log is checked; the log has to outlive it,
  // because closing still writes there.
  auto* ds = new TTestDataSet(nullptr);
  ds->SetName("A");
  ds->Log = &log;
  ds->Open();
  delete ds;
  EXPECT_THAT(log, ElementsAre("open A", "close A"));
}

TEST(DataSets, DatabaseErrorNamesTheComponent) {
  TTestDataSet ds(nullptr);
  ds.SetName("Parts");
  try {
    DatabaseError("Table does not exist", &ds);
  } catch (const EDatabaseError& e) {
    EXPECT_EQ(e.Message(), "Parts: Table does not exist");
  }
  EXPECT_THROW(DatabaseError("plain"), EDatabaseError);
}

}  // namespace
