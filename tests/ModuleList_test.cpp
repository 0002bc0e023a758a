#include "platform/core/ModuleList.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>

#include "platform/controls/Forms.h"

namespace {

using korvane::TModuleKind;
using ::testing::ElementsAre;

// The lower units see the modules the screen lists, and a module is found
// by name among the data modules before the forms.
TEST(ModuleList, HoldsTheScreensModulesAndFindsThemByName) {
  ASSERT_TRUE(korvane::OpenModules(TModuleKind::Form).empty());
  ASSERT_TRUE(korvane::OpenModules(TModuleKind::DataModule).empty());
  auto form = std::make_unique<TForm>(nullptr);
  form->SetName("Orders");
  auto module = std::make_unique<TDataModule>(nullptr);
  module->SetName("Orders");
  auto other = std::make_unique<TDataModule>(nullptr);
  other->SetName("Stock");
  EXPECT_THAT(korvane::OpenModules(TModuleKind::DataModule),
              ElementsAre(module.get(), other.get()));
  EXPECT_THAT(korvane::OpenModules(TModuleKind::Form), ElementsAre(form.get()));
  EXPECT_EQ(korvane::FindOpenModule("orders"), module.get());
  EXPECT_EQ(korvane::FindOpenModule("Stock"), other.get());
  EXPECT_EQ(korvane::FindOpenModule("Nowhere"), nullptr);

  // Added again, a module keeps its place.
  Screen->AddDataModule(module.get());
  EXPECT_THAT(korvane::OpenModules(TModuleKind::DataModule),
              ElementsAre(module.get(), other.get()));

  module.reset();
  EXPECT_EQ(korvane::FindOpenModule("Orders"), form.get());
  EXPECT_EQ(Screen->DataModuleCount(), 1);
  EXPECT_EQ(Screen->DataModules(0), other.get());
  form.reset();
  EXPECT_EQ(korvane::FindOpenModule("Orders"), nullptr);
  EXPECT_EQ(Screen->FormCount(), 0);
}

}  // namespace
