/*
 * Keeps two records of the same pages in step: the control tree, where a sheet is a child of its
 * page control, and the page control's own FPages, which gives the order of the tabs. Changes
 * enter through TTabSheet::SetParent, which calls RemovePage on the old page control and
 * InsertPage on the new one; those two also keep FActivePage valid. Visibility follows from
 * FActivePage through ShowActivePage. While a form file loads, FPendingActive holds an active page
 * that is named before it has arrived.
 */
#include "platform/controls/ComCtrls.h"

#include <algorithm>

#include "platform/core/TypInfo.h"

namespace {

// The border around the pages and the height of the row of tabs.
constexpr int kBorder = 4;
constexpr int kTabRow = 24;

}  // namespace

// ---------------------------------------------------------------------------
// TTabSheet

TTabSheet::TTabSheet(TComponent* AOwner) : TWinControl(AOwner) {
  // Shown only once its page control makes it the active page.
  SetVisible(false);
}

TTabSheet::~TTabSheet() = default;

void TTabSheet::BeforeDestruction() noexcept {
  // Done while the sheet is still whole, so that the page control drops its pointer and can show a
  // neighbour. FPageControl is null here when the page control itself is going, as its
  // BeforeDestruction clears it first.
  if (FPageControl)
    FPageControl->RemovePage(this);
  inherited::BeforeDestruction();
}

void TTabSheet::SetPageControl(TPageControl* Value) {
  SetParent(Value);
}

void TTabSheet::SetParent(TWinControl* AParent) {
  TPageControl* newControl = dynamic_cast<TPageControl*>(AParent);
  // The old page control lets go before the parent changes and the new one takes the page only
  // after, because InsertPage sets bounds and visibility on a sheet that must already be its
  // child. Setting the same page control again passes both tests by and keeps the page's place.
  if (FPageControl && FPageControl != newControl)
    FPageControl->RemovePage(this);
  inherited::SetParent(AParent);
  if (newControl && FPageControl != newControl)
    newControl->InsertPage(this);
}

int TTabSheet::PageIndex() const noexcept {
  if (!FPageControl)
    return -1;
  const auto& pages = FPageControl->FPages;
  return static_cast<int>(std::find(pages.begin(), pages.end(), this) - pages.begin());
}

void TTabSheet::SetPageIndex(int Value) {
  if (!FPageControl)
    return;
  auto& pages = FPageControl->FPages;
  const int current = PageIndex();
  Value = std::clamp(Value, 0, static_cast<int>(pages.size()) - 1);
  if (Value == current)
    return;
  pages.erase(pages.begin() + current);
  // The place counts in the list without the page, so it ends up exactly at Value: moving A in A,
  // B, C to 2 gives B, C, A. FActivePage is a pointer, so the active page stays active.
  pages.insert(pages.begin() + Value, this);
  FPageControl->Invalidate();
}

void TTabSheet::DeclareProperties(korvane::TPropertyList& P) {
  // A page's bounds are its page control's business.
  P.Integer("Left", &TTabSheet::Left, &TTabSheet::SetLeft).Stored(false);
  P.Integer("Top", &TTabSheet::Top, &TTabSheet::SetTop).Stored(false);
  P.Integer("Width", &TTabSheet::Width, &TTabSheet::SetWidth).Stored(false);
  P.Integer("Height", &TTabSheet::Height, &TTabSheet::SetHeight).Stored(false);
  Publish(P, {"Caption", "DragMode", "Enabled", "Font"});
  P.Integer("ImageIndex", &TTabSheet::ImageIndex, &TTabSheet::SetImageIndex, 0);
  // Not stored, since InsertPage appends each page and so the order of arrival gives the places.
  // Visible is not published either, because the page control decides it.
  P.Integer("PageIndex", &TTabSheet::PageIndex, &TTabSheet::SetPageIndex).Stored(false);
  Publish(P, {"ParentFont", "ParentShowHint", "PopupMenu", "ShowHint", "OnDragDrop", "OnDragOver",
              "OnEndDrag", "OnEnter", "OnExit", "OnMouseDown", "OnMouseMove", "OnMouseUp"});
}

// ---------------------------------------------------------------------------
// TPageControl

TPageControl::TPageControl(TComponent* AOwner) : TWinControl(AOwner) {
  SetTabStop(true);
}

TPageControl::~TPageControl() = default;

void TPageControl::Notification(TComponent* AComponent, TOperation Operation) {
  inherited::Notification(AComponent, Operation);
  // SetActivePage asked for this notice, so a page freed while it is still awaited leaves no
  // dangling pointer.
  if (Operation == opRemove && AComponent == FPendingActive)
    FPendingActive = nullptr;
}

void TPageControl::Loaded() {
  inherited::Loaded();
  // Cleared only after the inherited call, which can still give pages their parent and so let
  // InsertPage match the awaited one. A name that has matched nothing by then is dropped.
  FPendingActive = nullptr;
}

void TPageControl::BeforeDestruction() noexcept {
  // The pages are cut loose before the inherited call frees them as children. Otherwise each one's
  // BeforeDestruction would call RemovePage and make the next page active in the middle of the
  // teardown.
  for (TTabSheet* page : FPages)
    page->FPageControl = nullptr;
  FPages.clear();
  FActivePage = nullptr;
  inherited::BeforeDestruction();
}

TTabSheet* TPageControl::Pages(int Index) const {
  if (Index < 0 || Index >= PageCount())
    ListIndexError(Index);
  return FPages[static_cast<std::size_t>(Index)];
}

