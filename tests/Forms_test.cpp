/*
 * Exercises forms without a real window system: what the user interface backend records, how
 * Screen tracks live forms, how forms are built from text resources, and how modal forms are
 * answered by scripts. A resource form registers the control classes, and usually its own text, in
 * its constructor, then calls InitInheritedComponent, which creates the components, fills the
 * declared fields and connects the declared handlers. Modal tests install a RecordingScope and
 * queue scripts before calling ShowModal, which takes them in the order they were pushed. Screen
 * and the current user interface are shared by the tests, so counts are compared with a starting
 * value.
 */
#include "platform/controls/Forms.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/controls/Dialogs.h"
#include "platform/controls/ExtCtrls.h"
#include "platform/controls/StdCtrls.h"
#include "platform/core/Resources.h"
#include "platform/streaming/Streaming.h"
#include "tests/support/RecordingInterface.h"

namespace {

TEST(HeadlessInterface, WritesEveryDisplayToItsStream) {
  // Declared outside the inner block because the headless interface writes to it by reference, and
  // it is read after the scope has ended.
  std::ostringstream out;
  const korvane::TUserInterface* before = &korvane::UserInterface();
  // Both results start as mrNone, so a dialog that returned without an answer would fail the
  // checks below.
  int result = mrNone;
  int yesNo = mrNone;
  {
    const korvane::TUserInterfaceScope ui(std::make_unique<korvane::THeadlessInterface>(out));
    // The message lacks a final full stop and gets one in the output; the next message already
    // ends with one and is written unchanged.
    Application->ShowException(Exception("Table does not exist"));
    Application->ShowException(Exception("Already a sentence."));
    result = MessageDlg("Can't open Table - orders", mtError, TMsgDlgButtons{mbOK}, 0);
    // With no user present the headless interface answers by itself: mrOk for a lone OK button,
    // mrYes for a Yes/No pair.
    yesNo = MessageDlg("Sure?", mtConfirmation, TMsgDlgButtons{mbYes, mbNo}, 0);
    TForm form(nullptr);
    form.SetCaption("Tables To Open");
    EXPECT_THROW(form.ShowModal(), EInvalidOperation);  // nobody to answer it
  }
  EXPECT_EQ(&korvane::UserInterface(), before);  // the scope put it back
  EXPECT_EQ(result, mrOk);
  EXPECT_EQ(yesNo, mrYes);
  // The caption "Tables To Open" is absent, so the refused ShowModal must throw without writing a
  // line.
  EXPECT_EQ(out.str(),
            "Table does not exist.\n"
            "Already a sentence.\n"
            "Error: Can't open Table - orders\n"
            "Confirm: Sure?\n");
}

TEST(Screen, KnowsEveryLiveFormAndDataModuleInCreationOrder) {
  // Other forms or modules may already be alive, so positions are taken relative to these counts
  // rather than to zero.
  const int forms = Screen->FormCount();
  const int modules = Screen->DataModuleCount();
  auto module1 = std::make_unique<TDataModule>(nullptr);
  auto form = std::make_unique<TForm>(nullptr);
  auto module2 = std::make_unique<TDataModule>(nullptr);
  ASSERT_EQ(Screen->DataModuleCount(), modules + 2);
  EXPECT_EQ(Screen->DataModules(modules), module1.get());
  EXPECT_EQ(Screen->DataModules(modules + 1), module2.get());
  EXPECT_EQ(Screen->Forms(forms), form.get());
  // Destroying a module closes the gap in the list: module2 moves from index modules + 1 down to
  // modules.
  module1.reset();
  EXPECT_EQ(Screen->DataModuleCount(), modules + 1);
  EXPECT_EQ(Screen->DataModules(modules), module2.get());
  form.reset();
  EXPECT_EQ(Screen->FormCount(), forms);
  // With the form gone, this index equals the count, one past the last valid entry, and must
  // throw.
  EXPECT_THROW(Screen->Forms(forms), EListError);
}

// Setting the cursor it already has is not passed on, so three calls leave two records. Ending on
// crDefault also leaves the shared Screen with the default cursor for later tests.
TEST(Screen, CursorChangesReachTheBackendOnce) {
  korvane::test::RecordingScope ui;
  Screen->SetCursor(crHourGlass);
  Screen->SetCursor(crHourGlass);
  Screen->SetCursor(crDefault);
  // An ASSERT, because the indexing below would run past the end of a shorter list.
  ASSERT_EQ(ui->shown.size(), 2u);
  EXPECT_EQ(ui->shown[0].cursor, crHourGlass);
  EXPECT_EQ(ui->shown[1].cursor, crDefault);
}

TEST(Forms, ShowModalRunsOnShowAndReturnsTheBackendsResult) {
  korvane::test::RecordingScope ui;
  TForm form(nullptr);
  form.SetCaption("Find Database");
  int shows = 0;
  form.OnShow = [&](TObject* sender) {
    EXPECT_EQ(sender, &form);
    ++shows;
  };
  bool visibleInScript = false;
  // Scripts run inside ShowModal, so capturing locals by reference is fine as long as they outlive
  // that call. Requiring shows == 1 here proves that OnShow ran before the script got control.
  korvane::PushModalScript([&](TCustomForm& f) {
    visibleInScript = f.Visible() && shows == 1;
    f.SetModalResult(mrOk);
  });
  // Answers the second ShowModal. Close sets no explicit result, and the caller then receives
  // mrCancel.
  korvane::PushModalScript([](TCustomForm& f) { f.Close(); });
  EXPECT_EQ(form.ShowModal(), mrOk);
  EXPECT_TRUE(visibleInScript);
  EXPECT_EQ(form.ShowModal(), mrCancel);
  // OnShow fires for each showing, not just the first one.
  EXPECT_EQ(shows, 2);
  EXPECT_FALSE(form.Visible());
  ASSERT_EQ(ui->Of(korvane::test::Shown::Modal).size(), 2u);
  EXPECT_EQ(ui->Of(korvane::test::Shown::Modal)[0].text, "Find Database");
}

}  // namespace

