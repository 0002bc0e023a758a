/*
 * Tests a component that opens and closes a list of data sets and raises events before, after and
 * on a database error. Most tests use OpenerTest, where data sets and event handlers write into
 * one log, so a single comparison shows which calls were made and in what order; what the user
 * would see is recorded separately in ui. Opening runs from OnBeforeOpen through the entries in
 * list order to OnAfterOpen, and a database error on the way goes either to OnError or to the
 * display. The last tests destroy data sets, openers and modules in different orders and check
 * that the list keeps no entry for a destroyed data set.
 */
#include "runtime/VYXKorvane.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/controls/Forms.h"
#include "tests/support/RecordingInterface.h"
#include "tests/support/TestDataSets.h"

using korvane::test::Fail;
using korvane::test::RecordingScope;
using korvane::test::Shown;
using korvane::test::TTestDataSet;
using korvane::test::TTestTable;
using testing::ElementsAre;

namespace {

// A data module with an opener and scripted data sets, all logging into one
// list, and a recording user interface.
class OpenerTest : public testing::Test {
 protected:
  // These handlers belong to this one opener. A test that replaces the opener has to set its own,
  // or nothing is logged for the two events.
  OpenerTest() : module(new TDataModule(nullptr)), opener(new TVYXKorvane(module.get())) {
    opener->SetName("VYXKorvane1");
    opener->OnBeforeOpen = [this](TObject* sender) {
      log.push_back(sender == opener ? "before" : "before from a stranger");
    };
    opener->OnAfterOpen = [this](TObject* sender) {
      log.push_back(sender == opener ? "after" : "after from a stranger");
    };
  }

  // Makes a data set of type T that belongs to the module, so tests need not delete it. It is not
  // put into the opener's list; List does that. With failOpen set, each attempt to open it raises
  // the chosen kind of error until the test changes FailOpen.
  template <typename T>
  T* Add(const std::string& name, Fail failOpen = Fail::Nothing) {
    auto* ds = new T(module.get());
    ds->SetName(name);
    ds->Log = &log;
    ds->FailOpen = failOpen;
    return ds;
  }

  // Appends to whatever the list already holds. A null pointer is allowed and gives an entry
  // without a data set.
  void List(std::initializer_list<TDataSet*> dataSets) {
    for (TDataSet* ds : dataSets)
      opener->Tables()->Add()->SetTableToOpen(ds);
  }

  // Reads the data sets back in list order, with null for an entry that has none.
  std::vector<TDataSet*> Entries() const {
    std::vector<TDataSet*> out;
    for (int i = 0; i < opener->Tables()->Count(); ++i) {
      out.push_back(opener->Tables()->GetItem(i)->TableToOpen());
    }
    return out;
  }

  // What the user saw, as "exception: ..." and "message: ..." lines.
  std::vector<std::string> Seen() const {
    std::vector<std::string> out;
    // Other kinds of record are left out, so tests that expect no display at all check ui->shown
    // itself.
    for (const Shown& s : ui->shown) {
      if (s.kind == Shown::Exception)
        out.push_back("exception: " + s.text);
      if (s.kind == Shown::Message)
        out.push_back("message: " + s.text);
    }
    return out;
  }

