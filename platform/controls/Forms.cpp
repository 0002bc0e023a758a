/*
 * Gives forms and data modules their run-time behaviour and sends what a person is shown or asked
 * to one replaceable user-interface backend. A form joins the open module list as it is
 * constructed, is filled from the resources of its class chain, has its fields bound to
 * components, and then runs OnCreate. ShowModal places the form, makes it active and visible, runs
 * OnShow and hands it to the backend, whose base version runs queued scripts in place of a person.
 * The backend, Application, Screen and the open module list are shared by the whole program. Code
 * that lists modules or changes the cursor checks Screen first, because modules can exist before
 * it is made or after it is gone.
 */
#include "platform/controls/Forms.h"

#include <algorithm>
#include <iostream>

#include "platform/controls/FormsPort.h"
#include "platform/core/ModuleList.h"
#include "platform/core/Resources.h"
#include "platform/core/Scopes.h"
#include "platform/core/TypInfo.h"
#include "platform/streaming/Streaming.h"

namespace korvane {

namespace {
// The caption comes first, then the component name, then the class name, so an error message can
// still identify a form that has neither of the first two.
std::string FormTitle(const TCustomForm& Form) {
  if (!Form.Caption().empty())
    return Form.Caption();
  return Form.Name().empty() ? std::string(Form.ClassName()) : Form.Name();
}
}  // namespace

TModalResult TUserInterface::ShowModal(TCustomForm& Form) {
  if (FModalScripts.empty()) {
    throw EInvalidOperation(Format(
        "Cannot show the form '%s' modally: no user interface is running and no script is waiting "
        "for it",
        FormTitle(Form)));
  }
  // The script is taken off the queue before it runs. With scripts A and B waiting, a second form
  // that A opens therefore gets B and not A again.
  const std::function<void(TCustomForm&)> script = std::move(FModalScripts.front());
  FModalScripts.pop_front();
  script(Form);
  // Only a modal result counts as closing. The exception passes through TCustomForm::ShowModal,
  // whose scope exit still hides the form and reactivates the earlier window.
  if (Form.ModalResult() == mrNone) {
    throw EInvalidOperation(
        Format("The script for the form '%s' returned without closing it", FormTitle(Form)));
  }
  return Form.ModalResult();
}

void TUserInterface::PushModalScript(std::function<void(TCustomForm&)> Script) {
  // An empty function is refused here, where the caller can be found, because calling it later in
  // ShowModal would throw std::bad_function_call.
  if (!Script)
    throw EInvalidOperation("A modal script must do something");
  FModalScripts.push_back(std::move(Script));
}

bool TUserInterface::LoginDialog(const std::string& DatabaseName, std::string& /*UserName*/,
                                 std::string& /*Password*/) {
  // Throws rather than returning false, since false stands for a person who cancelled, and here
  // nobody was asked.
  throw Exception(
      Format("the server asks for a password and no user interface is running to ask for the "
             "password of database '%s'; give it in the password file (~/.pgpass or PGPASSFILE), "
             "PGPASSWORD or a service file",
             DatabaseName));
}

bool LoginThroughUserInterface(const std::string& DatabaseName, std::string& UserName,
                               std::string& Password) {
  return UserInterface().LoginDialog(DatabaseName, UserName, Password);
}

THeadlessInterface::THeadlessInterface() : FOut(&std::cerr) {}
// The stream is borrowed, not owned, so it must outlive this backend.
THeadlessInterface::THeadlessInterface(std::ostream& Out) : FOut(&Out) {}

void THeadlessInterface::ShowException(const Exception& E) {
  *FOut << ExceptionDisplayText(E) << '\n';
  FOut->flush();
}

int THeadlessInterface::MessageDlg(const std::string& Msg, TMsgDlgType DlgType,
                                   TMsgDlgButtons Buttons, int /*HelpCtx*/) {
  *FOut << MsgDlgCaption(DlgType) << ": " << Msg << '\n';
  FOut->flush();
  // Nobody can answer: take the first button, as a person pressing Enter would.
  static constexpr std::pair<TMsgDlgBtn, int> kResults[] = {
      {mbOK, mrOk},       {mbYes, mrYes},     {mbNo, mrNo},         {mbCancel, mrCancel},
      {mbAbort, mrAbort}, {mbRetry, mrRetry}, {mbIgnore, mrIgnore}, {mbAll, mrAll}};
  // The order of the table decides, not the order in which the caller named the buttons: a box
  // with mbNo and mbYes answers mrYes. A set that holds none of the tabled buttons, such as an
  // empty one, falls through to mrNone.
  for (const auto& [button, result] : kResults) {
    if (Buttons.Contains(button))
      return result;
  }
  return mrNone;
}

namespace {
// The static is built on first use, so code that runs during the initialization of other globals
// can already ask for the backend.
std::unique_ptr<TUserInterface>& Backend() {
  // The controls and menus reach the same backend through the seam's lower
  // parts.
  static std::unique_ptr<TUserInterface> backend = [] {
    auto initial = port::NewDefaultInterface();
    // The lower layer keeps its own access to the backend through this raw pointer, so each
    // replacement has to set it again, as SetUserInterface does.
    SetControlInterface(initial.get());
    return initial;
  }();
  return backend;
}
}  // namespace

TUserInterface& UserInterface() {
  return *Backend();
}

std::unique_ptr<TUserInterface> SetUserInterface(std::unique_ptr<TUserInterface> Backend_) {
  // Null means a new default backend, so a scope that hands back nothing still leaves one
  // installed.
  if (!Backend_)
    Backend_ = port::NewDefaultInterface();
  // After the swap the parameter holds the previous backend, which stays alive until the caller
  // drops the returned pointer. The lower layer is therefore switched over before the old object
  // can be destroyed. A reference taken earlier from UserInterface() is good only as long as the
  // caller keeps that object.
  std::swap(Backend(), Backend_);
  SetControlInterface(Backend().get());
  return Backend_;
}

std::string ExceptionDisplayText(const Exception& E) {
  std::string text = E.Message();
  // "Disk full" is shown as "Disk full.", while an empty message stays empty.
  if (!text.empty() && text.back() != '.')
    text += '.';
  return text;
}

void RegisterFormsClasses() {
  RegisterClasses({TDataModule::StaticClass(), TForm::StaticClass()});
}

}  // namespace korvane