// ---------------------------------------------------------------------------
// Forms from their form resources

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// The reader creates components from the class names in a resource, so these must be registered
// before InitInheritedComponent runs. Each construction of a form that uses this helper calls it
// again, so repeated registration has to be harmless.
void RegisterControlUnits() {
  korvane::RegisterFormsClasses();
  korvane::RegisterStdCtrlsClasses();
  korvane::RegisterExtCtrlsClasses();
  korvane::RegisterMenusClasses();
}

// The form the build embeds (tests/fixtures/forms/resources).
class TfrmResourceFixture : public TForm {
  KORVANE_CLASS(TfrmResourceFixture, TForm)
 public:
  explicit TfrmResourceFixture(TComponent* AOwner) : TForm(AOwner) {
    RegisterControlUnits();
    korvane::InitInheritedComponent(this, TfrmResourceFixture::StaticClass());
  }
  // Pairs a component name in the resource with the member that receives its pointer. The name
  // must match the resource text, and the member's type must match the component's class.
  static void DeclareFields(korvane::TFieldList& F) {
    F.Field("pnlBottom", &TfrmResourceFixture::pnlBottom);
  }
  // Default initializers run before the constructor body, so this null cannot overwrite the
  // pointer stored while the resource is read.
  TPanel* pnlBottom = nullptr;
};

TEST(FormResource, TheEmbeddedFormIsReadIntoItsClass) {
  auto form = std::make_unique<TfrmResourceFixture>(nullptr);
  EXPECT_EQ(form->Name(), "frmResourceFixture");
  EXPECT_EQ(form->Caption(), "Resource fixture");
  EXPECT_EQ(form->ClientWidth(), 240);
  ASSERT_NE(form->pnlBottom, nullptr);
  EXPECT_EQ(form->pnlBottom->Parent(), form.get());
  // The order is left, top, width, height.
  EXPECT_EQ(form->pnlBottom->Bounds(), (korvane::TBounds{0, 88, 240, 32}));
}

