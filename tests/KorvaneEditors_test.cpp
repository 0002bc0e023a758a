// The editors that open the Tables To Open dialog: the verb, the default
// action and the property editor show one dialog with the same fields, and
// the designer's reference count is back where it was on every path.
#if __has_include("design/fmTablesToOpen.h")

#include <gtest/gtest.h>

#include <memory>

#include "design/KorvaneEditors.h"
#include "design/RegKorvane.h"
#include "design/fmTablesToOpen.h"
#include "platform/controls/Forms.h"
#include "platform/designtime/FormDesigner.h"
#include "platform/streaming/Streaming.h"
#include "runtime/VYXKorvane.h"
#include "tests/support/DesignFixtures.h"
#include "tests/support/Files.h"
#include "tests/support/RecordingInterface.h"
#include "tests/support/TempDatabase.h"

namespace {

// Shares the base TCustomKorvane with TVYXKorvane but isn't derived from it, so a cast to
// TVYXKorvane fails while a lookup through the base class still succeeds.
class TOtherKorvane : public TCustomKorvane {
  KORVANE_CLASS(TOtherKorvane, TCustomKorvane)
 public:
  using TCustomKorvane::TCustomKorvane;
};

// What the dialog held when it was shown.
struct Shown {
  // Grows with each dialog and isn't reset, so after a second dialog it reads 2.
  int count = 0;
  IFormDesigner* designer = nullptr;
  int references = 0;  // the designer's count while the dialog ran
  TVYXKorvane* edited = nullptr;
  TComponent* root = nullptr;
};

// Plays the user: ShowModal notes what the dialog was given, then returns the scripted result at
// once instead of waiting for input.
class TRecordingInterface : public korvane::THeadlessInterface {
 public:
  TRecordingInterface(Shown& shown, TModalResult result) : FShown(shown), FResult(result) {}
  TModalResult ShowModal(TCustomForm& Form) override {
    // The cast is to a reference, so showing a form of another class throws std::bad_cast and
    // can't pass for the expected dialog.
    auto& dialog = dynamic_cast<TfrmTablesToOpen&>(Form);
    ++FShown.count;
    // A raw pointer is stored, which adds no reference; the count read below is therefore that of
    // the editor and dialog, not of this record.
    FShown.designer = dialog.Designer.Get();
    FShown.edited = dialog.EditedComponent;
    FShown.root = dialog.RootComponent;
    FShown.references = counter ? counter->RefCount() : 0;
    // The OK handler runs by hand because no button is clicked here. With mrCancel, as the fixture
    // passes, the opener's list is left as it was.
    if (FResult == mrOk)
      dialog.btnOKClick(dialog.btnOK);
    return FResult;
  }
  // Not owned. It may stay null, and the recorded count is then 0.
  korvane::TInterfacedObject<IFormDesigner>* counter = nullptr;

 private:
  Shown& FShown;
  TModalResult FResult;
};

class KorvaneEditors : public testing::Test {
 protected:
  // The designer is made before the interface, which needs its address for the count. The module
  // is the opener's owner and the root the dialog should be given.
  KorvaneEditors() {
    korvane::test::RegisterDesignClasses();
    module_.reset(new TDataModule(nullptr));
    module_->SetName("Module1");
    opener_ = new TVYXKorvane(module_.get());
    opener_->SetName("Opener");
    designer_ = korvane::MakeInterfaced<korvane::test::CountingDesigner>();
    auto ui = std::make_unique<TRecordingInterface>(shown_, mrCancel);
    // Set before the move below, after which ui no longer points at the interface.
    ui->counter = designer_.Get();
    ui_ = std::make_unique<korvane::TUserInterfaceScope>(std::move(ui));
  }
  // Makes a new counted reference at each call, so an editor built from it raises the designer's
  // count for as long as the editor lives.
  IFormDesignerRef Ref() { return IFormDesignerRef(designer_); }

