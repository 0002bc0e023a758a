/*
 * Keeps a tree of menu items, where an item deletes the items below it, and remembers which popup
 * menu is open. Each menu has a root item that points back to it, and an item finds its menu by
 * climbing to that root. Popup records the menu in GOpenPopup and hands the display to the
 * installed backend. PickMenuItem then walks down from that menu's root by caption, forgets the
 * menu and clicks the item it reached.
 */
#include "platform/controls/Menus.h"
#include <cctype>

#include <algorithm>

#include "platform/core/TypInfo.h"

// ---------------------------------------------------------------------------
// TMenuItem

TMenuItem::TMenuItem(TComponent* AOwner) : TComponent(AOwner) {}

// Also here for items that were not destroyed through delete.
TMenuItem::~TMenuItem() {
  // After BeforeDestruction has run, the list is empty and the parent null, so both calls do
  // nothing.
  FreeItems();
  Detach();
}

void TMenuItem::BeforeDestruction() noexcept {
  FreeItems();
  Detach();
  inherited::BeforeDestruction();
}

void TMenuItem::FreeItems() noexcept {
  // An item takes the items below it with it, whoever owns them.
  while (!FItems.empty()) {
    TMenuItem* item = FItems.back();
    FItems.pop_back();
    // With the item already off the list and its parent cleared, its own Detach finds nothing to
    // erase here while the loop is running.
    item->FParent = nullptr;
    delete item;
  }
}

void TMenuItem::Detach() noexcept {
  if (FParent) {
    std::erase(FParent->FItems, this);
    FParent = nullptr;
  }
}

TMenuItem* TMenuItem::Items(int Index) const {
  if (Index < 0 || Index >= Count())
    ListIndexError(Index);
  return FItems[static_cast<std::size_t>(Index)];
}

int TMenuItem::IndexOf(const TMenuItem* Item) const noexcept {
  const auto it = std::find(FItems.begin(), FItems.end(), Item);
  return it == FItems.end() ? -1 : static_cast<int>(it - FItems.begin());
}

void TMenuItem::Add(TMenuItem* Item) {
  Insert(Count(), Item);
}

void TMenuItem::Insert(int Index, TMenuItem* Item) {
  if (!Item)
    throw EInvalidOperation("Cannot insert a nil menu item");
  // Climbing from this item to the root refuses both the item itself and its ancestors. A cycle
  // would keep GetParentMenu climbing forever.
  for (const TMenuItem* p = this; p; p = p->FParent) {
    if (p == Item)
      throw EInvalidOperation(Format("Cannot insert the menu item %s below itself", Item->Name()));
  }
  // Index counts positions before the item leaves its old place. With A, B, C, inserting A at 2
  // becomes 1 once A is out, giving B, A, C; Add(A) turns 3 into 2 and moves A to the end.
  if (Item->FParent == this && Index > IndexOf(Item))
    --Index;
  Item->Detach();
  if (Index < 0 || Index > Count())
    ListIndexError(Index);
  FItems.insert(FItems.begin() + Index, Item);
  Item->FParent = this;
}

void TMenuItem::Remove(TMenuItem* Item) {
  if (!Item || Item->FParent != this)
    throw EInvalidOperation("The menu item is not below this one");
  Item->Detach();
}

TMenu* TMenuItem::GetParentMenu() const noexcept {
  const TMenuItem* root = this;
  while (root->FParent)
    root = root->FParent;
  return root->FMenu;
}

void TMenuItem::Click() {
  if (FEnabled && OnClick)
    OnClick(this);
}

TComponent* TMenuItem::GetParentComponent() const {
  // Items directly below the root name the menu as their parent, so the root stays hidden;
  // SetParentComponent does the reverse.
  if (FParent && FParent->FMenu)
    return FParent->FMenu;
  return FParent;
}

void TMenuItem::SetParentComponent(TComponent* Value) {
  if (auto* menu = dynamic_cast<TMenu*>(Value)) {
    menu->Items()->Add(this);
  } else if (auto* item = dynamic_cast<TMenuItem*>(Value)) {
    item->Add(this);
  }
}

void TMenuItem::GetChildren(const std::function<void(TComponent*)>& Proc,
                            const TComponent* Root) const {
  for (TMenuItem* item : FItems) {
    // An item with another owner is passed over, and the items below it are not looked at here.
    if (item->Owner() == Root)
      Proc(item);
  }
}

void TMenuItem::DeclareProperties(korvane::TPropertyList& P) {
  P.String("Caption", &TMenuItem::Caption, &TMenuItem::SetCaption);
  P.Boolean("Checked", &TMenuItem::Checked, &TMenuItem::SetChecked, false);
  P.Boolean("Default", &TMenuItem::Default, &TMenuItem::SetDefault, false);
  P.Boolean("Enabled", &TMenuItem::Enabled, &TMenuItem::SetEnabled, true);
  P.Integer("GroupIndex", &TMenuItem::GroupIndex, &TMenuItem::SetGroupIndex, 0);
  P.Boolean("RadioItem", &TMenuItem::RadioItem, &TMenuItem::SetRadioItem, false);
  P.Integer("ShortCut", &TMenuItem::ShortCut, &TMenuItem::SetShortCut, 0);
  P.Boolean("Visible", &TMenuItem::Visible, &TMenuItem::SetVisible, true);
  P.Event("OnClick", &TMenuItem::OnClick);
}

