/*
 * Tests the component class library through its public calls: class references, component names,
 * ownership and removal notices, collections, string lists and events. Small helper classes append
 * what they are told to a log that the test owns, and the test then compares the whole log, so the
 * order of notices is checked along with their content. Objects made with new are freed by their
 * owner unless a test deletes them itself, which makes the order of deletions part of several
 * tests. Refused operations are followed by a check that the object kept its earlier state.
 */
#include "platform/core/Classes.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/data/DB.h"
#include "tests/support/TestDataSets.h"

using korvane::test::TTestDataSet;
using korvane::test::TTestTable;
using testing::ElementsAre;

namespace {

// Records every notice it gets, with the class the notified component had at
// that moment and whether the class test saw a data set.
class TListener : public TComponent {
  KORVANE_CLASS(TListener, TComponent)
 public:
  explicit TListener(TComponent* AOwner) : TComponent(AOwner) {}
  std::vector<std::string>* Log = nullptr;
  // The text is built while the notice is being delivered, because the component is on its way out
  // and cannot be asked later. If the notice came only from a base destructor, the virtual
  // ClassName would already give the base's name, and the logged line would show it.
  void Notification(TComponent* AComponent, TOperation Operation) override {
    // Notices about the listener itself are left out, so its own destruction adds no line to the
    // expected logs.
    if (Log && AComponent != this) {
      std::string line = Operation == opInsert ? "insert " : "remove ";
      // An unnamed component is logged as "?". A component is named only after its constructor has
      // run, so insertions by a constructor show up as "insert ?".
      line += AComponent->Name().empty() ? std::string("?") : AComponent->Name();
      if (Operation == opRemove) {
        line += std::string(" ") + AComponent->ClassName();
        line += AComponent->InheritsFrom(TDataSet::StaticClass()) ? " data set" : "";
        line += Is<TDataSet>(AComponent) ? " (cast ok)" : "";
        line += AComponent->ComponentState().Contains(csDestroying) ? " destroying" : "";
      }
      Log->push_back(line);
    }
    inherited::Notification(AComponent, Operation);
  }
};

// Fails after its base has been built with the owner and after its buffer has been filled.
// Unwinding must then undo both: the buffer's 1000 characters need heap memory, so a lost one is a
// leak that a leak checker can see.
class TFailingComponent : public TComponent {
  KORVANE_CLASS(TFailingComponent, TComponent)
 public:
  explicit TFailingComponent(TComponent* AOwner) : TComponent(AOwner), FBuffer(1000, 'x') {
    throw EComponentError("refused");
  }