  std::unique_ptr<TDataModule> module_;
  // Owned by module_, so it isn't deleted here.
  TVYXKorvane* opener_;
  korvane::TInterfaceRef<korvane::test::CountingDesigner> designer_;
  Shown shown_;
  // Declared last so that it is destroyed first: the interface refers to shown_ and points at the
  // designer, and both must outlive it.
  std::unique_ptr<korvane::TUserInterfaceScope> ui_;
};

TEST_F(KorvaneEditors, VerbsAndAttributes) {
  TTablesComponentEditor editor(opener_, Ref());
  EXPECT_EQ(editor.GetVerbCount(), 1);
  // The caption doesn't depend on the index, even for indexes outside the one verb.
  for (const int i : {0, 1, -1})
    EXPECT_EQ(editor.GetVerb(i), "&Tables Editor...");
  // Execution does depend on the index: anything here but 0 must leave the dialog closed, which
  // the count of 0 confirms.
  for (const int i : {1, -1})
    editor.ExecuteVerb(i);
  EXPECT_EQ(shown_.count, 0);
  TTablesEditor property(Ref(), 1);
  EXPECT_EQ(property.GetAttributes(), TPropertyAttributes{paDialog});
  // 4 is 1 << 2: one bit is set, which pins paDialog to ordinal 2 of the attribute set.
  EXPECT_EQ(property.GetAttributes().Bits(), 4u);
}

TEST_F(KorvaneEditors, VerbDefaultActionAndEllipsisShowTheSameDialog) {
  // The baseline already holds the fixture's own reference, so the test compares against it and
  // not against zero.
  const int before = designer_->RefCount();
  std::vector<Shown> seen;
  {
    // The editor holds a reference itself; the inner block ends its life before the final count is
    // compared.
    TTablesComponentEditor editor(opener_, Ref());
    editor.ExecuteVerb(0);
    // A copy is taken because the next dialog overwrites shown_.
    seen.push_back(shown_);
    editor.Edit();
    seen.push_back(shown_);
  }
  {
    TTablesEditor property(Ref(), 1);
    // The property editor was made for one entry; slot 0 must name the opener and its property
    // before Edit can find what to edit.
    property.SetPropEntry(0, opener_, korvane::GetPropInfo(opener_, "Tables"));
    property.Edit();
    seen.push_back(shown_);
  }
  ASSERT_EQ(shown_.count, 3);
  for (const Shown& s : seen) {
    EXPECT_EQ(s.designer, designer_.Get());
    EXPECT_EQ(s.edited, opener_);
    EXPECT_EQ(s.root, module_.get());
    // Strictly more than the baseline: the designer is held while the dialog runs, not merely
    // pointed at.
    EXPECT_GT(s.references, before);
  }
  EXPECT_EQ(designer_->RefCount(), before);
}

TEST_F(KorvaneEditors, AnotherOpenerClassIsAnInvalidCastAndShowsNothing) {
  // Owned by the module, so the test needs no delete.
  auto* other = new TOtherKorvane(module_.get());
  const int before = designer_->RefCount();
  TTablesComponentEditor editor(other, Ref());
  EXPECT_THROW(editor.Edit(), EInvalidCast);
  EXPECT_EQ(shown_.count, 0);
  EXPECT_EQ(designer_->RefCount(), before + 1);  // the editor's own reference
}

TEST_F(KorvaneEditors, RootIsTheFirstFormOrDataModuleUpTheOwners) {
  // A plain component between opener and module: the search must go from nested past holder to
  // module_ and not stop at the direct owner.
  auto* holder = new TComponent(module_.get());
  auto* nested = new TVYXKorvane(holder);
  TTablesComponentEditor(nested, Ref()).Edit();
  EXPECT_EQ(shown_.root, module_.get());

  // Has no owner, so the walk up the owners ends without finding a root.
  TVYXKorvane loose(nullptr);
  loose.SetName("Loose");
  // A try block instead of EXPECT_THROW, because the message is checked as well; ADD_FAILURE is
  // reached when Edit returns normally.
  try {
    TTablesComponentEditor(&loose, Ref()).Edit();
    ADD_FAILURE();
  } catch (const EComponentError& e) {
    EXPECT_EQ(e.Message(), "Loose is not on a form or data module");
  }
  // The one dialog is that of nested; the loose opener failed before showing another.
  EXPECT_EQ(shown_.count, 1);
}

TEST_F(KorvaneEditors, RegisterMakesItsThreeRegistrations) {
  korvane::TDesignRegistry registry;
  {
    // Register takes no registry, so the scope is what directs its registrations into the local
    // one, keeping the checks below apart from what the fixture registered.
    korvane::TRegistrationScope scope(registry);
    RegKorvane::Register();
  }
  EXPECT_EQ(registry.PalettePageOf(TVYXKorvane::StaticClass()), "VYX - Data");
  EXPECT_EQ(registry.PalettePageOf(TCustomKorvane::StaticClass()), "");
  // Register knows nothing of TOtherKorvane, so the editor can be found for it only by way of an
  // ancestor.
  EXPECT_EQ(registry.FindComponentEditor(TOtherKorvane::StaticClass()),
            korvane::ComponentEditorClass<TTablesComponentEditor>());
  const korvane::TPropInfo* tables = korvane::GetPropInfo(opener_, "Tables");
  EXPECT_EQ(registry.FindPropertyEditor(*tables, TVYXKorvane::StaticClass()),
            korvane::PropertyEditorClass<TTablesEditor>());
  // The same property asked for on an unrelated class finds no editor: the registration is bound
  // to the opener classes.
  EXPECT_EQ(registry.FindPropertyEditor(*tables, TComponent::StaticClass()), nullptr);
}

// The round a designer makes: the module read from its form file, the dialog
// shown from the verb, the default action or the property editor, a scripted
// OK, and the designer told of the change saves the file, which then holds
// the list the dialog committed.
TEST(KorvaneEditorsRound, ScriptedOkWritesTheListTheSavedFileHolds) {
  korvane::test::RegisterDesignClasses();
  korvane::RegisterKorvaneClasses();
  korvane::test::RecordingScope ui;
  const std::string original =
      korvane::test::ReadFile(std::string(KORVANE_SOURCE_DIR) + "/examples/Orders.dfm");
  // Each path builds its editor as a temporary or a local, so the editor is gone before the saved
  // file is checked.
  const std::vector<std::function<void(TVYXKorvane*, const IFormDesignerRef&)>> paths = {
      [](TVYXKorvane* o, const IFormDesignerRef& d) {
        TTablesComponentEditor(o, d).ExecuteVerb(0);
      },
      [](TVYXKorvane* o, const IFormDesignerRef& d) { TTablesComponentEditor(o, d).Edit(); },
      [](TVYXKorvane* o, const IFormDesignerRef& d) {
        TTablesEditor property(d, 1);
        property.SetPropEntry(0, o, korvane::GetPropInfo(o, "Tables"));
        property.Edit();
      },
  };
  for (std::size_t path = 0; path < paths.size(); ++path) {
    // A new folder and a new copy of the form for each path, so the list saved by one path can't
    // satisfy the checks of the next.
    korvane::test::TempDir dir;
    const std::string file = dir.WriteFile("Orders.dfm", original);
    korvane::TFormModuleSet modules;
    modules.Load({file});
    const korvane::TFormModule& module = *modules.Modules()[0];
    auto designer = modules.DesignerOf(module);
    // Saving from the change notification means the file is written during the dialog's commit,
    // with no separate save step in the test.
    designer->AddListener([](TFormDesigner& d) { d.Save(); });
    auto* opener = dynamic_cast<TVYXKorvane*>(module.Root->FindComponent("VYXKorvane1"));
    ASSERT_TRUE(opener);
    // Pushed before the path runs, since the call that shows the dialog doesn't return until the
    // dialog closes.
    korvane::PushModalScript([](TCustomForm& form) {
      auto& d = dynamic_cast<TfrmTablesToOpen&>(form);
      // Empties the list to open first, so the result depends on the two names picked below and
      // not on what the example form held.
      korvane::ClickAt(d.btnAllNotOpen, 2, 2);
      // The order of the names is the order of the saved list, and the checks at the end rely on
      // it.
      for (const char* name : {"tblItems", "tblCustomer"}) {
        TStrings* rows = d.lstTablesNotOpen->Items();
        for (int i = 0; i < rows->Count(); ++i) {
          if (rows->Strings(i) == name) {
            // Clears any earlier selection so that the button moves this one row.
            d.lstTablesNotOpen->ClearSelection();
            d.lstTablesNotOpen->SetItemIndex(i);
            d.lstTablesNotOpen->SetSelected(i, true);
          }
        }
        // Clicked after the row loop, because moving a row shifts the indexes the loop walks.
        korvane::ClickAt(d.btnOneToOpen, 2, 2);
      }
      korvane::ClickAt(d.btnOK, 2, 2);
    });
    paths[path](opener, IFormDesignerRef(designer));
    EXPECT_FALSE(designer->IsModified()) << "saved by its listener; path " << path;

    // A second set reads the file from disk, so the checks see what was saved and not the objects
    // still in memory.
    korvane::TFormModuleSet saved;
    saved.Load({file});
    auto* reread =
        dynamic_cast<TVYXKorvane*>(saved.Modules()[0]->Root->FindComponent("VYXKorvane1"));
    ASSERT_TRUE(reread);
    TTableList* tables = reread->Tables();
    // Stops here on a wrong count, since items 0 and 1 are read next.
    ASSERT_EQ(tables->Count(), 2) << "path " << path;
    EXPECT_EQ(tables->GetItem(0)->TableToOpen()->Name(), "tblItems");
    EXPECT_EQ(tables->GetItem(1)->TableToOpen()->Name(), "tblCustomer");
  }
}

}  // namespace

#endif
