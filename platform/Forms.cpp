/*
 * Routes what is shown to a person through one replaceable backend, and keeps the open forms and
 * data modules listed. MessageDlg, TApplication::ShowException and TCustomForm::ShowModal forward
 * to whatever UserInterface() returns at that moment, a headless backend until SetUserInterface
 * swaps in another. Forms and data modules list themselves through the global Screen when
 * constructed and leave the list in BeforeDestruction or the destructor. Screen is null before the
 * globals are made and after the screen is gone, so those members test it first.
 */
#include "platform/Forms.h"

#include <algorithm>
#include <iostream>

#include "platform/DBEngine.h"
#include "platform/Dialogs.h"
#include "platform/ModuleList.h"
#include "platform/TypInfo.h"

namespace korvane {

// The default for a backend without a modal loop, inherited by the headless one. It raises because
// any returned result could pass for a person's answer.
TModalResult TUserInterface::ShowModal(TCustomForm& Form) {
  throw EInvalidOperation(
      Format("Cannot show the form '%s' modally: no user interface is running", Form.Caption()));
}

bool TUserInterface::LoginDialog(const std::string& DatabaseName, std::string& /*UserName*/,
                                 std::string& /*Password*/) {
  throw EDatabaseError(
      Format("the server asks for a password and no user interface is running to ask for the "
             "password of database '%s'; give it in the password file (~/.pgpass or PGPASSFILE), "
             "PGPASSWORD or a service file",
             DatabaseName));
}

namespace {
// Data access asks for passwords through this backend (it cannot include
// this unit).
bool AskLogin(const std::string& DatabaseName, std::string& UserName, std::string& Password) {
  // The backend is looked up at each call, so a login after SetUserInterface goes to the new one.
  return UserInterface().LoginDialog(DatabaseName, UserName, Password);
}
// The comma expression is there for its side effect: initialising this constant installs AskLogin
// during static initialisation, without a call from main.
const bool LoginDialogInstalled = (SetLoginDialog(&AskLogin), true);
}  // namespace

THeadlessInterface::THeadlessInterface() : FOut(&std::cerr) {}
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
  // The table's order decides, not the order in which the caller named the buttons: for mbCancel
  // and mbNo the answer is mrNo, as mbNo stands earlier. A set with none of the listed buttons
  // gives mrNone.
  for (const auto& [button, result] : kResults) {
    if (Buttons.Contains(button))
      return result;
  }
  return mrNone;
}

namespace {
std::unique_ptr<TUserInterface>& Backend() {
  // Made on first use, so that static initialisers in other units can already reach a backend.
  static std::unique_ptr<TUserInterface> backend = std::make_unique<THeadlessInterface>();
  return backend;
}
}  // namespace

TUserInterface& UserInterface() {
  return *Backend();
}

std::unique_ptr<TUserInterface> SetUserInterface(std::unique_ptr<TUserInterface> Backend_) {
  // Null stands for the headless backend, so UserInterface() has an object to dereference. After
  // the swap the parameter holds the replaced backend, and the caller becomes its owner; dropping
  // the result destroys it.
  if (!Backend_)
    Backend_ = std::make_unique<THeadlessInterface>();
  std::swap(Backend(), Backend_);
  return Backend_;
}

std::string ExceptionDisplayText(const Exception& E) {
  std::string text = E.Message();
  // "File missing" becomes "File missing."; a text already ending in a full stop stays as it is.
  // The empty test comes first because back() must not be called on an empty string.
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
  // A TScreen other than the global one leaves the list alone. With Screen null, modules destroyed
  // later skip their own removal.
  if (Screen == this) {
    Screen = nullptr;
    korvane::ClearOpenModules();
  }
}

int TScreen::FormCount() const noexcept {
  return static_cast<int>(korvane::OpenModules(korvane::TModuleKind::Form).size());
}

