/*
 * Runs the Tables To Open dialog modally with a pushed script in the person's place, against a
 * temporary alias file.
 */
#include "tests/support/ScriptedDialog.h"

#include "platform/data/DBAliases.h"

namespace korvane::test {

// With an ItemHeight of 16, row 2 gives 2 * 16 + 8 = 40.
int RowY(const TListBox* List, int Index) {
  return Index * List->ItemHeight() + List->ItemHeight() / 2;
}

ScriptedDialogFixture::ScriptedDialogFixture() {
  dir.WriteFile("aliases.ini", "[Sales]\npath = sales.db\n[HR]\npath = hr.db\n");
  korvane::SetAliasFile(dir / "aliases.ini");
}

ScriptedDialogFixture::~ScriptedDialogFixture() {
  korvane::SetAliasFile("");
}

TModalResult ScriptedDialogFixture::Run(std::function<void(TfrmTablesToOpen&)> Script) {
  CreateDialog();
  korvane::PushModalScript(
      [Script](TCustomForm& form) { Script(dynamic_cast<TfrmTablesToOpen&>(form)); });
  return dialog->ShowModal();
}

}  // namespace korvane::test
