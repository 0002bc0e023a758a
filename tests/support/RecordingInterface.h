// A user-interface backend for tests: it records every display in order,
// answers message boxes from a script and runs modal forms by the modal
// scripts of the platform (PushModalScript).
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/controls/Forms.h"

namespace korvane::test {

struct Shown {
  enum Kind { Exception, Message, Modal, Cursor, DragCursor, Popup, Login } kind = Exception;
  std::string text;       // the message, the form's caption, the popup menu's name
  std::string className;  // the exception's class
  TMsgDlgType dlgType = mtCustom;
  TMsgDlgButtons buttons;
  int helpContext = 0;
  TCursor cursor = crDefault;  // the screen's or the drag's cursor
  int x = 0, y = 0;            // where a popup menu opened
};

class RecordingInterface : public TUserInterface {
 public:
  void ShowException(const ::Exception& E) override;
  int MessageDlg(const std::string& Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons,
                 int HelpCtx) override;
  TModalResult ShowModal(TCustomForm& Form) override;
  void CursorChanged(TCursor Cursor) override;
  void DragCursorChanged(TCursor Cursor) override;
  void ShowPopupMenu(TPopupMenu& Menu, int X, int Y) override;

  bool ScreenBounds(TBounds& Bounds) override;
  bool MainWindowBounds(TBounds& Bounds) override;

  // The recorded displays of one kind, in order.
  std::vector<Shown> Of(Shown::Kind Kind) const;
  bool LoginDialog(const std::string& DatabaseName, std::string& UserName,
                   std::string& Password) override;

  std::vector<Shown> shown;
  // The screen and the main window that the backend reports; none by
  // default, as headless.
  std::optional<TBounds> screen;
  std::optional<TBounds> mainWindow;
  // Answers of the next message boxes; mrOk when the script is empty.
  std::deque<int> messageAnswers;
  // Answers of the next login dialogs (the password; nullopt cancels). The
  // dialog is recorded with the database name and the user name offered.
  std::deque<std::optional<std::string>> loginAnswers;
};

// Installs a RecordingInterface for the lifetime of the object.
class RecordingScope {
 public:
  RecordingScope();
  RecordingScope(const RecordingScope&) = delete;
  RecordingScope& operator=(const RecordingScope&) = delete;
  RecordingInterface& operator*() const { return *FRecorder; }
  RecordingInterface* operator->() const { return FRecorder; }

 private:
  RecordingInterface* FRecorder;
  TUserInterfaceScope FInstalled;
};

}  // namespace korvane::test
