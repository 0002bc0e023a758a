// Forms: the application, the screen, forms and data modules, and the
// user-interface seam through which everything shown to a person passes.
#pragma once

#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "platform/Controls.h"

class TCustomForm;

namespace korvane {

// The one backend through which the library shows things and waits for a
// person: exception displays, message boxes, modal loops, the busy cursor.
// The headless backend is installed at start-up; tests install a recording
// one, the designer the Qt one.
class TUserInterface {
 public:
  TUserInterface() = default;
  TUserInterface(const TUserInterface&) = delete;
  TUserInterface& operator=(const TUserInterface&) = delete;
  virtual ~TUserInterface() = default;

  // Shows an exception's message; returns when the person has closed it.
  virtual void ShowException(const Exception& E) = 0;
  // A modal message box; returns the modal result of the chosen button.
  virtual int MessageDlg(const std::string& Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons,
                         int HelpCtx) = 0;
  // Runs the modal loop of a form until its ModalResult is set.
  virtual TModalResult ShowModal(TCustomForm& Form);
  // The application-wide cursor changed.
  virtual void CursorChanged(TCursor /*Cursor*/) {}
  // The login dialog of a database: asks for the user name (filled in with
  // the one known) and the password; false when the person cancels. Where
  // nobody can be asked (headless) it raises EDatabaseError.
  virtual bool LoginDialog(const std::string& DatabaseName, std::string& UserName,
                           std::string& Password);
};

// Writes each display to a stream (standard error by default). Message boxes
// answer with their first button; modal forms cannot be shown.
class THeadlessInterface : public TUserInterface {
 public:
  THeadlessInterface();
  explicit THeadlessInterface(std::ostream& Out);
  void ShowException(const Exception& E) override;
  int MessageDlg(const std::string& Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons,
                 int HelpCtx) override;

 private:
  std::ostream* FOut;
};

TUserInterface& UserInterface();
// Installs a backend and returns the one it replaces.
std::unique_ptr<TUserInterface> SetUserInterface(std::unique_ptr<TUserInterface> Backend);

// The text an exception display shows: the message, ending in a full stop.
std::string ExceptionDisplayText(const Exception& E);

// Registers TForm and TDataModule so that form files can name them. Calling
// it again does nothing.
void RegisterFormsClasses();

// Installs a backend for the lifetime of the object and puts the previous
// one back, however the scope is left:
//
//   korvane::TUserInterfaceScope ui(std::make_unique<TRecorder>());
class TUserInterfaceScope {
 public:
  explicit TUserInterfaceScope(std::unique_ptr<TUserInterface> Backend)
      : FPrevious(SetUserInterface(std::move(Backend))) {}
  ~TUserInterfaceScope() { SetUserInterface(std::move(FPrevious)); }
  TUserInterfaceScope(const TUserInterfaceScope&) = delete;
  TUserInterfaceScope& operator=(const TUserInterfaceScope&) = delete;

 private:
  std::unique_ptr<TUserInterface> FPrevious;
};

}  // namespace korvane

class TApplication : public TComponent {
  KORVANE_CLASS(TApplication, TComponent)
 public:
  explicit TApplication(TComponent* AOwner);

  // The application's exception display.
  void ShowException(const Exception& E);
  const std::string& Title() const noexcept { return FTitle; }
  void SetTitle(const std::string& Value) { FTitle = Value; }

 private:
  std::string FTitle = "Korvane";
};

// Thread model: the library runs on one thread, the user-interface thread
// (the one that runs main). Application, Screen, the forms and data modules,
// every component and the user-interface backend (UserInterface,
// SetUserInterface) are used on it only; nothing here takes a lock. The
// registries that other threads may use are named in TypInfo.h and
// SysUtils.h.
extern TApplication* Application;

class TDataModule;

class TScreen : public TComponent {
  KORVANE_CLASS(TScreen, TComponent)
 public:
  explicit TScreen(TComponent* AOwner);
  ~TScreen() override;

  // The open forms and data modules, in opening order (kept in the open
  // module list, platform/ModuleList.h, where lower units find them).
  int FormCount() const noexcept;
  TCustomForm* Forms(int Index) const;
  int DataModuleCount() const noexcept;
  TDataModule* DataModules(int Index) const;

