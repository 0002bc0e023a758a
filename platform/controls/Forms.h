// Forms: the application, the screen, forms and data modules, and the
// user-interface seam through which everything shown to a person passes.
#pragma once

#include <deque>
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/controls/Controls.h"

class TCustomForm;

namespace korvane {

// The one backend through which the library shows things and waits for a
// person: exception displays, message boxes, modal loops, the busy cursor,
// and (from TControlInterface and TMenuInterface) drag cursors and popup
// menus. The headless backend is installed at start-up; tests install a
// recording one, the designer the Qt one.
//
// A backend without a person runs modal forms by script: each ShowModal
// takes the next script pushed (PushModalScript), calls it once the form is
// shown (its OnShow has run), and expects the script to close the form
// (a button with a modal result, SetModalResult, Close):
//
//   korvane::UserInterface().PushModalScript([](TCustomForm& Form) {
//     korvane::ClickAt(Form.FindComponent("btnOK") ..., 5, 5);
//   });
//
// Without a script, or when the script returns with the form still open,
// ShowModal raises EInvalidOperation naming the form. A script may push
// the scripts of the forms it opens in turn.
class TUserInterface : public TControlInterface {
 public:
  TUserInterface() = default;
  ~TUserInterface() override = default;

  // Shows an exception's message; returns when the person has closed it.
  virtual void ShowException(const Exception& E) = 0;
  // A modal message box; returns the modal result of the chosen button.
  virtual int MessageDlg(const std::string& Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons,
                         int HelpCtx) = 0;
  // Runs the modal loop of a form, which is shown, until its ModalResult is
  // set; returns it. By default: the next modal script (see above).
  virtual TModalResult ShowModal(TCustomForm& Form);
  // The application-wide cursor changed.
  virtual void CursorChanged(TCursor /*Cursor*/) {}
  // The part of the screen that windows may use, in the models' screen
  // coordinates; false where there is no screen (headless).
  virtual bool ScreenBounds(TBounds& /*Bounds*/) { return false; }
  // The application's main window, where one is shown that is not a form of
  // the models (the designer's window); false when none.
  virtual bool MainWindowBounds(TBounds& /*Bounds*/) { return false; }
  // The login dialog of a database: asks for the user name (filled in with
  // the one known) and the password; false when the person cancels. Where
  // nobody can be asked (headless) it raises EDatabaseError.
  virtual bool LoginDialog(const std::string& DatabaseName, std::string& UserName,
                           std::string& Password);

  void PushModalScript(std::function<void(TCustomForm&)> Script);
  std::size_t PendingModalScripts() const noexcept { return FModalScripts.size(); }

 private:
  std::deque<std::function<void(TCustomForm&)>> FModalScripts;
};

// Writes each display to a stream (standard error by default). Message boxes
// answer with their first button; modal forms run by script.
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

// Initializes every unit of the controls (platform/core/Units.h), which
// registers every control class, so that any form resource reads. Calling
// it again does nothing more.
void InitializeControlUnits();

// Asks the installed backend for a database's user name and password: the
// login dialog that data access asks through. A program that wants it sets
// it there (korvane::SetLoginDialog(&korvane::LoginThroughUserInterface),
// platform/data/DBEngine.h); the headless backend refuses with a message
// that says where else a password can come from.
bool LoginThroughUserInterface(const std::string& DatabaseName, std::string& UserName,
                               std::string& Password);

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
  // module list, platform/core/ModuleList.h, where lower units find them).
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

enum TFormBorderStyle { bsNone, bsSingle, bsSizeable, bsDialog, bsToolWindow, bsSizeToolWin };
KORVANE_ENUM(TFormBorderStyle, "bsNone", "bsSingle", "bsSizeable", "bsDialog", "bsToolWindow",
             "bsSizeToolWin");
using TBorderStyle = TFormBorderStyle;

enum TPosition {
  poDesigned,
  poDefault,
  poDefaultPosOnly,
  poDefaultSizeOnly,
  poScreenCenter,
  poDesktopCenter,
  poMainFormCenter,
  poOwnerFormCenter
};
KORVANE_ENUM(TPosition, "poDesigned", "poDefault", "poDefaultPosOnly", "poDefaultSizeOnly",
             "poScreenCenter", "poDesktopCenter", "poMainFormCenter", "poOwnerFormCenter");

namespace korvane {

// The application-wide cursor for a scope: set at construction, and the one
// shown before given back on Restore or at the latest when the scope ends.
// Without a Screen it does nothing.
class TCursorScope {
 public:
  explicit TCursorScope(TCursor Cursor);
  ~TCursorScope() { Restore(); }
  TCursorScope(const TCursorScope&) = delete;
  TCursorScope& operator=(const TCursorScope&) = delete;
  void Restore() noexcept;

