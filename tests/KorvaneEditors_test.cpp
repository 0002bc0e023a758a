// The editors that open the Tables To Open dialog: the verb, the default
// action and the property editor show one dialog with the same fields, and
// the designer's reference count is back where it was on every path.
#if __has_include("design/fmTablesToOpen.h")

#include <gtest/gtest.h>

#include <memory>

#include "design/KorvaneEditors.h"
#include "design/RegKorvane.h"
#include "design/fmTablesToOpen.h"
#include "platform/Forms.h"
#include "runtime/VYXKorvane.h"
#include "tests/support/DesignFixtures.h"

namespace {

class TOtherKorvane : public TCustomKorvane {
  KORVANE_CLASS(TOtherKorvane, TCustomKorvane)
 public:
  using TCustomKorvane::TCustomKorvane;
};

// What the dialog held when it was shown.
struct Shown {
  int count = 0;
  IFormDesigner* designer = nullptr;
  int references = 0;  // the designer's count while the dialog ran
  TVYXKorvane* edited = nullptr;
  TComponent* root = nullptr;
};

class TRecordingInterface : public korvane::THeadlessInterface {
 public:
  TRecordingInterface(Shown& shown, TModalResult result) : FShown(shown), FResult(result) {}
  TModalResult ShowModal(TCustomForm& Form) override {
    auto& dialog = dynamic_cast<TfrmTablesToOpen&>(Form);
    ++FShown.count;
    FShown.designer = dialog.Designer.Get();
    FShown.edited = dialog.EditedComponent;
    FShown.root = dialog.RootComponent;
    FShown.references = counter ? counter->RefCount() : 0;
    if (FResult == mrOk)
      dialog.btnOKClick(dialog.btnOK);
    return FResult;
  }
  korvane::TInterfacedObject<IFormDesigner>* counter = nullptr;

 private:
  Shown& FShown;
  TModalResult FResult;
};

class KorvaneEditors : public testing::Test {
 protected:
  KorvaneEditors() {
    korvane::test::RegisterDesignClasses();
    module_.reset(new TDataModule(nullptr));
    module_->SetName("Module1");
    opener_ = new TVYXKorvane(module_.get());
    opener_->SetName("Opener");
    designer_ = korvane::MakeInterfaced<korvane::test::CountingDesigner>();
    auto ui = std::make_unique<TRecordingInterface>(shown_, mrCancel);
    ui->counter = designer_.Get();
    ui_ = std::make_unique<korvane::TUserInterfaceScope>(std::move(ui));
  }
  IFormDesignerRef Ref() { return IFormDesignerRef(designer_); }

  std::unique_ptr<TDataModule> module_;
  TVYXKorvane* opener_;
  korvane::TInterfaceRef<korvane::test::CountingDesigner> designer_;
  Shown shown_;
  std::unique_ptr<korvane::TUserInterfaceScope> ui_;
};

TEST_F(KorvaneEditors, VerbsAndAttributes) {
  TTablesComponentEditor editor(opener_, Ref());
  EXPECT_EQ(editor.GetVerbCount(), 1);
  for (const int i : {0, 1, -1})
    EXPECT_EQ(editor.GetVerb(i), "&Tables Editor...");
  for (const int i : {1, -1})
    editor.ExecuteVerb(i);
  EXPECT_EQ(shown_.count, 0);
  TTablesEditor property(Ref(), 1);
  EXPECT_EQ(property.GetAttributes(), TPropertyAttributes{paDialog});
  EXPECT_EQ(property.GetAttributes().Bits(), 4u);
}

TEST_F(KorvaneEditors, VerbDefaultActionAndEllipsisShowTheSameDialog) {
  const int before = designer_->RefCount();
  std::vector<Shown> seen;
  {
    TTablesComponentEditor editor(opener_, Ref());
    editor.ExecuteVerb(0);
    seen.push_back(shown_);
    editor.Edit();
    seen.push_back(shown_);
  }
  {
    TTablesEditor property(Ref(), 1);
    property.SetPropEntry(0, opener_, korvane::GetPropInfo(opener_, "Tables"));
    property.Edit();
    seen.push_back(shown_);
  }
  ASSERT_EQ(shown_.count, 3);
  for (const Shown& s : seen) {
    EXPECT_EQ(s.designer, designer_.Get());
    EXPECT_EQ(s.edited, opener_);
    EXPECT_EQ(s.root, module_.get());
    EXPECT_GT(s.references, before);
  }
  EXPECT_EQ(designer_->RefCount(), before);
}

TEST_F(KorvaneEditors, AnotherOpenerClassIsAnInvalidCastAndShowsNothing) {
  auto* other = new TOtherKorvane(module_.get());
  const int before = designer_->RefCount();
  TTablesComponentEditor editor(other, Ref());
  EXPECT_THROW(editor.Edit(), EInvalidCast);
  EXPECT_EQ(shown_.count, 0);
  EXPECT_EQ(designer_->RefCount(), before + 1);  // the editor's own reference
}

TEST_F(KorvaneEditors, RootIsTheFirstFormOrDataModuleUpTheOwners) {
  auto* holder = new TComponent(module_.get());
  auto* nested = new TVYXKorvane(holder);
  TTablesComponentEditor(nested, Ref()).Edit();
  EXPECT_EQ(shown_.root, module_.get());

  TVYXKorvane loose(nullptr);
  loose.SetName("Loose");
  try {
    TTablesComponentEditor(&loose, Ref()).Edit();
    ADD_FAILURE();
  } catch (const EComponentError& e) {
    EXPECT_EQ(e.Message(), "Loose is not on a form or data module");
  }
  EXPECT_EQ(shown_.count, 1);
}

TEST_F(KorvaneEditors, RegisterMakesItsThreeRegistrations) {
  korvane::TDesignRegistry registry;
  {
    korvane::TRegistrationScope scope(registry);
    RegKorvane::Register();
  }
  EXPECT_EQ(registry.PalettePageOf(TVYXKorvane::StaticClass()), "VYX - Data");
  EXPECT_EQ(registry.PalettePageOf(TCustomKorvane::StaticClass()), "");
  EXPECT_EQ(registry.FindComponentEditor(TOtherKorvane::StaticClass()),
            korvane::ComponentEditorClass<TTablesComponentEditor>());
  const korvane::TPropInfo* tables = korvane::GetPropInfo(opener_, "Tables");
  EXPECT_EQ(registry.FindPropertyEditor(*tables, TVYXKorvane::StaticClass()),
            korvane::PropertyEditorClass<TTablesEditor>());
  EXPECT_EQ(registry.FindPropertyEditor(*tables, TComponent::StaticClass()), nullptr);
}

}  // namespace

#endif
