/*
 * Checks the visual controls without a real screen: aligned layout, parent and child links, focus
 * and keys, inherited settings, drag and drop, popup menus and identifier maps. The helpers at the
 * top build named controls that the form owns, so tests can find them by name and need not free
 * them. Tests that involve input hold a RecordingScope, send presses, moves and keys through the
 * korvane functions, and then compare handler calls and recorded output with exact lists. Layout
 * results are compared as whole rectangles in the parent's coordinates, so one wrong inset shows
 * up in the controls nested inside it.
 */
#include "platform/controls/Controls.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/controls/Buttons.h"
#include "platform/controls/ExtCtrls.h"
#include "platform/controls/Forms.h"
#include "platform/controls/Menus.h"
#include "platform/controls/StdCtrls.h"
#include "platform/streaming/Streaming.h"
#include "tests/support/RecordingInterface.h"

namespace {

using korvane::test::Shown;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// The returned pointer is borrowed, since Owner frees the control. Parent appends it to its
// children, so the order of Make calls is also the child order and the starting tab order.
template <typename T>
T* Make(TComponent* Owner, TWinControl* Parent, const std::string& Name) {
  auto* c = new T(Owner);
  c->SetName(Name);
  c->SetParent(Parent);
  return c;
}

// Size means height for alTop and alBottom and width for the other alignments. It is set before
// the alignment so that the first aligned layout already works with it. For alClient the value has
// no effect, because the panel is stretched over whatever is left, so callers pass 0.
TPanel* MakePanel(TComponent* Owner, TWinControl* Parent, const std::string& Name, TAlign Align,
                  int Size, TPanelBevel Inner = bvNone, TPanelBevel Outer = bvNone) {
  auto* p = Make<TPanel>(Owner, Parent, Name);
  p->SetBevelInner(Inner);
  p->SetBevelOuter(Outer);
  if (Align == alTop || Align == alBottom)
    p->SetHeight(Size);
  else
    p->SetWidth(Size);
  p->SetAlign(Align);
  return p;
}

// The panels of a two-list dialog: bottom strip with a right part, and a
// main area with a bevelled list panel at each side and a strip of buttons
// between them.
struct TwoListLayout {
  // The form must be declared before f, which is initialised from it. The form owns every control
  // made below, so pointers taken from the layout are valid only as long as the layout lives.
  std::unique_ptr<TForm> form = std::make_unique<TForm>(nullptr);
  TForm* f = form.get();