 private:
  TCursor FSaved = crDefault;
  bool FSet = false;
};

// Keeps a form or a data module on the Screen's lists while it lives: it
// joins when the entry is made (in the module's constructor) and leaves in
// Leave, which the module calls from BeforeDestruction while it is still
// whole, or at the latest when the entry is destroyed.
class TScreenEntry {
 public:
  explicit TScreenEntry(TCustomForm* Form);
  explicit TScreenEntry(TDataModule* Module);
  ~TScreenEntry() { Leave(); }
  TScreenEntry(const TScreenEntry&) = delete;
  TScreenEntry& operator=(const TScreenEntry&) = delete;
  void Leave() noexcept;

 private:
  TCustomForm* FForm = nullptr;
  TDataModule* FModule = nullptr;
};

class TFieldList;
namespace forms_detail {
void ReadFormResources(TCustomForm* Instance, const TFieldList& Fields, TClass Class);
}  // namespace forms_detail

}  // namespace korvane

// A form: the window that holds controls. Its client area (ClientWidth,
// ClientHeight) lies inside the frame that its BorderStyle gives; the
// children's positions are relative to it.
class TCustomForm : public TWinControl {
  KORVANE_CLASS(TCustomForm, TWinControl)
 public:
  explicit TCustomForm(TComponent* AOwner);
  ~TCustomForm() override;

  // In the order the host stores them, after Left, Top (Width, Height when
  // the window's size is stored rather than its client size), Cursor, Hint:
  // ActiveControl, BorderStyle, Caption, ClientHeight, ClientWidth (when
  // stored), Color, Font, ParentFont, OldCreateOrder, Position, ShowHint,
  // Visible, OnCreate, OnDestroy, OnShow; then
  // PixelsPerInch and TextHeight.
  static void DeclareProperties(korvane::TPropertyList& P);

  TFormBorderStyle BorderStyle() const noexcept { return FBorderStyle; }
  // Keeps the client size.
  void SetBorderStyle(TFormBorderStyle Value);
  TPosition Position() const noexcept { return FPosition; }
  void SetPosition(TPosition Value) noexcept { FPosition = Value; }
  int ClientWidth() const override;
  int ClientHeight() const override;
  // Setting the client size makes it the size that form files store; setting
  // Width or Height through the form file makes that the stored one.
  void SetClientWidth(int Value);
  void SetClientHeight(int Value);
  korvane::TPoint ClientOrigin() const override;
  int PixelsPerInch() const noexcept { return FPixelsPerInch; }
  void SetPixelsPerInch(int Value) noexcept { FPixelsPerInch = Value; }
  int TextHeight() const noexcept { return FTextHeight; }
  void SetTextHeight(int Value) noexcept { FTextHeight = Value; }
  bool OldCreateOrder() const noexcept { return FOldCreateOrder; }
  void SetOldCreateOrder(bool Value) noexcept { FOldCreateOrder = Value; }

  // The focused control of the form. Setting it focuses the control (which
  // must stand in the form); while the form is read, once reading ends.
  TWinControl* ActiveControl() const noexcept;
  void SetActiveControl(TWinControl* Value);

  TModalResult ModalResult() const noexcept { return FModalResult; }
  void SetModalResult(TModalResult Value) noexcept {
    FModalResult = Value;
    Changed(korvane::TControlChange::ModalResult);
  }
  void EndModal(TModalResult Result) override { SetModalResult(Result); }
  // Shows the form modally: it is placed as Position says, becomes visible
  // and active, OnShow runs, then the backend's modal loop until
  // ModalResult is set; the form is hidden again and the window that was
  // active before becomes active. Returns the modal result.
  // EInvalidOperation when the form is already visible.
  TModalResult ShowModal();
  // Puts the window where Position says: poScreenCenter and poDesktopCenter
  // centre it on the backend's screen; poMainFormCenter on the main window
  // (the backend's, else the window that was active), poOwnerFormCenter on
  // the owner form; either falls back to the screen. poDesigned and the
  // default positions keep Left and Top, as does a backend with no screen.
  void PlaceOnScreen();
  // Escape ends a modal form as Cancel does, when no control took it.
  bool DialogKey(std::uint16_t Key, TShiftState Shift) override;
  // Closes the form: a modal form ends with mrCancel, another is hidden.
  void Close();
  // Runs OnShow; the backend calls it when the form appears.
  virtual void DoShow();
  // Runs OnCreate; called once the form resource has been read.
  virtual void DoCreate();
  // A form becomes the active window when it takes the focus.
  void SetFocus() override;

  TNotifyEvent OnCreate;
  TNotifyEvent OnShow;
  TNotifyEvent OnDestroy;

 protected:
  void BeforeDestruction() noexcept override;
  void Notification(TComponent* AComponent, TOperation Operation) override;
  void Loaded() override;

 private:
  int FrameWidth() const noexcept;
  int CaptionHeight() const noexcept;
  void SetStoredWidth(int Value);
  void SetStoredHeight(int Value);
  bool IsFormSizeStored() const { return !FClientSizeStored; }
  bool IsClientSizeStored() const { return FClientSizeStored; }

  friend void korvane::forms_detail::ReadFormResources(TCustomForm*, const korvane::TFieldList&,
                                                       TClass);

