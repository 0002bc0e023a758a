// Every class the class library publishes reads from a form file in the
// host programs: a form holding one component of each, written from the
// registry of a process that initialized nothing but the platform's units,
// goes through `korvane check`. A class that a unit publishes and the host
// does not register fails here with its name.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/controls/Forms.h"
#include "platform/core/Units.h"

namespace {

// A form with one child component of each class that can be made by name,
// the form classes standing in as roots of files of their own.
struct TFormText {
  std::string Text;
  std::vector<std::string> Children;
  std::vector<std::string> Roots;
};

TFormText EveryClassForm() {
  TFormText form;
  form.Text = "object Form1: TForm\n";
  int n = 0;
  for (TClass c : korvane::RegisteredClasses()) {
    if (!c->CreateComponent || !c->InheritsFrom(TComponent::StaticClass()))
      continue;
    if (c->InheritsFrom(TCustomForm::StaticClass()) ||
        c->InheritsFrom(TDataModule::StaticClass())) {
      form.Roots.push_back(c->Name);
      continue;
    }
    form.Text += "  object Component" + std::to_string(++n) + ": " + c->Name + "\n  end\n";
    form.Children.push_back(c->Name);
  }
  form.Text += "end\n";
  return form;
}

struct TRun {
  int Status;
  std::string Output;
};

TRun Check(const std::filesystem::path& File) {
  std::string command = std::string(KORVANE_EXE) + " check '" + File.string() + "' 2>&1";
  TRun run{-1, {}};
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe)
    return run;
  char buffer[4096];
  while (size_t got = fread(buffer, 1, sizeof buffer, pipe))
    run.Output.append(buffer, got);
  int status = pclose(pipe);
  run.Status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

class EveryPlatformClass : public ::testing::Test {
 protected:
  void SetUp() override {
    KORVANE_INITIALIZE_UNITS(KORVANE_PLATFORM_UNITS)
    Dir = std::filesystem::temp_directory_path() / ("every-class." + std::to_string(::getpid()));
    std::filesystem::create_directories(Dir);
  }
  void TearDown() override { std::filesystem::remove_all(Dir); }

  std::filesystem::path Write(const std::string& Name, const std::string& Text) {
    std::filesystem::path file = Dir / Name;
    std::ofstream(file) << Text;
    return file;
  }

  std::filesystem::path Dir;
};

TEST_F(EveryPlatformClass, ReadsInKorvaneCheck) {
  TFormText form = EveryClassForm();
  // The list cannot have shrunk to nothing: the lists and the data sets are
  // the classes the dialogs and the opener need.
  for (const char* needed : {"TListBox", "TTable", "TQuery", "TDatabase", "TButton"})
    EXPECT_NE(std::find(form.Children.begin(), form.Children.end(), needed), form.Children.end())
        << needed;
  TRun run = Check(Write("Every.dfm", form.Text));
  EXPECT_EQ(run.Status, 0) << run.Output;
}

TEST_F(EveryPlatformClass, EachRootClassReadsAsTheRootOfAFile) {
  TFormText form = EveryClassForm();
  ASSERT_FALSE(form.Roots.empty());
  for (const std::string& root : form.Roots) {
    SCOPED_TRACE(root);
    TRun run = Check(Write(root + ".dfm", "object " + root.substr(1) + "1: " + root + "\nend\n"));
    EXPECT_EQ(run.Status, 0) << run.Output;
  }
}

}  // namespace
