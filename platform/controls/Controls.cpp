/*
 * Implements the model of the controls: the tree of parents and children, the layout, the tab
 * order, the focus, and the font and colour handed down from parent to child. A change goes
 * through a setter that stores the value, lets the parent lay its children out again where that
 * matters, and then tells the peer. The parent owns the lists FControls and FTabList, and
 * InsertControl and RemoveControl keep them in step with each child's FParent. The focused control
 * is kept in FFocused of the topmost control, so the code that moves, hides or frees a control
 * clears it there. During loading, layout and tab order wait for Loaded.
 */
#include "platform/controls/Controls.h"

#include <algorithm>
#include <climits>
#include <stdexcept>

#include "platform/core/Scopes.h"
#include "platform/core/TypInfo.h"

namespace korvane {

// Built on first use and then shared by the properties Cursor and DragCursor.
const TIdentMap& CursorIdents() {
  static const TIdentMap map(
      "TCursor",
      {{crDefault, "crDefault"},     {crNone, "crNone"},           {crArrow, "crArrow"},
       {crCross, "crCross"},         {crIBeam, "crIBeam"},         {crSizeNESW, "crSizeNESW"},
       {crSizeNS, "crSizeNS"},       {crSizeNWSE, "crSizeNWSE"},   {crSizeWE, "crSizeWE"},
       {crUpArrow, "crUpArrow"},     {crHourGlass, "crHourGlass"}, {crDrag, "crDrag"},
       {crNoDrop, "crNoDrop"},       {crHSplit, "crHSplit"},       {crVSplit, "crVSplit"},
       {crMultiDrag, "crMultiDrag"}, {crSQLWait, "crSQLWait"},     {crNo, "crNo"},
       {crAppStart, "crAppStart"},   {crHelp, "crHelp"},           {crHandPoint, "crHandPoint"},
       {crSizeAll, "crSizeAll"}});
  return map;
}

const TIdentMap& ModalResultIdents() {
  static const TIdentMap map("TModalResult", {{mrNone, "mrNone"},
                                              {mrOk, "mrOk"},
                                              {mrCancel, "mrCancel"},
                                              {mrAbort, "mrAbort"},
                                              {mrRetry, "mrRetry"},
                                              {mrIgnore, "mrIgnore"},
                                              {mrYes, "mrYes"},
                                              {mrNo, "mrNo"},
                                              {mrAll, "mrAll"}});
  return map;
}

namespace {

// Not owned; null means that no backend is set and ControlInterface falls back to a default
// object.
TControlInterface* GControlInterface = nullptr;
// Not owned; a TWinControl that goes away clears it if it points there.
TWinControl* GActiveWindow = nullptr;

}  // namespace

TControlInterface& ControlInterface() {
  static TControlInterface none;
  // Looked up on each call, so a backend set later takes effect at once, and a caller needs no
  // null test.
  return GControlInterface ? *GControlInterface : none;
}

void SetControlInterface(TControlInterface* Backend) noexcept {
  GControlInterface = Backend;
  SetMenuInterface(Backend);
}

TWinControl* ActiveWindow() noexcept {
  return GActiveWindow;
}

void SetActiveWindow(TWinControl* Window) noexcept {
  GActiveWindow = Window;
}

}  // namespace korvane

using korvane::TPoint;
using korvane::TRect;

// ---------------------------------------------------------------------------
// TControl

TControl::TControl(TComponent* AOwner) : TComponent(AOwner), FFont(std::make_unique<TFont>(this)) {
  // Edits made directly on the font object reach the control this way, not only those made through
  // a property.
  FFont->OnChange = [this](TObject* Sender) { FontChanged(Sender); };
}

TControl::~TControl() {
  // For a control destroyed without BeforeDestruction. After a normal delete FParent is already
  // null and the removal is skipped.
  TControl::LeavingWindow();
  if (FParent)
    FParent->RemoveControl(this);
}

void TControl::BeforeDestruction() noexcept {
  // The backend's widgets go first, while the control is still whole.
  DestroyPeers();
  // Must come before RemoveControl: the window whose focus has to be cleared is found by way of
  // FParent, which RemoveControl sets to null.
  LeavingWindow();
  if (FParent)
    FParent->RemoveControl(this);
  inherited::BeforeDestruction();
}

void TControl::Notification(TComponent* AComponent, TOperation Operation) {
  inherited::Notification(AComponent, Operation);
  if (Operation == opRemove && AComponent == FPopupMenu)
    FPopupMenu = nullptr;
}