  korvane::TScreenEntry FScreenEntry;
  // The last class whose form resource has been read into the form, and
  // whether OnCreate has run.
  TClass FResourcesReadTo = nullptr;
  bool FCreated = false;
  bool FModal = false;  // in ShowModal
  TFormBorderStyle FBorderStyle = bsSizeable;
  TPosition FPosition = poDesigned;
  TModalResult FModalResult = mrNone;
  TWinControl* FPendingActive = nullptr;
  TWinControl* FActiveBefore = nullptr;  // while shown modally
  int FPixelsPerInch = 96;
  int FTextHeight = 13;
  bool FOldCreateOrder = false;
  bool FClientSizeStored = false;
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
  const korvane::TBounds& DesignBounds() const noexcept { return FDesignBounds; }
  int Left() const noexcept { return FDesignBounds.Left; }
  int Top() const noexcept { return FDesignBounds.Top; }
  int Width() const noexcept { return FDesignBounds.Width; }
  int Height() const noexcept { return FDesignBounds.Height; }
  void SetLeft(int Value) noexcept { FDesignBounds.Left = Value; }
  void SetTop(int Value) noexcept { FDesignBounds.Top = Value; }
  void SetWidth(int Value) noexcept { FDesignBounds.Width = Value; }
  void SetHeight(int Value) noexcept { FDesignBounds.Height = Value; }

  // OldCreateOrder and the events; then the designer window: Left, Top,
  // Height, Width.
  static void DeclareProperties(korvane::TPropertyList& P);

  TNotifyEvent OnCreate;
  TNotifyEvent OnDestroy;

 protected:
  void BeforeDestruction() noexcept override;

 private:
  korvane::TScreenEntry FScreenEntry;
  bool FOldCreateOrder = false;
  korvane::TBounds FDesignBounds;
};

namespace korvane {

// Pushes a modal script onto the installed backend (see TUserInterface).
inline void PushModalScript(std::function<void(TCustomForm&)> Script) {
  UserInterface().PushModalScript(std::move(Script));
}

// The published control fields of a form class, declared one line per field
// in a static DeclareFields of the class, and bound by name once the form
// resource has been read:
//
//   static void DeclareFields(korvane::TFieldList& F) {
//     F.Field("pnlBottom", &TfrmFoo::pnlBottom);
//     F.Field("btnOK", &TfrmFoo::btnOK);
//   }
class TFieldList {
 public:
  struct TField {
    std::string Name;
    TClass FieldClass;
    std::function<void(TObject*, TComponent*)> Assign;
  };

  template <typename C, typename T>
  void Field(std::string Name, T* C::*Member) {
    static_assert(std::is_base_of_v<TComponent, T>, "a field holds a component");
    FItems.push_back({std::move(Name), T::StaticClass(), [Member](TObject* o, TComponent* c) {
                        static_cast<C*>(o)->*Member = static_cast<T*>(c);
                      }});
  }

  const std::vector<TField>& Items() const noexcept { return FItems; }

 private:
  std::vector<TField> FItems;
};

namespace forms_detail {
template <typename T>
void CollectFields(TFieldList& F) {
  if constexpr (!std::is_same_v<T, TCustomForm> && !std::is_same_v<T, TComponent>) {
    using Parent = typename T::inherited;
    CollectFields<Parent>(F);
    if constexpr (requires { &T::DeclareFields; }) {
      if constexpr (requires { &Parent::DeclareFields; }) {
        if (&T::DeclareFields == &Parent::DeclareFields)
          return;
      }
      T::DeclareFields(F);
    }
  }
}
}  // namespace forms_detail

// Creates a form from its form resources; the constructor of a form class
// calls it:
//
//   TfrmFoo::TfrmFoo(TComponent* AOwner) : TForm(AOwner) {
//     korvane::InitInheritedComponent(this, TfrmFoo::StaticClass());
//   }
//
// It reads the raw-data resource named after each class in capitals, from
// the first class below TForm down to Class (a class without one is passed
// over; an inherited form adds to its ancestors' resources), with the
// controls, their bounds and the handlers bound to the form's published
// methods; then it binds the fields that T and its ancestors declare
// (DeclareFields) to the components of those names, and runs OnCreate.
//
// An inherited form's constructor calls it too: the resources its
// ancestors' constructors read are not read again, and its own fields are
// bound. OnCreate runs once, at the end of the first call (C++ runs the
// ancestor's constructor to its end before the descendant's begins).
//
// EResNotFound when no class has a resource; EReadError for a field whose
// component the resources do not hold, or hold with another class.
template <typename T>
void InitInheritedComponent(T* Instance, TClass Class) {
  static_assert(std::is_base_of_v<TCustomForm, T>, "forms are created from form resources");
  static const TFieldList fields = [] {
    TFieldList f;
    forms_detail::CollectFields<T>(f);
    return f;
  }();
  forms_detail::ReadFormResources(Instance, fields, Class);
}

// The bytes of a form class's resource, or nothing. (The one place that asks
// the resource registry for forms.)
std::optional<std::string_view> FindFormResource(TClass FormClass);

}  // namespace korvane

// The caption that a message box of the given type carries ("Error", ...).
const char* MsgDlgCaption(TMsgDlgType DlgType) noexcept;