 private:
  std::string FBuffer;
};

TEST(ClassReferences, NamesParentsAndTheClassTest) {
  TTestTable table(nullptr);
  EXPECT_STREQ(table.ClassName(), "TTestTable");
  EXPECT_EQ(TTestTable::StaticClass()->Parent, TTable::StaticClass());
  for (TClass ancestor : {TTable::StaticClass(), TDataSet::StaticClass(), TComponent::StaticClass(),
                          TObject::StaticClass()}) {
    EXPECT_TRUE(table.InheritsFrom(ancestor)) << ancestor->Name;
  }
  // TTestDataSet is a data set too, but not an ancestor of TTestTable, so a shared base must not
  // be enough for the class test.
  EXPECT_FALSE(table.InheritsFrom(TTestDataSet::StaticClass()));
  EXPECT_FALSE(TComponent(nullptr).InheritsFrom(TDataSet::StaticClass()));
}

TEST(ClassReferences, CheckedCastRaisesInvalidCast) {
  TTestTable table(nullptr);
  // The static type is the base on purpose: the casts below then have to look at the object's
  // actual class.
  TComponent* asComponent = &table;
  EXPECT_EQ(As<TDataSet>(asComponent), &table);
  // A null pointer passes the checked cast as null and raises nothing; only a real object of the
  // wrong class raises EInvalidCast.
  EXPECT_EQ(As<TDataSet>(static_cast<TComponent*>(nullptr)), nullptr);
  try {
    As<TTestDataSet>(asComponent);
    FAIL() << "no error";
  } catch (const EInvalidCast& e) {
    EXPECT_EQ(e.Message(), "Invalid class typecast");
  }
}

TEST(ClassReferences, VirtualConstructorCreatesTheClassWithItsOwner) {
  TComponent owner(nullptr);
  // The owner lives on the stack and frees the created component at the end of the test, so made
  // must not be deleted here.
  TComponent* made = CreateComponent(TTestTable::StaticClass(), &owner);
  EXPECT_STREQ(made->ClassName(), "TTestTable");
  EXPECT_EQ(made->Owner(), &owner);
  EXPECT_EQ(owner.ComponentCount(), 1);
  // Abstract classes have no constructor to call.
  EXPECT_EQ(TDataSet::StaticClass()->CreateComponent, nullptr);
  EXPECT_THROW(CreateComponent(TDataSet::StaticClass(), &owner), EComponentError);
}

// ---------------------------------------------------------------------------

TEST(ComponentNames, InvalidOrDuplicateNamesAreRefused) {
  TComponent owner(nullptr);
  auto* a = new TComponent(&owner);
  a->SetName("Table1");
  auto* b = new TComponent(&owner);
  // One name for each kind of fault: a leading digit, a space, a hyphen, a letter outside ASCII
  // and a dot.
  for (const char* bad : {"1Table", "Table 1", "Tab-le", "Täble", "a.b"}) {
    try {
      b->SetName(bad);
      ADD_FAILURE() << bad;
    } catch (const EComponentError& e) {
      EXPECT_EQ(e.Message(), Format("'%s' is not a valid component name", bad));
    }
  }
  // Names are compared without regard to case, and the message repeats the spelling that was asked
  // for, not the one already in use.
  for (const char* taken : {"Table1", "TABLE1", "table1"}) {
    try {
      b->SetName(taken);
      ADD_FAILURE() << taken;
    } catch (const EComponentError& e) {
      EXPECT_EQ(e.Message(), Format("A component named %s already exists", taken));
    }
  }
  // Each refused SetName above must have left the name as it was, here still empty.
  EXPECT_EQ(b->Name(), "");
  b->SetName("_Table_2");
  a->SetName("TABLE1");  // renaming itself is no clash
  EXPECT_EQ(owner.FindComponent("table1"), a);
  TComponent stranger(nullptr);
  stranger.SetName("Table1");  // other owners do not matter
  // Unnamed components do not clash with each other.
  new TComponent(&owner);
  // The second unnamed component beside the one above: empty names are exempt from the duplicate
  // check, or this constructor would raise.
  new TComponent(&owner);
}

TEST(ComponentNames, InsertingADuplicateNameIsRefused) {
  TComponent owner(nullptr);
  (new TComponent(&owner))->SetName("X");
  // Without an owner the component can take any valid name; the clash of "x" with "X" arises only
  // when it is inserted.
  TComponent* loose = new TComponent(nullptr);
  loose->SetName("x");
  EXPECT_THROW(owner.InsertComponent(loose), EComponentError);
  EXPECT_EQ(loose->Owner(), nullptr);
  // The refused insertion left it without an owner, so nobody else frees it.
  delete loose;
}

// ---------------------------------------------------------------------------

TEST(Ownership, OwnerListsAndFreesItsComponents) {
  std::vector<std::string> log;
  auto* owner = new TComponent(nullptr);
  auto* listener = new TListener(owner);
  // The log is attached once the listener exists, so the record starts with the two components
  // created after it.
  listener->Log = &log;
  auto* a = new TTestTable(owner);
  a->SetName("A");
  auto* b = new TComponent(owner);
  b->SetName("B");
  EXPECT_EQ(owner->ComponentCount(), 3);
  EXPECT_EQ(owner->Components(1), a);
  EXPECT_EQ(b->ComponentIndex(), 2);
  EXPECT_THROW(owner->Components(3), EListError);
  EXPECT_THROW(owner->Components(-1), EListError);
  delete owner;  // ASan reports anything left behind
  // The owner frees its components from the last to the first: B, then A, then the listener. Being
  // first in the list, the listener is still alive to hear of both others; created last, it would
  // hear of neither.
  EXPECT_THAT(log, ElementsAre("insert ?", "insert ?", "remove B TComponent destroying",
                               "remove A TTestTable data set (cast ok) destroying"));
}

// Every way of destroying a component gives receivers its true class.
TEST(Ownership, RemovalNoticeCarriesTheTrueClass) {
  // The destroy functions take both pointers so that one table covers deleting the data set and
  // deleting its owner. Each uses only the pointer it needs.
  struct Way {
    const char* what;
    void (*destroy)(TComponent* owner, TComponent* dataSet);
  };
  const Way ways[] = {
      {"delete", [](TComponent*, TComponent* ds) { delete ds; }},
      {"unique_ptr", [](TComponent*, TComponent* ds) { std::unique_ptr<TComponent> p(ds); }},
      {"owner destroyed", [](TComponent* owner, TComponent*) { delete owner; }},
  };
  for (const Way& way : ways) {
    SCOPED_TRACE(way.what);
    std::vector<std::string> log;
    auto* owner = new TComponent(nullptr);
    auto* listener = new TListener(owner);
    auto* ds = new TTestDataSet(owner);
    ds->SetName("Orders");
    // Attached after the data set is created and named, so the log holds nothing but the removal.
    listener->Log = &log;
    way.destroy(owner, ds);
    EXPECT_THAT(log, ElementsAre("remove Orders TTestDataSet data set (cast ok) destroying"));
    // In the "owner destroyed" case the owner is already gone, and a second delete would be a
    // double free.
    if (std::string(way.what) != "owner destroyed")
      delete owner;
  }
}

TEST(Ownership, ComponentOfAnotherOwnerTellsThroughFreeNotification) {
  std::vector<std::string> log;
  auto* here = new TComponent(nullptr);
  auto* there = new TComponent(nullptr);
  auto* listener = new TListener(here);
  auto* far = new TTestTable(there);
  far->SetName("Far");
  // The listener belongs to another owner, so the notices among the components of "there" would
  // not reach it; this request is what brings the removal to it.
  far->FreeNotification(listener);
  listener->Log = &log;
  delete there;
  EXPECT_THAT(log, ElementsAre("remove Far TTestTable data set (cast ok) destroying"));

  // The link goes both ways: the listener leaving first leaves no trace.
  auto* there2 = new TComponent(nullptr);
  auto* far2 = new TTestTable(there2);
  // Now the listener is the one that promises a notice, to far2. It is deleted first, so far2 must
  // drop its side of the link; otherwise deleting far2 next would reach into freed memory.
  listener->FreeNotification(far2);
  delete listener;
  delete far2;
  delete there2;
  delete here;
}

// Notices reach a listener however deep it stands, through owners that do
// not look at notices themselves, and through classes that override
// Notification in a base that does not declare itself.
template <typename Base>
class TLoggingBase : public Base {
 public:
  explicit TLoggingBase(TComponent* AOwner) : Base(AOwner) {}
  std::vector<std::string>* Log = nullptr;
  void Notification(TComponent* AComponent, TOperation Operation) override {
    // Unlike TListener, this class does not leave itself out, so a component also logs its own
    // removal, as in "Deep heard Deep".
    if (Log && Operation == opRemove)
      Log->push_back(this->Name() + " heard " + AComponent->Name());
    Base::Notification(AComponent, Operation);
  }
};

// The declared parent is TTestTable, although the C++ base is TLoggingBase, which has no class
// reference of its own. The override sits in that undeclared layer and must still be found for
// this class.
class TLoggingTable : public TLoggingBase<TTestTable> {
  KORVANE_CLASS(TLoggingTable, TTestTable)
 public:
  explicit TLoggingTable(TComponent* AOwner) : TLoggingBase(AOwner) {}
};

TEST(Ownership, NoticesReachListenersAtEveryDepth) {
  // The flag tells whether a class overrides Notification. It has to be true for TLoggingTable,
  // whose override is inherited from the undeclared template, and false for classes that add none.
  EXPECT_TRUE(TListener::StaticClass()->HandlesNotification);
  EXPECT_TRUE(TLoggingTable::StaticClass()->HandlesNotification);
  EXPECT_FALSE(TTestDataSet::StaticClass()->HandlesNotification);
  EXPECT_FALSE(TComponent::StaticClass()->HandlesNotification);

  std::vector<std::string> log;
  auto root = std::make_unique<TComponent>(nullptr);
  auto* middle = new TComponent(root.get());  // owns, but does not listen
  auto* deep = new TLoggingTable(middle);
  deep->SetName("Deep");
  deep->Log = &log;
  auto* sibling = new TLoggingTable(root.get());
  sibling->SetName("Sibling");
  sibling->Log = &log;
  for (int i = 0; i < 3; ++i)
    (new TTestDataSet(root.get()))->SetName("DS" + std::to_string(i));
  delete root->FindComponent("DS1");
  // The sibling, owned by the root directly, hears first; the notice then goes down through middle
  // to Deep, though middle does not listen itself.
  EXPECT_THAT(log, ElementsAre("Sibling heard DS1", "Deep heard DS1"));
  log.clear();
  root.reset();
  // The root frees from the last component to the first: DS2, DS0 (DS1 is already gone), Sibling,
  // then middle, which frees Deep. Sibling hears of its own removal and then falls silent, so only
  // Deep is left for the last line. No line names middle, because Deep is gone before it could
  // hear of it.
  EXPECT_THAT(
      log, ElementsAre("Sibling heard DS2", "Deep heard DS2", "Sibling heard DS0", "Deep heard DS0",
                       "Sibling heard Sibling", "Deep heard Sibling", "Deep heard Deep"));
}

TEST(Ownership, FailedConstructorLeavesNothingBehind) {
  TComponent owner(nullptr);
  EXPECT_THROW(new TFailingComponent(&owner), EComponentError);
  // The base constructor had already entered the component in the owner's list. The count is 0
  // again only if the base destructor, run by the unwinding, took it out; a leftover entry would
  // dangle.
  EXPECT_EQ(owner.ComponentCount(), 0);
}

TEST(Ownership, DesigningStateReachesOwnedAndLaterComponents) {
  TComponent root(nullptr);
  auto* early = new TComponent(&root);
  root.SetDesigning(true);
  // Created after the flag was set, so it can only have the state from its owner; early, in
  // contrast, must be reached by SetDesigning going down the list.
  auto* late = new TComponent(&root);
  EXPECT_TRUE(early->ComponentState().Contains(csDesigning));
  EXPECT_TRUE(late->ComponentState().Contains(csDesigning));
  root.SetDesigning(false);
  EXPECT_FALSE(late->ComponentState().Contains(csDesigning));
}

TEST(Ownership, LoadedEndsTheLoadingState) {
  TComponent c(nullptr);
  c.SetComponentStateFlag(csLoading, true);
  EXPECT_TRUE(c.ComponentState().Contains(csLoading));
  c.Loaded();
  EXPECT_FALSE(c.ComponentState().Contains(csLoading));
}

// ---------------------------------------------------------------------------

class TNamedItem : public TCollectionItem {
  KORVANE_CLASS(TNamedItem, TCollectionItem)
 public:
  explicit TNamedItem(TCollection* c) : TCollectionItem(c) {}
  std::string Text;
  // A source of another class goes to the inherited Assign, so an unsuitable source is refused
  // there instead of being ignored.
  void Assign(TPersistent* Source) override {
    if (auto* s = dynamic_cast<TNamedItem*>(Source)) {
      Text = s->Text;
      return;
    }
    inherited::Assign(Source);
  }
};

// The cast is unchecked: the collection must have been created with TNamedItem as its item class.
// The same holds for Fill.
std::vector<std::string> Texts(const TCollection& c) {
  std::vector<std::string> out;
  for (int i = 0; i < c.Count(); ++i)
    out.push_back(static_cast<TNamedItem*>(c.GetItem(i))->Text);
  return out;
}

void Fill(TCollection& c, std::initializer_list<const char*> texts) {
  for (const char* t : texts)
    static_cast<TNamedItem*>(c.Add())->Text = t;
}

TEST(Collections, AddInsertDeleteAndFree) {
  TCollection c(TNamedItem::StaticClass());
  Fill(c, {"a", "b", "c", "d"});
  static_cast<TNamedItem*>(c.Insert(1))->Text = "x";
  EXPECT_THAT(Texts(c), ElementsAre("a", "x", "b", "c", "d"));
  c.Delete(0);
  // After Delete(0) the rows are x, b, c, d, so index 2 is c. Deleting the item directly must also
  // close the gap, leaving x, b, d.
  delete c.GetItem(2);  // freeing an item takes it out
  EXPECT_THAT(Texts(c), ElementsAre("x", "b", "d"));
  EXPECT_EQ(c.GetItem(1)->Index(), 1);
  // Moving d from 2 to 0 shifts the other two up by one: d, x, b.
  c.GetItem(2)->SetIndex(0);
  EXPECT_THAT(Texts(c), ElementsAre("d", "x", "b"));
  EXPECT_STREQ(c.GetItem(0)->ClassName(), "TNamedItem");
  EXPECT_EQ(c.GetItem(0)->Collection(), &c);
  c.Clear();
  EXPECT_EQ(c.Count(), 0);
}

TEST(Collections, IndexErrorsNameTheIndex) {
  TCollection c(TNamedItem::StaticClass());
  // With a single item, 0 is the only index in use, so 1 is the nearest one past the end.
  c.Add();
  struct Case {
    const char* what;
    void (*act)(TCollection&);
    int index;
  };
  const Case cases[] = {
      {"GetItem past the end", [](TCollection& l) { l.GetItem(1); }, 1},
      {"GetItem negative", [](TCollection& l) { l.GetItem(-1); }, -1},
      {"Delete past the end", [](TCollection& l) { l.Delete(5); }, 5},
      {"SetItem past the end", [](TCollection& l) { l.SetItem(1, l.GetItem(0)); }, 1},
      {"Insert past the end", [](TCollection& l) { l.Insert(3); }, 3},
  };
  // In the SetItem case GetItem(0) is valid, so the error can come only from the target index.
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    try {
      k.act(c);
      ADD_FAILURE() << "no error";
    } catch (const EListError& e) {
      EXPECT_EQ(e.Message(), Format("List index out of bounds (%d)", k.index));
    }
  }
  // The refused calls must neither have added an item nor removed the one there.
  EXPECT_EQ(c.Count(), 1);
}