void TControl::Loaded() {
  inherited::Loaded();
  // Takes the parent's font and colour as they are once reading is over, whatever they were when
  // the control was put in.
  if (FParent) {
    if (FParentFont)
      ParentFontChanged();
    if (FParentColor)
      ParentColorChanged();
  }
}

void TControl::SetParent(TWinControl* AParent) {
  if (FParent == AParent)
    return;
  if (AParent) {
    // Walks up from the new parent. If panel B stands inside panel A, putting A into B meets A on
    // the way and throws, before anything has changed. Without this the tree would hold a ring and
    // the walks to the top would not end.
    for (const TControl* c = AParent; c; c = c->FParent) {
      if (c == this)
        throw EInvalidOperation(Format("The control %s cannot stand inside itself",
                                       Name().empty() ? ClassName() : Name()));
    }
  }
  if (FParent) {
    LeavingWindow();
    // Its widgets stood in the old parent's: they go with the move.
    DestroyPeers();
    FParent->RemoveControl(this);
  }
  if (AParent) {
    // The control must have its parent before it can take over font and colour. The peer of the
    // parent is told last, so that it finds the control complete.
    AParent->InsertControl(this);
    if (FParentFont)
      ParentFontChanged();
    if (FParentColor)
      ParentColorChanged();
    AParent->Changed(korvane::TControlChange::Children);
  }
  Invalidate();
}

void TControl::SetPeer(std::unique_ptr<korvane::TControlPeer> Value) noexcept {
  FPeer = std::move(Value);
}

void TControl::DestroyPeers() noexcept {
  FPeer.reset();
}

TWinControl* TControl::TopLevel() const noexcept {
  const TControl* c = this;
  while (c->FParent)
    c = c->FParent;
  // Null when the topmost control is not a TWinControl, as for a graphic control without a parent.
  return dynamic_cast<TWinControl*>(const_cast<TControl*>(c));
}

TComponent* TControl::GetParentComponent() const {
  return FParent;
}

void TControl::SetParentComponent(TComponent* Value) {
  auto* parent = dynamic_cast<TWinControl*>(Value);
  // Remembers that the control was stored inside a component that can hold no controls.
  // TWinControl::Loaded reads this to keep it out of the tab order. A null Value leaves the
  // present parent alone.
  FStoredInsideOther = Value && !parent;
  if (parent)
    SetParent(parent);
}

void TControl::SetBounds(int ALeft, int ATop, int AWidth, int AHeight) {
  const korvane::TBounds bounds{ALeft, ATop, AWidth, AHeight};
  // Equal bounds end here, which also keeps repeated layouts from sending needless changes.
  if (bounds == FBounds)
    return;
  FBounds = bounds;
  // The new bounds are stored first because the parent's layout reads them. When the change comes
  // from that layout itself, the parent's Realign ignores the call.
  if (FParent && FAlign != alNone)
    FParent->ChildChanged(this);
  Changed(korvane::TControlChange::Bounds);
}

void TControl::SetClientWidth(int Value) {
  // The difference between Width and ClientWidth is the frame. At 200 wide with 192 inside, asking
  // for 300 sets 308.
  SetWidth(Width() - ClientWidth() + Value);
}

void TControl::SetClientHeight(int Value) {
  SetHeight(Height() - ClientHeight() + Value);
}

TPoint TControl::ClientOrigin() const {
  if (FParent) {
    // Adds up the places along the parents: a control at 5, 5 in a window at 10, 20 starts at 15,
    // 25.
    const TPoint o = FParent->ClientOrigin();
    return {o.X + Left(), o.Y + Top()};
  }
  return {Left(), Top()};
}

TPoint TControl::ClientToScreen(TPoint P) const {
  const TPoint o = ClientOrigin();
  return {o.X + P.X, o.Y + P.Y};
}

TPoint TControl::ScreenToClient(TPoint P) const {
  const TPoint o = ClientOrigin();
  return {P.X - o.X, P.Y - o.Y};
}

void TControl::SetAlign(TAlign Value) {
  if (FAlign == Value)
    return;
  const TAlign old = FAlign;
  FAlign = Value;
  // Leaving an alignment matters as much as taking one, since the neighbours then fill the space
  // that comes free.
  if (FParent && (old != alNone || Value != alNone))
    FParent->ChildChanged(this);
}

void TControl::RequestAlign() {
  if (FParent && FAlign != alNone)
    FParent->ChildChanged(this);
}