  TwoListLayout() {
    f->SetBorderStyle(bsDialog);
    f->SetClientWidth(505);
    f->SetClientHeight(332);
    auto* bottom = MakePanel(f, f, "pnlBottom", alBottom, 32);
    MakePanel(f, bottom, "pnlBottomRight", alRight, 168);
    auto* main = MakePanel(f, f, "pnlMain", alClient, 0);
    auto* right = MakePanel(f, main, "pnlRightList", alRight, 235, bvLowered, bvRaised);
    auto* label = Make<TLabel>(f, right, "lblTablesToOpen");
    label->SetHeight(13);
    label->SetAlign(alTop);
    auto* list = Make<TWinControl>(f, right, "lstTablesToOpen");
    list->SetAlign(alClient);
    // This panel is added after the alClient list and still gets its strip: the client control
    // takes only what the edge-aligned ones leave, whatever the order of creation.
    MakePanel(f, right, "Panel1", alBottom, 30, bvLowered, bvRaised);
    auto* left = MakePanel(f, main, "pnlLeftList", alLeft, 235, bvLowered, bvRaised);
    auto* leftLabel = Make<TLabel>(f, left, "lblTablesNotOpen");
    leftLabel->SetHeight(13);
    leftLabel->SetAlign(alTop);
    Make<TWinControl>(f, left, "lstTablesNotOpen")->SetAlign(alClient);
    MakePanel(f, main, "pnlFunctionButtons", alClient, 0);
  }
  // The cast is unchecked, so Name must belong to a control and not to another kind of component.
  // An unknown name gives null, which the table test checks before using the result.
  TControl* operator[](const char* Name) const {
    return static_cast<TControl*>(f->FindComponent(Name));
  }
};

struct BoundsCase {
  const char* control;
  korvane::TBounds bounds;
};

TEST(Layout, AlignedPanelsWithBevelsGiveTheDialogsBounds) {
  TwoListLayout layout;
  // The form's 332 pixels of height lose 32 to the bottom strip, leaving 300. Across, 505 - 235 -
  // 235 leaves 35 for the buttons. Two bevels of one pixel inset a list panel by 2 on each side,
  // so its children are 231 wide. The right list starts at 2 + 13 = 15 and gets 296 - 13 - 30 =
  // 253 pixels of height; the left one has no lower panel and gets 283.
  const BoundsCase cases[] = {
      {"pnlBottom", {0, 300, 505, 32}},
      {"pnlBottomRight", {337, 0, 168, 32}},
      {"pnlMain", {0, 0, 505, 300}},
      {"pnlRightList", {270, 0, 235, 300}},
      {"lblTablesToOpen", {2, 2, 231, 13}},
      {"lstTablesToOpen", {2, 15, 231, 253}},
      {"Panel1", {2, 268, 231, 30}},
      {"pnlLeftList", {0, 0, 235, 300}},
      {"lblTablesNotOpen", {2, 2, 231, 13}},
      {"lstTablesNotOpen", {2, 15, 231, 283}},
      {"pnlFunctionButtons", {235, 0, 35, 300}},
  };
  for (const BoundsCase& c : cases) {
    SCOPED_TRACE(c.control);
    ASSERT_NE(layout[c.control], nullptr);
    EXPECT_EQ(layout[c.control]->Bounds(), c.bounds);
  }
}

TEST(Layout, ABevelledMainPanelShrinksWhatItsChildrenShare) {
  // The shape of the database finder: outer bevel lowered, inner raised.
  TForm form(nullptr);
  form.SetBorderStyle(bsDialog);
  form.SetClientWidth(432);
  form.SetClientHeight(288);
  auto* bottom = MakePanel(&form, &form, "pnlBottom", alBottom, 32);
  auto* bottomRight = MakePanel(&form, bottom, "pnlBottomRight", alRight, 168);
  auto* main = MakePanel(&form, &form, "pnlMain", alClient, 0, bvRaised, bvLowered);
  auto* info = MakePanel(&form, main, "pnlDatasetInfo", alTop, 47);
  auto* pages = Make<TWinControl>(&form, main, "pgeFind");
  pages->SetAlign(alClient);
  EXPECT_EQ(bottom->Bounds(), (korvane::TBounds{0, 256, 432, 32}));
  EXPECT_EQ(bottomRight->Bounds(), (korvane::TBounds{264, 0, 168, 32}));
  EXPECT_EQ(main->Bounds(), (korvane::TBounds{0, 0, 432, 256}));
  // Both bevels count whichever way they face: 432 - 4 = 428 wide, starting at 2,2. The pages
  // begin at 2 + 47 = 49 and get 256 - 4 - 47 = 205 of the height.
  EXPECT_EQ(info->Bounds(), (korvane::TBounds{2, 2, 428, 47}));
  EXPECT_EQ(pages->Bounds(), (korvane::TBounds{2, 49, 428, 205}));
}

TEST(Layout, FollowsResizesHiddenControlsAndFrameChanges) {
  TwoListLayout layout;
  // The side panels keep their 235 pixels, so the extra 100 all go to the middle one: 35 becomes
  // 135, and the right panel moves from 270 to 370.
  layout.f->SetClientWidth(605);
  EXPECT_EQ(layout["pnlRightList"]->Bounds(), (korvane::TBounds{370, 0, 235, 300}));
  EXPECT_EQ(layout["pnlFunctionButtons"]->Bounds(), (korvane::TBounds{235, 0, 135, 300}));
  EXPECT_EQ(layout["lstTablesToOpen"]->Bounds(), (korvane::TBounds{2, 15, 231, 253}));

  layout["Panel1"]->SetVisible(false);  // its strip goes to the list
  EXPECT_EQ(layout["lstTablesToOpen"]->Bounds(), (korvane::TBounds{2, 15, 231, 283}));

  auto* right = static_cast<TPanel*>(layout["pnlRightList"]);
  // The inset is the border plus both bevels: 3 + 2 + 2 = 7 on each side, which leaves 235 - 14 =
  // 221 for the label.
  right->SetBorderWidth(3);
  right->SetBevelWidth(2);
  EXPECT_EQ(layout["lblTablesToOpen"]->Bounds(), (korvane::TBounds{7, 7, 221, 13}));

  layout["pnlBottom"]->SetHeight(40);  // an aligned control's own size counts
  EXPECT_EQ(layout["pnlBottom"]->Bounds(), (korvane::TBounds{0, 292, 605, 40}));
  EXPECT_EQ(layout["pnlMain"]->Bounds(), (korvane::TBounds{0, 0, 605, 292}));
}

TEST(Layout, ControlsOfOneAlignmentKeepTheOrderOfTheirPlaces) {
  TForm form(nullptr);
  form.SetClientWidth(200);
  form.SetClientHeight(100);
  // Put in bottom-most first; the second stands above the first.
  auto* a = MakePanel(&form, &form, "a", alNone, 10);
  a->SetBounds(0, 50, 10, 10);
  auto* b = MakePanel(&form, &form, "b", alNone, 10);
  b->SetBounds(0, 20, 10, 10);
  // Layout is held back until both panels are aligned. Otherwise the first SetAlign would move a
  // to the top at once, above b at 20, and the places 50 and 20 that decide the order would be
  // lost.
  form.DisableAlign();
  a->SetAlign(alTop);
  b->SetAlign(alTop);
  form.EnableAlign();
  EXPECT_EQ(b->Bounds(), (korvane::TBounds{0, 0, 200, 10}));
  EXPECT_EQ(a->Bounds(), (korvane::TBounds{0, 10, 200, 10}));
}

// A layout that raises does not leave the control thinking it is still
// laying out: the next change lays it out again.
TEST(Layout, ALayoutThatRaisesDoesNotStopTheNextOne) {
  struct TFailingOnce : TWinControl {
    using TWinControl::TWinControl;
    bool Fail = true;
    void AlignControls(korvane::TRect Rect) override {
      // The exchange clears the flag before the throw, so only the first layout fails and later
      // ones go on to the base class. Creating the box and giving it a child must not lay it out,
      // or the failure would be used up before the call that expects it.
      if (std::exchange(Fail, false))
        throw EInvalidOperation("layout failed");
      TWinControl::AlignControls(Rect);
    }
  };
  TForm form(nullptr);
  auto* box = Make<TFailingOnce>(&form, &form, "box");
  auto* inner = Make<TPanel>(&form, box, "inner");
  EXPECT_THROW(inner->SetAlign(alClient), EInvalidOperation);
  // The failed call has already stored alClient, so resizing the box is enough to stretch the
  // panel over it.
  box->SetBounds(0, 0, 100, 50);
  EXPECT_EQ(inner->Bounds(), (korvane::TBounds{0, 0, 100, 50}));
}

TEST(Controls, ParentKeepsItsChildrenInOrderAndRefusesCycles) {
  TForm form(nullptr);
  auto* p = Make<TPanel>(&form, &form, "p");
  auto* q = Make<TPanel>(&form, p, "q");
  auto* l = Make<TLabel>(&form, p, "l");
  ASSERT_EQ(p->ControlCount(), 2);
  EXPECT_EQ(p->Controls(0), q);
  EXPECT_EQ(p->Controls(1), l);
  EXPECT_THROW(p->Controls(2), EListError);
  // q sits inside p, so this would close a loop; p as its own parent is the shortest such loop.
  // Both are refused before anything changes, and p stays on the form.
  EXPECT_THROW(p->SetParent(q), EInvalidOperation);
  EXPECT_THROW(p->SetParent(p), EInvalidOperation);
  EXPECT_EQ(p->Parent(), &form);
  // Moving to a new parent removes q from the old one and appends it after p, at index 1. It
  // therefore survives the deletion of p below, while the label still inside p does not.
  q->SetParent(&form);
  EXPECT_EQ(p->ControlCount(), 1);
  EXPECT_EQ(form.Controls(1), q);
  delete p;  // takes its label with it
  EXPECT_EQ(form.FindComponent("l"), nullptr);
  EXPECT_EQ(form.ControlCount(), 1);
}

// A form whose windowed controls record their focus changes.
struct FocusForm {
  TForm form{nullptr};
  std::vector<std::string> events;
  // The handlers keep a pointer to this object, so a FocusForm must stay where it was created.
  // Name is captured by value, because the caller's string may be a temporary.
  TButton* Button(TWinControl* Parent, const std::string& Name) {
    auto* b = Make<TButton>(&form, Parent, Name);
    b->OnEnter = [this, Name](TObject*) { events.push_back("enter " + Name); };
    b->OnExit = [this, Name](TObject*) { events.push_back("exit " + Name); };
    return b;
  }
};

TEST(Focus, TabRunsThroughVisibleEnabledTabStopsInTabOrder) {
  // Declared before the form, the scope is also destroyed after it, so recording covers the form's
  // whole life.
  korvane::test::RecordingScope ui;
  FocusForm f;
  auto* bottom = Make<TPanel>(&f.form, &f.form, "bottom");
  auto* main = Make<TPanel>(&f.form, &f.form, "main");
  auto* ok = f.Button(bottom, "ok");
  auto* cancel = f.Button(bottom, "cancel");
  auto* list = f.Button(main, "list");
  auto* hidden = f.Button(main, "hidden");
  auto* off = f.Button(main, "off");
  auto* noStop = f.Button(main, "noStop");
  hidden->SetVisible(false);
  off->SetEnabled(false);
  noStop->SetTabStop(false);
  cancel->SetTabOrder(0);  // cancel, ok
  main->SetTabOrder(0);    // main before bottom
  EXPECT_EQ(ok->TabOrder(), 1);
  // The list goes depth first and holds every windowed control, including panels and the hidden,
  // disabled and non-stop buttons. Those are skipped only when Tab looks for its next target,
  // which is why Tab goes from list straight to cancel.
  EXPECT_THAT(f.form.TabOrderList(),
              ElementsAre(main, list, hidden, off, noStop, bottom, cancel, ok));

  f.form.SetActiveControl(ok);
  EXPECT_TRUE(ok->Focused());
  EXPECT_EQ(f.form.ActiveControl(), ok);
  korvane::PressKey(VK_TAB);  // wraps to the first
  EXPECT_TRUE(list->Focused());
  korvane::PressKey(VK_TAB);
  EXPECT_TRUE(cancel->Focused());
  korvane::PressKey(VK_TAB, {ssShift});
  EXPECT_TRUE(list->Focused());
  // The old control's exit comes before the new one's enter. The first entry has no exit ahead of
  // it, because nothing had the focus.
  EXPECT_THAT(f.events, ElementsAre("enter ok", "exit ok", "enter list", "exit list",
                                    "enter cancel", "exit cancel", "enter list"));
  EXPECT_FALSE(ok->Focused());

  EXPECT_THROW(hidden->SetFocus(), EInvalidOperation);
  EXPECT_THROW(off->SetFocus(), EInvalidOperation);
  noStop->SetFocus();  // a control without a tab stop can still be focused
  EXPECT_TRUE(noStop->Focused());
  // The focused button is not hidden itself, only its panel, yet it can no longer keep the focus,
  // and no other control is chosen in its place.
  main->SetVisible(false);  // hiding its panel takes the focus away
  EXPECT_EQ(f.form.ActiveControl(), nullptr);
}

TEST(Focus, OneFocusedControlPerFormAndAPressFocuses) {
  korvane::test::RecordingScope ui;
  FocusForm a;
  FocusForm b;
  auto* a1 = a.Button(&a.form, "a1");
  auto* a2 = a.Button(&a.form, "a2");
  auto* b1 = b.Button(&b.form, "b1");
  auto* speed = Make<TSpeedButton>(&a.form, &a.form, "speed");
  speed->SetLeft(100);
  a1->SetFocus();
  b1->SetFocus();
  // Focus is remembered for each form, so focusing b1 leaves a1 focused in its own form. Only the
  // active window is shared, and it follows the last form to take the focus.
  EXPECT_TRUE(a1->Focused());
  EXPECT_TRUE(b1->Focused());
  EXPECT_EQ(korvane::ActiveWindow(), &b.form);
  korvane::ClickAt(a2, 3, 3);
  EXPECT_TRUE(a2->Focused());
  EXPECT_EQ(korvane::ActiveWindow(), &a.form);
  int clicks = 0;
  speed->OnClick = [&](TObject*) { ++clicks; };
  korvane::ClickAt(speed, 3, 3);  // speed buttons take no focus
  EXPECT_EQ(clicks, 1);
  EXPECT_TRUE(a2->Focused());
  // The form must drop its reference when the focused control is freed, or ActiveControl would
  // return a dangling pointer.
  delete a2;
  EXPECT_EQ(a.form.ActiveControl(), nullptr);
}

TEST(Keys, ArrowsGoToTheFocusedControlThenMoveAmongItsSiblings) {
  korvane::test::RecordingScope ui;
  FocusForm f;
  auto* x = f.Button(&f.form, "x");
  auto* y = f.Button(&f.form, "y");
  std::vector<std::uint16_t> keys;
  // The key arrives by reference, and the focus moves only if the handler leaves it non-zero. Up
  // is cleared here and x keeps the focus; Down is left alone and moves on to y.
  x->OnKeyDown = [&](TObject*, std::uint16_t& Key, TShiftState) {
    keys.push_back(Key);
    if (Key == VK_UP)
      Key = 0;  // handled: no focus move
  };
  x->SetFocus();
  korvane::PressKey(VK_UP);
  EXPECT_TRUE(x->Focused());
  korvane::PressKey(VK_DOWN);
  EXPECT_TRUE(y->Focused());
  EXPECT_THAT(keys, ElementsAre(VK_UP, VK_DOWN));
}

struct HintCase {
  const char* name;
  bool parentShowHint;  // of the child
  bool parentValue;     // the parent's ShowHint
  bool ownValue;        // set on the child before ParentShowHint
  bool expected;
};

TEST(Hints, ParentShowHintTakesTheParentsSetting) {
  // In each row the parent's value and the child's own are opposites, so the expected result shows
  // which of the two was used.
  const HintCase cases[] = {
      {"follows the parent (on)", true, true, false, true},
      {"follows the parent (off)", true, false, true, false},
      {"its own (on)", false, false, true, true},
      {"its own (off)", false, true, false, false},
  };
  for (const HintCase& c : cases) {
    SCOPED_TRACE(c.name);
    TForm form(nullptr);
    auto* p = Make<TPanel>(&form, &form, "p");
    auto* b = Make<TButton>(&form, p, "b");
    p->SetShowHint(c.parentValue);
    // The child's own value must be set first, so that the flag set on the next line decides
    // whether it stands or gives way to the parent's.
    b->SetShowHint(c.ownValue);
    b->SetParentShowHint(c.parentShowHint);
    EXPECT_EQ(b->ShowHint(), c.expected);
  }
}

TEST(Controls, FontAndColourFollowTheParentUntilSetThemselves) {
  TForm form(nullptr);
  auto* p = Make<TPanel>(&form, &form, "p");
  auto* l = Make<TLabel>(&form, p, "l");
  form.Font()->SetName("Arial");
  EXPECT_EQ(l->Font()->Name(), "Arial");
  EXPECT_TRUE(l->ParentFont());
  // Changing one property of the label's font cuts the whole font loose from the parent. The
  // form's later height of -13 therefore reaches the panel but not the label, which stays at -11.
  l->Font()->SetStyle({fsBold});
  EXPECT_FALSE(l->ParentFont());
  form.Font()->SetHeight(-13);
  EXPECT_EQ(l->Font()->Height(), -11);
  EXPECT_EQ(p->Font()->Height(), -13);
  p->SetParentColor(true);
  form.SetColor(clWindow);
  EXPECT_EQ(p->Color(), clWindow);
  // A colour set directly ends the following, just as a font change does.
  p->SetColor(clRed);
  EXPECT_FALSE(p->ParentColor());
}

// Two lists and a panel: the left one is dragged from; each records the
// drag-over calls it gets and accepts a drag from the other list only.
struct DragFixture {
  korvane::test::RecordingScope ui;
  TForm form{nullptr};
  TWinControl* left = Make<TWinControl>(&form, &form, "left");
  TWinControl* right = Make<TWinControl>(&form, &form, "right");
  TPanel* gap = Make<TPanel>(&form, &form, "gap");
  std::vector<std::string> calls;