TEST(Collections, SetItemAndAssignCopyThroughTheItems) {
  TCollection c(TNamedItem::StaticClass());
  Fill(c, {"a", "b"});
  // SetItem copies the content of item 1 into item 0 and moves no item, hence two rows of "b"
  // afterwards.
  c.SetItem(0, c.GetItem(1));
  EXPECT_THAT(Texts(c), ElementsAre("b", "b"));
  TCollection copy(TNamedItem::StaticClass());
  Fill(copy, {"z"});
  // Assign replaces what was there: "z" goes, and the count grows from 1 to 2.
  copy.Assign(&c);
  EXPECT_THAT(Texts(copy), ElementsAre("b", "b"));
  // Items without an Assign of their own refuse.
  TCollection plain(TCollectionItem::StaticClass());
  plain.Add();
  plain.Add();
  try {
    plain.SetItem(0, plain.GetItem(1));
    FAIL() << "no error";
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message(), "Cannot assign a TCollectionItem to a TCollectionItem");
  }
}

// ---------------------------------------------------------------------------

std::vector<std::string> Rows(const TStrings& s) {
  std::vector<std::string> out;
  for (int i = 0; i < s.Count(); ++i)
    out.push_back(s.Strings(i));
  return out;
}

TEST(StringLists, RowsCarryTheirObjectsThroughMovesAndExchanges) {
  TComponent a(nullptr), b(nullptr), c(nullptr);
  TStringList list;
  list.AddObject("A", &a);
  list.AddObject("B", &b);
  list.AddObject("C", &c);
  // Taking A out gives B, C; putting it back at index 2 gives B, C, A. Its object has to travel
  // with it.
  list.Move(0, 2);
  EXPECT_THAT(Rows(list), ElementsAre("B", "C", "A"));
  EXPECT_EQ(list.Objects(2), &a);
  list.Exchange(0, 1);
  EXPECT_THAT(Rows(list), ElementsAre("C", "B", "A"));
  EXPECT_EQ(list.Objects(0), &c);
  EXPECT_EQ(list.IndexOfObject(&b), 1);
  EXPECT_EQ(list.IndexOf("b"), 1);  // case-insensitive, as the class library compares
  EXPECT_EQ(list.IndexOf("D"), -1);
  // Index 0 is valid and 3 is not. The rows checked below show that a half-valid exchange changes
  // nothing.
  EXPECT_THROW(list.Exchange(0, 3), EListError);
  EXPECT_THROW(list.Objects(-1), EListError);
  EXPECT_THAT(Rows(list), ElementsAre("C", "B", "A"));
}