void TControl::SetVisible(bool Value) {
  if (FVisible == Value)
    return;
  FVisible = Value;
  // A hidden control takes no space in AlignControls, so an aligned one changes the layout when it
  // appears or goes.
  RequestAlign();
  Changed(korvane::TControlChange::Visible);
}

bool TControl::Showing() const noexcept {
  // One hidden ancestor is enough to hide the control, whatever its own flag says.
  for (const TControl* c = this; c; c = c->FParent) {
    if (!c->FVisible)
      return false;
  }
  return true;
}

void TControl::SetEnabled(bool Value) {
  if (FEnabled == Value)
    return;
  FEnabled = Value;
  Changed(korvane::TControlChange::Visible);
}

void TControl::SetCaption(const std::string& Value) {
  if (FCaption == Value)
    return;
  FCaption = Value;
  Invalidate();
}

bool TControl::ShowHint() const noexcept {
  // Asks upward until a control that does not follow its parent, or has none, answers with its own
  // flag.
  if (FParentShowHint && FParent)
    return FParent->ShowHint();
  return FShowHint;
}

void TControl::SetShowHint(bool Value) {
  FShowHint = Value;
  FParentShowHint = false;
}

void TControl::SetParentShowHint(bool Value) {
  if (FParentShowHint == Value)
    return;
  // Turning it off keeps what the control showed; turning it on follows the
  // parent again.
  if (!Value)
    FShowHint = ShowHint();
  FParentShowHint = Value;
}

void TControl::SetPopupMenu(TPopupMenu* Value) {
  if (FPopupMenu == Value)
    return;
  if (FPopupMenu)
    FPopupMenu->RemoveFreeNotification(this);
  FPopupMenu = Value;
  // The menu may be freed before the control; this makes Notification run then and clear the
  // pointer.
  if (Value)
    Value->FreeNotification(this);
}

void TControl::SetDragCursor(TCursor Value) {
  FDragCursor = Value;
}

void TControl::FontChanged(TObject* /*Sender*/) {
  // A font set on the control itself ends the following of the parent. A change that
  // ParentFontChanged copies in must not, and the flag tells the two apart.
  if (!FFollowingParentFont)
    FParentFont = false;
  Invalidate();
  if (auto* self = dynamic_cast<TWinControl*>(this)) {
    // Children that still follow take the new font, and their own FontChanged passes it on to the
    // next level down.
    for (TControl* c : self->FControls)
      c->ParentFontChanged();
  }
}

void TControl::ParentFontChanged() {
  if (!FParentFont || !FParent)
    return;
  // Holds only during Assign and is put back even if that throws.
  const korvane::TScopeValue following(FFollowingParentFont, true);
  FFont->Assign(FParent->Font());
}

void TControl::SetParentFont(bool Value) {
  FParentFont = Value;
  if (Value)
    ParentFontChanged();
}

void TControl::SetColor(TColor Value) {
  // Comes before the test for equality, so that setting the colour the control already shows still
  // stops it from following its parent.
  FParentColor = false;
  if (FColor == Value)
    return;
  FColor = Value;
  Invalidate();
  if (auto* self = dynamic_cast<TWinControl*>(this)) {
    for (TControl* c : self->FControls)
      c->ParentColorChanged();
  }
}

void TControl::ParentColorChanged() {
  if (!FParentColor || !FParent)
    return;
  SetColor(FParent->Color());
  // SetColor has just cleared the flag, as it does for a colour set directly, so the following is
  // switched on again.
  FParentColor = true;
}

void TControl::SetParentColor(bool Value) {
  FParentColor = Value;
  if (Value)
    ParentColorChanged();
}

void TControl::Click() {
  if (OnClick)
    OnClick(this);
}

void TControl::UserClick() {
  Click();
}

TControl* TControl::ControlAtPos(TPoint P, bool /*AllowDisabled*/) {
  // The point is in this control's own client coordinates, and null means that it lies outside.
  return ClientRect().Contains(P) ? this : nullptr;
}

// ---------------------------------------------------------------------------
// Published properties

void TControl::DeclareProperties(korvane::TPropertyList& P) {
  P.Integer("Left", &TControl::Left, &TControl::SetLeft);
  P.Integer("Top", &TControl::Top, &TControl::SetTop);
  P.Integer("Width", &TControl::Width, &TControl::SetWidth);
  P.Integer("Height", &TControl::Height, &TControl::SetHeight);
  P.Integer("Cursor", &TControl::Cursor, &TControl::SetCursor, crDefault)
      .Idents(korvane::CursorIdents());
  P.String("Hint", &TControl::Hint, &TControl::SetHint);
}

