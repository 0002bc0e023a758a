// Dialogs: message boxes.
#pragma once

#include <string>

#include "platform/Controls.h"

// Shows a modal message box and returns the modal result of the button that
// closed it. Goes through the installed user-interface backend.
int MessageDlg(const std::string& Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons, int HelpCtx);

// The caption that a message box of the given type carries ("Error", ...).
const char* MsgDlgCaption(TMsgDlgType DlgType) noexcept;