  // The order of these members matters. The module is created before the opener that needs it, and
  // it is destroyed before the log and ui, so data sets that go with the module still have a valid
  // log to write to.
  RecordingScope ui;
  std::vector<std::string> log;
  std::unique_ptr<TDataModule> module;
  // Owned by the module, not by the fixture: it is invalid once the module is replaced or the
  // opener deleted.
  TVYXKorvane* opener;
};

// ---------------------------------------------------------------------------
// The list

TEST_F(OpenerTest, NewListIsEmptyUnsortedAndOwnedByTheComponent) {
  TTableList* list = opener->Tables();
  EXPECT_EQ(list->Count(), 0);
  EXPECT_FALSE(list->Sorted);
  EXPECT_EQ(list->GetOwner(), opener);
  EXPECT_EQ(list->ItemClass(), TTableItem::StaticClass());

  // Add returns the stored entry itself, not a copy, and the entry has no data set until one is
  // set.
  TTableItem* first = list->Add();
  EXPECT_EQ(list->GetItem(0), first);
  EXPECT_EQ(first->TableToOpen(), nullptr);
}

TEST_F(OpenerTest, GetItemOutsideTheListRaisesTheIndexError) {
  List({Add<TTestTable>("Table1")});
  // With one entry only index 0 is valid: 1 is the first position past the end, -1 lies below the
  // start and 100 far outside.
  for (int bad : {1, -1, 100}) {
    try {
      opener->Tables()->GetItem(bad);
      // Unlike FAIL, this does not leave the test, so the remaining indexes are still tried.
      ADD_FAILURE() << "no error for " << bad;
    } catch (const EListError& e) {
      EXPECT_EQ(e.Message(), Format("List index out of bounds (%d)", bad));
    }
  }
}

TEST_F(OpenerTest, FreeingAnEntryMovesTheLaterOnesUp) {
  auto* a = Add<TTestTable>("A");
  auto* b = Add<TTestTable>("B");
  auto* c = Add<TTestTable>("C");
  List({a, b, c});
  // Destroying an entry takes it out of its list, leaving A and C; Delete(0) then removes A. Only
  // entries go, and the data sets live on.
  delete opener->Tables()->GetItem(1);
  EXPECT_THAT(Entries(), ElementsAre(a, c));
  opener->Tables()->Delete(0);
  EXPECT_THAT(Entries(), ElementsAre(c));
}

TEST_F(OpenerTest, ClearLeavesTheDataSetsAsTheyAre) {
  auto* a = Add<TTestTable>("A");
  // Listed twice, so that clearing would have two chances to close it; Closed must still be 0.
  List({a, a});
  a->Open();
  opener->Tables()->Clear();
  EXPECT_EQ(opener->Tables()->Count(), 0);
  EXPECT_TRUE(a->Active());
  EXPECT_EQ(a->Closed, 0);
}

TEST_F(OpenerTest, AssigningAnEntryCopiesItsDataSet) {
  auto* a = Add<TTestTable>("A");
  List({a, nullptr});
  // Entry 1 has no data set before the call and A after it, while entry 0 keeps its own.
  opener->Tables()->SetItem(1, opener->Tables()->GetItem(0));
  EXPECT_THAT(Entries(), ElementsAre(a, a));
}

TEST_F(OpenerTest, WritingTablesCopiesTheEntriesIntoTheOwnedList) {
  auto* a = Add<TTestTable>("A");
  auto* b = Add<TTestTable>("B");
  // Lives on the stack although the module is its owner. It is destroyed at the end of the test,
  // before the module, and so is no longer among the components the module destroys.
  TVYXKorvane other(module.get());
  other.Tables()->Add()->SetTableToOpen(b);
  other.Tables()->Add()->SetTableToOpen(a);
  List({a});

  // Kept to show that SetTables fills the existing list instead of exchanging it. The former entry
  // A is replaced, not added to: [A] becomes [B, A].
  TTableList* owned = opener->Tables();
  opener->SetTables(other.Tables());
  EXPECT_EQ(opener->Tables(), owned);
  EXPECT_THAT(Entries(), ElementsAre(b, a));
  EXPECT_EQ(other.Tables()->Count(), 2);  // the source keeps its entries

  // Null empties the list, but the list object itself stays.
  opener->SetTables(nullptr);
  EXPECT_EQ(opener->Tables(), owned);
  EXPECT_EQ(opener->Tables()->Count(), 0);
}

// ---------------------------------------------------------------------------
// Opening

TEST_F(OpenerTest, EmptyListCallsBothEventsAndStaysActive) {
  opener->SetActive(true);
  EXPECT_THAT(log, ElementsAre("before", "after"));
  EXPECT_TRUE(opener->Active());
  EXPECT_TRUE(ui->shown.empty());
}

TEST_F(OpenerTest, DatabaseErrorIsShownThenNamedAndTheRestStillOpen) {
  auto* first = Add<TTestTable>("First");
  auto* orders = Add<TTestTable>("Orders", Fail::WithDatabaseError);
  orders->SetTableName("orders.db");
  auto* third = Add<TTestDataSet>("Third");
  List({first, orders, third});

  opener->SetActive(true);

  // Orders appears although it fails, because the log records the attempt to open.
  EXPECT_THAT(log, ElementsAre("before", "open First", "open Orders", "open Third", "after"));
  EXPECT_THAT(Seen(), ElementsAre("exception: Orders: cannot open the data set",
                                  "message: Can't open Table - orders.db"));
  // The checks below index both records, so the test must stop here if there are fewer.
  ASSERT_EQ(ui->shown.size(), 2u);
  // The display receives the concrete class of the error, not just the EDatabaseError that OnError
  // is declared with.
  EXPECT_EQ(ui->shown[0].className, "EDBEngineError");
  EXPECT_EQ(ui->shown[1].dlgType, mtError);
  EXPECT_EQ(ui->shown[1].buttons, TMsgDlgButtons{mbOK});
  EXPECT_EQ(ui->shown[1].helpContext, 0);
  EXPECT_TRUE(first->Active());
  EXPECT_FALSE(orders->Active());
  EXPECT_TRUE(third->Active());
  // A database error that was reported does not keep the flag from becoming true.
  EXPECT_TRUE(opener->Active());
}

TEST_F(OpenerTest, MessageNamesTheTableOrElseTheDataSet) {
  struct Case {
    const char* what;
    bool isTable;
    const char* tableName;
    const char* expected;
  };
  // The table name is used only when there is one. A table with an empty name is reported like any
  // other data set, by its component name and with the word DataSet.
  const Case cases[] = {
      {"table with a table name", true, "customer.db", "Can't open Table - customer.db"},
      {"table without a table name", true, "", "Can't open DataSet - Failing"},
      {"data set that is no table", false, "", "Can't open DataSet - Failing"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The records would otherwise add up over the cases, and the size check of 2 would fail from
    // the second case on.
    ui->shown.clear();
    opener->Tables()->Clear();
    TDataSet* ds = nullptr;
    if (c.isTable) {
      auto* t = Add<TTestTable>("Failing", Fail::WithDatabaseError);
      t->SetTableName(c.tableName);
      ds = t;
    } else {
      ds = Add<TTestDataSet>("Failing", Fail::WithDatabaseError);
    }
    List({ds});
    // From the second case on Active is already true; setting it again still walks the list.
    opener->SetActive(true);
    ASSERT_EQ(ui->shown.size(), 2u);
    EXPECT_EQ(ui->shown[1].text, c.expected);
    // Leaves the module with just one component called Failing at a time, since each case makes a
    // new one.
    delete ds;
  }
}

TEST_F(OpenerTest, OnErrorReplacesTheDisplayForEveryFailingDataSet) {
  auto* a = Add<TTestTable>("A", Fail::WithDatabaseError);
  auto* b = Add<TTestTable>("B");
  auto* c = Add<TTestDataSet>("C", Fail::WithDatabaseError);
  List({a, b, c});
  std::vector<std::string> reports;
  opener->OnError = [&](TObject* sender, TDataSet* dataSet, EDatabaseError* error) {
    EXPECT_EQ(sender, opener);
    reports.push_back(dataSet->Name() + ": " + error->Message());
  };

  opener->SetActive(true);

  // The name stands twice because the handler puts it in front of a message that already begins
  // with it.
  EXPECT_THAT(reports,
              ElementsAre("A: A: cannot open the data set", "C: C: cannot open the data set"));
  EXPECT_TRUE(ui->shown.empty());
  EXPECT_TRUE(b->Active());
  EXPECT_EQ(log.back(), "after");
  EXPECT_TRUE(opener->Active());
}

TEST_F(OpenerTest, TheSameDataSetInTwoEntriesIsOpenedAndClosedForEach) {
  auto* a = Add<TTestTable>("A", Fail::WithDatabaseError);
  List({a, a});
  int errors = 0;
  opener->OnError = [&](TObject*, TDataSet*, EDatabaseError*) { ++errors; };
  opener->SetActive(true);
  // Errors are counted per entry, not per data set: A fails at position 0 and again at position 1.
  EXPECT_EQ(errors, 2);

  // From here on A can open. Open has to succeed first, so that the close below meets an open data
  // set.
  a->FailOpen = Fail::Nothing;
  opener->Open();
  log.clear();
  a->FailClose = Fail::WithDatabaseError;  // closing is not guarded: the first failure leaves
  EXPECT_THROW(opener->SetActive(false), EDatabaseError);
  // One line although A is listed twice: the exception leaves the walk at the first entry, and the
  // second is not reached.
  EXPECT_THAT(log, ElementsAre("close A"));
}

// Exceptions that are not database errors end Open at once. Through
// Active := true they are dropped silently and Active reads false; through a
// direct call of Open they reach the caller.
TEST_F(OpenerTest, OtherExceptionsEndTheWalk) {
  struct Case {
    const char* what;
    std::vector<std::string> expectedLog;
    bool firstOpen;
    bool lastOpen;
  };
  // B is the one that fails, so A before it is open and C after it is not, and "after" is missing
  // from the log. Only when OnAfterOpen raises are all three open, and even then Active reads
  // false.
  const Case cases[] = {
      {"OnBeforeOpen raises", {}, false, false},
      {"a data set raises", {"before", "open A", "open B"}, true, false},
      {"OnAfterOpen raises", {"before", "open A", "open B", "open C"}, true, true},
      {"OnError raises", {"before", "open A", "open B"}, true, false},
  };
  // Runs the four cases in both ways, eight passes in all.
  for (bool direct : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (direct ? ", Open called directly" : ", through Active"));
      // Replacing the module destroys the former opener and data sets with it, so opener has to be
      // set anew before it is used. The names A, B and C are then used in an empty module.
      module = std::make_unique<TDataModule>(nullptr);
      opener = new TVYXKorvane(module.get());
      log.clear();
      ui->shown.clear();
      auto* a = Add<TTestTable>("A");
      auto* b = Add<TTestTable>("B");
      auto* last = Add<TTestTable>("C");
      List({a, b, last});
      // The handlers hold this by reference and are valid only within this pass. The next pass
      // replaces the opener before anything is opened again.
      const std::string what = c.what;
      opener->OnBeforeOpen = [&](TObject*) {
        // Raises before it logs, which is why the expected log of this case is empty.
        if (what == "OnBeforeOpen raises")
          throw EInvalidOperation("before failed");
        log.push_back("before");
      };
      opener->OnAfterOpen = [&](TObject*) {
        if (what == "OnAfterOpen raises")
          throw EInvalidOperation("after failed");
        log.push_back("after");
      };
      // This kind of failure raises EInvalidOperation, not a database error, so OnError and the
      // display are passed over.
      if (what == "a data set raises")
        b->FailOpen = Fail::WithOtherError;
      if (what == "OnError raises") {
        b->FailOpen = Fail::WithDatabaseError;
        opener->OnError = [](TObject*, TDataSet*, EDatabaseError*) {
          throw EInvalidOperation("handler failed");
        };
      }

      if (direct) {
        EXPECT_THROW(opener->Open(), EInvalidOperation);
        EXPECT_FALSE(opener->Active());  // Open leaves the flag alone
      } else {
        opener->SetActive(true);
        EXPECT_FALSE(opener->Active());
      }
      EXPECT_EQ(log, c.expectedLog);
      EXPECT_EQ(a->Active(), c.firstOpen);
      EXPECT_EQ(last->Active(), c.lastOpen);
      // Even the errors that Active drops must leave no trace for the user.
      EXPECT_TRUE(ui->shown.empty());
    }
  }
}