namespace {
using TDeclarer = void (*)(korvane::TPropertyList&);
struct TNamedDeclarer {
  std::string_view Name;
  TDeclarer Declare;
};

// Leaves an unknown name to the caller: TWinControl::Publish passes it on to TControl, and
// TControl::Publish throws.
template <std::size_t N>
bool DeclareNamed(korvane::TPropertyList& P, const TNamedDeclarer (&Table)[N],
                  std::string_view Name) {
  for (const TNamedDeclarer& d : Table) {
    if (d.Name == Name) {
      d.Declare(P);
      return true;
    }
  }
  return false;
}
}  // namespace

// Declares the named properties in the order of Names, not of the table, so each class sets its
// own order. A misspelt name throws as soon as the class declares its properties.
void TControl::Publish(korvane::TPropertyList& P, std::initializer_list<std::string_view> Names) {
  using L = korvane::TPropertyList;
  static const TNamedDeclarer table[] = {
      {"Align", [](L& p) { p.Enum("Align", &TControl::Align, &TControl::SetAlign, alNone); }},
      {"Caption", [](L& p) { p.String("Caption", &TControl::Caption, &TControl::SetCaption); }},
      {"DragCursor",
       [](L& p) {
         p.Integer("DragCursor", &TControl::DragCursor, &TControl::SetDragCursor, crDrag)
             .Idents(korvane::CursorIdents());
       }},
      {"DragMode",
       [](L& p) { p.Enum("DragMode", &TControl::DragMode, &TControl::SetDragMode, dmManual); }},
      {"Enabled",
       [](L& p) { p.Boolean("Enabled", &TControl::Enabled, &TControl::SetEnabled, true); }},
      {"Font", [](L& p) { p.Object("Font", &TControl::Font).Stored(&TControl::IsFontStored); }},
      {"ParentColor",
       [](L& p) {
         p.Boolean("ParentColor", &TControl::ParentColor, &TControl::SetParentColor, false);
       }},
      {"ParentFont",
       [](L& p) {
         p.Boolean("ParentFont", &TControl::ParentFont, &TControl::SetParentFont, true);
       }},
      {"ParentShowHint",
       [](L& p) {
         p.Boolean("ParentShowHint", &TControl::ParentShowHint, &TControl::SetParentShowHint, true);
       }},
      {"PopupMenu",
       [](L& p) { p.Component("PopupMenu", &TControl::PopupMenu, &TControl::SetPopupMenu); }},
      {"ShowHint",
       [](L& p) {
         p.Boolean("ShowHint", &TControl::ShowHint, &TControl::SetShowHint)
             .Stored(&TControl::IsShowHintStored);
       }},
      {"Visible",
       [](L& p) { p.Boolean("Visible", &TControl::Visible, &TControl::SetVisible, true); }},
      {"OnClick", [](L& p) { p.Event("OnClick", &TControl::OnClick); }},
      {"OnDblClick", [](L& p) { p.Event("OnDblClick", &TControl::OnDblClick); }},
      {"OnDragDrop", [](L& p) { p.Event("OnDragDrop", &TControl::OnDragDrop); }},
      {"OnDragOver", [](L& p) { p.Event("OnDragOver", &TControl::OnDragOver); }},
      {"OnEndDrag", [](L& p) { p.Event("OnEndDrag", &TControl::OnEndDrag); }},
      {"OnMouseDown", [](L& p) { p.Event("OnMouseDown", &TControl::OnMouseDown); }},
      {"OnMouseMove", [](L& p) { p.Event("OnMouseMove", &TControl::OnMouseMove); }},
      {"OnMouseUp", [](L& p) { p.Event("OnMouseUp", &TControl::OnMouseUp); }},
  };
  for (std::string_view name : Names) {
    if (!DeclareNamed(P, table, name))
      throw std::logic_error("TControl::Publish: no control property " + std::string(name));
  }
}

void TControl::PublishColor(korvane::TPropertyList& P, TColor Default) {
  P.Integer("Color", &TControl::Color, &TControl::SetColor, Default)
      .Idents(korvane::ColorIdents())
      .Stored(&TControl::IsColorStored);
}

