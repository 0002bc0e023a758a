#include "platform/controls/StdCtrls.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/controls/Buttons.h"
#include "platform/controls/ExtCtrls.h"
#include "platform/controls/Forms.h"
#include "platform/streaming/Streaming.h"
#include "tests/support/RecordingInterface.h"

namespace {

using ::testing::ElementsAre;

// One change of state, with the number of OnClick calls it must cause.
struct CheckCase {
  const char* name;
  TCheckBoxState from;
  TCheckBoxState to;
  int clicks;
};

TEST(CheckBox, AChangeByTheProgramClicksOnceAndNoChangeNever) {
  const CheckCase cases[] = {
      {"tick", cbUnchecked, cbChecked, 1},
      {"clear", cbChecked, cbUnchecked, 1},
      {"grey", cbChecked, cbGrayed, 1},
      {"tick again", cbChecked, cbChecked, 0},
      {"clear again", cbUnchecked, cbUnchecked, 0},
  };
  for (const CheckCase& c : cases) {
    SCOPED_TRACE(c.name);
    TCheckBox box(nullptr);
    // The starting state is set before the handler is attached, so this change is not counted.
    box.SetState(c.from);
    std::vector<TCheckBoxState> seen;  // the state the handler sees
    box.OnClick = [&](TObject* Sender) {
      EXPECT_EQ(Sender, &box);
      seen.push_back(box.State());
    };
    box.SetState(c.to);
    EXPECT_EQ(static_cast<int>(seen.size()), c.clicks);
    if (c.clicks == 1) {
      // The handler runs after the change and already sees the new state.
      EXPECT_EQ(seen[0], c.to);
    }
  }
  TCheckBox box(nullptr);
  int clicks = 0;
  box.OnClick = [&](TObject*) { ++clicks; };
  box.SetChecked(true);
  box.SetChecked(true);
  box.SetChecked(false);
  // Three calls but two changes: the second SetChecked(true) finds the box ticked and raises
  // nothing.
  EXPECT_EQ(clicks, 2);
  EXPECT_FALSE(box.Checked());
}

TEST(CheckBox, TheUsersClickTogglesThroughTheSameEvent) {
  korvane::test::RecordingScope ui;
  TForm form(nullptr);
  auto* box = new TCheckBox(&form);
  box->SetParent(&form);
  std::vector<TCheckBoxState> seen;
  box->OnClick = [&](TObject*) { seen.push_back(box->State()); };
  korvane::ClickAt(box, 5, 5);
  EXPECT_TRUE(box->Focused());
  korvane::PressKey(VK_SPACE);
  box->SetAllowGrayed(true);
  korvane::ClickAt(box, 5, 5);
  korvane::ClickAt(box, 5, 5);
  // From unchecked, the click ticks the box and the space bar clears it. Once grey is allowed, the
  // cycle goes from unchecked to grey and then to checked, which gives the last two entries.
  EXPECT_THAT(seen, ElementsAre(cbChecked, cbUnchecked, cbGrayed, cbChecked));
  box->SetEnabled(false);
  korvane::ClickAt(box, 5, 5);  // a disabled box ignores the mouse
  EXPECT_EQ(seen.size(), 4u);
}

// A form whose handler a form file may bind before the state it sets.
class TClickForm : public TForm {
  KORVANE_CLASS(TClickForm, TForm)
 public:
  explicit TClickForm(TComponent* AOwner) : TForm(AOwner) {}
  // Ties the name used in the form text to the method, so that "OnClick = chkSortedClick" can be
  // bound on reading. The two spellings must agree.
  static void DeclareMethods(korvane::TMethodList& M) {
    M.Method("chkSortedClick", &TClickForm::chkSortedClick);
  }
  void chkSortedClick(TObject*) { ++clicks; }
  int clicks = 0;
};

// The text binds OnClick before it sets Checked and State, so the handler is already in place when
// the state changes. Loading must still not count as a click.
TEST(CheckBox, ReadingItsStateFromAFormFileRaisesNoEvent) {
  // The reader makes controls from their class names, so the classes have to be registered before
  // it runs.
  korvane::RegisterFormsClasses();
  korvane::RegisterStdCtrlsClasses();
  TClickForm form(nullptr);
  korvane::ReadComponentResource(
      "object Form1: TClickForm\n"
      "  object chkSorted: TCheckBox\n"
      "    OnClick = chkSortedClick\n"
      "    Checked = True\n"
      "    State = cbChecked\n"
      "  end\n"
      "end\n",
      &form);
  auto* box = static_cast<TCheckBox*>(form.FindComponent("chkSorted"));
  ASSERT_NE(box, nullptr);
  EXPECT_TRUE(box->Checked());
  EXPECT_EQ(form.clicks, 0);
  box->SetChecked(false);
  // The silence ends with loading: the next change by the program clicks as usual.
  EXPECT_EQ(form.clicks, 1);
}

TEST(Button, AClickRunsTheHandlerThenEndsTheModalLoopWithItsResult) {
  korvane::test::RecordingScope ui;
  TForm form(nullptr);
  form.SetCaption("Tables To Open");
  // The buttons sit on a panel and not on the form itself, so the result has to find its way up to
  // the form.
  auto* panel = new TPanel(&form);
  panel->SetParent(&form);
  auto* ok = new TButton(&form);
  ok->SetParent(panel);
  ok->SetModalResult(mrOk);
  auto* plain = new TButton(&form);
  plain->SetParent(panel);
  // Moves the button clear of the other one, so that each simulated click has a single target.
  plain->SetLeft(80);
  std::vector<std::string> log;
  ok->OnClick = [&](TObject*) {
    log.push_back("handler sees " + std::to_string(form.ModalResult()));
  };
  plain->OnClick = [&](TObject*) { log.push_back("plain"); };
  // The script has to be queued before ShowModal, which does not return until a modal result is
  // set; the script's last click sets it.
  korvane::PushModalScript([&](TCustomForm& f) {
    korvane::ClickAt(plain, 5, 5);  // no modal result: the form stays open
    log.push_back("still open " + std::to_string(f.ModalResult()));
    korvane::ClickAt(ok, 5, 5);
  });
  EXPECT_EQ(form.ShowModal(), mrOk);
  // The handler still sees 0: the button passes on its result after OnClick has run.
  EXPECT_THAT(log, ElementsAre("plain", "still open 0", "handler sees 0"));
  ok->Click();  // outside a modal loop it still sets the result
  EXPECT_EQ(form.ModalResult(), mrOk);
}

TEST(Button, ReturnClicksTheFocusedOrDefaultButtonAndEscapeTheCancelOne) {
  korvane::test::RecordingScope ui;
  TForm form(nullptr);
  auto* ok = new TButton(&form);
  ok->SetParent(&form);
  ok->SetDefault(true);
  ok->SetModalResult(mrOk);
  auto* cancel = new TButton(&form);
  cancel->SetParent(&form);
  cancel->SetCancel(true);
  cancel->SetModalResult(mrCancel);
  auto* box = new TCheckBox(&form);
  box->SetParent(&form);
  // The check box has the focus and does not use Return itself, so the key goes to the default
  // button.
  box->SetFocus();
  korvane::PressKey(VK_RETURN);
  EXPECT_EQ(form.ModalResult(), mrOk);
  korvane::PressKey(VK_ESCAPE);
  EXPECT_EQ(form.ModalResult(), mrCancel);
  // Cleared so that the next check cannot pass on the mrCancel left by Escape.
  form.SetModalResult(mrNone);
  cancel->SetFocus();
  korvane::PressKey(VK_RETURN);  // the focused button before the default one
  EXPECT_EQ(form.ModalResult(), mrCancel);
  form.SetModalResult(mrNone);
  korvane::PressKey(VK_SPACE);
  EXPECT_EQ(form.ModalResult(), mrCancel);
}

// A single '&' marks the next letter, and "&&" stands for one plain '&'. So "&OK && more" shows as
// "OK & more" with accelerator O, while "Tom && Jerry" has none and gives 0.
TEST(Label, TheCaptionKeepsItsAcceleratorMark) {
  TLabel label(nullptr);
  label.SetCaption("&OK && more");
  EXPECT_EQ(label.DisplayText(), "OK & more");
  EXPECT_EQ(label.Accelerator(), 'O');
  label.SetCaption("Tom && Jerry");
  EXPECT_EQ(label.Accelerator(), 0);
  label.SetShowAccelChar(false);
  // With ShowAccelChar off, the caption is shown as it stands, both signs included.
  EXPECT_EQ(label.DisplayText(), "Tom && Jerry");
}

TEST(SpeedButton, TakesNoFocusAndGroupsStayDown) {
  korvane::test::RecordingScope ui;
  TForm form(nullptr);
  auto* list = new TCheckBox(&form);
  list->SetParent(&form);
  TSpeedButton* buttons[3];
  for (int i = 0; i < 3; ++i) {
    buttons[i] = new TSpeedButton(&form);
    buttons[i]->SetParent(&form);
    buttons[i]->SetLeft(30 * (i + 1));
    // The first two buttons share group 1; the third gets 0, which means no group.
    buttons[i]->SetGroupIndex(i < 2 ? 1 : 0);
  }
  // The check box takes the focus first, to show that a click on a speed button leaves it there.
  list->SetFocus();
  korvane::ClickAt(buttons[0], 2, 2);
  EXPECT_TRUE(list->Focused());
  EXPECT_TRUE(buttons[0]->Down());
  korvane::ClickAt(buttons[1], 2, 2);
  // Pressing one button of a group releases the other.
  EXPECT_FALSE(buttons[0]->Down());
  EXPECT_TRUE(buttons[1]->Down());
  korvane::ClickAt(buttons[1], 2, 2);  // stays down without AllowAllUp
  EXPECT_TRUE(buttons[1]->Down());
  // With AllowAllUp a click on the pressed button releases it, and the group may have no button
  // down.
  buttons[1]->SetAllowAllUp(true);
  korvane::ClickAt(buttons[1], 2, 2);
  EXPECT_FALSE(buttons[1]->Down());
  buttons[2]->SetDown(true);  // no group: never down
  EXPECT_FALSE(buttons[2]->Down());
  // A count that is out of range is refused with an exception and not cut down to the limit.
  EXPECT_THROW(buttons[2]->SetNumGlyphs(5), EInvalidOperation);
}

TEST(StdCtrls, ControlsAreWrittenAsTheHostWritesThem) {
  korvane::RegisterFormsClasses();
  korvane::RegisterStdCtrlsClasses();
  korvane::RegisterExtCtrlsClasses();
  korvane::RegisterButtonsClasses();
  korvane::RegisterMenusClasses();
  TForm form(nullptr);
  form.SetName("frmSample");
  // Width and height stay 0 here because the client size set below decides them; the text
  // accordingly has ClientWidth and ClientHeight.
  form.SetBounds(200, 100, 0, 0);
  form.SetBorderStyle(bsDialog);
  form.SetCaption("Sample");
  form.SetClientWidth(300);
  form.SetClientHeight(120);
  form.SetPosition(poScreenCenter);
  auto* panel = new TPanel(&form);
  panel->SetName("pnlBottom");
  panel->SetParent(&form);
  panel->SetHeight(32);
  // Aligning to the bottom sets the other bounds: the top becomes 120 - 32 = 88 and the width the
  // full 300, as the expected text shows.
  panel->SetAlign(alBottom);
  panel->SetBevelOuter(bvNone);
  auto* ok = new TButton(&form);
  ok->SetName("btnOK");
  ok->SetParent(panel);
  ok->SetBounds(8, 4, 75, 25);
  ok->SetCaption("&OK");
  ok->SetModalResult(mrOk);
  auto* label = new TLabel(&form);
  label->SetName("lblName");
  label->SetParent(&form);
  label->SetBounds(8, 8, 60, 13);
  label->SetCaption("Name");
  // Changing the style cuts the label off from its parent's font, so the text lists the whole font
  // and ParentFont = False.
  label->Font()->SetStyle({fsBold});
  auto* sorted = new TCheckBox(&form);
  sorted->SetName("chkSorted");
  sorted->SetParent(&form);
  sorted->SetBounds(8, 30, 61, 17);
  sorted->SetCaption("Sorted");
  // Written twice in the text, as Checked = True and as State = cbChecked.
  sorted->SetChecked(true);
  sorted->SetHint("Sort the list");
  // Setting ShowHint also ends its link to the parent, hence ParentShowHint = False.
  sorted->SetShowHint(true);
  sorted->SetCursor(crHandPoint);
  auto* menu = new TPopupMenu(&form);
  menu->SetName("pumBrowse");
  // A menu has no bounds of its own; its design position is what appears as Left and Top.
  menu->SetDesignLeft(16);
  menu->SetDesignTop(8);
  auto* item = new TMenuItem(&form);
  item->SetName("mniBrowse");
  item->SetCaption("Browse for Databases");
  // The form owns the item, but the text nests it under the menu that holds it.
  menu->Items()->Add(item);
  sorted->SetPopupMenu(menu);
  sorted->SetDragMode(dmAutomatic);
  sorted->SetDragCursor(crMultiDrag);
  // Tab order counts within each parent: btnOK is 0 inside the panel, and chkSorted is 1 on the
  // form after the panel, as the label takes no number.
  const std::string expected =
      "object frmSample: TForm\n"
      "  Left = 200\n"
      "  Top = 100\n"
      "  BorderStyle = bsDialog\n"
      "  Caption = 'Sample'\n"
      "  ClientHeight = 120\n"
      "  ClientWidth = 300\n"
      "  Color = clBtnFace\n"
      "  Font.Charset = DEFAULT_CHARSET\n"
      "  Font.Color = clWindowText\n"
      "  Font.Height = -11\n"
      "  Font.Name = 'MS Sans Serif'\n"
      "  Font.Style = []\n"
      "  OldCreateOrder = False\n"
      "  Position = poScreenCenter\n"
      "  PixelsPerInch = 96\n"
      "  TextHeight = 13\n"
      "  object pnlBottom: TPanel\n"
      "    Left = 0\n"
      "    Top = 88\n"
      "    Width = 300\n"
      "    Height = 32\n"
      "    Align = alBottom\n"
      "    BevelOuter = bvNone\n"
      "    TabOrder = 0\n"
      "    object btnOK: TButton\n"
      "      Left = 8\n"
      "      Top = 4\n"
      "      Width = 75\n"
      "      Height = 25\n"
      "      Caption = '&OK'\n"
      "      ModalResult = 1\n"
      "      TabOrder = 0\n"
      "    end\n"
      "  end\n"
      "  object lblName: TLabel\n"
      "    Left = 8\n"
      "    Top = 8\n"
      "    Width = 60\n"
      "    Height = 13\n"
      "    Caption = 'Name'\n"
      "    Font.Charset = DEFAULT_CHARSET\n"
      "    Font.Color = clWindowText\n"
      "    Font.Height = -11\n"
      "    Font.Name = 'MS Sans Serif'\n"
      "    Font.Style = [fsBold]\n"
      "    ParentFont = False\n"
      "  end\n"
      "  object chkSorted: TCheckBox\n"
      "    Left = 8\n"
      "    Top = 30\n"
      "    Width = 61\n"
      "    Height = 17\n"
      "    Cursor = crHandPoint\n"
      "    Hint = 'Sort the list'\n"
      "    Caption = 'Sorted'\n"
      "    Checked = True\n"
      "    DragCursor = crMultiDrag\n"
      "    DragMode = dmAutomatic\n"
      "    ParentShowHint = False\n"
      "    PopupMenu = pumBrowse\n"
      "    ShowHint = True\n"
      "    State = cbChecked\n"
      "    TabOrder = 1\n"
      "  end\n"
      "  object pumBrowse: TPopupMenu\n"
      "    Left = 16\n"
      "    Top = 8\n"
      "    object mniBrowse: TMenuItem\n"
      "      Caption = 'Browse for Databases'\n"
      "    end\n"
      "  end\n"
      "end\n";
  EXPECT_EQ(korvane::WriteComponentText(&form), expected);

  // And it reads back into the same tree.
  TForm copy(nullptr);
  korvane::ReadComponentResource(expected, &copy);
  EXPECT_EQ(korvane::WriteComponentText(&copy), expected);
  auto* copied = static_cast<TCheckBox*>(copy.FindComponent("chkSorted"));
  ASSERT_NE(copied, nullptr);
  EXPECT_EQ(copied->Parent(), &copy);
  // The check box names pumBrowse before the text defines it, so the reader must fill in such
  // references once the later object exists.
  EXPECT_EQ(copied->PopupMenu(), copy.FindComponent("pumBrowse"));
  EXPECT_EQ(static_cast<TControl*>(copy.FindComponent("pnlBottom"))->Bounds(),
            (korvane::TBounds{0, 88, 300, 32}));
}

}  // namespace
