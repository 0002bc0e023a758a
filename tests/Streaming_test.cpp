/*
 * Exercises component streaming: trees of components are written as form text or binary, read
 * back, and compared by properties, references, event bindings and re-written text. Small
 * component classes defined here stand in for real forms and record what the reader does to them:
 * how many are alive, which state they were set in, when they opened. The fixture registers these
 * classes once per suite, because the reader creates components from class names, and checks after
 * each test that no data set or module of these classes survived. Most tests go through its Read
 * helper, which accepts either form. A table of malformed texts then pins the exception class,
 * position and message of each refusal, and the last tests read fixture files and check the saved
 * text style.
 */
#include "platform/streaming/Streaming.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "platform/controls/Forms.h"
#include "platform/core/TypInfo.h"
#include "platform/data/DB.h"
#include "platform/data/DBTables.h"
#include "runtime/VYXKorvane.h"

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

// A data set of its own class with one stored string. It counts the live
// instances, so that a failed read can be shown to leave none behind.
class TStreamTable : public TDataSet {
  KORVANE_CLASS(TStreamTable, TDataSet)
 public:
  explicit TStreamTable(TComponent* AOwner) : TDataSet(AOwner) { ++Live; }
  ~TStreamTable() override { --Live; }
  static void DeclareProperties(korvane::TPropertyList& P) {
    P.String("TableName", &TStreamTable::TableName, &TStreamTable::SetTableName);
  }
  const std::string& TableName() const noexcept { return FTableName; }
  void SetTableName(const std::string& Value) {
    // Throws before the field is assigned, so a refused name leaves the old one in place. The
    // setter_failure case uses this to show that an exception from a setter keeps its class and
    // gains the property's path and position.
    if (Value == "locked")
      DatabaseError("Table is locked", this);
    FTableName = Value;
  }

  int Opened = 0;
  // The table name at the moment of opening. It tells whether the name had already been read by
  // then, which the final TableName cannot show.
  std::string OpenedWith;
  static inline int Live = 0;

 protected:
  void InternalOpen() override {
    // Fails only on opening, not on assignment, so a form with this name reads without trouble and
    // breaks when loading ends. Opened is not incremented on this path.
    if (FTableName == "missing.db")
      DatabaseError("Table does not exist", this);
    ++Opened;
    OpenedWith = FTableName;
  }
  void InternalClose() override {}

 private:
  std::string FTableName;
};

// The module, with the handlers its form file names.
class TOrdersModule : public TDataModule {
  KORVANE_CLASS(TOrdersModule, TDataModule)
 public:
  explicit TOrdersModule(TComponent* AOwner) : TDataModule(AOwner) { ++Live; }
  ~TOrdersModule() override { --Live; }
  // The reader binds events by these strings, so they must match the handler names in the form
  // texts. The two methods differ in their parameters, which lets a case store OpenerBeforeOpen
  // for OnError and expect a refusal.
  static void DeclareMethods(korvane::TMethodList& M) {
    M.Method("OpenerBeforeOpen", &TOrdersModule::OpenerBeforeOpen);
    M.Method("OpenerError", &TOrdersModule::OpenerError);
  }
  void OpenerBeforeOpen(TObject* /*Sender*/) { Log.push_back("before open"); }
  // DataSet is dereferenced for its name, so a caller must pass one. The exception argument is
  // ignored.
  void OpenerError(TObject* /*Sender*/, TDataSet* DataSet, EDatabaseError* /*E*/) {
    Log.push_back("error " + DataSet->Name());
  }

  std::vector<std::string> Log;
  static inline int Live = 0;
};

// Records the loading state it sees and when its Loaded runs.
class TProbe : public TComponent {
  KORVANE_CLASS(TProbe, TComponent)
 public:
  explicit TProbe(TComponent* AOwner) : TComponent(AOwner) {}
  static void DeclareProperties(korvane::TPropertyList& P) {
    P.Integer("Level", &TProbe::Level, &TProbe::SetLevel, 0);
    P.Component("Target", &TProbe::Target, &TProbe::Target);
  }
  int Level() const noexcept { return FLevel; }
  void SetLevel(int Value) {
    FLevel = Value;
    // The state is copied inside the setter because the loading flags are gone again by the time
    // the reader returns and a test can look.
    StateWhenSet = ComponentState();
  }
  void Loaded() override {
    inherited::Loaded();
    // Log is dereferenced unconditionally, so a test must point it at a live vector before any
    // probe finishes loading. The target's name goes into the entry to show whether references
    // were already bound at this moment.
    Log->push_back(Name() + " loaded, target " + (Target ? Target->Name() : "nil"));
  }

  TProbe* Target = nullptr;
  TComponentState StateWhenSet;
  // Static because the reader constructs the probes itself, leaving a test no instance to hand the
  // vector to before Loaded runs.
  static inline std::vector<std::string>* Log = nullptr;

 private:
  int FLevel = 0;
};

// A component that sits inside another, as a control sits on a panel.
class TBox : public TComponent {
  KORVANE_CLASS(TBox, TComponent)
 public:
  explicit TBox(TComponent* AOwner) : TComponent(AOwner) {}
  bool HasParent() const override { return FParent != nullptr; }
  TComponent* GetParentComponent() const override { return FParent; }
  // Expects a TBox as Value, since the converted pointer is dereferenced at once, and a box that
  // has no parent yet, since it is appended to the new parent's list and taken off no other.
  void SetParentComponent(TComponent* Value) override {
    FParent = As<TBox>(Value);
    FParent->FChildren.push_back(this);
  }
  // Reports the nested boxes in the order they were attached. The writer depends on this to put
  // them inside their parent's block, so Inner has to come before Second for the nested text to
  // match.
  void GetChildren(const std::function<void(TComponent*)>& Proc,
                   const TComponent* Root) const override {
    inherited::GetChildren(Proc, Root);
    for (TBox* child : FChildren)
      Proc(child);
  }
  TBox* Parent() const noexcept { return FParent; }

 private:
  // Neither this pointer nor the child list owns anything. A box belongs to its Owner, which is
  // the module even for a box nested three deep.
  TBox* FParent = nullptr;
  std::vector<TBox*> FChildren;
};

enum TShade { shLight, shDark };
// The strings stand in the same order as the enumerators, because nothing else ties a value to its
// name: shDark is 1 and takes the second string.
KORVANE_ENUM(TShade, "shLight", "shDark");
enum TFontStyle { fsBold, fsItalic, fsUnderline };
KORVANE_ENUM(TFontStyle, "fsBold", "fsItalic", "fsUnderline");