void TWinControl::Publish(korvane::TPropertyList& P,
                          std::initializer_list<std::string_view> Names) {
  using L = korvane::TPropertyList;
  static const TNamedDeclarer table[] = {
      {"TabOrder",
       [](L& p) { p.Integer("TabOrder", &TWinControl::TabOrder, &TWinControl::SetTabOrder, -1); }},
      {"TabStop",
       [](L& p) { p.Boolean("TabStop", &TWinControl::TabStop, &TWinControl::SetTabStop, false); }},
      {"OnEnter", [](L& p) { p.Event("OnEnter", &TWinControl::OnEnter); }},
      {"OnExit", [](L& p) { p.Event("OnExit", &TWinControl::OnExit); }},
      {"OnKeyDown", [](L& p) { p.Event("OnKeyDown", &TWinControl::OnKeyDown); }},
  };
  for (std::string_view name : Names) {
    // Names go on one at a time, so that properties of both tables can be mixed and keep their
    // order.
    if (!DeclareNamed(P, table, name))
      TControl::Publish(P, {name});
  }
}

// ---------------------------------------------------------------------------
// TWinControl

TWinControl::TWinControl(TComponent* AOwner) : TControl(AOwner) {}

// Also here for controls that were not destroyed through delete.
TWinControl::~TWinControl() {
  FreeControls();
  TWinControl::LeavingWindow();
  if (korvane::GActiveWindow == this)
    korvane::GActiveWindow = nullptr;
}

void TWinControl::BeforeDestruction() noexcept {
  // The children go before the inherited call takes this control's own peer and parent away, so
  // each child is still removed from a whole parent and its widget goes before the one around it.
  FreeControls();
  if (korvane::GActiveWindow == this)
    korvane::GActiveWindow = nullptr;
  inherited::BeforeDestruction();
}

void TWinControl::DestroyPeers() noexcept {
  // Reaches the whole subtree, so a control that changes parent also drops the widgets of all that
  // stands inside it.
  for (TControl* c : FControls)
    c->DestroyPeers();
  TControl::DestroyPeers();
}

// The loop ends because each deleted control takes itself out of FControls through RemoveControl.
// Going from the back frees the last one put in first.
void TWinControl::FreeControls() noexcept {
  // A control takes the controls inside it with it, whoever owns them.
  while (!FControls.empty())
    delete FControls.back();
}

void TWinControl::LeavingWindow() noexcept {
  TControl::LeavingWindow();
  for (TControl* c : FControls)
    c->LeavingWindow();
  // Inside a window, the focus is cleared if it is on this control or on one within it. FFocused
  // is set directly, without SetFocusedControl, so neither OnExit nor a Focus change runs for a
  // control that is on its way out.
  if (TWinControl* window = TopLevel(); window && window != this) {
    if (window->FFocused && (window->FFocused == this || ContainsControl(window->FFocused)))
      window->FFocused = nullptr;
  } else if (FFocused && ContainsControl(FFocused)) {
    FFocused = nullptr;
  }
}

TControl* TWinControl::Controls(int Index) const {
  if (Index < 0 || Index >= ControlCount())
    ListIndexError(Index);
  return FControls[static_cast<std::size_t>(Index)];
}

bool TWinControl::ContainsControl(const TControl* Control) const noexcept {
  // Starts at the parent, so a control does not contain itself; callers that mean both test for
  // equality too. Null gives false.
  for (const TControl* c = Control ? Control->Parent() : nullptr; c; c = c->Parent()) {
    if (c == this)
      return true;
  }
  return false;
}

void TWinControl::InsertControl(TControl* Control) {
  FControls.push_back(Control);
  if (auto* win = dynamic_cast<TWinControl*>(Control)) {
    // If the second list cannot grow, the first gives its entry back, and the control is in both
    // lists or in neither.
    const korvane::TScopeFail undo([this] { FControls.pop_back(); });
    FTabList.push_back(win);
  }
  Control->FParent = this;
  if (Control->FAlign != alNone && Control->FVisible)
    Realign();
}

void TWinControl::RemoveControl(TControl* Control) noexcept {
  std::erase(FControls, Control);
  if (auto* win = dynamic_cast<TWinControl*>(Control))
    std::erase(FTabList, win);
  Control->FParent = nullptr;
  // The neighbours close the gap, unless this control is being destroyed itself and a layout would
  // be wasted. The function is noexcept, so an exception from the layout must stop here.
  if (Control->FAlign != alNone && !ComponentState().Contains(csDestroying)) {
    try {
      Realign();
    } catch (...) {
      // A layout that fails while a control leaves keeps the old bounds.
    }
  }
}