// ActiveControl names chkSorted before that object appears, so the reference can only be resolved
// once it has been read. The stored TabOrder values (panel 2, chkSorted 1, chkOther 0)
// deliberately run against the file order. The panel's top of 68 plus its height of 32 gives the
// client height of 100, which agrees with alBottom.
constexpr const char* kSampleForm =
    "object frmSample: TfrmSample\n"
    "  Left = 10\n"
    "  Top = 20\n"
    "  ActiveControl = chkSorted\n"
    "  BorderStyle = bsDialog\n"
    "  Caption = 'Sample'\n"
    "  ClientHeight = 100\n"
    "  ClientWidth = 200\n"
    "  Color = clBtnFace\n"
    "  OldCreateOrder = False\n"
    "  OnCreate = FormCreate\n"
    "  OnShow = FormShow\n"
    "  PixelsPerInch = 96\n"
    "  TextHeight = 13\n"
    "  object pnlBottom: TPanel\n"
    "    Left = 0\n"
    "    Top = 68\n"
    "    Width = 200\n"
    "    Height = 32\n"
    "    Align = alBottom\n"
    "    TabOrder = 2\n"
    "    object btnOK: TButton\n"
    "      Left = 8\n"
    "      Top = 4\n"
    "      Width = 75\n"
    "      Height = 25\n"
    "      Caption = '&OK'\n"
    "      ModalResult = 1\n"
    "      TabOrder = 0\n"
    "      OnClick = btnOKClick\n"
    "    end\n"
    "  end\n"
    "  object chkSorted: TCheckBox\n"
    "    Left = 8\n"
    "    Top = 8\n"
    "    Width = 61\n"
    "    Height = 17\n"
    "    Caption = 'Sorted'\n"
    "    TabOrder = 1\n"
    "    OnClick = chkSortedClick\n"
    "  end\n"
    "  object chkOther: TCheckBox\n"
    "    Left = 8\n"
    "    Top = 30\n"
    "    Width = 61\n"
    "    Height = 17\n"
    "    Caption = 'Other'\n"
    "    TabOrder = 0\n"
    "  end\n"
    "end\n";

// Form built from kSampleForm whose handlers append to log, so a test can check both which events
// fired and their order.
class TfrmSample : public TForm {
  KORVANE_CLASS(TfrmSample, TForm)
 public:
  explicit TfrmSample(TComponent* AOwner) : TForm(AOwner) {
    RegisterControlUnits();
    // Must come before InitInheritedComponent, which looks the text up by the class name in upper
    // case. Constructing a second instance registers the same name again.
    korvane::RegisterResource(korvane::rtRCData, "TFRMSAMPLE", 0, kSampleForm);
    korvane::InitInheritedComponent(this, TfrmSample::StaticClass());
  }
  // chkOther is left out on purpose: a component needs no field, and tests reach it through
  // FindComponent.
  static void DeclareFields(korvane::TFieldList& F) {
    F.Field("pnlBottom", &TfrmSample::pnlBottom);
    F.Field("btnOK", &TfrmSample::btnOK);
    F.Field("chkSorted", &TfrmSample::chkSorted);
  }
  // The strings are the handler names used in the resource, such as OnClick = btnOKClick; they
  // link the text to member functions.
  static void DeclareMethods(korvane::TMethodList& M) {
    M.Method("FormCreate", &TfrmSample::FormCreate);
    M.Method("FormShow", &TfrmSample::FormShow);
    M.Method("btnOKClick", &TfrmSample::btnOKClick);
    M.Method("chkSortedClick", &TfrmSample::chkSortedClick);
  }
  // Runs while the form is being constructed, and records whether btnOK had already been filled in
  // by then.
  void FormCreate(TObject*) {
    log.push_back(std::string("create, fields ") + (btnOK ? "bound" : "missing"));
  }
  void FormShow(TObject*) { log.push_back("show"); }
  void btnOKClick(TObject*) { log.push_back("ok"); }
  // Reads the state inside the handler, so "ticked" shows that Checked changes before OnClick is
  // raised.
  void chkSortedClick(TObject*) { log.push_back(chkSorted->Checked() ? "ticked" : "cleared"); }

  TPanel* pnlBottom = nullptr;
  TButton* btnOK = nullptr;
  TCheckBox* chkSorted = nullptr;
  std::vector<std::string> log;
};

// An inherited form: its resource adds to its ancestor's.
class TfrmSampleChild : public TfrmSample {
  KORVANE_CLASS(TfrmSampleChild, TfrmSample)
 public:
  explicit TfrmSampleChild(TComponent* AOwner) : TfrmSample(AOwner) {
    korvane::RegisterResource(korvane::rtRCData, "TFRMSAMPLECHILD", 0,
                              "inherited frmSampleChild: TfrmSampleChild\n"
                              "  Caption = 'Child'\n"
                              "  object lblExtra: TLabel\n"
                              "    Left = 100\n"
                              "    Top = 8\n"
                              "    Width = 40\n"
                              "    Height = 13\n"
                              "    Caption = 'Extra'\n"
                              "  end\n"
                              "end\n");
    // This second pass belongs in this constructor, not in the base one: lblExtra's null
    // initializer runs after the base constructor and would wipe a pointer bound there.
    korvane::InitInheritedComponent(this, TfrmSampleChild::StaticClass());
  }
  static void DeclareFields(korvane::TFieldList& F) {
    F.Field("lblExtra", &TfrmSampleChild::lblExtra);
  }
  TLabel* lblExtra = nullptr;
};

