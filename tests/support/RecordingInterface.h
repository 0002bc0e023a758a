// A user-interface backend for tests: it records every display in order and
// answers message boxes and modal forms from a script.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Forms.h"

namespace korvane::test {

struct Shown {
  enum Kind { Exception, Message, Modal, Cursor, Login } kind = Exception;
  std::string text;       // the message, or the form's caption
  std::string className;  // the exception's class
  TMsgDlgType dlgType = mtCustom;
  TMsgDlgButtons buttons;
  int helpContext = 0;
  TCursor cursor = crDefault;
};

class RecordingInterface : public TUserInterface {
 public:
  void ShowException(const ::Exception& E) override;
  int MessageDlg(const std::string& Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons,
                 int HelpCtx) override;
  TModalResult ShowModal(TCustomForm& Form) override;
  void CursorChanged(TCursor Cursor) override;
  bool LoginDialog(const std::string& DatabaseName, std::string& UserName,
                   std::string& Password) override;

  std::vector<Shown> shown;
  // Answers of the next message boxes; mrOk when the script is empty.
  std::deque<int> messageAnswers;
  // What to do with the next modal forms: act on the form and return its
  // result. Without a script a modal form is cancelled.
  std::deque<std::function<TModalResult(TCustomForm&)>> modalScript;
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