TEST(StringLists, RefusedMoveKeepsTheRow) {
  TComponent a(nullptr);
  TStringList list;
  list.AddObject("A", &a);
  list.Add("B");
  // With two rows the last valid target is 1. Both indexes must be checked before the row is taken
  // out, or a refused move would lose A together with its object.
  EXPECT_THROW(list.Move(0, 2), EListError);
  EXPECT_THROW(list.Move(0, -1), EListError);
  EXPECT_THAT(Rows(list), ElementsAre("A", "B"));
  EXPECT_EQ(list.Objects(0), &a);
  list.SetSorted(true);
  // Both indexes are valid here; the move is refused because it would break the sorted order.
  EXPECT_THROW(list.Move(1, 0), EStringListError);
  EXPECT_THAT(Rows(list), ElementsAre("A", "B"));
}

TEST(StringLists, ListTellsOfChangesAgainAfterAFailedBatch) {
  TStringList twice;
  // This list is unsorted, so it keeps both equal rows and can serve as a source of duplicates.
  twice.SetText("a\na\n");
  struct Case {
    const char* what;
    bool sorted;
    // A std::function and not a plain function pointer, because two of the batches capture the
    // list above.
    std::function<void(TStringList&)> batch;
  };
  const Case cases[] = {
      {"SetText", true, [](TStringList& l) { l.SetText("x\nx\n"); }},
      {"AddStrings", true, [&](TStringList& l) { l.AddStrings(&twice); }},
      {"Assign", true, [&](TStringList& l) { l.Assign(&twice); }},
      {"Move of a row that is not there", false, [](TStringList& l) { l.Move(7, 0); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TStringList list;
    list.Add("first");
    list.SetSorted(c.sorted);
    // For the sorted cases the first row of the batch goes in and the equal second one raises, so
    // the failure comes in the middle of the batch. The Move case stays unsorted so that it fails
    // on its index and not on the sorting.
    list.SetDuplicates(dupError);
    int changes = 0;
    list.OnChange = [&](TObject*) { ++changes; };
    EXPECT_THROW(c.batch(list), EListError);
    // The failed batch may have reported a change of its own; only what the next Add does counts.
    // Were the batch still open, that Add would be held back and the count would stay 0.
    changes = 0;
    list.Add("later");
    EXPECT_EQ(changes, 1);
  }
}

TEST(StringLists, SortedListsKeepTheirOrder) {
  TStringList list;
  for (const char* s : {"delta", "Alpha", "charlie", "bravo"})
    list.Add(s);
  list.SetSorted(true);
  EXPECT_THAT(Rows(list), ElementsAre("Alpha", "bravo", "charlie", "delta"));
  EXPECT_EQ(list.Add("Beta"), 1);
  // Beta went in at 1, so the rows are Alpha, Beta, bravo, charlie, delta, and charlie has moved
  // from 2 to 3.
  EXPECT_EQ(list.IndexOf("CHARLIE"), 3);
  EXPECT_THROW(list.Insert(0, "zulu"), EStringListError);
  // Duplicates are ignored by default, accepted when asked, refused on error.
  EXPECT_EQ(list.Add("alpha"), 0);
  // The ignored "alpha" returned 0, the index of the Alpha already there, and added no row.
  EXPECT_EQ(list.Count(), 5);
  list.SetDuplicates(dupAccept);
  list.Add("alpha");
  EXPECT_EQ(list.Count(), 6);
  list.SetDuplicates(dupError);
  EXPECT_THROW(list.Add("BRAVO"), EStringListError);
  // Switching sorting off keeps the rows where they are.
  list.SetSorted(false);
  list.Add("aaa");
  // With sorting off, "aaa" goes to the end, although it would come first in sorted order.
  EXPECT_EQ(list.Strings(list.Count() - 1), "aaa");
}

TEST(StringLists, TextSplitsAtEveryLineBreak) {
  TStringList list;
  // All three kinds of line break in one text. The pair \r\n counts as one break; taken as two it
  // would give an empty row between "one" and "two".
  list.SetText("one\r\ntwo\nthree\rfour");
  EXPECT_THAT(Rows(list), ElementsAre("one", "two", "three", "four"));
  // Text writes \n after each row, the last one too, whatever breaks the rows were read with.
  EXPECT_EQ(list.Text(), "one\ntwo\nthree\nfour\n");
  TStringList copy;
  copy.Assign(&list);
  EXPECT_TRUE(copy.Equals(&list));
}

TEST(StringLists, ChangeEventsFireOncePerUpdate) {
  TStringList list;
  int changes = 0;
  list.OnChange = [&](TObject*) { ++changes; };
  list.Add("a");
  EXPECT_EQ(changes, 1);
  list.BeginUpdate();
  list.Add("b");
  list.Add("c");
  list.EndUpdate();
  // One change for the first Add and one for the whole batch of two.
  EXPECT_EQ(changes, 2);
}

// The batch ends however its scope is left; an OnChange that fails at the
// end is reported, unless another failure is already on its way.
TEST(StringLists, UpdateScopeEndsTheBatchOnEveryExit) {
  TStringList list;
  int changes = 0;
  bool failOnChange = false;
  list.OnChange = [&](TObject*) {
    // Counted before the failure, so a refused change still adds one to the totals checked below.
    ++changes;
    if (failOnChange)
      throw EStringListError("change refused");
  };
  try {
    // Declared inside the try block, so that unwinding ends the batch, and fires OnChange, before
    // the handler is entered.
    const korvane::TStringsUpdate update(list);
    list.Add("a");
    throw EConvertError("body failed");
  } catch (const EConvertError&) {
  }
  EXPECT_EQ(changes, 1);
  list.Add("b");
  EXPECT_EQ(changes, 2);

  failOnChange = true;
  // The body succeeds and the error arises when the scope ends the batch, so it has to leave the
  // destructor.
  EXPECT_THROW(
      {
        const korvane::TStringsUpdate update(list);
        list.Add("c");
      },
      EStringListError);
  // Here OnChange fails while EConvertError is already unwinding. A second exception leaving the
  // destructor would terminate the program, so it is dropped and the first one arrives.
  EXPECT_THROW(
      {
        const korvane::TStringsUpdate update(list);
        list.Add("d");
        throw EConvertError("body failed");
      },
      EConvertError);
  // The two earlier changes plus one for each failing scope: OnChange ran both times, even when
  // its error was dropped.
  EXPECT_EQ(changes, 4);
  failOnChange = false;
  list.Add("e");
  // Exactly one more: neither failure left the list stuck in a batch.
  EXPECT_EQ(changes, 5);
}

// ---------------------------------------------------------------------------

TEST(Events, AssignedWhenCodeIsSetAndCarryTheHandlerName) {
  TNotifyEvent event;
  EXPECT_FALSE(event);
  event.SetHandlerName("FormCreate");  // a name alone, as while designing
  // The event tests true only when there is code to call; a name alone does not make it callable.
  EXPECT_FALSE(event);
  EXPECT_EQ(event.HandlerName(), "FormCreate");

  struct Handler : TComponent {
    Handler() : TComponent(nullptr) {}
    int calls = 0;
    TObject* lastSender = nullptr;
    void Clicked(TObject* Sender) {
      ++calls;
      lastSender = Sender;
    }
  } handler;
  // The event keeps the object, its method and the name. Data gives back that object, which has to
  // outlive any call through the event.
  event = TNotifyEvent(&handler, &Handler::Clicked, "Clicked");
  ASSERT_TRUE(event);
  event(&handler);
  EXPECT_EQ(handler.calls, 1);
  EXPECT_EQ(handler.lastSender, &handler);
  EXPECT_EQ(event.HandlerName(), "Clicked");
  EXPECT_EQ(event.Data(), &handler);
  event = nullptr;
  EXPECT_FALSE(event);
}

}  // namespace