// ---------------------------------------------------------------------------

TApplication::TApplication(TComponent* AOwner) : TComponent(AOwner) {}

void TApplication::ShowException(const Exception& E) {
  korvane::UserInterface().ShowException(E);
}

// The open module list is made first, so that it outlives the screen.
TScreen::TScreen(TComponent* AOwner) : TComponent(AOwner) {
  korvane::OpenModules(korvane::TModuleKind::Form);
}

// The modules still open stop being listed: they no longer reach a screen
// to take themselves out.
TScreen::~TScreen() {
  // Only the global screen empties the list; destroying another TScreen leaves it alone. With
  // Screen null, entries that leave later skip the list altogether.
  if (Screen == this) {
    Screen = nullptr;
    korvane::ClearOpenModules();
  }
}

int TScreen::FormCount() const noexcept {
  return static_cast<int>(korvane::OpenModules(korvane::TModuleKind::Form).size());
}

TCustomForm* TScreen::Forms(int Index) const {
  if (Index < 0 || Index >= FormCount())
    ListIndexError(Index);
  // The cast is unchecked and relies on the Form kind being used for TCustomForm objects alone, as
  // AddForm does.
  return static_cast<TCustomForm*>(
      korvane::OpenModules(korvane::TModuleKind::Form)[static_cast<size_t>(Index)]);
}

int TScreen::DataModuleCount() const noexcept {
  return static_cast<int>(korvane::OpenModules(korvane::TModuleKind::DataModule).size());
}

TDataModule* TScreen::DataModules(int Index) const {
  if (Index < 0 || Index >= DataModuleCount())
    ListIndexError(Index);
  return static_cast<TDataModule*>(
      korvane::OpenModules(korvane::TModuleKind::DataModule)[static_cast<size_t>(Index)]);
}