// A persistent object that is not a component. It lives inside its gadget and is filled in place,
// so it needs no registration, and its properties are stored with a dotted path such as Font.Name.
class TFontLike : public TPersistent {
  KORVANE_CLASS(TFontLike, TPersistent)
 public:
  static void DeclareProperties(korvane::TPropertyList& P) {
    // The default here must equal the member's initial value. A property at its default is left
    // out of the form, so reading such a form gives back whatever the constructor set.
    P.String("Name", &TFontLike::Name, &TFontLike::Name, "Sans");
    P.Set("Style", &TFontLike::Style, &TFontLike::Style);
  }
  std::string Name = "Sans";
  korvane::TSet<TFontStyle> Style;
};

// One stored property of each kind.
class TStreamGadget : public TComponent {
  KORVANE_CLASS(TStreamGadget, TComponent)
 public:
  explicit TStreamGadget(TComponent* AOwner) : TComponent(AOwner) {}
  static void DeclareProperties(korvane::TPropertyList& P) {
    P.Int64("Big", &TStreamGadget::Big, &TStreamGadget::Big, 0);
    P.Float("Ratio", &TStreamGadget::Ratio, &TStreamGadget::Ratio);
    P.Enum("Shade", &TStreamGadget::Shade, &TStreamGadget::Shade, shLight);
    P.String("Caption", &TStreamGadget::Caption, &TStreamGadget::Caption);
    // Font and Lines are declared with a getter alone: the gadget keeps the object for its whole
    // life and the reader changes its contents instead of replacing it.
    P.Object("Font", &TStreamGadget::Font);
    P.Strings("Lines", &TStreamGadget::Lines);
    P.Component("Buddy", &TStreamGadget::Buddy, &TStreamGadget::Buddy);
    P.Event("OnPing", &TStreamGadget::OnPing);
    // Binary takes the setter first and the getter second, the reverse of the other declarations
    // in this list.
    P.Binary("Data", &TStreamGadget::SetData, &TStreamGadget::Data);
  }
  TFontLike* Font() noexcept { return &FFont; }
  TStrings* Lines() noexcept { return &FLines; }
  // The string is a byte container here and may hold zero bytes, so its length counts and not a
  // terminator.
  std::string Data() const { return FData; }
  void SetData(const std::string& Value) { FData = Value; }

  std::int64_t Big = 0;
  long double Ratio = 0;
  TShade Shade = shLight;
  std::string Caption;
  TComponent* Buddy = nullptr;
  TNotifyEvent OnPing;

 private:
  TFontLike FFont;
  TStringList FLines;
  std::string FData;
};

// Identifier-valued integers, as colours and character sets are stored.
const korvane::TIdentMap& SwatchColors() {
  // The entries cover the awkward cases: a negative value, two identifiers for 0xFF, of which the
  // earlier is the one written, and 2 to the 40th, which no 32-bit property can hold. The static
  // local keeps the returned reference valid for the rest of the run.
  static const korvane::TIdentMap map("TSwatchColor", {{0x000000FF, "clRed"},
                                                       {-16777201, "clBtnFace"},
                                                       {0x1FFFFFFF, "clNone"},
                                                       {0x000000FF, "clAlsoRed"},
                                                       {std::int64_t{1} << 40, "clTooBig"}});
  return map;
}

class TSwatch : public TComponent {
  KORVANE_CLASS(TSwatch, TComponent)
 public:
  explicit TSwatch(TComponent* AOwner) : TComponent(AOwner) {}
  static void DeclareProperties(korvane::TPropertyList& P) {
    // The default repeats the member's initial value, which is also the value of clNone, so an
    // untouched swatch stores no Color line at all.
    P.Integer("Color", &TSwatch::Color, &TSwatch::Color, 0x1FFFFFFF).Idents(SwatchColors());
    // The same map on a 64-bit property, so that identifiers are exercised at both integer widths.
    P.Int64("Wide", &TSwatch::Wide, &TSwatch::Wide, 0).Idents(SwatchColors());
  }
  int Color = 0x1FFFFFFF;
  std::int64_t Wide = 0;
};

class Streaming : public ::testing::Test {
 protected:
  // Has to run before any read, since a class name that is not registered ends in EClassNotFound.
  // StreamingBadInput inherits this function and counts as a suite of its own, so in a full run
  // the registration is repeated and must stand being called twice.
  static void SetUpTestSuite() {
    korvane::RegisterFormsClasses();
    korvane::RegisterDBTablesClasses();
    korvane::RegisterKorvaneClasses();
    korvane::RegisterClasses({TStreamTable::StaticClass(), TOrdersModule::StaticClass(),
                              TProbe::StaticClass(), TBox::StaticClass(),
                              TStreamGadget::StaticClass(), TSwatch::StaticClass()});
  }

  // Runs after the test body has returned, when its smart pointers and stack modules are already
  // destroyed, so any instance still counted here was leaked. For the bad input cases this is the
  // check that a failed read freed what it had created.
  void TearDown() override {
    EXPECT_EQ(TStreamTable::Live, 0) << "a data set outlived its test";
    EXPECT_EQ(TOrdersModule::Live, 0) << "a module outlived its test";
  }

  // Returns the new root with ownership when Instance is null. When the caller supplies a root the
  // result is empty, and the caller's object is filled in place.
  static std::unique_ptr<TComponent> Read(std::string_view Data, TComponent* Instance = nullptr,
                                          korvane::TFormReadReport* Report = nullptr) {
    korvane::TFormReadOptions options;
    // Error messages begin with this name, so the expected positions in the tests all start with
    // orders.dfm.
    options.SourceName = "orders.dfm";
    TComponent* root = korvane::ReadComponentResource(Data, Instance, options, Report);
    // A supplied instance must not be wrapped: it is often a module on the stack, and the
    // temporary pointer would delete it as soon as the statement ended.
    return std::unique_ptr<TComponent>(Instance ? nullptr : root);
  }

  template <typename T>
  static T* Find(const TComponent* Root, const char* Name) {
    // One lookup on the root is enough even for nested components, because the root owns them
    // whatever their parent is.
    return As<T>(Root->FindComponent(Name));
  }
};