TEST_F(OpenerTest, ActiveTrueTwiceOpensAgainWithBothEvents) {
  auto* a = Add<TTestTable>("A");
  List({a});
  opener->SetActive(true);
  opener->SetActive(true);
  EXPECT_THAT(log, ElementsAre("before", "open A", "after", "before", "after"));
  EXPECT_EQ(a->Opened, 1);  // the data set itself ignores opening when open
}

TEST_F(OpenerTest, ActiveFalseClosesEveryListedDataSetEvenWhenAlreadyFalse) {
  auto* a = Add<TTestTable>("A");
  auto* b = Add<TTestDataSet>("B");
  List({a, b});
  a->Open();
  b->Open();
  log.clear();
  // The data sets were opened directly, so the flag was not set. This makes sure that
  // SetActive(false) is tried with an unchanged value and closes them all the same.
  ASSERT_FALSE(opener->Active());
  opener->SetActive(false);
  EXPECT_THAT(log, ElementsAre("close A", "close B"));
  EXPECT_FALSE(a->Active());
  EXPECT_FALSE(b->Active());
}

TEST_F(OpenerTest, CloseFailureLeavesTheLaterDataSetsOpen) {
  auto* a = Add<TTestTable>("A");
  auto* b = Add<TTestTable>("B");
  auto* c = Add<TTestTable>("C");
  List({a, b, c});
  opener->SetActive(true);
  b->FailClose = Fail::WithOtherError;
  // A closes, B raises and C is not reached. The exception goes to the caller, yet Active already
  // reads false.
  EXPECT_THROW(opener->SetActive(false), EInvalidOperation);
  EXPECT_FALSE(opener->Active());
  EXPECT_FALSE(a->Active());
  EXPECT_TRUE(c->Active());
  opener->Close();  // the failed data set counts as closed; the rest close now
  EXPECT_FALSE(c->Active());
}