void TScreen::SetCursor(TCursor Value) {
  if (FCursor == Value)
    return;
  // The value is recorded before the backend hears of it, and a repeated value returns above
  // without a call.
  FCursor = Value;
  korvane::UserInterface().CursorChanged(Value);
}

korvane::TCursorScope::TCursorScope(TCursor Cursor) {
  if (Screen) {
    // Each scope saves the cursor it finds, so nested scopes must end in reverse order: an inner
    // scope gives back the outer one's cursor, and the outer one the original.
    FSaved = Screen->Cursor();
    Screen->SetCursor(Cursor);
    FSet = true;
  }
}

void korvane::TCursorScope::Restore() noexcept {
  if (!FSet)
    return;
  // Cleared first, so that the destructor running after an explicit Restore does not overwrite a
  // cursor set in between.
  FSet = false;
  if (Screen) {
    try {
      Screen->SetCursor(FSaved);
    } catch (...) {  // a cursor that cannot be shown is no reason to fail
    }
  }
}

void TScreen::AddForm(TCustomForm* Form) {
  korvane::AddOpenModule(Form, korvane::TModuleKind::Form);
}
void TScreen::RemoveForm(TCustomForm* Form) noexcept {
  korvane::RemoveOpenModule(Form);
}
void TScreen::AddDataModule(TDataModule* DataModule) {
  korvane::AddOpenModule(DataModule, korvane::TModuleKind::DataModule);
}
void TScreen::RemoveDataModule(TDataModule* DataModule) noexcept {
  korvane::RemoveOpenModule(DataModule);
}

// The application and the screen live as long as the program.
namespace {
// Members are destroyed in reverse order, so the screen goes before the application.
struct Globals {
  std::unique_ptr<TApplication> application{new TApplication(nullptr)};
  std::unique_ptr<TScreen> screen{new TScreen(nullptr)};
};
Globals& TheGlobals() {
  static Globals globals;
  return globals;
}
}  // namespace

TApplication* Application = TheGlobals().application.get();
// Until this initializer runs the pointer is null, so a module built by an earlier static
// initializer is not listed.
TScreen* Screen = TheGlobals().screen.get();

// ---------------------------------------------------------------------------

namespace korvane {

// A form passes itself from its own constructor, before its remaining members and derived parts
// exist. It can be listed at this point but must not be used as a finished form.
TScreenEntry::TScreenEntry(TCustomForm* Form) : FForm(Form) {
  if (Screen)
    Screen->AddForm(Form);
}

TScreenEntry::TScreenEntry(TDataModule* Module) : FModule(Module) {
  if (Screen)
    Screen->AddDataModule(Module);
}

void TScreenEntry::Leave() noexcept {
  if (Screen) {
    if (FForm)
      Screen->RemoveForm(FForm);
    if (FModule)
      Screen->RemoveDataModule(FModule);
  }
  // Clearing both pointers makes further calls harmless; BeforeDestruction, the module's
  // destructor and the entry's own destructor may each call Leave.
  FForm = nullptr;
  FModule = nullptr;
}

}  // namespace korvane

TCustomForm::TCustomForm(TComponent* AOwner) : TWinControl(AOwner), FScreenEntry(this) {
  // A form starts hidden, because ShowModal refuses one that is already visible.
  TControl::SetVisible(false);
  SetParentFont(false);
  SetBounds(0, 0, 320, 240);
}

// Also here for forms that were not destroyed through delete.
TCustomForm::~TCustomForm() {
  FScreenEntry.Leave();
}

void TCustomForm::BeforeDestruction() noexcept {
  // Leaving the list before OnDestroy means that a handler walking Screen's forms no longer meets
  // the one being destroyed.
  FScreenEntry.Leave();
  if (OnDestroy) {
    try {
      OnDestroy(this);
    } catch (...) {
      // Nothing can be reported from a destruction.
    }
  }
  inherited::BeforeDestruction();
}