// ---------------------------------------------------------------------------
// TMenu, TPopupMenu

TMenu::TMenu(TComponent* AOwner) : TComponent(AOwner), FItems(new TMenuItem(this)) {
  FItems->FMenu = this;
}

void TMenu::GetChildren(const std::function<void(TComponent*)>& Proc,
                        const TComponent* Root) const {
  FItems->GetChildren(Proc, Root);
}

namespace {
TPopupMenu* GOpenPopup = nullptr;
korvane::TMenuInterface* GMenuInterface = nullptr;
}  // namespace

TPopupMenu::TPopupMenu(TComponent* AOwner) : TMenu(AOwner) {}

TPopupMenu::~TPopupMenu() {
  if (GOpenPopup == this)
    GOpenPopup = nullptr;
}

void TPopupMenu::BeforeDestruction() noexcept {
  if (GOpenPopup == this)
    GOpenPopup = nullptr;
  if (FPopupComponent)
    FPopupComponent->RemoveFreeNotification(this);
  FPopupComponent = nullptr;
  inherited::BeforeDestruction();
}

void TPopupMenu::Notification(TComponent* AComponent, TOperation Operation) {
  inherited::Notification(AComponent, Operation);
  // Dropping the pointer here keeps BeforeDestruction from calling a component that is gone.
  if (Operation == opRemove && AComponent == FPopupComponent)
    FPopupComponent = nullptr;
}

void TPopupMenu::Popup(int X, int Y) {
  FPopupX = X;
  FPopupY = Y;
  // The handler runs before the menu is shown and can already read the stored position.
  if (OnPopup)
    OnPopup(this);
  GOpenPopup = this;
  korvane::MenuInterface().ShowPopupMenu(*this, X, Y);
}

void TPopupMenu::DeclareProperties(korvane::TPropertyList& P) {
  P.Boolean("AutoPopup", &TPopupMenu::AutoPopup, &TPopupMenu::SetAutoPopup, true);
  P.Event("OnPopup", &TPopupMenu::OnPopup);
}

namespace korvane {

TMenuInterface& MenuInterface() {
  static TMenuInterface none;
  return GMenuInterface ? *GMenuInterface : none;
}

// The backend is not owned and must outlive its use; null brings back the fallback in
// MenuInterface.
void SetMenuInterface(TMenuInterface* Backend) noexcept {
  GMenuInterface = Backend;
}

TPopupMenu* OpenPopupMenu() noexcept {
  return GOpenPopup;
}

// Only forgets the menu; the backend is not told.
void ClosePopupMenu() noexcept {
  GOpenPopup = nullptr;
}

// A doubled ampersand yields one, a single one is dropped, also at the end: "Cut && &Paste" gives
// "Cut & Paste".
std::string StripHotkey(std::string_view Caption) {
  std::string out;
  out.reserve(Caption.size());
  for (std::size_t i = 0; i < Caption.size(); ++i) {
    if (Caption[i] == '&') {
      if (i + 1 < Caption.size() && Caption[i + 1] == '&')
        out += Caption[++i];
      continue;
    }
    out += Caption[i];
  }
  return out;
}

// Skips doubled ampersands, so "A && &b" gives 'B'. A lone ampersand at the end gives 0.
char AcceleratorOf(std::string_view Caption) noexcept {
  for (std::size_t i = 0; i + 1 < Caption.size(); ++i) {
    if (Caption[i] != '&')
      continue;
    if (Caption[i + 1] != '&')
      return static_cast<char>(std::toupper(static_cast<unsigned char>(Caption[i + 1])));
    ++i;
  }
  return 0;
}

// Caption is a path separated by bars: "File|Open" first finds "File" below the root, then "Open"
// below that. Hidden and disabled items are passed over at each level, and the first match wins.
// When a part is not found, the menu stays open.
void PickMenuItem(std::string_view Caption) {
  TPopupMenu* menu = GOpenPopup;
  if (!menu)
    throw EInvalidOperation(
        Format("Cannot pick the menu item '%s': no popup menu is open", Caption));
  TMenuItem* item = menu->Items();
  std::string_view rest = Caption;
  while (item) {
    const std::size_t bar = rest.find('|');
    const std::string_view part = rest.substr(0, bar);
    TMenuItem* found = nullptr;
    for (int i = 0; i < item->Count() && !found; ++i) {
      TMenuItem* sub = item->Items(i);
      if (sub->Visible() && sub->Enabled() && SameText(StripHotkey(sub->Caption()), part))
        found = sub;
    }
    if (!found) {
      throw EInvalidOperation(Format("The popup menu %s has no enabled item '%s'",
                                     menu->Name().empty() ? menu->ClassName() : menu->Name(),
                                     Caption));
    }
    item = found;
    if (bar == std::string_view::npos)
      break;
    rest = rest.substr(bar + 1);
  }
  // Cleared before the click, so that a popup menu opened by the handler stays recorded.
  GOpenPopup = nullptr;
  item->Click();
}

void RegisterMenusClasses() {
  RegisterClasses({TMenuItem::StaticClass(), TPopupMenu::StaticClass()});
}

}  // namespace korvane