  // The application-wide cursor (crDefault, crHourGlass, ...).
  TCursor Cursor() const noexcept { return FCursor; }
  void SetCursor(TCursor Value);

  void AddForm(TCustomForm* Form);
  void RemoveForm(TCustomForm* Form) noexcept;
  void AddDataModule(TDataModule* DataModule);
  void RemoveDataModule(TDataModule* DataModule) noexcept;

 private:
  TCursor FCursor = crDefault;
};

// The user-interface thread's only (see Application).
extern TScreen* Screen;

class TCustomForm : public TComponent {
  KORVANE_CLASS(TCustomForm, TComponent)
 public:
  explicit TCustomForm(TComponent* AOwner);
  ~TCustomForm() override;

  const std::string& Caption() const noexcept { return FCaption; }
  void SetCaption(const std::string& Value) { FCaption = Value; }
  // The form's window, as its form file stores it.
  int Left() const noexcept { return FLeft; }
  int Top() const noexcept { return FTop; }
  int Width() const noexcept { return FWidth; }
  int Height() const noexcept { return FHeight; }
  void SetLeft(int Value) noexcept { FLeft = Value; }
  void SetTop(int Value) noexcept { FTop = Value; }
  void SetWidth(int Value) noexcept { FWidth = Value; }
  void SetHeight(int Value) noexcept { FHeight = Value; }
  bool OldCreateOrder() const noexcept { return FOldCreateOrder; }
  void SetOldCreateOrder(bool Value) noexcept { FOldCreateOrder = Value; }

  // Left, Top, Width, Height, Caption, OldCreateOrder and the events.
  static void DeclareProperties(korvane::TPropertyList& P);
  TModalResult ModalResult() const noexcept { return FModalResult; }
  void SetModalResult(TModalResult Value) noexcept { FModalResult = Value; }
  bool Visible() const noexcept { return FVisible; }

  // Shows the form modally through the user-interface backend: OnShow runs,
  // then the modal loop until ModalResult is set.
  TModalResult ShowModal();
  // Runs OnShow (the backend calls it when the form appears).
  virtual void DoShow();
  void SetVisible(bool Value) noexcept { FVisible = Value; }

  TNotifyEvent OnCreate;
  TNotifyEvent OnShow;
  TNotifyEvent OnDestroy;

 protected:
  void BeforeDestruction() noexcept override;

 private:
  std::string FCaption;
  TModalResult FModalResult = mrNone;
  bool FVisible = false;
  int FLeft = 0;
  int FTop = 0;
  int FWidth = 0;
  int FHeight = 0;
  bool FOldCreateOrder = false;
};

class TForm : public TCustomForm {
  KORVANE_CLASS(TForm, TCustomForm)
 public:
  explicit TForm(TComponent* AOwner) : TCustomForm(AOwner) {}
};

class TDataModule : public TComponent {
  KORVANE_CLASS(TDataModule, TComponent)
 public:
  explicit TDataModule(TComponent* AOwner);
  ~TDataModule() override;

  bool OldCreateOrder() const noexcept { return FOldCreateOrder; }
  void SetOldCreateOrder(bool Value) noexcept { FOldCreateOrder = Value; }
  // The designer window of the module.
  int Left() const noexcept { return FLeft; }
  int Top() const noexcept { return FTop; }
  int Width() const noexcept { return FWidth; }
  int Height() const noexcept { return FHeight; }
  void SetLeft(int Value) noexcept { FLeft = Value; }
  void SetTop(int Value) noexcept { FTop = Value; }
  void SetWidth(int Value) noexcept { FWidth = Value; }
  void SetHeight(int Value) noexcept { FHeight = Value; }

  // OldCreateOrder and the events; then the designer window: Left, Top,
  // Height, Width.
  static void DeclareProperties(korvane::TPropertyList& P);

  TNotifyEvent OnCreate;
  TNotifyEvent OnDestroy;

 protected:
  void BeforeDestruction() noexcept override;

 private:
  bool FOldCreateOrder = false;
  int FLeft = 0;
  int FTop = 0;
  int FWidth = 0;
  int FHeight = 0;
};
