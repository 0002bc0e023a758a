#include "platform/Forms.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>

#include "platform/Dialogs.h"
#include "tests/support/RecordingInterface.h"

namespace {

TEST(HeadlessInterface, WritesEveryDisplayToItsStream) {
  std::ostringstream out;
  auto previous = korvane::SetUserInterface(std::make_unique<korvane::THeadlessInterface>(out));
  Application->ShowException(Exception("Table does not exist"));
  Application->ShowException(Exception("Already a sentence."));
  const int result = MessageDlg("Can't open Table - orders", mtError, TMsgDlgButtons{mbOK}, 0);
  const int yesNo = MessageDlg("Sure?", mtConfirmation, TMsgDlgButtons{mbYes, mbNo}, 0);
  TForm form(nullptr);
  form.SetCaption("Tables To Open");
  EXPECT_THROW(form.ShowModal(), EInvalidOperation);  // nobody to answer it
  korvane::SetUserInterface(std::move(previous));
  EXPECT_EQ(result, mrOk);
  EXPECT_EQ(yesNo, mrYes);
  EXPECT_EQ(out.str(),
            "Table does not exist.\n"
            "Already a sentence.\n"
            "Error: Can't open Table - orders\n"
            "Confirm: Sure?\n");
}

TEST(Screen, KnowsEveryLiveFormAndDataModuleInCreationOrder) {
  const int forms = Screen->FormCount();
  const int modules = Screen->DataModuleCount();
  auto module1 = std::make_unique<TDataModule>(nullptr);
  auto form = std::make_unique<TForm>(nullptr);
  auto module2 = std::make_unique<TDataModule>(nullptr);
  ASSERT_EQ(Screen->DataModuleCount(), modules + 2);
  EXPECT_EQ(Screen->DataModules(modules), module1.get());
  EXPECT_EQ(Screen->DataModules(modules + 1), module2.get());
  EXPECT_EQ(Screen->Forms(forms), form.get());
  module1.reset();
  EXPECT_EQ(Screen->DataModuleCount(), modules + 1);
  EXPECT_EQ(Screen->DataModules(modules), module2.get());
  form.reset();
  EXPECT_EQ(Screen->FormCount(), forms);
  EXPECT_THROW(Screen->Forms(forms), EListError);
}

TEST(Screen, CursorChangesReachTheBackendOnce) {
  korvane::test::RecordingScope ui;
  Screen->SetCursor(crHourGlass);
  Screen->SetCursor(crHourGlass);
  Screen->SetCursor(crDefault);
  ASSERT_EQ(ui->shown.size(), 2u);
  EXPECT_EQ(ui->shown[0].cursor, crHourGlass);
  EXPECT_EQ(ui->shown[1].cursor, crDefault);
}

TEST(Forms, ShowModalRunsOnShowAndReturnsTheBackendsResult) {
  korvane::test::RecordingScope ui;
  TForm form(nullptr);
  form.SetCaption("Find Database");
  int shows = 0;
  form.OnShow = [&](TObject* sender) {
    EXPECT_EQ(sender, &form);
    ++shows;
  };
  bool visibleInScript = false;
  korvane::PushModalScript([&](TCustomForm& f) {
    visibleInScript = f.Visible() && shows == 1;
    f.SetModalResult(mrOk);
  });
  korvane::PushModalScript([](TCustomForm& f) { f.Close(); });
  EXPECT_EQ(form.ShowModal(), mrOk);
  EXPECT_TRUE(visibleInScript);
  EXPECT_EQ(form.ShowModal(), mrCancel);
  EXPECT_EQ(shows, 2);
  EXPECT_FALSE(form.Visible());
  ASSERT_EQ(ui->Of(korvane::test::Shown::Modal).size(), 2u);
  EXPECT_EQ(ui->Of(korvane::test::Shown::Modal)[0].text, "Find Database");
}

}  // namespace