// The module that the round trip writes and reads.
TOrdersModule* BuildOrdersModule() {
  // The caller takes ownership of the module. The components below need no release of their own,
  // as each is constructed with the module as its owner.
  auto* module = new TOrdersModule(nullptr);
  module->SetName("Orders");
  module->SetLeft(10);
  module->SetTop(20);
  auto* customers = new TStreamTable(module);
  customers->SetName("Customers");
  customers->SetTableName("customer.db");
  customers->SetDesignLeft(24);
  customers->SetDesignTop(16);
  // Gets no design position, so its block in the expected text has no Left or Top line.
  auto* items = new TStreamTable(module);
  items->SetName("Items");
  items->SetTableName("items.db");
  auto* opener = new TVYXKorvane(module);
  opener->SetName("Opener");
  // The entries are added in the opposite order to the data sets, Items before Customers, so a
  // list rebuilt in component order would be noticed.
  opener->Tables()->Add()->SetTableToOpen(items);
  opener->Tables()->Add()->SetTableToOpen(customers);
  // The third argument is the handler's name. It has to be the string used in DeclareMethods, or
  // the stored form could not be bound again on reading.
  opener->OnBeforeOpen = TNotifyEvent(module, &TOrdersModule::OpenerBeforeOpen, "OpenerBeforeOpen");
  opener->OnError = TErrorEvent(module, &TOrdersModule::OpenerError, "OpenerError");
  opener->SetDesignLeft(96);
  opener->SetDesignTop(16);
  return module;
}

// Compared character for character with the writer's output, so indentation, property order and
// the final line end all count. The Left and Top lines inside the components come from their
// design position, not from a control's bounds.
constexpr const char* kOrdersText = R"(object Orders: TOrdersModule
  OldCreateOrder = False
  Left = 10
  Top = 20
  object Customers: TStreamTable
    TableName = 'customer.db'
    Left = 24
    Top = 16
  end
  object Items: TStreamTable
    TableName = 'items.db'
  end
  object Opener: TVYXKorvane
    Tables = <
      item
        TableToOpen = Items
      end
      item
        TableToOpen = Customers
      end>
    OnBeforeOpen = OpenerBeforeOpen
    OnError = OpenerError
    Left = 96
    Top = 16
  end
end
)";

TEST_F(Streaming, WritesOnlyWhatDiffersFromTheDefaultsInDeclaredOrder) {
  std::unique_ptr<TComponent> module(BuildOrdersModule());
  EXPECT_EQ(korvane::WriteComponentText(module.get()), kOrdersText);
}

TEST_F(Streaming, ModuleWrittenAndReadBackIsTheSameModule) {
  std::unique_ptr<TComponent> original(BuildOrdersModule());
  // One body checks both forms. The original stays alive meanwhile with the same component names,
  // so the pointer comparisons below would catch a copy that was bound to the original's data sets
  // or methods.
  for (const std::string& stored : {korvane::WriteComponentText(original.get()),
                                    korvane::WriteComponentBinary(original.get())}) {
    std::unique_ptr<TComponent> copy = Read(stored);
    auto* module = As<TOrdersModule>(copy.get());
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(module->Name(), "Orders");
    EXPECT_EQ(module->Left(), 10);
    // An assertion and not an expectation, because the lines that follow index into the
    // components.
    ASSERT_EQ(module->ComponentCount(), 3);
    EXPECT_EQ(module->Components(0)->Name(), "Customers");
    EXPECT_EQ(module->Components(1)->Name(), "Items");
    auto* customers = Find<TStreamTable>(module, "Customers");
    auto* items = Find<TStreamTable>(module, "Items");
    auto* opener = Find<TVYXKorvane>(module, "Opener");
    EXPECT_EQ(customers->TableName(), "customer.db");
    EXPECT_EQ(customers->DesignLeft(), 24);
    EXPECT_EQ(customers->DesignTop(), 16);
    EXPECT_EQ(items->DesignLeft(), 0);

    // The entries in their order, bound to the new module's own data sets.
    ASSERT_EQ(opener->Tables()->Count(), 2);
    EXPECT_EQ(opener->Tables()->GetItem(0)->TableToOpen(), items);
    EXPECT_EQ(opener->Tables()->GetItem(1)->TableToOpen(), customers);
    EXPECT_FALSE(opener->Active());

    // The events are bound to the new module's methods.
    ASSERT_TRUE(opener->OnError.Assigned());
    EXPECT_EQ(opener->OnError.Data(), module);
    EXPECT_FALSE(opener->OnAfterOpen.Assigned());
    // Calling the events proves more than Assigned: the entries must arrive in the copy's own Log,
    // so the bound object and the bound method are both right.
    opener->OnBeforeOpen(opener);
    EDatabaseError e("x");
    opener->OnError(opener, items, &e);
    EXPECT_THAT(module->Log, ElementsAre("before open", "error Items"));
    EXPECT_THAT(korvane::FindUnboundHandlers(module), IsEmpty());

    // Writing the copy has to give the same text whichever form it was read from, so binary
    // storage loses nothing that the text shows.
    EXPECT_EQ(korvane::WriteComponentText(module), kOrdersText);
    for (int i = 0; i < module->ComponentCount(); ++i) {
      EXPECT_FALSE(module->Components(i)->ComponentState().Contains(csLoading));
      EXPECT_FALSE(module->Components(i)->ComponentState().Contains(csReading));
    }
  }
}

TEST_F(Streaming, ReadsIntoAnExistingRoot) {
  // The module starts without a name or components; both come from the text.
  TOrdersModule module(nullptr);
  Read(kOrdersText, &module);
  EXPECT_EQ(module.Name(), "Orders");
  EXPECT_EQ(module.ComponentCount(), 3);
  EXPECT_EQ(korvane::WriteComponentText(&module), kOrdersText);
}

// Before names two data sets that appear after it in the text, so references can only be resolved
// once the components exist. After names an earlier one as "first" in lower case, which shows that
// the lookup ignores case.
TEST_F(Streaming, ReferencesBindWhereverTheComponentStands) {
  const std::unique_ptr<TComponent> module = Read(R"(object Orders: TOrdersModule
  object Before: TVYXKorvane
    Tables = <
      item
        TableToOpen = Second
      end
      item
        TableToOpen = First
      end>
  end
  object First: TStreamTable
  end
  object Second: TStreamTable
  end
  object After: TVYXKorvane
    Tables = <
      item
        TableToOpen = first
      end>
  end
end)");
  auto* before = Find<TVYXKorvane>(module.get(), "Before");
  auto* after = Find<TVYXKorvane>(module.get(), "After");
  EXPECT_EQ(before->Tables()->GetItem(0)->TableToOpen(), module->FindComponent("Second"));
  EXPECT_EQ(before->Tables()->GetItem(1)->TableToOpen(), module->FindComponent("First"));
  EXPECT_EQ(after->Tables()->GetItem(0)->TableToOpen(), module->FindComponent("First"));
}

