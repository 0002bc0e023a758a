// The user-interface backend of the Windows package module: headless (modal
// forms run by script, platform/controls/Forms.h), but message boxes and the
// exception display are the system's message box. Where the system cannot
// show one (no desktop), the text goes to standard error as headless.
#pragma once

#include <memory>

#include "platform/controls/Forms.h"

namespace korvane::win32 {

class TMessageBoxInterface : public THeadlessInterface {
 public:
  void ShowException(const Exception& E) override;
  int MessageDlg(const std::string& Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons,
                 int HelpCtx) override;
};

}  // namespace korvane::win32
