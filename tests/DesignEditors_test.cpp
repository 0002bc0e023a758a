// The standard property editors of each published kind, alone and over
// several components.
#include "platform/designtime/DesignEditors.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/DesignTestClasses.h"

namespace {

using namespace korvane::test::design;

using StandardEditors = DesignedModule;

// The process's locale set to a comma-decimal one for the object's life, as
// the Qt backend sets the user's at start; the tests compile it into the
// build (tests/CMakeLists.txt), so it is there whatever the machine has.
class CommaDecimalLocale {
 public:
  // The old LOCPATH is read before it is overwritten, and setlocale with a null locale queries the
  // current one without changing it. That name is copied into a string at once, because the next
  // setlocale call may reuse the buffer it came from. LOCPATH has to be in place before the German
  // locale is asked for, since the C library looks there when it loads one.
  CommaDecimalLocale() {
    if (const char* path = std::getenv("LOCPATH"))
      FPath = path;
    setenv("LOCPATH", KORVANE_TEST_LOCALE_DIR, 1);
    FPrevious = std::setlocale(LC_ALL, nullptr);
    FSet = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
  }
  ~CommaDecimalLocale() {
    std::setlocale(LC_ALL, FPrevious.c_str());
    // An empty FPath means LOCPATH was not set at all, which differs from being set to an empty
    // string, so the variable is then removed again.
    if (FPath)
      setenv("LOCPATH", FPath->c_str(), 1);
    else
      unsetenv("LOCPATH");
  }
  // A copy would put the process-wide settings back a second time, at a moment nobody expects.
  CommaDecimalLocale(const CommaDecimalLocale&) = delete;
  CommaDecimalLocale& operator=(const CommaDecimalLocale&) = delete;
  // Also looks at the decimal point in force, since a locale that loads but uses a point would
  // prove nothing here.
  bool Set() const { return FSet && std::string(std::localeconv()->decimal_point) == ","; }

 private:
  std::optional<std::string> FPath;
  std::string FPrevious;
  bool FSet = false;
};

// Each row gets its own editor, but the rows share one gadget, so a later row starts from what an
// earlier one left. The shown text may differ from the text set: "true" comes back as "True", and
// "[mkC, mkA]" as "[mkA,mkC]", in the enumeration's order and without the space. Setting Buddy to
// an empty text clears the reference that the row before it made.
TEST_F(StandardEditors, EachKindShowsAndTakesItsValueText) {
  struct Case {
    const char* Property;
    const char* Editor;
    const char* Set;
    const char* Shown;
  };
  const Case cases[] = {
      {"Count", "TOrdinalProperty", "42", "42"},
      {"Colour", "TOrdinalProperty", "clTestRed", "clTestRed"},
      {"Colour", "TOrdinalProperty", "7", "7"},
      {"Enabled", "TEnumProperty", "true", "True"},
      {"Shade", "TEnumProperty", "shDark", "shDark"},
      {"Marks", "TSetProperty", "[mkC, mkA]", "[mkA,mkC]"},
      {"Caption", "TStringProperty", "Hello", "Hello"},
      {"Ratio", "TFloatProperty", "1.5", "1.5"},
      {"Buddy", "TComponentProperty", "Gadget2", "Gadget2"},
      {"Buddy", "TComponentProperty", "", ""},
      {"OnPoke", "TMethodProperty", "ModulePoke", "ModulePoke"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.Property) + " = " + c.Set);
    auto e = Editor(c.Property);
    ASSERT_NE(e, nullptr);
    EXPECT_STREQ(e->ClassName(), c.Editor);
    // Compared as a difference, because the count runs on over all the rows; each accepted value
    // must tell the designer exactly once.
    const int before = designer_->modified;
    e->SetValue(c.Set);
    EXPECT_EQ(e->GetValue(), c.Shown);
    EXPECT_EQ(designer_->modified, before + 1);
  }
  EXPECT_TRUE(gadget_->OnPoke);  // bound to the module's method, not only named
}

TEST_F(StandardEditors, FloatsReadAndShowAsFormFilesDoWhateverTheLocale) {
  CommaDecimalLocale locale;
  // Without a comma-decimal locale in force the cases below would pass for the wrong reason, so
  // the test stops here.
  ASSERT_TRUE(locale.Set()) << "no comma-decimal locale in " << KORVANE_TEST_LOCALE_DIR;
  auto e = Editor("Ratio");
  struct Case {
    const char* Set;
    double Value;
    const char* Shown;
  };
  const Case cases[] = {
      {"1.5", 1.5, "1.5"},     {" -12 ", -12, "-12.0"}, {"2.5E-3", 0.0025, "0.0025"},
      {"1e20", 1e20, "1E+20"}, {"0.1", 0.1, "0.1"},     {"123456.789", 123456.789, "123456.789"},
  };
  // The values are compared exactly, so the text must be read to the very same double the compiler
  // makes of the literal. Surrounding blanks are dropped, a whole number keeps a fraction, as in
  // "-12.0", and a large one turns to exponent form, as in "1E+20".
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Set);
    e->SetValue(c.Set);
    EXPECT_EQ(gadget_->Ratio, c.Value);
    EXPECT_EQ(e->GetValue(), c.Shown);
  }
  // The locale's own notation is not a form file's.
  EXPECT_THROW(e->SetValue("1,5"), EPropertyError);
  // Still the value of the last row: the refused text was not taken in part, say as the 1 before
  // the comma.
  EXPECT_EQ(gadget_->Ratio, 123456.789);
}