void TPageControl::InsertPage(TTabSheet* Page) {
  Page->FPageControl = this;
  FPages.push_back(Page);
  const korvane::TRect r = DisplayRect();
  Page->SetBounds(r.Left, r.Top, r.Width(), r.Height());
  if (Page == FPendingActive) {
    FPendingActive = nullptr;
    SetActivePage(Page);
  } else if (!FActivePage) {
    // SetActivePage clears FPendingActive, so it is put back. With B awaited and A arriving first,
    // A is shown for now and B still takes over when it comes.
    TTabSheet* pending = FPendingActive;
    SetActivePage(Page);
    FPendingActive = pending;
  } else {
    Page->SetVisible(false);
  }
  Invalidate();
}

void TPageControl::RemovePage(TTabSheet* Page) noexcept {
  const auto it = std::find(FPages.begin(), FPages.end(), Page);
  if (it == FPages.end())
    return;
  const auto index = it - FPages.begin();
  FPages.erase(it);
  Page->FPageControl = nullptr;
  if (FActivePage == Page) {
    FActivePage = nullptr;
    // The index now points at the page that followed. Removing B from A, B, C leaves index 1,
    // which is C; removing C leaves index 2, cut to 1, which is B.
    if (!FPages.empty())
      FActivePage = FPages[static_cast<std::size_t>(
          std::min<std::ptrdiff_t>(index, static_cast<std::ptrdiff_t>(FPages.size()) - 1))];
    ShowActivePage();
  }
  Invalidate();
}

void TPageControl::SetActivePage(TTabSheet* Value) {
  if (Value && Value->FPageControl != this) {
    // A form file's reference can arrive before the page does (the pages of
    // a page control that is the root get their parent at the end).
    if (ComponentState().Contains(csLoading)) {
      FPendingActive = Value;
      FreeNotification(Value);
    }
    return;
  }
  FPendingActive = nullptr;
  if (FActivePage == Value)
    return;
  FActivePage = Value;
  ShowActivePage();
  Invalidate();
}

void TPageControl::ShowActivePage() {
  // The new page is shown before the old one is hidden, so that a control
  // of neither loses its place in between.
  if (FActivePage)
    FActivePage->SetVisible(true);
  for (TTabSheet* page : FPages) {
    // Hiding a page also takes the focus from a control inside it (TWinControl::SetVisible).
    if (page != FActivePage)
      page->SetVisible(false);
  }
}

int TPageControl::ActivePageIndex() const noexcept {
  return FActivePage ? FActivePage->PageIndex() : -1;
}

void TPageControl::SetActivePageIndex(int Value) {
  SetActivePage(Value == -1 ? nullptr : Pages(Value));
}

void TPageControl::SelectNextPage(bool GoForward) {
  if (FPages.empty())
    return;
  const int n = PageCount();
  const int current = ActivePageIndex();
  int next = 0;
  // Adding n - 1 steps back without a negative remainder: with 3 pages, going back from 0 gives (0
  // + 2) % 3 = 2. With no active page, forward starts at the first and backward at the last. A
  // single active page leads back to itself, and OnChange does not run.
  if (current >= 0)
    next = (current + (GoForward ? 1 : n - 1)) % n;
  else if (!GoForward)
    next = n - 1;
  if (next == current)
    return;
  SetActivePageIndex(next);
  if (OnChange)
    OnChange(this);
}

korvane::TRect TPageControl::DisplayRect() const noexcept {
  const int w = ClientWidth(), h = ClientHeight();
  // A client area of 200 by 100 gives 4, 24, 196, 96. The max calls keep the width and height from
  // going negative when the control is smaller than its borders.
  return {kBorder, kTabRow, std::max(kBorder, w - kBorder), std::max(kTabRow, h - kBorder)};
}

void TPageControl::AlignControls(korvane::TRect Rect) {
  const korvane::TRect r = DisplayRect();
  for (TTabSheet* page : FPages)
    page->SetBounds(r.Left, r.Top, r.Width(), r.Height());
  inherited::AlignControls(Rect);
}

void TPageControl::KeyDown(std::uint16_t& Key, TShiftState Shift) {
  inherited::KeyDown(Key, Shift);
  // Tested after the inherited call, which gets Key by reference and may have changed it. Zero
  // marks the key as used.
  if (Key == VK_LEFT || Key == VK_RIGHT) {
    SelectNextPage(Key == VK_RIGHT);
    Key = 0;
  }
}

void TPageControl::DeclareProperties(korvane::TPropertyList& P) {
  P.Component("ActivePage", &TPageControl::ActivePage, &TPageControl::SetActivePage);
  Publish(P, {"Align", "DragCursor", "DragMode", "Enabled", "Font", "ParentFont", "ParentShowHint",
              "PopupMenu", "ShowHint", "TabOrder"});
  // Declared here and not through Publish, whose default is false: the constructor turns TabStop
  // on, and the default must match that.
  P.Boolean("TabStop", &TPageControl::TabStop, &TPageControl::SetTabStop, true);
  Publish(P, {"Visible"});
  P.Event("OnChange", &TPageControl::OnChange);
  Publish(P, {"OnDragDrop", "OnDragOver", "OnEndDrag", "OnEnter", "OnExit", "OnMouseDown",
              "OnMouseMove", "OnMouseUp"});
}

void korvane::RegisterComCtrlsClasses() {
  RegisterClasses({TPageControl::StaticClass(), TTabSheet::StaticClass()});
}
