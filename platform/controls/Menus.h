// Menus: menu items and popup menus.
//
// A menu's items form a tree: TPopupMenu::Items() is the root item, owned by
// the menu; the items below it are components of the form (or data module)
// and are written inside their parent item or menu in form files, as
// controls are written inside their parent.
//
// Showing a popup menu goes through the user-interface backend
// (korvane::TMenuInterface, which platform/controls/Forms.h's TUserInterface
// extends). A backend that waits for the person runs the chosen item's
// Click before ShowPopupMenu returns; the headless backends return at once
// and leave the menu open (korvane::OpenPopupMenu), so that a script picks an
// item afterwards (korvane::PickMenuItem).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Classes.h"

class TMenu;
class TPopupMenu;

class TMenuItem : public TComponent {
  KORVANE_CLASS(TMenuItem, TComponent)
 public:
  explicit TMenuItem(TComponent* AOwner);
  ~TMenuItem() override;

  // Caption, Checked, Default, Enabled, GroupIndex, RadioItem, ShortCut,
  // Visible, OnClick.
  static void DeclareProperties(korvane::TPropertyList& P);

  const std::string& Caption() const noexcept { return FCaption; }
  void SetCaption(const std::string& Value) { FCaption = Value; }
  bool Checked() const noexcept { return FChecked; }
  void SetChecked(bool Value) noexcept { FChecked = Value; }
  bool Default() const noexcept { return FDefault; }
  void SetDefault(bool Value) noexcept { FDefault = Value; }
  bool Enabled() const noexcept { return FEnabled; }
  void SetEnabled(bool Value) noexcept { FEnabled = Value; }
  bool Visible() const noexcept { return FVisible; }
  void SetVisible(bool Value) noexcept { FVisible = Value; }
  int GroupIndex() const noexcept { return FGroupIndex; }
  void SetGroupIndex(int Value) noexcept { FGroupIndex = Value; }
  bool RadioItem() const noexcept { return FRadioItem; }
  void SetRadioItem(bool Value) noexcept { FRadioItem = Value; }
  int ShortCut() const noexcept { return FShortCut; }
  void SetShortCut(int Value) noexcept { FShortCut = Value; }

  // The items below this one, in order.
  int Count() const noexcept { return static_cast<int>(FItems.size()); }
  TMenuItem* Items(int Index) const;
  int IndexOf(const TMenuItem* Item) const noexcept;
  // Appends Item (taking it from the item it stood under).
  void Add(TMenuItem* Item);
  void Insert(int Index, TMenuItem* Item);
  void Remove(TMenuItem* Item);
  TMenuItem* Parent() const noexcept { return FParent; }
  // The menu whose tree holds this item (nullptr when none).
  TMenu* GetParentMenu() const noexcept;

  // Runs OnClick when the item is enabled.
  virtual void Click();

  bool HasParent() const override { return true; }
  TComponent* GetParentComponent() const override;
  void SetParentComponent(TComponent* Value) override;
  void GetChildren(const std::function<void(TComponent*)>& Proc,
                   const TComponent* Root) const override;

  TNotifyEvent OnClick;

 protected:
  void BeforeDestruction() noexcept override;

 private:
  friend class TMenu;
  void Detach() noexcept;
  void FreeItems() noexcept;

  TMenuItem* FParent = nullptr;
  TMenu* FMenu = nullptr;  // set on a menu's root item only
  std::vector<TMenuItem*> FItems;
  std::string FCaption;
  bool FChecked = false;
  bool FDefault = false;
  bool FEnabled = true;
  bool FVisible = true;
  bool FRadioItem = false;
  int FGroupIndex = 0;
  int FShortCut = 0;
};

class TMenu : public TComponent {
  KORVANE_CLASS(TMenu, TComponent)
 public:
  explicit TMenu(TComponent* AOwner);

  // The root item; the menu's entries are its items.
  TMenuItem* Items() const noexcept { return FItems; }

  void GetChildren(const std::function<void(TComponent*)>& Proc,
                   const TComponent* Root) const override;

 private:
  TMenuItem* FItems;
};

class TPopupMenu : public TMenu {
  KORVANE_CLASS(TPopupMenu, TMenu)
 public:
  explicit TPopupMenu(TComponent* AOwner);
  ~TPopupMenu() override;

  // AutoPopup, OnPopup (then the designer position).
  static void DeclareProperties(korvane::TPropertyList& P);

  bool AutoPopup() const noexcept { return FAutoPopup; }
  void SetAutoPopup(bool Value) noexcept { FAutoPopup = Value; }
  // The component the menu was last opened for (a control's context menu).
  TComponent* PopupComponent() const noexcept { return FPopupComponent; }
  void SetPopupComponent(TComponent* Value) noexcept { FPopupComponent = Value; }
  // Where the menu was last opened, in screen coordinates.
  int PopupX() const noexcept { return FPopupX; }
  int PopupY() const noexcept { return FPopupY; }

  // Opens the menu at a screen position: OnPopup runs, then the backend
  // shows it (see the head of this file).
  virtual void Popup(int X, int Y);

  TNotifyEvent OnPopup;

 protected:
  void BeforeDestruction() noexcept override;
  void Notification(TComponent* AComponent, TOperation Operation) override;

 private:
  TComponent* FPopupComponent = nullptr;
  bool FAutoPopup = true;
  int FPopupX = 0;
  int FPopupY = 0;
};

namespace korvane {

// The part of the user-interface backend that menus use.
class TMenuInterface {
 public:
  TMenuInterface() = default;
  TMenuInterface(const TMenuInterface&) = delete;
  TMenuInterface& operator=(const TMenuInterface&) = delete;
  virtual ~TMenuInterface() = default;

  // Shows a popup menu at a screen position. A backend that waits for the
  // person clicks the chosen item before returning.
  virtual void ShowPopupMenu(TPopupMenu& /*Menu*/, int /*X*/, int /*Y*/) {}
};

// The installed backend (a do-nothing one when none is).
TMenuInterface& MenuInterface();
// Installs a backend (not owned; nullptr for none). platform/controls/Forms.h's
// SetUserInterface calls it.
void SetMenuInterface(TMenuInterface* Backend) noexcept;

// The popup menu that was opened last and is still open (nullptr when none):
// a menu is open from Popup until an item of it is picked, it is closed, or
// it is freed.
TPopupMenu* OpenPopupMenu() noexcept;
void ClosePopupMenu() noexcept;
// Picks the item of the open popup menu with this caption (compared without
// its '&' and without regard to case; a path "Sub|Item" goes down submenus):
// the menu closes, then the item's Click runs. EInvalidOperation when no
// menu is open, or it has no such enabled, visible item.
void PickMenuItem(std::string_view Caption);

// A caption without its accelerator marks: "&Open" -> "Open", "&&" -> "&".
std::string StripHotkey(std::string_view Caption);
// The accelerator character of a caption, in upper case ("&Open" -> 'O');
// 0 when it has none.
char AcceleratorOf(std::string_view Caption) noexcept;

// Registers TMenuItem and TPopupMenu so that form files can name them.
// Calling it again does nothing.
void RegisterMenusClasses();

}  // namespace korvane
