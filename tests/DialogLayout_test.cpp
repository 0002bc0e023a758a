// Both dialogs as their form resources make them: every control's bounds,
// captions, hints, tab order and settings. The bounds of aligned controls are
// first scrambled, so that the layout, not the stored numbers, has to give
// them.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "design/fmFindDatabase.h"
#include "design/fmTablesToOpen.h"
#include "platform/controls/Graphics.h"
#include "tests/support/DesignFixtures.h"

namespace {

// The expected place of one control, relative to its parent and not to the form: btnOK is at 8, 4
// inside pnlBottomRight. The name serves both to find the component and to name the test case.
struct Bounds {
  const char* name;
  int left, top, width, height;
};

// Lets GoogleTest print a case by its control's name instead of as raw bytes.
std::ostream& operator<<(std::ostream& os, const Bounds& b) {
  return os << b.name;
}

// Scrambles what the layout gives each aligned control below Parent (an
// aligned control keeps its own height at the top or bottom, its own width
// at the left or right).
void Scramble(TWinControl* Parent) {
  for (int i = 0; i < Parent->ControlCount(); ++i) {
    TControl* c = Parent->Controls(i);
    switch (c->Align()) {
      case alTop:
      case alBottom:
        c->SetBounds(1, 1, 7, c->Height());
        break;
      case alLeft:
      case alRight:
        c->SetBounds(1, 1, c->Width(), 7);
        break;
      case alClient:
        c->SetBounds(1, 1, 7, 7);
        break;
      // Nothing in the layout would put an unaligned control back, so its stored bounds must stay
      // as they are.
      case alNone:
        break;
    }
    if (auto* w = dynamic_cast<TWinControl*>(c))
      Scramble(w);
  }
}

// Works from the outside in: a parent must have its final size before its children are placed
// within it, so Realign comes before the recursion.
void Relayout(TWinControl* Parent) {
  Parent->Realign();
  for (int i = 0; i < Parent->ControlCount(); ++i) {
    if (auto* w = dynamic_cast<TWinControl*>(Parent->Controls(i)))
      Relayout(w);
  }
}

void ExpectBounds(TCustomForm& Form, const Bounds& b) {
  auto* c = dynamic_cast<TControl*>(Form.FindComponent(b.name));
  // This returns from the helper when the name is unknown or is not a control, before the null
  // pointer would be used.
  ASSERT_NE(c, nullptr) << b.name;
  EXPECT_EQ(c->Left(), b.left) << b.name;
  EXPECT_EQ(c->Top(), b.top) << b.name;
  EXPECT_EQ(c->Width(), b.width) << b.name;
  EXPECT_EQ(c->Height(), b.height) << b.name;
}

class TablesToOpenLayout : public testing::TestWithParam<Bounds> {};

// Every case builds a fresh form, so one control's wrong bounds fail under that control's own
// name. RegisterDesignClasses is called each time as well, so it has to bear repeated calls in one
// process.
TEST_P(TablesToOpenLayout, BoundsComeOutOfTheLayout) {
  korvane::test::RegisterDesignClasses();
  std::unique_ptr<TfrmTablesToOpen> form(new TfrmTablesToOpen(nullptr));
  Scramble(form.get());
  Relayout(form.get());
  ExpectBounds(*form, GetParam());
}

// The numbers add up from the client size of 505 by 332. The bottom panel takes 32 and leaves 300
// for pnlMain, whose width is split as 235 + 35 + 235 = 505. Inside a list panel an edge of 2
// leaves 235 - 4 = 231 across. Downwards on the right, 2 + 13 = 15 starts the list, 15 + 253 = 268
// starts Panel1, and 268 + 30 = 298 is 2 short of the bottom. A changed height moves all that
// follows it.
INSTANTIATE_TEST_SUITE_P(
    Controls, TablesToOpenLayout,
    testing::Values(Bounds{"pnlBottom", 0, 300, 505, 32}, Bounds{"pnlBottomRight", 337, 0, 168, 32},
                    Bounds{"btnOK", 8, 4, 75, 25}, Bounds{"btnCancel", 88, 4, 75, 25},
                    Bounds{"pnlMain", 0, 0, 505, 300}, Bounds{"pnlRightList", 270, 0, 235, 300},
                    Bounds{"lblTablesToOpen", 2, 2, 231, 13},
                    Bounds{"lstTablesToOpen", 2, 15, 231, 253}, Bounds{"Panel1", 2, 268, 231, 30},
                    Bounds{"chkSorted", 8, 4, 61, 17}, Bounds{"btnUp", 172, 4, 23, 22},
                    Bounds{"btnDown", 200, 4, 23, 22}, Bounds{"pnlLeftList", 0, 0, 235, 300},
                    Bounds{"lblTablesNotOpen", 2, 2, 231, 13},
                    Bounds{"lstTablesNotOpen", 2, 15, 231, 283},
                    Bounds{"pnlFunctionButtons", 235, 0, 35, 300},
                    Bounds{"btnAllNotOpen", 5, 76, 25, 25}, Bounds{"btnOneNotOpen", 5, 108, 25, 25},
                    Bounds{"btnOneToOpen", 5, 140, 25, 25}, Bounds{"btnAllToOpen", 5, 172, 25, 25}),
    [](const testing::TestParamInfo<Bounds>& info) { return info.param.name; });

class FindDatabaseLayout : public testing::TestWithParam<Bounds> {};

TEST_P(FindDatabaseLayout, BoundsComeOutOfTheLayout) {
  korvane::test::RegisterDesignClasses();
  std::unique_ptr<TfrmFindDatabase> form(new TfrmFindDatabase(nullptr));
  Scramble(form.get());
  Relayout(form.get());
  ExpectBounds(*form, GetParam());
}

// Here the client size is 432 by 288: 256 + 32 fills the height. Within pnlMain an edge of 2 gives
// the width 428, pnlDatasetInfo ends at 2 + 47 = 49, and pgeFind runs from there to 49 + 205 =
// 254. The two panels on the first page share its width as 210 + 210 = 420.
INSTANTIATE_TEST_SUITE_P(
    Controls, FindDatabaseLayout,
    testing::Values(Bounds{"pnlBottom", 0, 256, 432, 32}, Bounds{"pnlBottomRight", 264, 0, 168, 32},
                    Bounds{"btnOK", 8, 4, 75, 25}, Bounds{"btnCancel", 88, 4, 75, 25},
                    Bounds{"pnlMain", 0, 0, 432, 256}, Bounds{"pnlDatasetInfo", 2, 2, 428, 47},
                    Bounds{"pgeFind", 2, 49, 428, 205}, Bounds{"pnlAliases", 0, 0, 210, 177},
                    Bounds{"pnlDatabases", 210, 0, 210, 177},
                    Bounds{"lstDirectory", 0, 0, 420, 153}, Bounds{"cbxDrive", 0, 156, 420, 19}),
    [](const testing::TestParamInfo<Bounds>& info) { return info.param.name; });

TEST(DialogForms, TablesToOpenSettings) {
  korvane::test::RegisterDesignClasses();
  std::unique_ptr<TfrmTablesToOpen> f(new TfrmTablesToOpen(nullptr));
  EXPECT_EQ(f->Caption(), "Tables To Open");
  EXPECT_EQ(f->BorderStyle(), bsDialog);
  EXPECT_EQ(f->Position(), poScreenCenter);
  EXPECT_EQ(f->ClientWidth(), 505);
  EXPECT_EQ(f->ClientHeight(), 332);
  EXPECT_EQ(f->Color(), clBtnFace);
  EXPECT_EQ(f->Font()->Name(), "MS Sans Serif");
  EXPECT_EQ(f->Font()->Height(), -11);
  EXPECT_EQ(f->btnOK->Caption(), "&OK");
  EXPECT_EQ(f->btnOK->ModalResult(), mrOk);
  EXPECT_EQ(f->btnCancel->ModalResult(), mrCancel);
  EXPECT_EQ(f->lblTablesNotOpen->Caption(), "DataSets Not To Open");
  EXPECT_EQ(f->lblTablesToOpen->Caption(), "DataSets To Open");
  EXPECT_EQ(f->lstTablesToOpen->Hint(), "Press left mouse button\r\nto select Databases");
  EXPECT_TRUE(f->lstTablesToOpen->ShowHint());
  // Compares addresses, so the menu named in the form resource must have been resolved to this
  // form's own pumBrowse.
  EXPECT_EQ(f->lstTablesToOpen->PopupMenu(), f->pumBrowse);
  EXPECT_TRUE(f->lstTablesToOpen->Sorted());
  EXPECT_TRUE(f->lstTablesToOpen->MultiSelect());
  EXPECT_EQ(f->lstTablesToOpen->DragMode(), dmAutomatic);
  EXPECT_EQ(f->lstTablesToOpen->DragCursor(), crDrag);
  EXPECT_TRUE(f->lstTablesNotOpen->Sorted());
  EXPECT_FALSE(f->lstTablesNotOpen->ShowHint());
  EXPECT_EQ(f->lstTablesNotOpen->PopupMenu(), nullptr);
  EXPECT_TRUE(f->chkSorted->Checked());
  // The two move buttons start hidden while chkSorted starts checked; a change to one default
  // needs a look at the other.
  EXPECT_FALSE(f->btnUp->Visible());
  EXPECT_FALSE(f->btnDown->Visible());
  EXPECT_EQ(f->mniBrowse->Caption(), "Browse for Databases");
  EXPECT_EQ(f->pumBrowse->Items()->Count(), 1);
  // The four transfer buttons differ in their hints but share the glyph settings, so the loop
  // checks them by one rule, and the hint tells which one failed.
  struct {
    TSpeedButton* button;
    const char* hint;
  } transfers[] = {{f->btnAllNotOpen, "All not to open"},
                   {f->btnOneNotOpen, "One or group not to open"},
                   {f->btnOneToOpen, "One or group to open"},
                   {f->btnAllToOpen, "All to open"}};
  for (const auto& t : transfers) {
    EXPECT_EQ(t.button->Hint(), t.hint);
    EXPECT_TRUE(t.button->ShowHint()) << t.hint;
    EXPECT_EQ(t.button->Glyph()->Width(), 20) << t.hint;
    EXPECT_EQ(t.button->Glyph()->TransparentColor(), clSilver) << t.hint;
  }
  EXPECT_EQ(f->btnUp->Glyph()->Width(), 13);
  EXPECT_EQ(f->btnDown->Glyph()->Height(), 13);
}

// The expected order is not the order on screen from left to right: focus goes from the bottom
// panel to the right-hand list, then its check box, and last to the left-hand list.
TEST(DialogForms, TablesToOpenTabOrder) {
  korvane::test::RegisterDesignClasses();
  std::unique_ptr<TfrmTablesToOpen> f(new TfrmTablesToOpen(nullptr));
  // Gives the walk a fixed start; without it the result would depend on which control the form
  // focuses first.
  f->btnOK->SetFocus();
  std::string order;
  for (int i = 0; i < 5; ++i) {
    // Looks through all components instead of stopping at the first match, so two controls that
    // both claim the focus would put an extra name in the text, and no focus at all would leave
    // one out.
    for (int c = 0; c < f->ComponentCount(); ++c) {
      auto* w = dynamic_cast<TWinControl*>(f->Components(c));
      if (w && w->Focused())
        order += (order.empty() ? "" : " ") + w->Name();
    }
    // Pressed after the reading, so the first name is the starting control; the fifth press has no
    // reading after it.
    korvane::PressKey(VK_TAB);
  }
  EXPECT_EQ(order, "btnOK btnCancel lstTablesToOpen chkSorted lstTablesNotOpen");
}

TEST(DialogForms, FindDatabaseSettings) {
  korvane::test::RegisterDesignClasses();
  std::unique_ptr<TfrmFindDatabase> f(new TfrmFindDatabase(nullptr));
  EXPECT_EQ(f->Caption(), "Find Database");
  EXPECT_EQ(f->ClientWidth(), 432);
  EXPECT_EQ(f->ClientHeight(), 288);
  EXPECT_EQ(f->pgeFind->ActivePage(), f->tbsAliases);
  EXPECT_EQ(f->tbsAliases->Caption(), "Aliases/Databases");
  EXPECT_EQ(f->tbsPaths->Caption(), "Paths");
  EXPECT_EQ(f->lblDataSetName->Caption(), "DataSet Name:");
  EXPECT_EQ(f->lblDatabase->Caption(), "DataSet DatabaseName:");
  EXPECT_TRUE(f->lblDataSet->Font()->Style().Contains(fsBold));
  EXPECT_TRUE(f->lblDatabaseName->Font()->Style().Contains(fsBold));
  // The three list checks are on purpose not alike: aliases are sorted, databases keep the order
  // in which they are added, and one alias at most can be selected.
  EXPECT_TRUE(f->lstAliases->Sorted());
  EXPECT_FALSE(f->lstDatabases->Sorted());
  EXPECT_FALSE(f->lstAliases->MultiSelect());
  // These links, like the one from cbxDrive below, are compared as pointers: each must lead to the
  // control on this same form, not merely to one with the same name.
  EXPECT_EQ(f->lstDirectory->DirLabel(), f->lblDatabaseName);
  EXPECT_EQ(f->lstDirectory->ItemHeight(), 16);
  EXPECT_EQ(f->cbxDrive->DirList(), f->lstDirectory);
}

}  // namespace