TEST_F(Streaming, StoredActiveTrueLeavesTheOpenersDataSetsClosed) {
  const std::unique_ptr<TComponent> module = Read(R"(object Orders: TOrdersModule
  object Customers: TStreamTable
  end
  object Opener: TVYXKorvane
    Active = True
    Tables = <
      item
        TableToOpen = Customers
      end>
    OnBeforeOpen = OpenerBeforeOpen
  end
end)");
  auto* opener = Find<TVYXKorvane>(module.get(), "Opener");
  auto* customers = Find<TStreamTable>(module.get(), "Customers");
  // The flag keeps its stored value although nothing was opened. Tables follows Active in the
  // text, so the list was still empty when the flag was set, and the later entries do not trigger
  // an opening either.
  EXPECT_TRUE(opener->Active());
  EXPECT_FALSE(customers->Active());
  EXPECT_EQ(customers->Opened, 0);
  // Active was assigned before the event was read.
  EXPECT_THAT(As<TOrdersModule>(module.get())->Log, IsEmpty());
}

TEST_F(Streaming, DataSetOpensWhenLoadingHasEnded) {
  const std::unique_ptr<TComponent> module = Read(R"(object Orders: TOrdersModule
  object Customers: TStreamTable
    Active = True
    TableName = 'customer.db'
  end
end)");
  auto* customers = Find<TStreamTable>(module.get(), "Customers");
  EXPECT_TRUE(customers->Active());
  // Exactly one opening: the setter must not open at once and leave loading to open a second time.
  EXPECT_EQ(customers->Opened, 1);
  // Opened after the properties that follow Active were read.
  EXPECT_EQ(customers->OpenedWith, "customer.db");
}

TEST_F(Streaming, ComponentsReadInTheLoadingStateAndHearLoadedOnceBound) {
  std::vector<std::string> log;
  // The static pointer refers to a vector on this test's stack. The vector is declared before the
  // module and so outlives the probes, and the pointer is cleared at the end so that no later test
  // writes to a dead object.
  TProbe::Log = &log;
  const std::unique_ptr<TComponent> module = Read(R"(object Orders: TOrdersModule
  object P1: TProbe
    Level = 1
    Target = P2
  end
  object P2: TProbe
    Level = 2
  end
end)");
  auto* p1 = Find<TProbe>(module.get(), "P1");
  EXPECT_TRUE(p1->StateWhenSet.Contains(csLoading));
  EXPECT_TRUE(p1->StateWhenSet.Contains(csReading));
  EXPECT_FALSE(p1->ComponentState().Contains(csLoading));
  EXPECT_FALSE(p1->ComponentState().Contains(csReading));
  // P1 is read before P2 exists, yet its entry already names P2. References are therefore bound
  // before the first Loaded call, and each probe is notified once, in stored order.
  EXPECT_THAT(log, ElementsAre("P1 loaded, target P2", "P2 loaded, target nil"));
  TProbe::Log = nullptr;
}

TEST_F(Streaming, WhileDesigningEventsKeepTheirHandlerNames) {
  TOrdersModule module(nullptr);
  // Must be set before the read, since the reader decides during reading whether an event is bound
  // to a method or only keeps its name.
  module.SetDesigning(true);
  Read(kOrdersText, &module);
  auto* opener = Find<TVYXKorvane>(&module, "Opener");
  EXPECT_FALSE(opener->OnError.Assigned());
  EXPECT_EQ(opener->OnError.HandlerName(), "OpenerError");
  // Both handlers exist in TOrdersModule but are listed all the same: an event counts as unbound
  // when it holds a name without a method, whatever the reason.
  const auto unbound = korvane::FindUnboundHandlers(&module);
  ASSERT_EQ(unbound.size(), 2u);
  EXPECT_EQ(unbound[0].PropPath, "Opener.OnBeforeOpen");
  EXPECT_EQ(unbound[0].HandlerName, "OpenerBeforeOpen");
  EXPECT_EQ(unbound[1].PropPath, "Opener.OnError");
  EXPECT_EQ(unbound[1].Instance, opener);
  // The kept names are enough to write the events back, so a form that is read and saved while
  // designing loses no handler.
  EXPECT_EQ(korvane::WriteComponentText(&module), kOrdersText);
}

TEST_F(Streaming, HandlerTheModuleLacksIsKeptAsANameAndListed) {
  const std::unique_ptr<TComponent> module = Read(R"(object Orders: TOrdersModule
  object Opener: TVYXKorvane
    OnBeforeOpen = OpenerBeforeOpen
    OnAfterOpen = OpenerAfterOpen
  end
end)");
  auto* opener = Find<TVYXKorvane>(module.get(), "Opener");
  EXPECT_TRUE(opener->OnBeforeOpen.Assigned());
  // A missing method is tolerated and only reported. A method that exists with other parameters is
  // treated differently: the handler_with_other_parameters case makes the read fail.
  EXPECT_FALSE(opener->OnAfterOpen.Assigned());
  const auto unbound = korvane::FindUnboundHandlers(module.get());
  ASSERT_EQ(unbound.size(), 1u);
  EXPECT_EQ(unbound[0].PropPath, "Opener.OnAfterOpen");
  EXPECT_EQ(unbound[0].HandlerName, "OpenerAfterOpen");
}

TEST_F(Streaming, ReferencesToOtherModulesGoThroughTheScreen) {
  // Nothing passes this module to the reader; it is found by the name before the dot. It is
  // declared before the module that refers to it, so it is destroyed last and the reference never
  // outlives its target.
  std::unique_ptr<TDataModule> lookups(new TDataModule(nullptr));
  lookups->SetName("Lookups");
  auto* countries = new TStreamTable(lookups.get());
  countries->SetName("Countries");

  // Collects the references that found no component. They leave a null pointer behind and do not
  // fail the read.
  korvane::TFormReadReport report;
  const std::unique_ptr<TComponent> module = Read(R"(object Orders: TOrdersModule
  object Opener: TVYXKorvane
    Tables = <
      item
        TableToOpen = Lookups.Countries
      end
      item
        TableToOpen = Elsewhere.Table1
      end
      item
        TableToOpen = Nowhere
      end>
  end
end)",
                                                  nullptr, &report);
  auto* opener = Find<TVYXKorvane>(module.get(), "Opener");
  EXPECT_EQ(opener->Tables()->GetItem(0)->TableToOpen(), countries);
  EXPECT_EQ(opener->Tables()->GetItem(1)->TableToOpen(), nullptr);
  EXPECT_EQ(opener->Tables()->GetItem(2)->TableToOpen(), nullptr);
  ASSERT_EQ(report.UnresolvedReferences.size(), 2u);
  // The path gives the zero-based position in the collection, so the second of the three entries
  // appears as Tables[1].
  EXPECT_EQ(report.UnresolvedReferences[0].PropPath, "Opener.Tables[1].TableToOpen");
  EXPECT_EQ(report.UnresolvedReferences[0].Name, "Elsewhere.Table1");
  EXPECT_EQ(report.UnresolvedReferences[1].Name, "Nowhere");
  // The instance recorded is the collection item holding the property, not the component around
  // it, which makes it possible to assign the reference later.
  EXPECT_EQ(report.UnresolvedReferences[1].Instance, opener->Tables()->GetItem(2));

  // Written back qualified with the other module's name.
  EXPECT_THAT(korvane::WriteComponentText(module.get()),
              HasSubstr("TableToOpen = Lookups.Countries\n"));
}