TEST_F(OpenerTest, OpenAndCloseLeaveTheFlagAlone) {
  List({Add<TTestTable>("A")});
  // The flag follows SetActive alone: it is still false after Open and still true after Close.
  opener->Open();
  EXPECT_FALSE(opener->Active());
  opener->SetActive(true);
  opener->Close();
  EXPECT_TRUE(opener->Active());
}

TEST_F(OpenerTest, EntriesWithoutADataSetAreSkipped) {
  auto* a = Add<TTestTable>("A");
  // Empty entries at both ends, so a skipped one is met both before and after a real data set.
  // They cause no error, message or log line in either direction.
  List({nullptr, a, nullptr});
  opener->SetActive(true);
  EXPECT_THAT(log, ElementsAre("before", "open A", "after"));
  EXPECT_TRUE(opener->Active());
  log.clear();
  opener->SetActive(false);
  EXPECT_THAT(log, ElementsAre("close A"));
}

// The walk keeps the count it read at the start: an entry that moves up into
// a visited position is skipped, and the position past the new end raises the
// list's index error, which ends Open like any other non-database error.
TEST_F(OpenerTest, EntriesRemovedDuringTheWalkAreNotMadeUpFor) {
  auto* a = Add<TTestTable>("A", Fail::WithDatabaseError);
  auto* b = Add<TTestTable>("B");
  auto* c = Add<TTestTable>("C");
  List({a, b, c});
  // Deletes the failed data set, and its entry with it, in the middle of the walk. The count read
  // at the start is 3. A fails at position 0 and goes, which leaves [B, C]; position 1 is now C,
  // and position 2 raises the index error. B has moved to position 0 and is passed over.
  opener->OnError = [](TObject*, TDataSet* failed, EDatabaseError*) { delete failed; };

  EXPECT_THROW(opener->Open(), EListError);
  EXPECT_THAT(log, ElementsAre("before", "open A", "open C"));
  EXPECT_FALSE(b->Active());
  EXPECT_THAT(Entries(), ElementsAre(b, c));

  opener->Tables()->Clear();
  auto* d = Add<TTestTable>("D", Fail::WithDatabaseError);
  List({d, b});
  // The same through Active, with OnError still set: the count is 2, D goes, B moves to position 0
  // and position 1 raises. SetActive drops the error, so the flag stays false.
  opener->SetActive(true);
  EXPECT_FALSE(opener->Active());
  EXPECT_TRUE(ui->shown.empty());
}

