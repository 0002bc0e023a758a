// The designer core: form files read in the designing state, modules whose
// root class the program lacks, references across modules, and the
// designer that marks a module changed and saves it in its own form.
#include "platform/designtime/FormDesigner.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

#include "platform/controls/Forms.h"
#include "platform/controls/StdCtrls.h"
#include "platform/core/Files.h"
#include "platform/data/DBTables.h"
#include "runtime/VYXKorvane.h"
#include "tests/support/Files.h"
#include "tests/support/TempDatabase.h"

namespace fs = std::filesystem;
using korvane::TFormModule;
using korvane::TFormModuleSet;
using korvane::test::ReadFile;
using korvane::test::TempDir;

namespace {

// Opening either would fail: the database file's folder does not exist.
const char* const kStoredOpen = R"(object Stored: TDataModule
  OldCreateOrder = False
  object dbMissing: TDatabase
    Connected = True
    DatabaseName = 'MissingDB'
    Params.Strings = (
      'PATH=no-such-folder/missing.sqlite')
  end
  object tblStored: TTable
    Active = True
    DatabaseName = 'no-such-folder/missing.sqlite'
    TableName = 'customer'
  end
end
)";

// Notes its name when it is freed.
class TFreeLog : public TComponent {
  KORVANE_CLASS(TFreeLog, TComponent)
 public:
  explicit TFreeLog(TComponent* AOwner) : TComponent(AOwner) {}
  // The body runs before the TComponent part is destroyed, so Name() still returns the component's
  // name here.
  ~TFreeLog() override { Log.push_back(Name()); }
  // The list is static and outlives the components that write to it; a test that reads it has to
  // clear it first.
  static inline std::vector<std::string> Log;
};

class FormDesignerTest : public testing::Test {
 protected:
  // The fixture is built anew for each test, so these calls repeat when several tests share a
  // process, and registration has to tolerate that. Without it the reader could not turn class
  // names in the files, such as TTable, into components.
  FormDesignerTest() {
    korvane::RegisterFormsClasses();
    korvane::RegisterStdCtrlsClasses();
    korvane::RegisterDBTablesClasses();
    korvane::RegisterKorvaneClasses();
  }

  TempDir dir;
};

// Loads with the default options, which mean designing. The stored True of Connected and Active
// must then survive in what is written back, while the live components report that they are
// closed.
TEST_F(FormDesignerTest, DesigningReadKeepsStoredOpenStatesWithoutOpeningAndWritesThemBack) {
  const std::string file = dir.WriteFile("Stored.dfm", kStoredOpen);
  TFormModuleSet modules;
  modules.Load({file});
  // The module keeps ownership of the root, so this pointer is good only while the set is alive.
  TComponent* root = modules.Modules()[0]->Root.get();
  // The cast gives null both for a missing component and for one of another class, so the
  // assertion below covers the two cases at once.
  auto* db = dynamic_cast<TDatabase*>(root->FindComponent("dbMissing"));
  auto* table = dynamic_cast<TTable*>(root->FindComponent("tblStored"));
  ASSERT_TRUE(db && table);
  // The casts give the braced list a single element type; with TDatabase* and TTable* mixed in, it
  // could not be deduced.
  for (const TComponent* c :
       {root, static_cast<TComponent*>(db), static_cast<TComponent*>(table)}) {
    EXPECT_TRUE(c->ComponentState().Contains(csDesigning)) << c->Name();
    EXPECT_FALSE(c->ComponentState().Contains(csLoading)) << c->Name();
  }
  // The file says True for both, yet the live state is closed: the stored value is held apart from
  // the actual one.
  EXPECT_FALSE(db->Connected());
  EXPECT_FALSE(table->Active());
  EXPECT_FALSE(fs::exists(dir.Path() / "no-such-folder"));
  // Unchanged, the module writes back as it was stored.
  EXPECT_EQ(korvane::WriteComponentText(root), kStoredOpen);
  // Closing it at design time is what is stored from then on.
  table->SetActive(false);
  // The table holds the sole "Active = True" of the text. The database's line reads "Connected =
  // True" and cannot match.
  EXPECT_EQ(korvane::WriteComponentText(root).find("Active = True"), std::string::npos);
}

// The counterpart of the designing read: the same text with Designing off acts on the stored open
// states during Load, so the missing folder surfaces as a database error from Load itself.
TEST_F(FormDesignerTest, RuntimeReadStillOpensWhatTheFileStoresOpen) {
  const std::string file = dir.WriteFile("Stored.dfm", kStoredOpen);
  TFormModuleSet modules;
  EXPECT_THROW(
      modules.Load({file}, korvane::TFormModuleOptions{.Designing = false, .Encoding = {}}),
      EDatabaseError);
}