void TWinControl::GetChildren(const std::function<void(TComponent*)>& Proc,
                              const TComponent* Root) const {
  for (TControl* c : FControls) {
    // Controls with another owner are left out of what Root stores. Only the root adds what
    // TComponent lists.
    if (c->Owner() == Root)
      Proc(c);
  }
  if (Root == this)
    TComponent::GetChildren(Proc, Root);
}

TControl* TWinControl::ControlAtPos(TPoint P, bool AllowDisabled) {
  if (!ClientRect().Contains(P))
    return nullptr;
  // The last put in lies on top.
  for (auto it = FControls.rbegin(); it != FControls.rend(); ++it) {
    TControl* c = *it;
    // A child passed over here does not hide what lies below it, so the search goes on with the
    // next one down.
    if (!c->Visible() || (!c->Enabled() && !AllowDisabled))
      continue;
    if (c->Bounds().Rect().Contains(P)) {
      // The point is moved into the child's coordinates: 50, 40 over a child at 30, 30 becomes 20,
      // 10. A child may still answer null, and then the ones below it are tried.
      if (TControl* hit = c->ControlAtPos({P.X - c->Left(), P.Y - c->Top()}, AllowDisabled))
        return hit;
    }
  }
  return this;
}

// -- Layout

bool TWinControl::CanAlign() const noexcept {
  return FAlignDisabled == 0 && !FAligning && !ComponentState().Contains(csLoading) &&
         !ComponentState().Contains(csDestroying);
}

void TWinControl::Realign() {
  if (!CanAlign()) {
    // Requests made while a layout runs come from the bounds it sets on the children, so they are
    // dropped. Those held back for another reason are noted for EnableAlign.
    if (!FAligning)
      FAlignPending = true;
    return;
  }
  FAlignPending = false;
  TRect rect = ClientRect();
  AdjustClientRect(rect);
  // Set until the function ends, also on an exception; without it each child's SetBounds would
  // start the layout again.
  const korvane::TScopeValue aligning(FAligning, true);
  AlignControls(rect);
}

void TWinControl::EnableAlign() {
  // Disabling nests, so only the call that brings the count to zero lays out, and only if a
  // request came meanwhile. A surplus call does nothing.
  if (FAlignDisabled > 0 && --FAlignDisabled == 0 && FAlignPending)
    Realign();
}

void TWinControl::AdjustClientRect(TRect& /*Rect*/) const {}

void TWinControl::AlignControls(TRect Rect) {
  const bool designing = ComponentState().Contains(csDesigning);
  // Each group takes its strip from what the one before has left. In 200 by 100, an alTop control
  // 20 high gets the full width, an alLeft one 50 wide then gets the 80 below it, and alClient is
  // left with 150 by 80.
  for (TAlign align : {alTop, alBottom, alLeft, alRight, alClient}) {
    std::vector<TControl*> list;
    for (TControl* c : FControls) {
      if (c->FAlign == align && (c->FVisible || designing))
        list.push_back(c);
    }
    // Those of one alignment keep the order of their places.
    std::stable_sort(list.begin(), list.end(), [align](const TControl* a, const TControl* b) {
      switch (align) {
        case alTop:
          return a->Top() < b->Top();
        case alBottom:
          // Bottom and right sort by the far edge, outermost first, because the layout works
          // inward from there.
          return a->Top() + a->Height() > b->Top() + b->Height();
        case alLeft:
          return a->Left() < b->Left();
        case alRight:
          return a->Left() + a->Width() > b->Left() + b->Width();
        default:
          return false;
      }
    });
    for (TControl* c : list) {
      // The strips can use up more than there is; a child then gets size 0 and not a negative one.
      const int w = std::max(0, Rect.Width());
      const int h = std::max(0, Rect.Height());
      switch (align) {
        case alTop:
          c->SetBounds(Rect.Left, Rect.Top, w, c->Height());
          // Height is read again after SetBounds, so the strip matches the size the child ended up
          // with.
          Rect.Top += c->Height();
          break;
        case alBottom:
          c->SetBounds(Rect.Left, Rect.Bottom - c->Height(), w, c->Height());
          Rect.Bottom -= c->Height();
          break;
        case alLeft:
          c->SetBounds(Rect.Left, Rect.Top, c->Width(), h);
          Rect.Left += c->Width();
          break;
        case alRight:
          c->SetBounds(Rect.Right - c->Width(), Rect.Top, c->Width(), h);
          Rect.Right -= c->Width();
          break;
        default:
          // Rect does not shrink here, so several alClient controls lie on top of one another in
          // the same place.
          c->SetBounds(Rect.Left, Rect.Top, w, h);
          break;
      }
    }
  }
}