  DragFixture() {
    form.SetBounds(100, 50, 400, 300);
    left->SetBounds(0, 0, 100, 100);
    gap->SetBounds(100, 0, 50, 100);
    right->SetBounds(150, 0, 100, 100);
    left->SetDragMode(dmAutomatic);
    right->SetDragMode(dmAutomatic);
    for (TWinControl* list : {left, right}) {
      TWinControl* other = list == left ? right : left;
      list->OnDragOver = [this, list, other](TObject* Sender, TObject* Source, int X, int Y,
                                             TDragState State, bool& Accept) {
        // The array is indexed by the TDragState value, so its order has to match that
        // enumeration: enter, leave, move.
        static const char* const states[] = {"enter", "leave", "move"};
        calls.push_back(list->Name() + " " + states[State] + " " + std::to_string(X) + "," +
                        std::to_string(Y));
        Accept = Sender == list && Source == other;
        // The cursor is changed on the other list, which is the source when a drag comes from
        // there. A drag over its own list changes the wrong one for display, but that drag is
        // refused anyway.
        if (State == dsDragEnter)
          static_cast<TControl*>(other)->SetDragCursor(crMultiDrag);
        if (State == dsDragLeave)
          static_cast<TControl*>(other)->SetDragCursor(crDrag);
      };
      list->OnDragDrop = [this, list](TObject*, TObject* Source, int X, int Y) {
        calls.push_back(list->Name() + " drop from " + static_cast<TComponent*>(Source)->Name() +
                        " " + std::to_string(X) + "," + std::to_string(Y));
      };
    }
    // Only the left list reports the end of a drag. Target is null when nothing accepted the drop,
    // and that is recorded as nil.
    left->OnEndDrag = [this](TObject*, TObject* Target, int, int) {
      calls.push_back(std::string("end ") +
                      (Target ? static_cast<TComponent*>(Target)->Name() : "nil"));
    };
  }
  std::vector<TCursor> Cursors() const {
    std::vector<TCursor> out;
    for (const Shown& s : ui->Of(Shown::DragCursor))
      out.push_back(s.cursor);
    return out;
  }
};

TEST(DragAndDrop, BeginsPastTheThresholdAndDropsWhereAccepted) {
  DragFixture d;
  korvane::Press(d.left, 10, 10);
  korvane::MoveTo(d.left, 14, 10);  // 4 pixels: no drag yet
  // The press already makes the list the drag source; Dragging turns true only once the pointer
  // has moved 5 pixels, from 10 to 15.
  EXPECT_EQ(korvane::DragSource(), d.left);
  EXPECT_FALSE(d.left->Dragging());
  EXPECT_TRUE(d.calls.empty());
  korvane::MoveTo(d.left, 15, 10);
  EXPECT_TRUE(d.left->Dragging());
  korvane::MoveTo(d.left, 20, 12);
  korvane::MoveTo(d.gap, 5, 5);
  korvane::MoveTo(d.right, 5, 5);
  korvane::MoveTo(d.right, 6, 7);
  korvane::Release(d.right, 6, 7);
  // A leave is given in the coordinates of the control being left: 5,5 on the gap panel is 105,5
  // for the left list. At the release the target first gets a leave, then the drop, and the source
  // hears of the end last.
  EXPECT_THAT(d.calls, ElementsAre("left enter 15,10", "left move 20,12", "left leave 105,5",
                                   "right enter 5,5", "right move 6,7", "right leave 6,7",
                                   "right drop from left 6,7", "end right"));
  // Refused over its own list and the panel; the source's cursor, which the
  // handler turned to the multiple-item one on entering, over the other.
  EXPECT_THAT(d.Cursors(), ElementsAre(crNoDrop, crMultiDrag, crDefault));
  EXPECT_EQ(korvane::DragSource(), nullptr);
  EXPECT_EQ(d.left->DragCursor(), crDrag);  // the leave at the drop reset it
}

TEST(DragAndDrop, ReleaseOverARefusingControlEndsWithoutADrop) {
  DragFixture d;
  korvane::Press(d.left, 10, 10);
  // One jump goes past the threshold and straight to the other list, so the left list never gets
  // an enter. Going back to the gap is a leave at 100 + 5 - 150 = -45.
  korvane::MoveTo(d.right, 5, 5);
  korvane::MoveTo(d.gap, 5, 5);
  korvane::Release(d.gap, 5, 5);
  EXPECT_THAT(d.calls, ElementsAre("right enter 5,5", "right leave -45,5", "end nil"));
  EXPECT_THAT(d.Cursors(), ElementsAre(crMultiDrag, crNoDrop, crDefault));

  d.calls.clear();
  korvane::Press(d.left, 10, 10);
  korvane::MoveTo(d.left, 30, 10);
  korvane::Release(d.left, 30, 10);  // on the list it came from
  EXPECT_THAT(d.calls, ElementsAre("left enter 30,10", "left leave 30,10", "end nil"));
}

TEST(DragAndDrop, AShortPressIsAClickAndManualControlsDoNotDrag) {
  DragFixture d;
  int clicks = 0;
  d.left->OnClick = [&](TObject*) { ++clicks; };
  korvane::Press(d.left, 10, 10);
  korvane::MoveTo(d.left, 12, 12);
  // The pointer moved just 2 pixels each way, so the press counts as a click and the source is
  // forgotten without any drag event.
  korvane::Release(d.left, 12, 12);
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(korvane::DragSource(), nullptr);
  d.left->SetDragMode(dmManual);
  korvane::Press(d.left, 10, 10);
  korvane::MoveTo(d.right, 5, 5);
  korvane::Release(d.right, 5, 5);
  EXPECT_TRUE(d.calls.empty());
  EXPECT_EQ(clicks, 1);  // released elsewhere: no click
}

TEST(DragAndDrop, FreeingTheSourceEndsTheDrag) {
  DragFixture d;
  korvane::Press(d.left, 10, 10);
  korvane::MoveTo(d.right, 5, 5);
  // Ending the drag this way sends no leave to the right list, whose handler would use the freed
  // left list, and no end event either. Only the cursor is put back.
  delete d.left;
  EXPECT_EQ(korvane::DragSource(), nullptr);
  EXPECT_EQ(d.Cursors().back(), crDefault);
  korvane::Release(d.right, 5, 5);  // nothing left to drop
  EXPECT_THAT(d.calls, ElementsAre("right enter 5,5"));
}

TEST(PopupMenu, TheContextMenuGestureOpensTheControlsMenuAndAPickRunsTheItem) {
  korvane::test::RecordingScope ui;
  TForm form(nullptr);
  form.SetBounds(10, 20, 200, 200);
  // Without a border the client area starts at the form's own corner, so the popup position below
  // is a plain sum of the nested offsets.
  form.SetBorderStyle(bsNone);
  auto* panel = Make<TPanel>(&form, &form, "panel");
  panel->SetBounds(5, 5, 100, 100);
  auto* list = Make<TWinControl>(&form, panel, "list");
  list->SetBounds(2, 2, 50, 50);
  auto* menu = new TPopupMenu(&form);
  menu->SetName("pumBrowse");
  auto* item = new TMenuItem(&form);
  item->SetCaption("&Browse for Databases");
  menu->Items()->Add(item);
  auto* disabled = new TMenuItem(&form);
  disabled->SetCaption("Off");
  disabled->SetEnabled(false);
  menu->Items()->Add(disabled);
  std::vector<TObject*> clicked;
  item->OnClick = [&](TObject* Sender) { clicked.push_back(Sender); };
  panel->SetPopupMenu(menu);

  korvane::ContextMenu(list, 3, 4);  // the parent's menu serves the list
  ASSERT_EQ(ui->Of(Shown::Popup).size(), 1u);
  EXPECT_EQ(ui->Of(Shown::Popup)[0].text, "pumBrowse");
  EXPECT_EQ(ui->Of(Shown::Popup)[0].x, 10 + 5 + 2 + 3);
  EXPECT_EQ(ui->Of(Shown::Popup)[0].y, 20 + 5 + 2 + 4);
  // The menu belongs to the panel, but the component recorded is the one the gesture was made on.
  EXPECT_EQ(menu->PopupComponent(), list);
  EXPECT_EQ(korvane::OpenPopupMenu(), menu);
  // Picking a disabled item raises and leaves the menu open, so the next pick still works.
  // Captions are matched without the ampersand and without regard to case.
  EXPECT_THROW(korvane::PickMenuItem("Off"), EInvalidOperation);
  korvane::PickMenuItem("browse for databases");
  EXPECT_THAT(clicked, ElementsAre(item));
  EXPECT_EQ(korvane::OpenPopupMenu(), nullptr);
  try {
    korvane::PickMenuItem("Browse for Databases");
    FAIL() << "no menu is open";
  } catch (const EInvalidOperation& e) {
    EXPECT_THAT(e.Message(), HasSubstr("no popup menu is open"));
  }
  // The form owns the items, yet they are freed with the menu that holds them, and the panel's
  // reference is cleared. Only the panel and the list remain, hence the count of 2.
  delete menu;  // the items go with it
  EXPECT_EQ(panel->PopupMenu(), nullptr);
  EXPECT_EQ(form.FindComponent("Off"), nullptr);
  EXPECT_EQ(form.ComponentCount(), 2);
}

TEST(Controls, IdentifierMapsOfCursorsAndModalResults) {
  // Each map is checked in both directions, from value to name and from name to value. Names are C
  // strings, so they are compared by content and not by pointer.
  EXPECT_STREQ(korvane::CursorIdents().Name(crHourGlass), "crHourGlass");
  EXPECT_STREQ(korvane::CursorIdents().Name(crMultiDrag), "crMultiDrag");
  EXPECT_EQ(korvane::CursorIdents().Value("crHSplit"), crHSplit);
  EXPECT_STREQ(korvane::ModalResultIdents().Name(mrOk), "mrOk");
  EXPECT_EQ(korvane::ModalResultIdents().Value("mrAll"), mrAll);
}

}  // namespace