// Each case is loaded, saved and loaded again. The root must get the expected base class, and the
// saved file must still name the class that the program lacks.
TEST_F(FormDesignerTest, RootOfAClassTheProgramLacksIsReadIntoTheBaseItsFileImplies) {
  struct Case {
    // Also used as the file's base name, so it has to be distinct and valid in a path.
    const char* name;
    std::string text;
    TClass expected;
  };
  // The first root shows itself a form by properties such as ClientHeight, the second by holding a
  // TButton. The third has Left, Top, Height and Width too, but beside OldCreateOrder these place
  // a designer window and must not make it a form.
  const Case cases[] = {
      {"a form's own properties", R"(object frmX: TfrmX
  Left = 10
  Top = 20
  Caption = 'Orders'
  ClientHeight = 200
  ClientWidth = 300
  Color = clBtnFace
  PixelsPerInch = 96
  TextHeight = 13
  object tblOrders: TTable
    TableName = 'orders'
  end
end
)",
       TForm::StaticClass()},
      {"a control inside", R"(object OKBottomDlg: TOKBottomDlg
  object OKBtn: TButton
    Left = 8
    Top = 8
    Width = 75
    Height = 25
    Caption = 'OK'
  end
end
)",
       TForm::StaticClass()},
      {"a data module's designer window", R"(object dmOrders: TdmOrders
  OldCreateOrder = False
  Left = 200
  Top = 100
  Height = 150
  Width = 215
  object tblOrders: TTable
    TableName = 'orders'
  end
end
)",
       TDataModule::StaticClass()},
  };
  for (const Case& c : cases) {
    const std::string file = dir.WriteFile(std::string(c.name) + ".dfm", c.text);
    TFormModuleSet modules;
    ASSERT_NO_THROW(modules.Load({file})) << c.name;
    const TFormModule& m = *modules.Modules()[0];
    // Compares the class itself, so a descendant of the expected base would not pass.
    EXPECT_EQ(m.Root->ClassType(), c.expected) << c.name;
    EXPECT_TRUE(m.Root->ComponentState().Contains(csDesigning)) << c.name;
    // Saved under the class its file named, what was stored kept.
    modules.DesignerOf(m)->Save();
    // The first line carries the root's name and class, for example "object frmX: TfrmX", although
    // the live root is a plain TForm.
    const std::string saved = ReadFile(file);
    EXPECT_EQ(saved.substr(0, saved.find('\n')), c.text.substr(0, c.text.find('\n'))) << c.name;
    // A second set reads the saved file, so the comparison covers what reached the disk and not
    // just what is in memory.
    TFormModuleSet again;
    again.Load({file});
    EXPECT_EQ(korvane::WriteComponentText(again.Modules()[0]->Root.get(), "X"),
              korvane::WriteComponentText(m.Root.get(), "X"))
        << c.name;
  }
}

TEST_F(FormDesignerTest, ReferencesAcrossModulesBindInEitherOrder) {
  const std::string data = dir.WriteFile("Data.dfm", R"(object Data: TDataModule
  object tblParts: TTable
    TableName = 'parts'
  end
end
)");
  const std::string main = dir.WriteFile("Main.dfm", R"(object Main: TDataModule
  object VYXKorvane1: TVYXKorvane
    Tables = <
      item
        TableToOpen = Data.tblParts
      end
      item
        TableToOpen = Data.tblNothing
      end>
  end
end
)");
  // With Main first, Data.tblParts does not exist yet when the reference is read, so it must be
  // bound once Data has arrived. The reverse order finds it already there.
  for (const auto& order : {std::vector{main, data}, std::vector{data, main}}) {
    TFormModuleSet modules;
    modules.Load(order);
    // The file calls the module Main; the lower-case lookup shows that case is ignored.
    const TFormModule* m = modules.FindModule("main");
    ASSERT_TRUE(m);
    auto* opener = dynamic_cast<TVYXKorvane*>(m->Root->FindComponent("VYXKorvane1"));
    EXPECT_EQ(opener->Tables()->GetItem(0)->TableToOpen(),
              modules.FindModule("Data")->Root->FindComponent("tblParts"));
    // A reference that names nothing does not make Load throw; it is kept by its stored name. The
    // size is asserted first because the next line indexes the list.
    ASSERT_EQ(m->Unresolved.size(), 1u);
    EXPECT_EQ(m->Unresolved[0].Name, "Data.tblNothing");
    // The set's own lookups: the module of a component, the stored name of
    // an entry that named nothing.
    EXPECT_EQ(modules.ModuleOf(opener->Tables()->GetItem(0)->TableToOpen()),
              modules.FindModule("Data"));
    EXPECT_EQ(modules.ModuleOf(m->Root.get()), m);
    EXPECT_EQ(modules.ModuleOf(nullptr), nullptr);
    EXPECT_EQ(modules.UnresolvedName(opener->Tables()->GetItem(1)), "Data.tblNothing");
    EXPECT_EQ(modules.UnresolvedName(opener->Tables()->GetItem(0)), "");
  }
}