TEST(FormResource, ControlsFieldsAndHandlersAreBoundBeforeOnCreate) {
  korvane::test::RecordingScope ui;
  auto form = std::make_unique<TfrmSample>(nullptr);
  EXPECT_THAT(form->log, ElementsAre("create, fields bound"));
  ASSERT_NE(form->pnlBottom, nullptr);
  EXPECT_EQ(form->btnOK->Parent(), form->pnlBottom);
  EXPECT_EQ(form->pnlBottom->Bounds(), (korvane::TBounds{0, 68, 200, 32}));
  // 200 of client width plus 6 of frame.
  EXPECT_EQ(form->Width(), 206);  // the dialog frame around the client area
  EXPECT_EQ(form->ActiveControl(), form->chkSorted);
  // The places in the tab order are the stored ones, whatever the file's order.
  auto* other = static_cast<TWinControl*>(form->FindComponent("chkOther"));
  // The list walks into containers. btnOK stores 0, but that place counts only inside pnlBottom,
  // so it follows its panel: chkOther 0, chkSorted 1, pnlBottom 2, then btnOK.
  EXPECT_THAT(form->TabOrderList(),
              ElementsAre(other, form->chkSorted, form->pnlBottom, form->btnOK));
  EXPECT_EQ(form->pnlBottom->TabOrder(), 2);

  korvane::PushModalScript([&](TCustomForm& f) {
    EXPECT_EQ(&f, form.get());
    korvane::PressKey(VK_SPACE);  // to the active control: ticks the box
    // Tab moves on from chkSorted, passes over the panel, which does not take the focus, and lands
    // on the button inside it.
    korvane::PressKey(VK_TAB);
    EXPECT_TRUE(form->btnOK->Focused());
    // The point lies inside the 75 by 25 button. The click runs btnOKClick, and the button's
    // ModalResult of 1 closes the form with mrOk.
    korvane::ClickAt(form->btnOK, 10, 10);
  });
  EXPECT_EQ(form->ShowModal(), mrOk);
  EXPECT_THAT(form->log, ElementsAre("create, fields bound", "show", "ticked", "ok"));
}

// A control read into a form that has its others (an undo puts one back)
// takes the place it stores; the others keep theirs.
TEST(FormResource, AControlReadIntoAFormTakesItsStoredTabPlaceAmongTheOthers) {
  korvane::test::RecordingScope ui;
  auto form = std::make_unique<TfrmSample>(nullptr);
  auto* other = static_cast<TWinControl*>(form->FindComponent("chkOther"));
  // The root names the existing form, and only chkNew is created in it. Its stored place 1 is the
  // one chkSorted already has, so it goes in before chkSorted and after chkOther.
  korvane::ReadComponentResource(
      "object frmSample: TfrmSample\n"
      "  object chkNew: TCheckBox\n"
      "    TabOrder = 1\n"
      "  end\n"
      "end\n",
      form.get());
  auto* added = static_cast<TWinControl*>(form->FindComponent("chkNew"));
  ASSERT_NE(added, nullptr);
  EXPECT_THAT(form->TabOrderList(),
              ElementsAre(other, added, form->chkSorted, form->pnlBottom, form->btnOK));
}

TEST(FormResource, AnInheritedFormReadsItsAncestorsResourceFirst) {
  auto form = std::make_unique<TfrmSampleChild>(nullptr);
  // The child's text is applied over the ancestor's, so 'Child' replaces 'Sample', while btnOK,
  // named only in the ancestor's resource, is still bound.
  EXPECT_EQ(form->Caption(), "Child");
  ASSERT_NE(form->lblExtra, nullptr);
  EXPECT_EQ(form->lblExtra->Parent(), form.get());
  EXPECT_NE(form->btnOK, nullptr);
  EXPECT_THAT(form->log, ElementsAre("create, fields bound"));  // once
}