// The texts sit close to valid ones. "99999999999" is all digits but does not fit 32 bits, "mkA"
// lacks the set's brackets, and "0x1p3" and "inf" are forms that the C function strtod would
// accept. "1e99999" is well formed but beyond the range of a double.
TEST_F(StandardEditors, ABadValueTextChangesNothing) {
  const std::pair<const char*, const char*> cases[] = {{"Count", "4x"},
                                                       {"Count", "99999999999"},
                                                       {"Enabled", "maybe"},
                                                       {"Shade", "shMedium"},
                                                       {"Marks", "[mkZ]"},
                                                       {"Marks", "mkA"},
                                                       {"Ratio", "one"},
                                                       {"Ratio", "0x1p3"},
                                                       {"Ratio", "inf"},
                                                       {"Ratio", "1.5s"},
                                                       {"Ratio", "1e99999"},
                                                       {"Buddy", "Nobody"},
                                                       {"OnPoke", "not an identifier"}};
  for (const auto& [property, text] : cases) {
    SCOPED_TRACE(std::string(property) + " = " + text);
    auto e = Editor(property);
    const std::string before = e->GetValue();
    EXPECT_THROW(e->SetValue(text), EPropertyError);
    EXPECT_EQ(e->GetValue(), before);
  }
  // A refused value must not mark the module as changed either, so the count stays at zero over
  // all the rows.
  EXPECT_EQ(designer_->modified, 0);
}

TEST_F(StandardEditors, ValueListsAndSubProperties) {
  auto shade = Editor("Shade");
  EXPECT_TRUE(shade->GetAttributes().Contains(paValueList));
  EXPECT_EQ(Values(*shade), (std::vector<std::string>{"shLight", "shDark"}));
  EXPECT_EQ(Values(*Editor("Colour")), (std::vector<std::string>{"clTestRed", "clTestBlack"}));
  EXPECT_FALSE(Editor("Count")->GetAttributes().Contains(paValueList));
  // The module's components of the property's class, the root included.
  EXPECT_EQ(Values(*Editor("Buddy")), (std::vector<std::string>{"Module1", "Gadget1", "Gadget2"}));
  EXPECT_EQ(Values(*Editor("OnPoke")), std::vector<std::string>{"ModulePoke"});

  // GetProperties hands over ownership of each editor, and the vector keeps them alive so that one
  // can be used after the call returns.
  std::vector<std::unique_ptr<TPropertyEditor>> members;
  auto marks = Editor("Marks");
  EXPECT_TRUE(marks->GetAttributes().Contains(paSubProperties));
  marks->GetProperties(
      [&](std::unique_ptr<TPropertyEditor> e) { members.push_back(std::move(e)); });
  ASSERT_EQ(members.size(), 3u);
  EXPECT_EQ(members[1]->GetName(), "mkB");
  // The member's editor works on one element of the set: from an empty set, "True" for mkB gives
  // "[mkB]". The parent editor was made earlier and still shows the change, so it must read the
  // current value.
  members[1]->SetValue("True");
  EXPECT_EQ(marks->GetValue(), "[mkB]");

  auto sub = Editor("Sub");
  EXPECT_EQ(sub->GetValue(), "(TSub)");
  EXPECT_TRUE(sub->GetAttributes().Contains(paSubProperties));
  std::vector<std::string> names;
  // Here each editor dies when the callback returns; its name is copied out first.
  sub->GetProperties([&](std::unique_ptr<TPropertyEditor> e) { names.push_back(e->GetName()); });
  EXPECT_EQ(names, std::vector<std::string>{"Depth"});
}

TEST_F(StandardEditors, SeveralObjectsShareTheirCommonProperties) {
  other_->Count = 3;
  gadget_->Count = 3;
  // The module shares just Name and Tag with the two gadgets, so adding it to the selection drops
  // Count and the other gadget properties from the list.
  const auto editors = korvane::GetComponentProperties(ref_, {gadget_, other_, module_.get()});
  std::vector<std::string> names;
  for (const auto& e : editors)
    names.push_back(e->GetName());
  EXPECT_EQ(names, (std::vector<std::string>{"Name", "Tag"}));
  auto count = korvane::CreatePropertyEditor(ref_, {gadget_, other_},
                                             *korvane::GetPropInfo(gadget_, "Count"));
  // Both counts are 3, so the values agree; SetValue then writes 5 to each object. Changing one to
  // 6 behind the editor's back makes AllEqual false, so the answer is worked out at each call.
  EXPECT_TRUE(count->AllEqual());
  count->SetValue("5");
  EXPECT_EQ(other_->Count, 5);
  other_->Count = 6;
  EXPECT_FALSE(count->AllEqual());
}

TEST_F(StandardEditors, ComponentWithoutRegisteredEditorGetsTheDefault) {
  // The scope makes this empty registry the current one, so no registered editor can be found. It
  // is declared first so that it outlives the scope that refers to it.
  korvane::TDesignRegistry scratch;
  korvane::TRegistrationScope scope(scratch);
  const auto editor = korvane::CreateComponentEditor(gadget_, ref_);
  EXPECT_STREQ(editor->ClassName(), "TDefaultEditor");
  EXPECT_EQ(editor->GetVerbCount(), 0);
  EXPECT_EQ(editor->GetDesigner(), ref_);
}

}  // namespace