TEST_F(OpenerTest, MessagesComeFromTheStringTableWhenShown) {
  auto* t = Add<TTestTable>("T", Fail::WithDatabaseError);
  t->SetTableName("parts");
  auto* q = Add<TTestDataSet>("Q", Fail::WithDatabaseError);
  List({t, q});
  EXPECT_EQ(LoadStr(65520), "Can't open Table - %s");
  EXPECT_EQ(LoadStr(65521), "Can't open DataSet - %s");

  // Changed only after the opener and its list exist, so the new wording can appear only if the
  // texts are read at the moment of display.
  korvane::SetResourceString(65520, "Tabelle %s geht nicht auf");
  korvane::SetResourceString(65521, "Datenmenge %s geht nicht auf");
  opener->SetActive(true);
  // Restored before the checks, so that a failing check cannot leave the changed texts to other
  // tests. What was shown is already recorded.
  korvane::ResetResourceStrings();

  EXPECT_THAT(Seen(), ElementsAre("exception: T: cannot open the data set",
                                  "message: Tabelle parts geht nicht auf",
                                  "exception: Q: cannot open the data set",
                                  "message: Datenmenge Q geht nicht auf"));
}

// ---------------------------------------------------------------------------
// Removal of data sets

TEST_F(OpenerTest, DestroyingAListedDataSetDropsAllItsEntries) {
  auto* a = Add<TTestTable>("A");
  auto* b = Add<TTestTable>("B");
  auto* c = Add<TTestDataSet>("C");
  List({b, a, c, b, a});
  // B stands at positions 0 and 3, and one removal must take out both entries while the others
  // keep their order.
  delete b;
  EXPECT_THAT(Entries(), ElementsAre(a, c, a));
  delete a;
  EXPECT_THAT(Entries(), ElementsAre(c));
}