TEST_F(Streaming, NestedComponentsComeBackInsideTheirParents) {
  constexpr const char* text = R"(object Orders: TOrdersModule
  OldCreateOrder = False
  object Outer: TBox
    object Inner: TBox
      object Innermost: TBox
      end
    end
    object Second: TBox
    end
  end
  object Loose: TBox
  end
end
)";
  const std::unique_ptr<TComponent> module = Read(text);
  // Outer, Inner, Innermost, Second and Loose: the root owns all five directly, although only two
  // of them stand directly inside it in the text.
  EXPECT_EQ(module->ComponentCount(), 5);
  EXPECT_EQ(Find<TBox>(module.get(), "Innermost")->Parent(), module->FindComponent("Inner"));
  EXPECT_EQ(Find<TBox>(module.get(), "Second")->Parent(), module->FindComponent("Outer"));
  // A component placed straight in the module has no parent component; the module is its owner
  // only.
  EXPECT_EQ(Find<TBox>(module.get(), "Loose")->Parent(), nullptr);
  EXPECT_EQ(Find<TBox>(module.get(), "Innermost")->Owner(), module.get());
  EXPECT_EQ(korvane::WriteComponentText(module.get()), text);
}

TEST_F(Streaming, EveryPropertyKindSurvivesTextAndBinary) {
  std::unique_ptr<TComponent> original(new TOrdersModule(nullptr));
  original->SetName("Orders");
  auto* g = new TStreamGadget(original.get());
  g->SetName("Gadget");
  // Beyond the range of 32 bits and negative, so a narrowed or unsigned path would change it.
  g->Big = -(std::int64_t{1} << 40);
  // 0.1 has no exact binary form, so the exact comparison after reading holds only if the text
  // carries enough digits to reach the same long double.
  g->Ratio = 0.1L;
  g->Shade = shDark;
  // Mixes characters outside ASCII with quote marks, which the text form has to escape and the
  // binary form has to store by the right length.
  g->Caption = "Grüße, 'quoted'";
  g->Font()->Name = "Arial";
  g->Font()->Style = {fsBold, fsUnderline};
  g->Lines()->Add("first");
  // An empty line is an entry of its own and must not be dropped.
  g->Lines()->Add("");
  // A reference to the root itself is written as Owner, not by the root's name, and on reading it
  // must lead to the new root.
  g->Buddy = original.get();
  // Only a name, with no method behind it. The module declares no GadgetPing, so the copy must
  // still carry the bare name.
  g->OnPing.SetHandlerName("GadgetPing");
  // The length is given explicitly because the data starts with a zero byte; built from the
  // literal alone, the string would be empty.
  g->SetData(std::string("\x00\xFF\x10", 3));
  auto* other = new TStreamGadget(original.get());
  other->SetName("Other");
  // A reference between siblings, checked against the copy's own Gadget below.
  other->Buddy = g;

  const std::string text = korvane::WriteComponentText(original.get());
  EXPECT_THAT(text, HasSubstr("Font.Name = 'Arial'"));
  EXPECT_THAT(text, HasSubstr("Font.Style = [fsBold, fsUnderline]"));
  EXPECT_THAT(text, HasSubstr("Lines.Strings = ("));
  EXPECT_THAT(text, HasSubstr("Buddy = Owner"));
  for (const std::string& stored : {text, korvane::WriteComponentBinary(original.get())}) {
    const std::unique_ptr<TComponent> copy = Read(stored);
    auto* c = Find<TStreamGadget>(copy.get(), "Gadget");
    EXPECT_EQ(c->Big, g->Big);
    EXPECT_EQ(c->Ratio, 0.1L);
    EXPECT_EQ(c->Shade, shDark);
    EXPECT_EQ(c->Caption, g->Caption);
    EXPECT_EQ(c->Font()->Name, "Arial");
    EXPECT_EQ(c->Font()->Style, g->Font()->Style);
    EXPECT_TRUE(c->Lines()->Equals(g->Lines()));
    // The copy's root, not the original's, which is still alive and would be an equally plausible
    // wrong answer.
    EXPECT_EQ(c->Buddy, copy.get());
    EXPECT_EQ(c->OnPing.HandlerName(), "GadgetPing");
    EXPECT_EQ(c->Data(), g->Data());
    EXPECT_EQ(Find<TStreamGadget>(copy.get(), "Other")->Buddy, c);
    // Catches a difference in any stored property that the single comparisons above do not name,
    // including those of Other.
    EXPECT_EQ(korvane::WriteComponentText(copy.get()), text);
  }
}