// A module may refer to those read before it, so the set frees the last read
// first.
TEST_F(FormDesignerTest, TheSetFreesTheModulesLastReadFirst) {
  // Lets the files below name TFreeLog as the class of a child.
  korvane::RegisterClass(TFreeLog::StaticClass());
  std::vector<std::string> files;
  for (const char* name : {"First", "Second", "Third"})
    files.push_back(dir.WriteFile(std::string(name) + ".dfm", Format("object %s: TDataModule\n"
                                                                     "  object log%s: TFreeLog\n"
                                                                     "  end\n"
                                                                     "end\n",
                                                                     name, name)));
  TFreeLog::Log.clear();
  {
    // The inner scope ends the set's life before the log is read. The children are freed through
    // their roots, so their order shows the order of the modules.
    TFormModuleSet modules;
    modules.Load(files);
    ASSERT_EQ(modules.Modules().size(), 3u);
  }
  EXPECT_THAT(TFreeLog::Log, testing::ElementsAre("logThird", "logSecond", "logFirst"));
}

// Runs one change-and-save cycle on the same form stored as text, as a bare binary stream and as a
// binary stream behind a resource header.
TEST_F(FormDesignerTest, ModifiedTellsTheListenersAndSaveKeepsTheFormTheFileCameIn) {
  const std::string text = dir.WriteFile("Orders.dfm", kStoredOpen);
  const std::string binary = dir.WriteFile(
      "Orders.bin", korvane::ObjectTextToBinary(kStoredOpen, korvane::TTextReadOptions{"x", {}}));
  const std::string withHeader =
      dir.WriteFile("Orders.res", korvane::WithResourceHeader(ReadFile(binary)));
  for (const std::string& file : {text, binary, withHeader}) {
    const std::string before = ReadFile(file);
    TFormModuleSet modules;
    modules.Load({file});
    const TFormModule& m = *modules.Modules()[0];
    auto designer = modules.DesignerOf(m);
    EXPECT_EQ(designer, modules.DesignerOf(m)) << "one designer per module";
    int told = 0;
    designer->AddListener([&told](TFormDesigner& d) {
      ++told;
      // Checked inside the callback: the modified flag must already be set when a listener is
      // told.
      EXPECT_TRUE(d.IsModified());
    });
    EXPECT_FALSE(designer->IsModified());
    m.Root->FindComponent("tblStored")->SetName("tblRenamed");
    designer->Modified();
    // Exactly one call, so the rename by itself told nobody; the notice came from Modified().
    EXPECT_EQ(told, 1);
    designer->Save();
    EXPECT_FALSE(designer->IsModified());
    const std::string after = ReadFile(file);
    EXPECT_EQ(korvane::DetectFormFormat(after), korvane::DetectFormFormat(before)) << file;
    // Stripping shortens the data just when a header is present, so equal answers before and after
    // mean that a header was neither lost nor added.
    EXPECT_EQ(korvane::StripResourceHeader(after, file).size() != after.size(),
              korvane::StripResourceHeader(before, file).size() != before.size())
        << file;
    TFormModuleSet again;
    again.Load({file});
    EXPECT_TRUE(again.Modules()[0]->Root->FindComponent("tblRenamed")) << file;
  }
}

// A file in the older writer's style is saved in that style: saving it
// after a change gives back the same bytes but for the change.
TEST_F(FormDesignerTest, SaveKeepsTheStyleTheTextWasWrittenIn) {
  TForm form(nullptr);
  form.SetName("frmQuotes");
  auto* label = new TLabel(&form);
  label->SetName("lblQuote");
  label->SetParent(&form);
  // The caption has 105 characters and a quote, so the two styles differ on it twice: in how the
  // quote is written and in whether the string is cut at 64.
  label->SetCaption("It's " + std::string(100, 'x'));
  const std::string older = korvane::WriteComponentText(&form, korvane::TFormTextStyle::Older());
  // Makes sure that the text really shows the older style before anything is concluded from
  // keeping it.
  ASSERT_NE(older.find("It''s"), std::string::npos) << older;
  const std::string file = dir.WriteFile("Quotes.dfm", older);
  TFormModuleSet modules;
  modules.Load({file});
  const TFormModule& m = *modules.Modules()[0];
  EXPECT_EQ(m.TextStyle, korvane::TFormTextStyle::Older());
  modules.DesignerOf(m)->Save();
  EXPECT_EQ(ReadFile(file), older);
}

