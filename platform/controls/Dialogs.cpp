/*
 * Hands the four arguments unchanged to the user interface and returns its answer.
 */
#include "platform/controls/Dialogs.h"

#include "platform/controls/Forms.h"

int MessageDlg(const std::string& Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons, int HelpCtx) {
  return korvane::UserInterface().MessageDlg(Msg, DlgType, Buttons, HelpCtx);
}