TEST_F(OpenerTest, OtherNoticesLeaveTheListAlone) {
  auto* a = Add<TTestTable>("A");
  List({a});
  auto* plain = new TComponent(module.get());  // inserted: not about a listed data set
  auto* unlisted = Add<TTestTable>("Unlisted");
  delete plain;  // removed, but no data set
  delete unlisted;
  // Names a listed data set, but as an insertion: only a removal may drop entries.
  opener->Notification(a, opInsert);
  EXPECT_THAT(Entries(), ElementsAre(a));
}

TEST_F(OpenerTest, DestroyingTheComponentLeavesTheDataSetsAsTheyAre) {
  auto* a = Add<TTestTable>("A");
  List({a});
  opener->SetActive(true);
  log.clear();
  // The opener goes before the module that owns it. Its data set must be neither closed nor logged
  // about, and is the one component left in the module.
  delete opener;
  EXPECT_TRUE(a->Active());
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(module->ComponentCount(), 1);
}

// A component that records what its list holds after each removal notice,
// created first so that it outlives the data sets when its module goes.
class TObservedKorvane : public TCustomKorvane {
  KORVANE_CLASS(TObservedKorvane, TCustomKorvane)
 public:
  explicit TObservedKorvane(TComponent* AOwner) : TCustomKorvane(AOwner) {}
  // Not owned. Null until a test sets it, and the list it points to must outlive the component.
  std::vector<std::string>* Log = nullptr;
  void Notification(TComponent* AComponent, TOperation Operation) override {
    // The inherited method drops the entries, so it has to run first; otherwise the count below
    // would still include the data set that is going.
    inherited::Notification(AComponent, Operation);
    if (Log && Operation == opRemove && AComponent != this) {
      Log->push_back(std::string(AComponent->ClassName()) + " gone, " +
                     std::to_string(Tables()->Count()) + " left");
    }
  }
};

TEST(OpenerRemoval, DataSetsDestroyedWithTheirModuleLeaveTheListOneByOne) {
  // Declared before the module, because the opener writes to it while the module is being
  // destroyed.
  std::vector<std::string> log;
  auto module = std::make_unique<TDataModule>(nullptr);
  auto* opener = new TObservedKorvane(module.get());
  opener->Log = &log;
  auto* a = new TTestTable(module.get());
  auto* b = new TTestDataSet(module.get());
  opener->Tables()->Add()->SetTableToOpen(a);
  opener->Tables()->Add()->SetTableToOpen(b);
  opener->Tables()->Add()->SetTableToOpen(a);

  module.reset();  // last component first: b, then a, then the opener

  // The list starts as [a, b, a]. Removing b leaves 2 entries, and removing a takes both of its
  // entries at once, which leaves 0.
  EXPECT_THAT(log, ElementsAre("TTestDataSet gone, 2 left", "TTestTable gone, 0 left"));
}