void TWinControl::ChildChanged(TControl* /*Child*/) {
  Realign();
}

void TWinControl::SetBounds(int ALeft, int ATop, int AWidth, int AHeight) {
  // Compared before the base call overwrites the old size. A mere move leaves the children where
  // they are, as their places are relative to this control.
  const bool resized = AWidth != Width() || AHeight != Height();
  TControl::SetBounds(ALeft, ATop, AWidth, AHeight);
  if (resized)
    Realign();
}

void TWinControl::Loaded() {
  // Taken before the inherited call, so that the test below does not depend on what that call does
  // to csLoading.
  const bool reading = ComponentState().Contains(csLoading);
  inherited::Loaded();
  if (reading) {
    // The controls written directly inside the root come back without a
    // parent (only deeper ones are given theirs while reading).
    for (int i = 0; i < ComponentCount(); ++i) {
      auto* c = dynamic_cast<TControl*>(Components(i));
      if (c && !c->Parent() && c->ComponentState().Contains(csLoading)) {
        c->SetParent(this);
        // One stored inside a component that holds no controls (of a
        // class the program lacks) keeps the place it has among what that
        // one stores, out of this one's tab order.
        if (auto* win = dynamic_cast<TWinControl*>(c); win && c->FStoredInsideOther)
          std::erase(FTabList, win);
      }
    }
  }
  // The places in the tab order that the children asked for while read.
  // Children that were not read now (the others of a control read back
  // into its parent) keep theirs; those read take the places they ask for
  // among them.
  std::vector<TWinControl*> read, kept;
  for (TWinControl* c : FTabList)
    (c->ComponentState().Contains(csLoading) ? read : kept).push_back(c);
  const auto wanted = [](const TWinControl* c) {
    // No wish counts as the largest, so those children go last. Wishes of 1, none and 0 for A, B
    // and C give C, A, B, and equal wishes keep the order of arrival.
    return c->FWantedTabOrder < 0 ? INT_MAX : c->FWantedTabOrder;
  };
  std::stable_sort(read.begin(), read.end(), [&](const TWinControl* a, const TWinControl* b) {
    return wanted(a) < wanted(b);
  });
  if (kept.empty()) {
    FTabList = std::move(read);
  } else {
    for (TWinControl* c : read) {
      // Works because the wishes come in rising order, so a later insertion does not push an
      // earlier one from its place. With X, Y kept and A wanting 1, the result is X, A, Y; a wish
      // past the end is cut to the end.
      const auto at = std::min<std::size_t>(static_cast<std::size_t>(wanted(c)), kept.size());
      kept.insert(kept.begin() + static_cast<std::ptrdiff_t>(at), c);
    }
    FTabList = std::move(kept);
  }
  for (TWinControl* c : FTabList)
    c->FWantedTabOrder = -1;
  Realign();
}

// -- Tab order

int TWinControl::TabOrder() const noexcept {
  if (!Parent())
    return FWantedTabOrder;
  const auto& list = Parent()->FTabList;
  const auto it = std::find(list.begin(), list.end(), this);
  return it == list.end() ? FWantedTabOrder : static_cast<int>(it - list.begin());
}

void TWinControl::SetTabOrder(int Value) {
  // While loading, the siblings may not all be there yet, so the wish is only noted and the
  // parent's Loaded sorts it out.
  if (ComponentState().Contains(csLoading) || !Parent()) {
    FWantedTabOrder = Value;
    return;
  }
  auto& list = Parent()->FTabList;
  const auto it = std::find(list.begin(), list.end(), this);
  if (it == list.end()) {
    FWantedTabOrder = Value;
    return;
  }
  const int current = static_cast<int>(it - list.begin());
  const int last = static_cast<int>(list.size()) - 1;
  const int place = std::clamp(Value, 0, last);
  if (place == current)
    return;
  list.erase(list.begin() + current);
  // Counted after the removal, so the control ends up exactly at place: moving A in A, B, C, D to
  // 2 gives B, C, A, D.
  list.insert(list.begin() + place, this);
}

std::vector<TWinControl*> TWinControl::TabOrderList() const {
  std::vector<TWinControl*> list;
  for (TWinControl* c : FTabList) {
    list.push_back(c);
    // Each control is followed at once by those inside it, so tabbing goes through a panel's
    // contents before it reaches the panel's next neighbour.
    const std::vector<TWinControl*> inner = c->TabOrderList();
    list.insert(list.end(), inner.begin(), inner.end());
  }
  return list;
}