// Declares a TButton field for a component that its resource creates as a TPanel, so construction
// must fail with EReadError.
class TfrmMissingField : public TForm {
  KORVANE_CLASS(TfrmMissingField, TForm)
 public:
  explicit TfrmMissingField(TComponent* AOwner) : TForm(AOwner) {
    RegisterControlUnits();
    korvane::RegisterResource(korvane::rtRCData, "TFRMMISSINGFIELD", 0,
                              "object frmMissingField: TfrmMissingField\n"
                              "  object btnOK: TPanel\n"
                              "  end\n"
                              "end\n");
    korvane::InitInheritedComponent(this, TfrmMissingField::StaticClass());
  }
  static void DeclareFields(korvane::TFieldList& F) { F.Field(Wanted, &TfrmMissingField::btnOK); }
  // Must be set before the first instance is constructed, because DeclareFields reads it when the
  // class's field list is built.
  static inline std::string Wanted;
  TButton* btnOK = nullptr;
};

// Registers no resource, so the lookup under its upper-case class name fails inside the
// constructor.
class TfrmWithoutResource : public TForm {
  KORVANE_CLASS(TfrmWithoutResource, TForm)
 public:
  explicit TfrmWithoutResource(TComponent* AOwner) : TForm(AOwner) {
    korvane::InitInheritedComponent(this, TfrmWithoutResource::StaticClass());
  }
};

TEST(FormResource, AFieldWithoutItsComponentOrWithAnotherClassIsAnError) {
  const int forms = Screen->FormCount();
  TfrmMissingField::Wanted = "btnOK";  // the field list is built on first use
  try {
    // No delete is needed: when a constructor throws, C++ destroys the finished TForm base and
    // frees the memory. That base destructor is also what must take the form off Screen's list.
    new TfrmMissingField(nullptr);
    FAIL() << "the component of btnOK is a panel";
  } catch (const EReadError& e) {
    EXPECT_EQ(e.Message(),
              "The field btnOK of the form TfrmMissingField is a TButton, but the component is a "
              "TPanel");
  }
  EXPECT_EQ(Screen->FormCount(), forms);  // nothing was left behind
  try {
    new TfrmWithoutResource(nullptr);
    FAIL() << "there is no resource";
  } catch (const EResNotFound& e) {
    EXPECT_EQ(e.Message(), "Resource TFRMWITHOUTRESOURCE not found");
  }
  EXPECT_EQ(Screen->FormCount(), forms);
}

TEST(ModalScripts, AFormWithoutAScriptOrLeftOpenIsAnErrorAndNestedFormsTakeTheirTurn) {
  korvane::test::RecordingScope ui;
  TForm outer(nullptr);
  outer.SetCaption("Tables To Open");
  TForm inner(nullptr);
  inner.SetCaption("Find Database");
  try {
    // Nothing is queued yet, so ShowModal has no script to run; it must throw with the caption in
    // the message and leave the form hidden.
    outer.ShowModal();
    FAIL() << "no script";
  } catch (const EInvalidOperation& e) {
    EXPECT_THAT(e.Message(), HasSubstr("'Tables To Open'"));
  }
  EXPECT_FALSE(outer.Visible());
  // An empty script sets no result and does not close the form, which is reported as an error
  // instead of waiting forever.
  korvane::PushModalScript([](TCustomForm&) {});
  try {
    outer.ShowModal();
    FAIL() << "the script left it open";
  } catch (const EInvalidOperation& e) {
    EXPECT_EQ(e.Message(), "The script for the form 'Tables To Open' returned without closing it");
  }
  EXPECT_FALSE(outer.Visible());

  std::vector<std::string> log;
  // Pushed first because the outer form is shown first. This script is still running when
  // inner.ShowModal takes the next one from the queue, so nested forms need their scripts in the
  // order of showing.
  korvane::PushModalScript([&](TCustomForm& f) {
    log.push_back("outer shown");
    const TModalResult r = inner.ShowModal();
    log.push_back("inner gave " + std::to_string(r));
    EXPECT_EQ(korvane::ActiveWindow(), &outer);  // back to the outer form
    f.SetModalResult(mrOk);
  });
  korvane::PushModalScript([&](TCustomForm& f) {
    EXPECT_EQ(korvane::ActiveWindow(), &inner);
    log.push_back("inner shown");
    f.Close();
  });
  EXPECT_EQ(outer.ShowModal(), mrOk);
  // The 2 is mrCancel, the result of inner's Close.
  EXPECT_THAT(log, ElementsAre("outer shown", "inner shown", "inner gave 2"));
  EXPECT_EQ(ui->PendingModalScripts(), 0u);
  // A null script is refused when it is pushed, not later when a form would try to run it.
  EXPECT_THROW(korvane::PushModalScript(nullptr), EInvalidOperation);
}

}  // namespace