// A table that records the removal notices it hears about other components.
class TListeningTable : public TTestTable {
  KORVANE_CLASS(TListeningTable, TTestTable)
 public:
  explicit TListeningTable(TComponent* AOwner) : TTestTable(AOwner) {}
  // Holds addresses for comparison only: the components may be destroyed by the time a test looks
  // at them.
  std::vector<const TComponent*> Heard;
  void Notification(TComponent* AComponent, TOperation Operation) override {
    inherited::Notification(AComponent, Operation);
    if (Operation == opRemove && AComponent != this)
      Heard.push_back(AComponent);
  }
};

TEST(OpenerRemoval, DataSetOfAnotherModuleNeverLeavesADanglingEntry) {
  auto home = std::make_unique<TDataModule>(nullptr);
  auto elsewhere = std::make_unique<TDataModule>(nullptr);
  auto* opener = new TVYXKorvane(home.get());
  auto* foreign = new TTestTable(elsewhere.get());
  auto* local = new TTestTable(home.get());
  // This data set belongs to another module than the opener, so the removal must reach the opener
  // without a common owner to pass it on.
  opener->Tables()->Add()->SetTableToOpen(foreign);
  opener->Tables()->Add()->SetTableToOpen(local);

  delete foreign;
  ASSERT_EQ(opener->Tables()->Count(), 1);
  EXPECT_EQ(opener->Tables()->GetItem(0)->TableToOpen(), local);

  // The other way round: the opener goes first, the data set later. The
  // data set must hear that the opener went, which is what takes the
  // opener off its list of components to tell; deleting it afterwards then
  // touches only live objects (a use after free there shows under the
  // sanitizer build, the notice is checked here).
  auto* foreign2 = new TListeningTable(elsewhere.get());
  opener->Tables()->Add()->SetTableToOpen(foreign2);
  // Keeps the address for the comparison below; it is not dereferenced after the delete.
  const TComponent* gone = opener;
  delete opener;
  EXPECT_THAT(foreign2->Heard, ElementsAre(gone));
  delete foreign2;
  EXPECT_EQ(elsewhere->ComponentCount(), 0);
  EXPECT_EQ(home->ComponentCount(), 1);  // only 'local' is left
}

TEST(OpenerRemoval, DataSetWithoutOwnerLeavesTheListOfAnOpenerWithoutOwner) {
  // No owner broadcasts a removal here: the data set itself must tell.
  std::unique_ptr<TVYXKorvane> opener(new TVYXKorvane(nullptr));
  // Without an owner nothing else destroys the two data sets, so the test deletes both itself.
  auto* loose = new TTestTable(nullptr);
  opener->Tables()->Add()->SetTableToOpen(loose);
  std::vector<std::string> log;
  auto* kept = new TTestTable(nullptr);
  // The data set logs under this name, which is how the check below knows it was this one that
  // opened.
  kept->SetName("Kept");
  kept->Log = &log;
  opener->Tables()->Add()->SetTableToOpen(kept);
  delete loose;
  ASSERT_EQ(opener->Tables()->Count(), 1);
  EXPECT_EQ(opener->Tables()->GetItem(0)->TableToOpen(), kept);
  // Opening reaches only the data set still listed; a call into the freed
  // one would also show under the sanitizer build.
  opener->SetActive(true);
  EXPECT_TRUE(opener->Active());
  EXPECT_THAT(log, ElementsAre("open Kept"));
  // Deleted while it is open and listed, with the opener still alive: the last entry has to go by
  // the same direct notice.
  delete kept;
  EXPECT_EQ(opener->Tables()->Count(), 0);
}

}  // namespace