void TCustomForm::Notification(TComponent* AComponent, TOperation Operation) {
  inherited::Notification(AComponent, Operation);
  if (Operation != opRemove)
    return;
  // Both pointers refer to controls that may be destroyed first, and FreeNotification was
  // requested on them for this purpose. If the earlier window goes away during a modal run,
  // ShowModal finds null here and not a dangling pointer.
  if (AComponent == FPendingActive)
    FPendingActive = nullptr;
  if (AComponent == FActiveBefore)
    FActiveBefore = nullptr;
}

void TCustomForm::Loaded() {
  inherited::Loaded();
  if (TWinControl* active = FPendingActive) {
    FPendingActive = nullptr;
    active->RemoveFreeNotification(this);
    // This has to follow inherited::Loaded: while csLoading is set, SetActiveControl would only
    // store the control again instead of focusing it.
    SetActiveControl(active);
  }
}

// Frames of the classic window look, in pixels.
int TCustomForm::FrameWidth() const noexcept {
  switch (FBorderStyle) {
    case bsNone:
      return 0;
    case bsSizeable:
    case bsSizeToolWin:
      return 4;
    default:
      return 3;
  }
}

int TCustomForm::CaptionHeight() const noexcept {
  switch (FBorderStyle) {
    case bsNone:
      return 0;
    case bsToolWindow:
    case bsSizeToolWin:
      return 15;
    default:
      return 19;
  }
}

int TCustomForm::ClientWidth() const {
  // The frame counts on both sides: a bsSizeable window 320 wide has 320 - 2 * 4 = 312 inside. A
  // window narrower than its frame gives 0, not a negative width.
  return std::max(0, Width() - 2 * FrameWidth());
}

int TCustomForm::ClientHeight() const {
  // The caption comes off as well: a height of 240 with bsSizeable leaves 240 - 8 - 19 = 213.
  return std::max(0, Height() - 2 * FrameWidth() - CaptionHeight());
}

void TCustomForm::SetClientWidth(int Value) {
  // One flag covers both dimensions, so the last of the four size setters that touch it decides
  // which pair a form file stores.
  FClientSizeStored = true;
  SetWidth(Value + 2 * FrameWidth());
}

void TCustomForm::SetClientHeight(int Value) {
  FClientSizeStored = true;
  SetHeight(Value + 2 * FrameWidth() + CaptionHeight());
}

// Used by the published Width property. Plain SetWidth leaves the flag alone, so resizing a form
// from code does not change which size is stored.
void TCustomForm::SetStoredWidth(int Value) {
  FClientSizeStored = false;
  SetWidth(Value);
}

void TCustomForm::SetStoredHeight(int Value) {
  FClientSizeStored = false;
  SetHeight(Value);
}

korvane::TPoint TCustomForm::ClientOrigin() const {
  if (Parent())
    return TWinControl::ClientOrigin();
  // A bsSizeable form at (100, 50) has its client area at (104, 73).
  return {Left() + FrameWidth(), Top() + FrameWidth() + CaptionHeight()};
}

void TCustomForm::SetBorderStyle(TFormBorderStyle Value) {
  if (FBorderStyle == Value)
    return;
  // The client size must be measured while the old frame still applies. Going from bsSizeable at
  // 320 x 240 to bsDialog keeps 312 x 213 inside and gives a window of 318 x 238.
  const int w = ClientWidth();
  const int h = ClientHeight();
  FBorderStyle = Value;
  SetBounds(Left(), Top(), w + 2 * FrameWidth(), h + 2 * FrameWidth() + CaptionHeight());
  Invalidate();
}

TWinControl* TCustomForm::ActiveControl() const noexcept {
  // While the form loads, nothing has been focused for it yet, so the control waiting for Loaded
  // is reported.
  return ComponentState().Contains(csLoading) ? FPendingActive : FocusedControl();
}