namespace {
TWinControl* FindNext(const TWinControl* Self, const std::vector<TWinControl*>& List,
                      TWinControl* Current, bool GoForward, bool CheckTabStop, bool CheckParent) {
  const int count = static_cast<int>(List.size());
  if (count == 0)
    return nullptr;
  const auto it = std::find(List.begin(), List.end(), Current);
  // When Current is not in the list, the start is chosen so that the first step lands on the first
  // control going forward, or on the last going back.
  int start = it == List.end() ? (GoForward ? count - 1 : 0) : static_cast<int>(it - List.begin());
  int i = start;
  do {
    // Wraps around and tests the start last, so Current itself is returned when it is the only one
    // that fits.
    i = GoForward ? (i + 1) % count : (i + count - 1) % count;
    TWinControl* c = List[static_cast<std::size_t>(i)];
    if (c->CanFocus() && (c->TabStop() || !CheckTabStop) && (!CheckParent || c->Parent() == Self))
      return c;
  } while (i != start);
  return nullptr;
}
}  // namespace

TWinControl* TWinControl::FindNextControl(TWinControl* Current, bool GoForward,
                                          bool CheckTabStop) const {
  return FindNext(this, TabOrderList(), Current, GoForward, CheckTabStop, false);
}

void TWinControl::SelectNext(TWinControl* Current, bool GoForward, bool CheckTabStop) {
  // Without the tab stop test, only this control's own children take part
  // (the arrow keys among the buttons of a group).
  if (TWinControl* next =
          FindNext(this, TabOrderList(), Current, GoForward, CheckTabStop, !CheckTabStop))
    next->SetFocus();
}

// -- Focus

TWinControl* TWinControl::FocusedControl() const noexcept {
  // The focus belongs to the window, so each window remembers its own, active or not.
  const TWinControl* window = TopLevel();
  return window ? window->FFocused : nullptr;
}

bool TWinControl::Focused() const noexcept {
  return FocusedControl() == this;
}

bool TWinControl::CanFocus() const {
  // The loop stops short of the topmost control, whose own visibility and enabled state do not
  // count here.
  for (const TControl* c = this; c->Parent(); c = c->Parent()) {
    if (!c->Visible() || !c->Enabled())
      return false;
  }
  return true;
}

void TWinControl::SetFocus() {
  TWinControl* window = TopLevel();
  // The window becomes active even if the focus is then refused. Focusing the window itself ends
  // there and leaves its focused control as it was.
  korvane::SetActiveWindow(window);
  if (window == this)
    return;
  if (!CanFocus())
    throw EInvalidOperation("Cannot focus a disabled or invisible window");
  window->SetFocusedControl(this);
}

void TWinControl::SetFocusedControl(TWinControl* Control) {
  if (FFocused == Control)
    return;
  TWinControl* old = FFocused;
  // Stored before anyone is told, so that peers and event handlers already see the new focus.
  FFocused = Control;
  if (old)
    old->Changed(korvane::TControlChange::Focus);
  if (Control)
    Control->Changed(korvane::TControlChange::Focus);
  if (old)
    old->DoExit();
  // OnExit may have moved the focus on; the control then no longer has it and must not get
  // OnEnter.
  if (Control && FFocused == Control)
    Control->DoEnter();
}

void TWinControl::DoEnter() {
  if (OnEnter)
    OnEnter(this);
}

void TWinControl::DoExit() {
  if (OnExit)
    OnExit(this);
}

void TWinControl::SetVisible(bool Value) {
  TControl::SetVisible(Value);
  // A hidden control cannot keep the focus, for itself or for one inside it. Unlike LeavingWindow,
  // this goes through SetFocusedControl, so OnExit runs, and the control is already hidden by
  // then.
  if (!Value) {
    TWinControl* window = TopLevel();
    if (window && window != this && window->FFocused &&
        (window->FFocused == this || ContainsControl(window->FFocused)))
      window->SetFocusedControl(nullptr);
  }
}

void TWinControl::SetEnabled(bool Value) {
  TControl::SetEnabled(Value);
  // The same for a disabled control, since CanFocus would refuse it and all that stands inside it.
  if (!Value) {
    TWinControl* window = TopLevel();
    if (window && window != this && window->FFocused &&
        (window->FFocused == this || ContainsControl(window->FFocused)))
      window->SetFocusedControl(nullptr);
  }
}
