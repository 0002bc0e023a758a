#include "platform/win32/MessageBoxInterface.h"

#include <windows.h>
#undef FindResource

#include "platform/controls/Dialogs.h"
#include "platform/win32/WinText.h"

namespace korvane::win32 {

namespace {

UINT IconOf(TMsgDlgType DlgType) noexcept {
  switch (DlgType) {
    case mtWarning:
      return MB_ICONWARNING;
    case mtError:
      return MB_ICONERROR;
    case mtInformation:
      return MB_ICONINFORMATION;
    case mtConfirmation:
      return MB_ICONQUESTION;
    case mtCustom:
      break;
  }
  return 0;
}

// The system's button set that holds the buttons asked for; the system has
// no box with every combination, so the closest one with all of them.
UINT ButtonsOf(TMsgDlgButtons Buttons) noexcept {
  const auto has = [&](TMsgDlgBtn b) { return Buttons.Contains(b); };
  if (has(mbAbort) || has(mbIgnore))
    return MB_ABORTRETRYIGNORE;
  if (has(mbYes) || has(mbNo))
    return has(mbCancel) ? MB_YESNOCANCEL : MB_YESNO;
  if (has(mbRetry))
    return MB_RETRYCANCEL;
  if (has(mbCancel))
    return MB_OKCANCEL;
  return MB_OK;
}

// The system's answer (its IDOK .. IDNO have the modal results' numbers),
// or 0 when no box could be shown.
int Show(const std::string& Text, const std::string& Caption, UINT Style) {
  return MessageBoxW(nullptr, Widen(Text).c_str(), Widen(Caption).c_str(),
                     Style | MB_TASKMODAL | MB_SETFOREGROUND);
}

}  // namespace

void TMessageBoxInterface::ShowException(const Exception& E) {
  if (Show(ExceptionDisplayText(E), Application->Title(), MB_OK | MB_ICONERROR) <= 0)
    THeadlessInterface::ShowException(E);
}

int TMessageBoxInterface::MessageDlg(const std::string& Msg, TMsgDlgType DlgType,
                                     TMsgDlgButtons Buttons, int HelpCtx) {
  const int answer = Show(Msg, MsgDlgCaption(DlgType), ButtonsOf(Buttons) | IconOf(DlgType));
  if (answer <= 0)
    return THeadlessInterface::MessageDlg(Msg, DlgType, Buttons, HelpCtx);
  return answer;
}

}  // namespace korvane::win32
