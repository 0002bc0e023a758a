// Dialogs: message boxes.
#pragma once

#include <string>

#include "platform/controls/Forms.h"

// Shows a modal message box and returns the modal result of the button that
// closed it. Goes through the installed user-interface backend.
int MessageDlg(const std::string& Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons, int HelpCtx);
