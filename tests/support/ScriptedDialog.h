// The Tables To Open dialog as a person uses it: shown modally over the
// fixtures' module, with a script of gestures as what the person does.
#pragma once

#include <functional>

#include "tests/support/DesignFixtures.h"
#include "tests/support/RecordingInterface.h"
#include "tests/support/TempDatabase.h"

namespace korvane::test {

// The middle of row Index of a list box.
int RowY(const TListBox* List, int Index);

// The Tables To Open dialog shown modally, with the aliases Sales and HR
// in an alias file of its own, and a script as what the person does.
class ScriptedDialogFixture : public DialogFixture {
 protected:
  ScriptedDialogFixture();
  ~ScriptedDialogFixture() override;

  // Shows the dialog modally with Script as what the person does.
  TModalResult Run(std::function<void(TfrmTablesToOpen&)> Script);

  TempDir dir;
  RecordingScope ui;
};

}  // namespace korvane::test
