/*
 * Turns the displays that the platform asks for into Shown entries appended to one list, so that a
 * test can check what appeared and in which order. Dialogs are recorded before their answer is
 * taken, so a cancelled login still leaves its entry. NewRecorder gives the recorder to the
 * installing scope, while RecordingScope keeps a plain pointer to it for the test.
 */
#include "tests/support/RecordingInterface.h"

namespace korvane::test {

void RecordingInterface::ShowException(const ::Exception& E) {
  Shown s;
  s.kind = Shown::Exception;
  s.text = E.Message();
  s.className = E.ClassName();
  shown.push_back(s);
}

int RecordingInterface::MessageDlg(const std::string& Msg, TMsgDlgType DlgType,
                                   TMsgDlgButtons Buttons, int HelpCtx) {
  Shown s;
  s.kind = Shown::Message;
  s.text = Msg;
  s.dlgType = DlgType;
  s.buttons = Buttons;
  s.helpContext = HelpCtx;
  shown.push_back(s);
  if (messageAnswers.empty())
    return mrOk;
  const int answer = messageAnswers.front();
  messageAnswers.pop_front();
  return answer;
}

bool RecordingInterface::LoginDialog(const std::string& DatabaseName, std::string& UserName,
                                     std::string& Password) {
  Shown s;
  s.kind = Shown::Login;
  s.text = DatabaseName + " as " + UserName;
  shown.push_back(s);
  // An empty script and a nullopt answer both cancel, but only the nullopt is used up. UserName
  // stays as it was offered.
  if (loginAnswers.empty() || !loginAnswers.front()) {
    if (!loginAnswers.empty())
      loginAnswers.pop_front();
    return false;
  }
  Password = *loginAnswers.front();
  loginAnswers.pop_front();
  return true;
}

TModalResult RecordingInterface::ShowModal(TCustomForm& Form) {
  Shown s;
  s.kind = Shown::Modal;
  s.text = Form.Caption();
  shown.push_back(s);
  // The base class runs the form. The entry is already in the list, so whatever the form shows
  // comes after it.
  return TUserInterface::ShowModal(Form);
}

void RecordingInterface::DragCursorChanged(TCursor Cursor) {
  Shown s;
  s.kind = Shown::DragCursor;
  s.cursor = Cursor;
  shown.push_back(s);
}

void RecordingInterface::ShowPopupMenu(TPopupMenu& Menu, int X, int Y) {
  Shown s;
  s.kind = Shown::Popup;
  s.text = Menu.Name();
  s.x = X;
  s.y = Y;
  shown.push_back(s);
}

bool RecordingInterface::ScreenBounds(TBounds& Bounds) {
  if (screen)
    Bounds = *screen;
  return screen.has_value();
}

bool RecordingInterface::MainWindowBounds(TBounds& Bounds) {
  if (mainWindow)
    Bounds = *mainWindow;
  return mainWindow.has_value();
}

std::vector<Shown> RecordingInterface::Of(Shown::Kind Kind) const {
  std::vector<Shown> out;
  for (const Shown& s : shown) {
    if (s.kind == Kind)
      out.push_back(s);
  }
  return out;
}

void RecordingInterface::CursorChanged(TCursor Cursor) {
  Shown s;
  s.kind = Shown::Cursor;
  s.cursor = Cursor;
  shown.push_back(s);
}

namespace {

std::unique_ptr<RecordingInterface> NewRecorder(RecordingInterface*& Recorder) {
  auto recorder = std::make_unique<RecordingInterface>();
  Recorder = recorder.get();
  return recorder;
}

}  // namespace

// FRecorder is declared before FInstalled, so it is first set to null and then filled by
// NewRecorder; in the other order the null would overwrite the pointer.
RecordingScope::RecordingScope() : FRecorder(nullptr), FInstalled(NewRecorder(FRecorder)) {}

}  // namespace korvane::test
