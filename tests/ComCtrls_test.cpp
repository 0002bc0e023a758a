// The page control: pages as children, the active page, page order, the
// display area that pages fill, and form files.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "platform/controls/ComCtrls.h"
#include "platform/streaming/Streaming.h"

namespace {

// Members are initialised in the order they are declared, so Owner exists before the page control
// and the sheets are made with it. Owner frees whatever is left at the end; a test may delete a
// component sooner, because a freed one drops out of Owner's list.
class PageControlTest : public testing::Test {
 protected:
  PageControlTest() {
    korvane::RegisterComCtrlsClasses();
    Pages->SetBounds(0, 47, 428, 205);
    // The order of these two calls sets the page order and leaves the first sheet active.
    First->SetPageControl(Pages);
    Second->SetPageControl(Pages);
    First->SetCaption("Aliases/Databases");
    Second->SetCaption("Paths");
  }
  ~PageControlTest() override { delete Owner; }

  TComponent* Owner = new TComponent(nullptr);
  TPageControl* Pages = new TPageControl(Owner);
  TTabSheet* First = new TTabSheet(Owner);
  TTabSheet* Second = new TTabSheet(Owner);
};

TEST_F(PageControlTest, TheFirstPageIsShownUntilAnotherIsPicked) {
  ASSERT_EQ(Pages->PageCount(), 2);
  EXPECT_EQ(Pages->Pages(0), First);
  EXPECT_EQ(First->PageIndex(), 0);
  EXPECT_EQ(Second->PageIndex(), 1);
  EXPECT_EQ(Pages->ActivePage(), First);
  EXPECT_TRUE(First->Visible());
  EXPECT_FALSE(Second->Visible());
  Pages->SetActivePageIndex(1);
  EXPECT_EQ(Pages->ActivePage(), Second);
  EXPECT_FALSE(First->Visible());
  EXPECT_TRUE(Second->Visible());
  // Two pages make 0 and 1 the valid indices. Both bad calls must throw without changing the
  // active page.
  EXPECT_THROW(Pages->SetActivePageIndex(2), EListError);
  EXPECT_THROW(Pages->Pages(-1), EListError);
  EXPECT_EQ(Pages->ActivePage(), Second);
  // A sheet of another page control is not taken.
  TTabSheet stranger(nullptr);
  Pages->SetActivePage(&stranger);
  EXPECT_EQ(Pages->ActivePage(), Second);
  // Null is accepted: no page is active afterwards, and the one that was shown is hidden.
  Pages->SetActivePage(nullptr);
  EXPECT_EQ(Pages->ActivePageIndex(), -1);
  EXPECT_FALSE(Second->Visible());
}

TEST_F(PageControlTest, PagesFillTheAreaInsideTheBorderAndTabs) {
  for (TTabSheet* page : {First, Second}) {
    // Of 428 by 205, 4 pixels go at the left, right and bottom and 24 at the top: 428 - 8 = 420
    // and 205 - 28 = 177.
    EXPECT_EQ(page->Bounds(), (korvane::TBounds{4, 24, 420, 177}));
    EXPECT_EQ(page->ClientWidth(), 420);
  }
  Pages->SetBounds(0, 0, 300, 100);
  // Second is hidden here, so a resize must reach inactive pages too: 300 - 8 = 292 and 100 - 28 =
  // 72.
  EXPECT_EQ(Second->Bounds(), (korvane::TBounds{4, 24, 292, 72}));
  // A page's own aligned controls are laid out within it.
  auto* top = new TWinControl(Owner);
  top->SetParent(Second);
  top->SetAlign(alTop);
  top->SetHeight(30);
  EXPECT_EQ(top->Bounds(), (korvane::TBounds{0, 0, 292, 30}));
}

TEST_F(PageControlTest, PagesMoveAndTheActiveOnesNeighbourTakesOver) {
  auto* third = new TTabSheet(Owner);
  third->SetPageControl(Pages);
  third->SetPageIndex(0);
  EXPECT_EQ(Pages->Pages(0), third);
  EXPECT_EQ(First->PageIndex(), 1);
  Second->SetPageIndex(99);  // the last place
  EXPECT_EQ(Second->PageIndex(), 2);
  Pages->SetActivePage(First);
  // The order is third, First, Second, so freeing the active middle page hands over to Second.
  delete First;
  First = nullptr;
  EXPECT_EQ(Pages->PageCount(), 2);
  EXPECT_EQ(Pages->ActivePage(), Second);  // the next one
  EXPECT_TRUE(Second->Visible());
  // Second is now the last page, with none after it, so the choice falls back to third.
  Second->SetPageControl(nullptr);
  EXPECT_EQ(Second->PageIndex(), -1);
  EXPECT_EQ(Pages->ActivePage(), third);  // the one before
  delete third;
  EXPECT_EQ(Pages->ActivePage(), nullptr);
  EXPECT_EQ(Pages->PageCount(), 0);
}

TEST_F(PageControlTest, TheUserTurningPagesRunsOnChangeTheProgramDoesNot) {
  int changes = 0;
  Pages->OnChange = [&](TObject*) { ++changes; };
  Pages->SetActivePage(Second);
  EXPECT_EQ(changes, 0);
  Pages->SelectNextPage(true);  // wraps around
  EXPECT_EQ(Pages->ActivePage(), First);
  std::uint16_t key = VK_LEFT;
  // Left from the first page wraps to the last. The key is passed by reference and comes back as 0
  // once it has been used.
  Pages->KeyDown(key, {});
  EXPECT_EQ(key, 0);
  EXPECT_EQ(Pages->ActivePage(), Second);
  EXPECT_EQ(changes, 2);
}

TEST_F(PageControlTest, AFreedPageControlTakesItsPagesWithIt) {
  Second->SetPageControl(nullptr);
  delete Pages;
  // First goes with its parent although Owner owns it; Second survives because it was detached
  // beforehand.
  EXPECT_EQ(Owner->ComponentCount(), 1);
  EXPECT_EQ(Owner->Components(0), Second);
}

TEST(PageControlFiles, ActivePageIsAReferenceReadAfterThePages) {
  korvane::RegisterComCtrlsClasses();
  const std::string text =
      "object pgeFind: TPageControl\n"
      "  Left = 2\n"
      "  Top = 49\n"
      "  Width = 428\n"
      "  Height = 205\n"
      "  ActivePage = tbsPaths\n"
      "  TabOrder = 0\n"
      "  object tbsAliases: TTabSheet\n"
      "    Caption = 'Aliases/Databases'\n"
      "  end\n"
      "  object tbsPaths: TTabSheet\n"
      "    Caption = 'Paths'\n"
      "    ImageIndex = 1\n"
      "  end\n"
      "end\n";
  // ActivePage names tbsPaths before that object appears in the text, so the reference can only be
  // resolved once the children have been read. With a null owner the test must delete the result
  // itself.
  auto* pages = dynamic_cast<TPageControl*>(korvane::ReadComponentResource(text, nullptr));
  ASSERT_NE(pages, nullptr);
  ASSERT_EQ(pages->PageCount(), 2);
  EXPECT_EQ(pages->ActivePage(), pages->FindComponent("tbsPaths"));
  EXPECT_EQ(pages->Pages(0)->Caption(), "Aliases/Databases");
  EXPECT_EQ(pages->Pages(1)->Bounds(), (korvane::TBounds{4, 24, 420, 177}));
  // Written back as it was read: no bounds of pages.
  EXPECT_EQ(korvane::WriteComponentText(pages), text);
  delete pages;
}

}  // namespace