void TCustomForm::SetActiveControl(TWinControl* Value) {
  if (ComponentState().Contains(csLoading)) {
    // The notification moves along with the pointer, so a control that is no longer pending does
    // not stay linked to the form.
    if (FPendingActive)
      FPendingActive->RemoveFreeNotification(this);
    FPendingActive = Value;
    if (Value)
      Value->FreeNotification(this);
    return;
  }
  if (!Value) {
    SetFocusedControl(nullptr);
    return;
  }
  if (Value == this || Value->TopLevel() != this) {
    throw EInvalidOperation(Format("The control %s does not stand in the form %s", Value->Name(),
                                   Name().empty() ? ClassName() : Name()));
  }
  Value->SetFocus();
}

void TCustomForm::SetFocus() {
  korvane::SetActiveWindow(this);
}

TModalResult TCustomForm::ShowModal() {
  if (Visible())
    throw EInvalidOperation(
        Format("Cannot make the visible form '%s' modal", korvane::FormTitle(*this)));
  // Cleared first, since a result left from an earlier run would otherwise end this one right
  // after OnShow.
  FModalResult = mrNone;
  FActiveBefore = korvane::ActiveWindow();
  if (FActiveBefore)
    FActiveBefore->FreeNotification(this);
  // However the loop ends, the form is hidden and the window before it
  // becomes active again.
  const korvane::TScopeExit restore([this] {
    FModal = false;
    TControl::SetVisible(false);
    TWinControl* before = FActiveBefore;
    FActiveBefore = nullptr;
    if (before)
      before->RemoveFreeNotification(this);
    // The earlier window is activated only if this form is still the active one; a window
    // activated in the meantime keeps its place.
    if (korvane::ActiveWindow() == this)
      korvane::SetActiveWindow(before);
  });
  // Placing comes before activation, because PlaceOnScreen may centre on the window that is active
  // now, which must not yet be this form.
  PlaceOnScreen();
  korvane::SetActiveWindow(this);
  // Set before OnShow runs, so that Close called in the handler yields mrCancel rather than just
  // hiding the form.
  FModal = true;
  TControl::SetVisible(true);
  DoShow();
  if (FModalResult != mrNone)  // OnShow closed it
    return FModalResult;
  // A form closed by OnShow returned above, so it does not use up a modal script.
  return korvane::UserInterface().ShowModal(*this);
}

void TCustomForm::PlaceOnScreen() {
  if (Parent())
    return;
  korvane::TUserInterface& ui = korvane::UserInterface();
  korvane::TBounds screen;
  korvane::TBounds over;
  bool centre = false;
  switch (FPosition) {
    case poScreenCenter:
    case poDesktopCenter:
      centre = ui.ScreenBounds(over);
      break;
    case poOwnerFormCenter:
      // An owner that is not a form, or is a hidden one, falls through to the main-form rule.
      if (auto* owner = dynamic_cast<TCustomForm*>(Owner()); owner && owner->Visible()) {
        over = owner->Bounds();
        centre = true;
        break;
      }
      [[fallthrough]];
    case poMainFormCenter:
      if (ui.MainWindowBounds(over)) {
        centre = true;
      } else if (auto* before = dynamic_cast<TCustomForm*>(korvane::ActiveWindow());
                 before && before != this && before->Visible()) {
        over = before->Bounds();
        centre = true;
      } else {
        centre = ui.ScreenBounds(over);
      }
      break;
    default:
      break;
  }
  if (!centre)
    return;
  // Centring 320 x 240 over bounds at (100, 100) sized 800 x 600 gives left 100 + 240 = 340 and
  // top 100 + 180 = 280.
  int left = over.Left + (over.Width - Width()) / 2;
  int top = over.Top + (over.Height - Height()) / 2;
  // Kept on the screen, its caption reachable.
  if (ui.ScreenBounds(screen)) {
    // The outer max lets the left and top edges win when the form is larger than the screen. For a
    // width of 1000 on a screen from 0 to 800, min(-100, -200) is -200 and max raises it to 0.
    left = std::max(screen.Left, std::min(left, screen.Left + screen.Width - Width()));
    top = std::max(screen.Top, std::min(top, screen.Top + screen.Height - Height()));
  }
  SetBounds(left, top, Width(), Height());
}