TEST_F(FormDesignerTest, ASecondModuleOfTheSameNameIsRefusedNamingBothFiles) {
  const std::string a = dir.WriteFile("a.dfm", kStoredOpen);
  const std::string b = dir.WriteFile("b.dfm", kStoredOpen);
  TFormModuleSet modules;
  EXPECT_THAT(
      [&] {
        // Both files hold a root called Stored. The clash is over that name, not the file names,
        // and the message starts with the second file and mentions the first.
        modules.Load({a, b});
      },
      testing::ThrowsMessage<EReadError>(
          testing::AllOf(testing::StartsWith(b + ": a module named "), testing::HasSubstr(a))));
}

TEST_F(FormDesignerTest, AFileThatCannotBeWrittenIsLeftAsItWas) {
  const std::string file = dir.WriteFile("Orders.dfm", kStoredOpen);
  TFormModuleSet modules;
  modules.Load({file});
  auto designer = modules.DesignerOf(*modules.Modules()[0]);
  designer->GetRoot()->FindComponent("tblStored")->SetName("tblRenamed");
  designer->Modified();
  // Write permission is taken from the directory, not from the file. Saving must therefore depend
  // on creating a file there, and that step fails before the stored file is touched.
  fs::permissions(dir.Path(), fs::perms::owner_read | fs::perms::owner_exec);
  if (fs::status(dir.Path()).permissions() == (fs::perms::owner_read | fs::perms::owner_exec) &&
      ::access(dir.Path().c_str(), W_OK) == 0) {
    // The rights are given back before the test is left, so that the directory can be cleaned up;
    // the same is done after the save below.
    fs::permissions(dir.Path(), fs::perms::owner_all);
    GTEST_SKIP() << "running with rights that write anyway";
  }
  EXPECT_THROW(designer->Save(), korvane::EFCreateError);
  fs::permissions(dir.Path(), fs::perms::owner_all);
  // A failed save must not clear the flag, or the unsaved change would look stored.
  EXPECT_TRUE(designer->IsModified());
  EXPECT_EQ(ReadFile(file), kStoredOpen);
}

// A module remembers the file as it read it: saved again and again, each
// save is checked against the last; a file another program saved meanwhile
// is refused and keeps what that program wrote, and the module stays
// modified, to be saved under another name.
TEST_F(FormDesignerTest, AFileSavedElsewhereSinceItWasReadIsNotOverwritten) {
  const std::string file = dir.WriteFile("Orders.dfm", kStoredOpen);
  TFormModuleSet modules;
  modules.Load({file});
  TFormModule& m = *modules.Modules()[0];
  auto designer = modules.DesignerOf(m);
  // The second round matters most: it would be refused if the first save had left the module
  // comparing against the file as originally read.
  for (const char* name : {"tblFirst", "tblSecond"}) {
    designer->GetRoot()->Components(0)->SetName(name);
    designer->Modified();
    designer->Save();
    EXPECT_NE(ReadFile(file).find(name), std::string::npos);
  }
  // One extra newline is enough to make the file differ from what the module last wrote.
  const std::string elsewhere = ReadFile(file) + "\n";
  dir.WriteFile("Orders.dfm", elsewhere);
  designer->GetRoot()->Components(0)->SetName("tblThird");
  designer->Modified();
  EXPECT_THROW(designer->Save(), korvane::EFChangedError);
  EXPECT_TRUE(designer->IsModified());
  EXPECT_EQ(ReadFile(file), elsewhere);
  // Another name, written whatever is there (Save As clears the stamp).
  m.FileName = dir.WriteFile("Copy.dfm", "");
  m.Stamp = {};
  designer->Save();
  EXPECT_NE(ReadFile(m.FileName).find("tblThird"), std::string::npos);
}

TEST_F(FormDesignerTest, ADesignerOutlivingItsSetHasNoModule) {
  // Declared outside the block so that this reference keeps the designer alive after the set is
  // gone.
  korvane::TInterfaceRef<TFormDesigner> designer;
  {
    TFormModuleSet modules;
    modules.Load({dir.WriteFile("Orders.dfm", kStoredOpen)});
    designer = modules.DesignerOf(*modules.Modules()[0]);
  }
  // The root died with the set. The designer must answer null instead of a stale pointer, and
  // refuse to save.
  EXPECT_EQ(designer->GetRoot(), nullptr);
  EXPECT_THROW(designer->Save(), EInvalidOperation);
}

}  // namespace
