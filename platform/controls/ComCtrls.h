// ComCtrls: the page control and its pages.
//
// A TTabSheet is a page of the TPageControl that is its parent: setting a
// sheet's PageControl (or its parent) makes it the page control's last page.
// The page control shows one page at a time, its ActivePage; the others are
// hidden. Every page fills the page control's display area, the control
// less a 4-pixel border on the left, right and bottom and the 24-pixel row
// of tabs at the top (DisplayRect), so a page's own aligned controls are laid
// out within it.
//
// The first page that arrives while none is active becomes the active one;
// a form file's ActivePage then picks the one it names. When the active page
// goes, its neighbour (the next page, else the one before) takes its place.
// OnChange runs when the user turns to another page (SelectNextPage, the
// Left and Right keys), not when the program sets ActivePage.
#pragma once

#include <vector>

#include "platform/controls/Controls.h"

class TPageControl;

class TTabSheet : public TWinControl {
  KORVANE_CLASS(TTabSheet, TWinControl)
 public:
  explicit TTabSheet(TComponent* AOwner);
  ~TTabSheet() override;

  TPageControl* PageControl() const noexcept { return FPageControl; }
  void SetPageControl(TPageControl* Value);
  // The page's place among its page control's pages (-1 without one);
  // setting it moves the page, a place beyond the last being the last.
  int PageIndex() const noexcept;
  void SetPageIndex(int Value);
  int ImageIndex() const noexcept { return FImageIndex; }
  void SetImageIndex(int Value) noexcept { FImageIndex = Value; }

  void SetParent(TWinControl* AParent) override;

  static void DeclareProperties(korvane::TPropertyList& P);

 protected:
  void BeforeDestruction() noexcept override;

 private:
  friend class TPageControl;
  TPageControl* FPageControl = nullptr;
  int FImageIndex = 0;
};

class TPageControl : public TWinControl {
  KORVANE_CLASS(TPageControl, TWinControl)
 public:
  explicit TPageControl(TComponent* AOwner);
  ~TPageControl() override;

  int PageCount() const noexcept { return static_cast<int>(FPages.size()); }
  // EListError outside 0 .. PageCount() - 1.
  TTabSheet* Pages(int Index) const;

  TTabSheet* ActivePage() const noexcept { return FActivePage; }
  // nullptr hides every page; a sheet of another page control is ignored.
  void SetActivePage(TTabSheet* Value);
  int ActivePageIndex() const noexcept;
  // -1 hides every page; EListError outside the pages.
  void SetActivePageIndex(int Value);
  // The page after (or before) the active one, wrapping around, becomes
  // active, as when the user turns to it: OnChange runs.
  void SelectNextPage(bool GoForward);

  // Where the pages stand, in the control's client coordinates.
  korvane::TRect DisplayRect() const noexcept;

  void KeyDown(std::uint16_t& Key, TShiftState Shift) override;

  TNotifyEvent OnChange;

  static void DeclareProperties(korvane::TPropertyList& P);

 protected:
  void AlignControls(korvane::TRect Rect) override;
  void Notification(TComponent* AComponent, TOperation Operation) override;
  void Loaded() override;
  void BeforeDestruction() noexcept override;

 private:
  friend class TTabSheet;
  void InsertPage(TTabSheet* Page);
  void RemovePage(TTabSheet* Page) noexcept;
  void ShowActivePage();

  std::vector<TTabSheet*> FPages;
  TTabSheet* FActivePage = nullptr;
  // The page a form file names while it is not yet one of ours.
  TTabSheet* FPendingActive = nullptr;
};

namespace korvane {
// Registers TPageControl and TTabSheet so that form files can name them.
// Calling it again does nothing.
void RegisterComCtrlsClasses();
}  // namespace korvane