bool TCustomForm::DialogKey(std::uint16_t Key, TShiftState Shift) {
  if (inherited::DialogKey(Key, Shift))
    return true;
  // Escape with a modifier key, or in a form that is not modal, is left unhandled.
  if (Key == VK_ESCAPE && Shift.Empty() && FModal) {
    Close();
    return true;
  }
  return false;
}

void TCustomForm::Close() {
  if (FModal) {
    // This only sets the result. The form stays visible until the modal loop returns and
    // ShowModal's scope exit hides it.
    SetModalResult(mrCancel);
    return;
  }
  TControl::SetVisible(false);
}

void TCustomForm::DoShow() {
  if (OnShow)
    OnShow(this);
}

void TCustomForm::DoCreate() {
  if (OnCreate)
    OnCreate(this);
}

TDataModule::TDataModule(TComponent* AOwner) : TComponent(AOwner), FScreenEntry(this) {}

TDataModule::~TDataModule() {
  FScreenEntry.Leave();
}

void TDataModule::BeforeDestruction() noexcept {
  FScreenEntry.Leave();
  inherited::BeforeDestruction();
}

// ---------------------------------------------------------------------------
// Forms from their form resources

namespace korvane {

std::optional<std::string_view> FindFormResource(TClass FormClass) {
  // The lookup name is the class name in capitals, so TfrmFoo is sought as TFRMFOO.
  return FindResource(rtRCData, UpperCase(FormClass->Name));
}

namespace forms_detail {

void ReadFormResources(TCustomForm* Instance, const TFieldList& Fields, TClass Class) {
  // The classes from Class up to (not including) the last one read, or TForm.
  std::vector<TClass> classes;
  // The walk goes from the descendant upwards and the loop below runs backwards, so an ancestor's
  // resource is read before the one that adds to it. If a base constructor has already read
  // TfrmBase, the call for its descendant stops there and reads only its own.
  for (TClass c = Class; c && c != Instance->FResourcesReadTo && c != TForm::StaticClass() &&
                         c != TCustomForm::StaticClass();
       c = c->Parent)
    classes.push_back(c);
  // An earlier successful call counts as found, so a descendant without a resource of its own is
  // accepted.
  bool found = Instance->FResourcesReadTo != nullptr;
  for (auto it = classes.rbegin(); it != classes.rend(); ++it) {
    const std::optional<std::string_view> data = FindFormResource(*it);
    if (!data)
      continue;
    found = true;
    TFormReadOptions options;
    options.SourceName = Format("the form resource %s", UpperCase((*it)->Name));
    ReadComponentResource(*data, Instance, options);
  }
  if (!found)
    throw EResNotFound(Format("Resource %s not found", UpperCase(Class->Name)));
  // Moved on only once the resources have been read without an exception.
  Instance->FResourcesReadTo = Class;
  for (const TFieldList::TField& f : Fields.Items()) {
    TComponent* c = Instance->FindComponent(f.Name);
    if (!c) {
      throw EReadError(Format("The form %s has no component %s for its field of that name",
                              Class->Name, f.Name));
    }
    // This check is what makes the unchecked cast in TFieldList::Field valid. A component of a
    // class derived from the field's class also passes.
    if (!c->InheritsFrom(f.FieldClass)) {
      throw EReadError(Format("The field %s of the form %s is a %s, but the component is a %s",
                              f.Name, Class->Name, f.FieldClass->Name, c->ClassName()));
    }
    f.Assign(Instance, c);
  }
  if (!Instance->FCreated) {
    // Set before the call, so OnCreate is not started a second time by a descendant's call or by a
    // handler that leads back here.
    Instance->FCreated = true;
    // When this runs inside a form's constructor, C++ dispatches to the class under construction,
    // so a DoCreate override in a further descendant is not reached.
    Instance->DoCreate();
  }
}

}  // namespace forms_detail
}  // namespace korvane

// ---------------------------------------------------------------------------

// ---------------------------------------------------------------------------
// Published properties