TCustomForm* TScreen::Forms(int Index) const {
  // Valid indexes run from 0 to FormCount() - 1, so an empty list rejects every index. The cast
  // below relies on entries of the Form kind being TCustomForm objects, which is what AddForm
  // passes.
  if (Index < 0 || Index >= FormCount())
    ListIndexError(Index);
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
  // Stored before the call, so that a backend reading Cursor() back sees the new value.
  FCursor = Value;
  korvane::UserInterface().CursorChanged(Value);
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
TScreen* Screen = TheGlobals().screen.get();

// ---------------------------------------------------------------------------

TCustomForm::TCustomForm(TComponent* AOwner) : TComponent(AOwner) {
  // Runs in the base constructor, so the form is listed before the constructors of derived classes
  // have run.
  if (Screen)
    Screen->AddForm(this);
}

// Also here for forms that were not destroyed through delete.
TCustomForm::~TCustomForm() {
  if (Screen)
    Screen->RemoveForm(this);
}

void TCustomForm::BeforeDestruction() noexcept {
  // The destructor asks for the same removal again, so RemoveOpenModule has to accept a module
  // that is no longer listed.
  if (Screen)
    Screen->RemoveForm(this);
  inherited::BeforeDestruction();
}

TModalResult TCustomForm::ShowModal() {
  // Clears the result of an earlier showing, which could otherwise end the new modal loop at once.
  // Calling DoShow is left to the backend.
  FModalResult = mrNone;
  const TModalResult result = korvane::UserInterface().ShowModal(*this);
  FVisible = false;
  return result;
}

void TCustomForm::DoShow() {
  if (OnShow)
    OnShow(this);
}

TDataModule::TDataModule(TComponent* AOwner) : TComponent(AOwner) {
  if (Screen)
    Screen->AddDataModule(this);
}

TDataModule::~TDataModule() {
  if (Screen)
    Screen->RemoveDataModule(this);
}

void TDataModule::BeforeDestruction() noexcept {
  if (Screen)
    Screen->RemoveDataModule(this);
  inherited::BeforeDestruction();
}

// ---------------------------------------------------------------------------

int MessageDlg(const std::string& Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons, int HelpCtx) {
  return korvane::UserInterface().MessageDlg(Msg, DlgType, Buttons, HelpCtx);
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
    // A custom box has no caption and shares the empty string with values outside the enumeration.
    case mtCustom:
      break;
  }
  return "";
}

// ---------------------------------------------------------------------------
// Published properties

void TCustomForm::DeclareProperties(korvane::TPropertyList& P) {
  // A form's own window position takes the place of the designer position.
  P.Integer("Left", &TCustomForm::Left, &TCustomForm::SetLeft);
  P.Integer("Top", &TCustomForm::Top, &TCustomForm::SetTop);
  P.Integer("Width", &TCustomForm::Width, &TCustomForm::SetWidth);
  P.Integer("Height", &TCustomForm::Height, &TCustomForm::SetHeight);
  P.String("Caption", &TCustomForm::Caption, &TCustomForm::SetCaption);
  P.Boolean("OldCreateOrder", &TCustomForm::OldCreateOrder, &TCustomForm::SetOldCreateOrder);
  P.Event("OnCreate", &TCustomForm::OnCreate);
  P.Event("OnDestroy", &TCustomForm::OnDestroy);
  P.Event("OnShow", &TCustomForm::OnShow);
}

void TDataModule::DeclareProperties(korvane::TPropertyList& P) {
  P.Boolean("OldCreateOrder", &TDataModule::OldCreateOrder, &TDataModule::SetOldCreateOrder);
  P.Event("OnCreate", &TDataModule::OnCreate);
  P.Event("OnDestroy", &TDataModule::OnDestroy);
  // The designer window of the module, stored after the published
  // properties as the host stores it; these replace the designer position
  // that other components store.
  P.Integer("Left", &TDataModule::Left, &TDataModule::SetLeft, 0).Defined();
  P.Integer("Top", &TDataModule::Top, &TDataModule::SetTop, 0).Defined();
  P.Integer("Height", &TDataModule::Height, &TDataModule::SetHeight, 0).Defined();
  P.Integer("Width", &TDataModule::Width, &TDataModule::SetWidth, 0).Defined();
}