TEST_F(Streaming, IdentifierValuedIntegersReadEitherFormAndWriteTheIdentifier) {
  struct Case {
    // Goes into the text as it stands, for Color and Wide alike.
    const char* stored;
    std::int64_t value;
    const char* written;  // as the writer stores the value again
  };
  // Identifiers match without regard to case, and a plain number is written back as its identifier
  // if it has one: 255 is 0xFF and becomes clRed. 1193046 is 0x123456, which has no entry in the
  // map, so it stays a number.
  const Case cases[] = {
      {"clRed", 0xFF, "clRed"},         {"CLBTNFACE", -16777201, "clBtnFace"},
      {"clAlsoRed", 0xFF, "clRed"},  // the first identifier of a value wins
      {"255", 0xFF, "clRed"},           {"-16777201", -16777201, "clBtnFace"},
      {"1193046", 0x123456, "1193046"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    const std::string text = std::string("object Orders: TOrdersModule\n  object S: TSwatch\n") +
                             "    Color = " + c.stored + "\n    Wide = " + c.stored +
                             "\n  end\nend\n";
    const std::unique_ptr<TComponent> module = Read(text);
    auto* s = Find<TSwatch>(module.get(), "S");
    EXPECT_EQ(s->Color, c.value);
    EXPECT_EQ(s->Wide, c.value);
    const std::string written = korvane::WriteComponentText(module.get());
    // The line end belongs to the pattern, so a longer identifier that merely begins with the
    // expected one does not pass.
    EXPECT_THAT(written, HasSubstr(std::string("Color = ") + c.written + "\n"));
    EXPECT_THAT(written, HasSubstr(std::string("Wide = ") + c.written + "\n"));
    const std::unique_ptr<TComponent> copy = Read(korvane::WriteComponentBinary(module.get()));
    EXPECT_EQ(Find<TSwatch>(copy.get(), "S")->Color, c.value);
  }
  // The default, an identifier itself, is not written.
  TOrdersModule module(nullptr);
  // The swatch added next is freed by this module, its owner, so the bare new expression leaks
  // nothing.
  module.SetName("Orders");
  (new TSwatch(&module))->SetName("S");
  EXPECT_THAT(korvane::WriteComponentText(&module), Not(HasSubstr("Color")));
}

TEST_F(Streaming, InheritedComponentsAreReadIntoTheOnesTheRootHas) {
  TOrdersModule module(nullptr);
  // Exists before the read. The word inherited tells the reader to look it up by name and fill it,
  // so the count stays at one and the pointer held here sees the new table name.
  auto* base = new TStreamTable(&module);
  base->SetName("Base");
  Read(
      "object Orders: TOrdersModule\n  inherited Base: TStreamTable\n    TableName = 'b.db'\n  "
      "end\nend\n",
      &module);
  EXPECT_EQ(module.ComponentCount(), 1);
  EXPECT_EQ(base->TableName(), "b.db");
  // Gone names no component of the root. An inherited object is not created as a substitute, so
  // the read fails, and the count afterwards shows that nothing was added.
  EXPECT_THROW(
      Read("object Orders: TOrdersModule\n  inherited Gone: TStreamTable\n  end\nend\n", &module),
      EReadError);
  EXPECT_EQ(module.ComponentCount(), 1);
}

// A collection stored twice: the first list's items are freed when the second
// is read, and their references must not be bound afterwards.
TEST_F(Streaming, CollectionStoredTwiceKeepsTheSecondList) {
  const std::unique_ptr<TComponent> module = Read(R"(object Orders: TOrdersModule
  object Customers: TStreamTable
  end
  object Opener: TVYXKorvane
    Tables = <
      item
        TableToOpen = Customers
      end
      item
        TableToOpen = Customers
      end>
    Tables = <
      item
        TableToOpen = Customers
      end>
  end
end)");
  auto* opener = Find<TVYXKorvane>(module.get(), "Opener");
  // The stored lists have two entries and one entry. Appending would give 3, so a count of 1 shows
  // that the second list replaced the first.
  ASSERT_EQ(opener->Tables()->Count(), 1);
  EXPECT_EQ(opener->Tables()->GetItem(0)->TableToOpen(), module->FindComponent("Customers"));
}

TEST_F(Streaming, FilesAreWrittenWholeAndReadBackInEitherForm) {
  const auto dir =
      std::filesystem::temp_directory_path() /
      ("korvane-streaming-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
  std::filesystem::create_directories(dir);
  std::unique_ptr<TComponent> module(BuildOrdersModule());
  for (const auto format : {korvane::TFormFormat::Text, korvane::TFormFormat::Binary}) {
    // Both passes use the same file name, so the binary form replaces the text file. The reading
    // call is not told the format and has to recognise it from the content.
    const std::string file = (dir / "orders.dfm").string();
    korvane::WriteComponentResFile(file, module.get(), format);
    std::unique_ptr<TComponent> copy(korvane::ReadComponentResFile(file, nullptr));
    EXPECT_EQ(korvane::WriteComponentText(copy.get()), kOrdersText);
  }
  // A file that cannot be written leaves nothing behind, and says which file.
  const std::string blocked = (dir / "missing-directory" / "orders.dfm").string();
  try {
    korvane::WriteComponentResFile(blocked, module.get());
    FAIL() << "wrote into a missing directory";
  } catch (const EWriteError& e) {
    EXPECT_THAT(e.Message(), HasSubstr(blocked));
  }
  try {
    korvane::ReadComponentResFile(blocked, nullptr);
    FAIL() << "read a missing file";
  } catch (const EReadError& e) {
    EXPECT_THAT(e.Message(), HasSubstr(blocked));
  }
  module.reset();
  std::filesystem::remove_all(dir);
}

// ---------------------------------------------------------------------------
// Bad input: each case fails with its exception and message, which starts
// with the place in the text (line and column of what is at fault), and
// leaves nothing behind.

struct BadInput {
  // Becomes the last part of the test's name, so it must be unique and consist of letters, digits
  // and underscores.
  const char* name;
  const char* text;
  // Compared exactly with the run-time class name, so a subclass of the expected exception does
  // not pass.
  const char* exceptionClass;
  const char* where;  // the message's start
  // Joined to the position and matched as the beginning of the message, so a case may stop early:
  // integer_for_string leaves out what was found instead.
  const char* message;
};

// GoogleTest finds this overload by argument lookup and prints the case's name; without it a
// failure would show the bytes of the struct.
void PrintTo(const BadInput& c, std::ostream* os) {
  *os << c.name;
}

// Deriving from Streaming brings in Read and the class registration, and also the TearDown
// counters that check for leftovers after each case.
class StreamingBadInput : public Streaming, public ::testing::WithParamInterface<BadInput> {};

TEST_P(StreamingBadInput, IsRefusedAtItsPlaceAndFreesEverythingItCreated) {
  const BadInput& c = GetParam();
  // The counters in the test classes see only their own types. This one also shows that a
  // discarded module has left the screen's list.
  const int modulesBefore = Screen->DataModuleCount();
  try {
    Read(c.text);
    FAIL() << "the read succeeded";
  } catch (const Exception& e) {
    EXPECT_STREQ(e.ClassName(), c.exceptionClass);
    EXPECT_THAT(e.Message(), ::testing::StartsWith(std::string(c.where) + c.message));
  }
  EXPECT_EQ(Screen->DataModuleCount(), modulesBefore);
}

// The module of each case, with one line replaced (from line 5 on).
#define ORDERS_WITH(line)              \
  "object Orders: TOrdersModule\n"     \
  "  object Customers: TStreamTable\n" \
  "  end\n"                            \
  "  object Opener: TVYXKorvane\n" line "\n  end\nend\n"

// A swatch with one property line.
#define SWATCH_WITH(line) \
  "object Orders: TOrdersModule\n  object S: TSwatch\n" line "\n  end\nend\n"

const BadInput kBadInputs[] = {
    // An object's class and its Loaded: the object; its name: the name.
    {"unknown_class", ORDERS_WITH("    object Foo: TFoo\n    end"), "EClassNotFound",
     "orders.dfm:5:5: ", "Class TFoo not found"},
    {"unknown_root_class", "object X: TNoSuchModule\nend\n", "EClassNotFound",
     "orders.dfm:1:1: ", "Class TNoSuchModule not found"},
    {"duplicate_name", ORDERS_WITH("    object Customers: TStreamTable\n    end"),
     "EComponentError",
     "orders.dfm:5:12: ", "Error reading Customers: A component named Customers already exists"},
    {"failure_when_loading_ends",
     "object Orders: TOrdersModule\n  object T: TStreamTable\n    Active = True\n    TableName = "
     "'missing.db'\n  end\nend\n",
     "EDatabaseError", "orders.dfm:2:3: ", "Error loading T: T: Table does not exist"},
    // A property that is not there: its name.
    {"unknown_property", ORDERS_WITH("    Actve = True"), "EReadError",
     "orders.dfm:5:5: ", "Error reading Opener.Actve: Property Actve does not exist"},
    {"unknown_dotted_property", ORDERS_WITH("    Tables.Count = 1"), "EReadError",
     "orders.dfm:5:5: ", "Error reading Opener.Tables.Count: Property Count does not exist"},
    {"unknown_item_property",
     ORDERS_WITH("    Tables = <\n      item\n        TableToUse = Customers\n      end>"),
     "EReadError", "orders.dfm:7:9: ",
     "Error reading Opener.Tables[0].TableToUse: Property TableToUse does not exist"},
    // A value of the wrong kind, refused by the setter or naming the wrong
    // thing: the value.
    {"string_for_boolean", ORDERS_WITH("    Active = 'yes'"), "EReadError", "orders.dfm:5:14: ",
     "Error reading Opener.Active: Invalid property value: expected True or False, found a string"},
    {"integer_for_string",
     "object Orders: TOrdersModule\n  object T: TStreamTable\n    TableName = 5\n  end\nend\n",
     "EReadError",
     "orders.dfm:3:17: ", "Error reading T.TableName: Invalid property value: expected a string"},
    {"integer_out_of_range", ORDERS_WITH("    Tag = 3000000000"), "EReadError", "orders.dfm:5:11: ",
     "Error reading Opener.Tag: Invalid property value: 3000000000 is out of range"},
    // Identifier-valued integers: an identifier of the property's map or a
    // number; the identifier's value must fit as a number would.
    {"unknown_identifier_of_an_integer", SWATCH_WITH("    Color = clBlu"), "EReadError",
     "orders.dfm:3:13: ",
     "Error reading S.Color: Invalid property value: clBlu is not a value of TSwatchColor"},
    {"string_for_an_identifier_valued_integer", SWATCH_WITH("    Color = 'clRed'"), "EReadError",
     "orders.dfm:3:13: ",
     "Error reading S.Color: Invalid property value: expected an integer or an identifier, found "
     "a string"},
    {"identifier_too_big_for_an_integer", SWATCH_WITH("    Color = clTooBig"), "EReadError",
     "orders.dfm:3:13: ",
     "Error reading S.Color: Invalid property value: 1099511627776 is out of range"},
    {"identifier_for_an_integer_without_identifiers", ORDERS_WITH("    Tag = clRed"), "EReadError",
     "orders.dfm:5:11: ",
     "Error reading Opener.Tag: Invalid property value: expected an integer, found an identifier"},
    {"list_for_collection", ORDERS_WITH("    Tables = (\n      1)"), "EReadError",
     "orders.dfm:5:14: ",
     "Error reading Opener.Tables: Invalid property value: expected a collection, found a list"},
    {"reference_to_a_component_of_another_class",
     ORDERS_WITH("    Tables = <\n      item\n        TableToOpen = Opener\n      end>"),
     "EReadError", "orders.dfm:7:23: ",
     "Error reading Opener.Tables[0].TableToOpen: Invalid property value: Opener is a "
     "TVYXKorvane, not a TDataSet"},
    {"handler_with_other_parameters", ORDERS_WITH("    OnError = OpenerBeforeOpen"), "EReadError",
     "orders.dfm:5:15: ",
     "Error reading Opener.OnError: the method OpenerBeforeOpen of TOrdersModule does not have the "
     "parameters of OnError"},
    {"number_in_a_string_list",
     "object Orders: TOrdersModule\n  object Q: TQuery\n    SQL.Strings = (\n      'SELECT 1'\n"
     "      2)\n  end\nend\n",
     "EReadError", "orders.dfm:5:7: ",
     "Error reading Q.SQL.Strings: Invalid property value: expected a string, found an integer"},
    {"setter_failure",
     "object Orders: TOrdersModule\n  object T: TStreamTable\n    TableName = 'locked'\n  "
     "end\nend\n",
     "EDatabaseError", "orders.dfm:3:17: ", "Error reading T.TableName: T: Table is locked"},
    // Columns count characters, not bytes; a byte order mark is not one,
    // and CR LF ends a line once.
    {"after_other_characters",
     "\xEF\xBB\xBFobject Orders: TOrdersModule\r\n  object T: TStreamTable\r\n"
     "    TableName = 'Z\xC3\xBCrich' Actve = 1\r\n  end\r\nend\r\n",
     "EReadError", "orders.dfm:3:26: ", "Error reading T.Actve: Property Actve does not exist"},
    {"malformed_text", "object Orders: TOrdersModule\n  Left = 'open\nend\n", "EReadError",
     "orders.dfm:2:10: ", "unterminated string"},
};

// The lambda names each test after its case, so a single one can be selected by name instead of by
// its index in the table.
INSTANTIATE_TEST_SUITE_P(Cases, StreamingBadInput, ::testing::ValuesIn(kBadInputs),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Streaming, BinaryStreamErrorsGiveTheByteOffset) {
  std::unique_ptr<TComponent> module(BuildOrdersModule());
  const std::string binary = korvane::WriteComponentBinary(module.get());
  module.reset();
  try {
    // Cutting 20 bytes off the end removes at least the closing list ends, so the reader runs out
    // of data inside the module.
    Read(binary.substr(0, binary.size() - 20));
    FAIL() << "a cut stream was read";
  } catch (const EReadError& e) {
    // The pattern has to match the whole message. The offset is left open, because where the
    // reader notices the end depends on the stream's layout.
    EXPECT_THAT(e.Message(), ::testing::MatchesRegex("orders\\.dfm: byte [0-9]+: .*"));
  }
  // An unknown property: the offset of its name, counted from the start of
  // the file, resource header included.
  const std::string stream =
      korvane::ObjectTextToBinary(ORDERS_WITH("    Actve = True"), {"orders.dfm", {}});
  // Converting the text does not look up property names, so the misspelt Actve reaches the stream
  // and is refused only by the read. The second file holds the same stream behind a resource
  // header, which shifts the expected offset by the header's length.
  for (const std::string& file : {stream, korvane::WithResourceHeader(stream)}) {
    // Searches for the name together with its length byte, 5 for Actve, so the offset is that of
    // the length byte. The literal is split because A and c are hexadecimal digits and would
    // otherwise be absorbed into the escape.
    const std::size_t at = file.find(
        "\x05"
        "Actve");
    ASSERT_NE(at, std::string::npos);
    try {
      Read(file);
      FAIL() << "an unknown property was read";
    } catch (const EReadError& e) {
      EXPECT_EQ(e.Message(), "orders.dfm: byte " + std::to_string(at) +
                                 ": Error reading Opener.Actve: Property Actve does not exist");
    }
  }
}

TEST_F(Streaming, NestingDeeperThanTheLimitIsRefused) {
  // Only the binary form can say this; the text reader has its own limit.
  korvane::TBinaryFormWriter w;
  w.WriteSignature();
  // Five levels more than allowed, so the limit is passed well before the stream runs out.
  const int depth = korvane::MaxFormNesting + 5;
  for (int i = 0; i < depth; ++i) {
    // The header of each level is followed by an empty property list, and the next header then
    // opens a child of it. The names B0, B1 and so on differ, so no duplicate-name error can come
    // first.
    w.WriteComponentHeader({0, 0, i == 0 ? "TOrdersModule" : "TBox", "B" + std::to_string(i)});
    w.WriteListEnd();  // no properties
  }
  // One list end per level closes the child lists from the inside out, so the stream is complete
  // and its depth is the only thing to refuse.
  for (int i = 0; i < depth; ++i)
    w.WriteListEnd();
  try {
    Read(w.Data());
    FAIL() << "the nesting was read";
  } catch (const EReadError& e) {
    EXPECT_THAT(e.Message(), HasSubstr("nest deeper than 256 levels"));
  }
}

TEST_F(Streaming, FailedReadIntoAnExistingRootFreesOnlyWhatItCreated) {
  TOrdersModule module(nullptr);
  auto* keep = new TStreamTable(&module);
  keep->SetName("Keep");
  EXPECT_THROW(Read(ORDERS_WITH("    Actve = True"), &module), EReadError);
  // By the time Actve is refused, the reader has already created Customers and Opener in this
  // module. Both must be gone, while Keep, which was there before, must be the same object as
  // before.
  ASSERT_EQ(module.ComponentCount(), 1);
  EXPECT_EQ(module.Components(0), keep);
  // Counts Keep alone; the Customers data set created by the failed read would make it 2.
  EXPECT_EQ(TStreamTable::Live, 1);
  // The root belongs to the caller and is used further, so a failed read must clear its loading
  // flags as a successful one does.
  EXPECT_FALSE(module.ComponentState().Contains(csLoading));
  EXPECT_FALSE(module.ComponentState().Contains(csReading));
}

// ---------------------------------------------------------------------------
// The example module of the format's vectors, read into the class library's
// own classes.

std::string ReadFixture(const char* name) {
  const auto path =
      std::filesystem::path(KORVANE_SOURCE_DIR) / "tests" / "fixtures" / "forms" / "vectors" / name;
  // Binary mode keeps the bytes as stored; translated line ends would damage the binary fixtures
  // and shift the text.
  std::ifstream in(path, std::ios::binary);
  // A file that cannot be opened gives an empty string and no error, which is why the caller
  // asserts that the text is not empty.
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST_F(Streaming, ExampleModuleReadsIntoLiveComponentsInEveryForm) {
  const std::string text = ReadFixture("module_example.txt");
  ASSERT_FALSE(text.empty());
  for (const char* name : {"module_example.txt", "module_example.bin", "module_example.res"}) {
    SCOPED_TRACE(name);
    const std::unique_ptr<TComponent> module = Read(ReadFixture(name));
    // Compares the exact class, so a module of a derived class would not pass.
    ASSERT_EQ(module->ClassType(), TDataModule::StaticClass());
    EXPECT_EQ(As<TDataModule>(module.get())->Left(), 10);
    auto* table = Find<TTable>(module.get(), "Table1");
    EXPECT_EQ(table->DatabaseName(), "Orders");
    EXPECT_EQ(table->TableName(), "customer.db");
    EXPECT_FALSE(table->Active());
    auto* opener = Find<TVYXKorvane>(module.get(), "VYXKorvane1");
    // As stored, the opener says it is active while the table it lists stays closed.
    EXPECT_TRUE(opener->Active());
    ASSERT_EQ(opener->Tables()->Count(), 1);
    EXPECT_EQ(opener->Tables()->GetItem(0)->TableToOpen(), table);
    // A plain data module has no handlers: the name is kept.
    EXPECT_EQ(opener->OnError.HandlerName(), "VYXKorvane1Error");
    EXPECT_EQ(korvane::FindUnboundHandlers(module.get()).size(), 1u);
    // The text fixture is the expected output for all three files, so the binary and resource
    // forms must describe the same module down to the last character.
    EXPECT_EQ(korvane::WriteComponentText(module.get()), text);
  }
}

TEST_F(Streaming, ModuleReadFromTextIsSavedInTheStyleItWasReadIn) {
  const std::string before =
      "object Orders: TOrdersModule\n"
      "  OldCreateOrder = False\n"
      "  object Gadget1: TStreamGadget\n"
      "    Ratio = 0.25\n"
      "    Caption = 'I''m the first'\n"
      "  end\n"
      "  object Gadget2: TStreamGadget\n"
      "    Ratio = 1.5\n"
      "    Caption = 'I''m the second'\n"
      "  end\n"
      "end\n";
  // The same report is passed to two reads, first of text and later of binary.
  korvane::TFormReadReport report;
  const std::unique_ptr<TComponent> module = Read(before, nullptr, &report);
  // The style is optional and is present only after text was read. The assertion guards the
  // dereferences below.
  ASSERT_TRUE(report.TextStyle.has_value());
  EXPECT_EQ(*report.TextStyle, korvane::TFormTextStyle::Older());
  // The detected style is passed back to the writer explicitly; with it, an unchanged module
  // reproduces the file exactly.
  EXPECT_EQ(korvane::WriteComponentText(module.get(), *report.TextStyle), before);

  // One entry edited: one line of the file changes.
  Find<TStreamGadget>(module.get(), "Gadget2")->Ratio = 2.75L;
  std::string after = before;
  // "Ratio = 1.5" is 11 characters long and occurs once, in Gadget2, as Gadget1 has 0.25. The
  // expected text therefore differs from the original in that line alone.
  after.replace(after.find("Ratio = 1.5"), 11, "Ratio = 2.75");
  EXPECT_EQ(korvane::WriteComponentText(module.get(), *report.TextStyle), after);

  // A binary module has no text style to keep.
  Read(korvane::WriteComponentBinary(module.get()), nullptr, &report);
  // The report still held the style of the first read, so the second read has to clear the field
  // and not merely leave it alone.
  EXPECT_FALSE(report.TextStyle.has_value());
}

}  // namespace