void TCustomForm::DeclareProperties(korvane::TPropertyList& P) {
  // The window's own size is stored, or its client size (below).
  P.Integer("Width", &TCustomForm::Width, &TCustomForm::SetStoredWidth)
      .Stored(&TCustomForm::IsFormSizeStored);
  P.Integer("Height", &TCustomForm::Height, &TCustomForm::SetStoredHeight)
      .Stored(&TCustomForm::IsFormSizeStored);
  P.Component("ActiveControl", &TCustomForm::ActiveControl, &TCustomForm::SetActiveControl);
  P.Enum("BorderStyle", &TCustomForm::BorderStyle, &TCustomForm::SetBorderStyle, bsSizeable);
  Publish(P, {"Caption"});
  // The two size pairs have opposite Stored conditions, so just one pair is written. Since
  // SetBorderStyle keeps the client size, it makes no difference whether BorderStyle is read
  // before or after it.
  P.Integer("ClientHeight", &TCustomForm::ClientHeight, &TCustomForm::SetClientHeight)
      .Stored(&TCustomForm::IsClientSizeStored);
  P.Integer("ClientWidth", &TCustomForm::ClientWidth, &TCustomForm::SetClientWidth)
      .Stored(&TCustomForm::IsClientSizeStored);
  // Always stored, as the host stores it.
  P.Integer("Color", &TControl::Color, &TControl::SetColor).Idents(korvane::ColorIdents());
  Publish(P, {"Font"});
  P.Boolean("ParentFont", &TControl::ParentFont, &TControl::SetParentFont, false);
  P.Boolean("OldCreateOrder", &TCustomForm::OldCreateOrder, &TCustomForm::SetOldCreateOrder);
  P.Enum("Position", &TCustomForm::Position, &TCustomForm::SetPosition, poDesigned);
  P.Boolean("ShowHint", &TControl::ShowHint, &TControl::SetShowHint, false);
  // The default matches the hidden state that the constructor sets. ShowModal throws for a form
  // that its resource made visible.
  P.Boolean("Visible", &TControl::Visible, &TControl::SetVisible, false);
  P.Event("OnCreate", &TCustomForm::OnCreate);
  P.Event("OnDestroy", &TCustomForm::OnDestroy);
  P.Event("OnShow", &TCustomForm::OnShow);
  // Stored after the published properties, as the host stores them.
  P.Integer("PixelsPerInch", &TCustomForm::PixelsPerInch, &TCustomForm::SetPixelsPerInch).Defined();
  P.Integer("TextHeight", &TCustomForm::TextHeight, &TCustomForm::SetTextHeight).Defined();
}

void TDataModule::DeclareProperties(korvane::TPropertyList& P) {
  P.Boolean("OldCreateOrder", &TDataModule::OldCreateOrder, &TDataModule::SetOldCreateOrder);
  P.Event("OnCreate", &TDataModule::OnCreate);
  P.Event("OnDestroy", &TDataModule::OnDestroy);
  // The designer window of the module, stored after the published
  // properties as the host stores it; these replace the designer position
  // that other components store.
  P.Integer("Left", &TDataModule::Left, &TDataModule::SetLeft, 0).Defined();
  // As with Left, the value goes to FDesignBounds and nothing else here acts on it.
  P.Integer("Top", &TDataModule::Top, &TDataModule::SetTop, 0).Defined();
  P.Integer("Height", &TDataModule::Height, &TDataModule::SetHeight, 0).Defined();
  P.Integer("Width", &TDataModule::Width, &TDataModule::SetWidth, 0).Defined();
}

const char* MsgDlgCaption(TMsgDlgType DlgType) noexcept {
  switch (DlgType) {
    case mtWarning:
      return "Warning";
    case mtError:
      return "Error";
    case mtInformation:
      return "Information";
    case mtConfirmation:
      return "Confirm";
    case mtCustom:
      break;
  }
  // Custom boxes have no caption, but the result is an empty string and not null, so
  // THeadlessInterface can stream it directly.
  return "";
}
