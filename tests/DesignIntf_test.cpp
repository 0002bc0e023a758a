// The design-time registries and editors: which editor a host gets for a
// component and a property, the palette, and the standard editors of each
// published kind.
#include <gtest/gtest.h>

#include <memory>

#include "platform/controls/Forms.h"
#include "platform/designtime/DesignEditors.h"

namespace {

enum TShade { shLight, shDark };
KORVANE_ENUM(TShade, "shLight", "shDark");
enum TMark { mkA, mkB, mkC };
KORVANE_ENUM(TMark, "mkA", "mkB", "mkC");

const korvane::TIdentMap& Colours() {
  static const korvane::TIdentMap map("TTestColour", {{0xFF, "clTestRed"}, {0, "clTestBlack"}});
  return map;
}

class TSub : public TPersistent {
  KORVANE_CLASS(TSub, TPersistent)
 public:
  int Depth = 0;
  static void DeclareProperties(korvane::TPropertyList& P) {
    P.Integer("Depth", &TSub::Depth, &TSub::Depth);
  }
};

class TGadget : public TComponent {
  KORVANE_CLASS(TGadget, TComponent)
 public:
  using TComponent::TComponent;
  int Count = 0;
  int Colour = 0;
  bool Enabled = false;
  TShade Shade = shLight;
  korvane::TSet<TMark> Marks;
  std::string Caption;
  double Ratio = 0;
  TSub* Sub() const { return FSub.get(); }
  TComponent* Buddy = nullptr;
  TNotifyEvent OnPoke;

  static void DeclareProperties(korvane::TPropertyList& P) {
    P.Integer("Count", &TGadget::Count, &TGadget::Count);
    P.Integer("Colour", &TGadget::Colour, &TGadget::Colour).Idents(Colours());
    P.Boolean("Enabled", &TGadget::Enabled, &TGadget::Enabled);
    P.Enum("Shade", &TGadget::Shade, &TGadget::Shade);
    P.Set("Marks", &TGadget::Marks, &TGadget::Marks);
    P.String("Caption", &TGadget::Caption, &TGadget::Caption);
    P.Float("Ratio", &TGadget::Ratio, &TGadget::Ratio);
    P.Object("Sub", &TGadget::Sub);
    P.Component("Buddy", &TGadget::Buddy, &TGadget::Buddy);
    P.Event("OnPoke", &TGadget::OnPoke);
  }

 private:
  std::unique_ptr<TSub> FSub = std::make_unique<TSub>();
};

class TBigGadget : public TGadget {
  KORVANE_CLASS(TBigGadget, TGadget)
 public:
  using TGadget::TGadget;
};

class TTestModule : public TDataModule {
  KORVANE_CLASS(TTestModule, TDataModule)
 public:
  using TDataModule::TDataModule;
  void ModulePoke(TObject*) {}
  static void DeclareMethods(korvane::TMethodList& M) {
    M.Method("ModulePoke", &TTestModule::ModulePoke);
  }
};

class TestDesigner : public korvane::TInterfacedObject<IFormDesigner> {
 public:
  explicit TestDesigner(TComponent* root) : root_(root) {}
  void Modified() override { ++modified; }
  TComponent* GetRoot() override { return root_; }
  std::vector<TPersistent*> GetSelection() override { return selection; }
  void SetSelection(const std::vector<TPersistent*>& s) override { selection = s; }
  int modified = 0;
  std::vector<TPersistent*> selection;

 private:
  TComponent* root_;
};

template <int N>
class TMarkerEditor : public TComponentEditor {
  KORVANE_CLASS(TMarkerEditor, TComponentEditor)
 public:
  using TComponentEditor::TComponentEditor;
  int GetVerbCount() override { return N; }
};

template <int N>
class TMarkerProperty : public TStringProperty {
  KORVANE_CLASS(TMarkerProperty, TStringProperty)
 public:
  using TStringProperty::TStringProperty;
};

// Each test registers into its own registry (or a scratch one for the host's).
class DesignRegistry : public testing::Test {
 protected:
  korvane::TDesignRegistry registry_;
  korvane::TRegistrationScope scope_{registry_};
};

TEST_F(DesignRegistry, ComponentEditorIsTheNearestBaseClassesLatest) {
  RegisterComponentEditor(TGadget::StaticClass(),
                          korvane::ComponentEditorClass<TMarkerEditor<1>>());
  RegisterComponentEditor(TComponent::StaticClass(),
                          korvane::ComponentEditorClass<TMarkerEditor<2>>());
  EXPECT_EQ(registry_.FindComponentEditor(TBigGadget::StaticClass()),
            korvane::ComponentEditorClass<TMarkerEditor<1>>());
  RegisterComponentEditor(TGadget::StaticClass(),
                          korvane::ComponentEditorClass<TMarkerEditor<3>>());
  EXPECT_EQ(registry_.FindComponentEditor(TBigGadget::StaticClass()),
            korvane::ComponentEditorClass<TMarkerEditor<3>>());
  EXPECT_EQ(registry_.FindComponentEditor(TDataModule::StaticClass()),
            korvane::ComponentEditorClass<TMarkerEditor<2>>());
  EXPECT_EQ(registry_.FindComponentEditor(TSub::StaticClass()), nullptr);
}

TEST_F(DesignRegistry, PropertyEditorMatchesTypeClassAndName) {
  using korvane::TPropertyType;
  const TClass gadget = TGadget::StaticClass();
  RegisterPropertyEditor(TPropertyType::OfKind(korvane::TPropKind::String), nullptr, "",
                         korvane::PropertyEditorClass<TMarkerProperty<1>>());
  RegisterPropertyEditor(TPropertyType::OfKind(korvane::TPropKind::String), gadget, "Caption",
                         korvane::PropertyEditorClass<TMarkerProperty<2>>());
  RegisterPropertyEditor(TPropertyType::OfClass(TSub::StaticClass()), TBigGadget::StaticClass(),
                         "Sub", korvane::PropertyEditorClass<TMarkerProperty<3>>());
  RegisterPropertyEditor(TPropertyType::OfEnum(KorvaneEnumInfo(TShade{})), nullptr, "",
                         korvane::PropertyEditorClass<TMarkerProperty<4>>());
  RegisterPropertyEditor(TPropertyType::OfIdents(Colours()), nullptr, "",
                         korvane::PropertyEditorClass<TMarkerProperty<5>>());
  struct Case {
    TClass Component;
    const char* Property;
    TPropertyEditorClass Expected;
  };
  const Case cases[] = {
      {gadget, "Caption", korvane::PropertyEditorClass<TMarkerProperty<2>>()},
      {TBigGadget::StaticClass(), "Caption", korvane::PropertyEditorClass<TMarkerProperty<2>>()},
      // The class given and its descendants only; the name given only.
      {TBigGadget::StaticClass(), "Sub", korvane::PropertyEditorClass<TMarkerProperty<3>>()},
      {gadget, "Sub", nullptr},
      {gadget, "Shade", korvane::PropertyEditorClass<TMarkerProperty<4>>()},
      {gadget, "Colour", korvane::PropertyEditorClass<TMarkerProperty<5>>()},
      {gadget, "Count", nullptr},
      {TComponent::StaticClass(), "Name", korvane::PropertyEditorClass<TMarkerProperty<1>>()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Property);
    EXPECT_EQ(
        registry_.FindPropertyEditor(*korvane::GetPropInfo(c.Component, c.Property), c.Component),
        c.Expected);
  }
}

TEST_F(DesignRegistry, PalettePagesKeepRegistrationOrder) {
  RegisterComponents("Two", {TGadget::StaticClass()});
  RegisterComponents("One", {TBigGadget::StaticClass()});
  RegisterComponents("Two", {TTestModule::StaticClass()});
  const auto pages = registry_.PalettePages();
  ASSERT_EQ(pages.size(), 2u);
  EXPECT_EQ(pages[0].Name, "Two");
  EXPECT_EQ(pages[0].Classes,
            (std::vector<TClass>{TGadget::StaticClass(), TTestModule::StaticClass()}));
  EXPECT_EQ(registry_.PalettePageOf(TBigGadget::StaticClass()), "One");
  EXPECT_THROW(RegisterComponents("", {TGadget::StaticClass()}), EInvalidOperation);
  EXPECT_THROW(RegisterComponents("X", {TSub::StaticClass()}), EInvalidOperation);
  EXPECT_EQ(registry_.Palette().size(), 3u);
}

TEST_F(DesignRegistry, MergedGroupsComeOutAgain) {
  korvane::TDesignRegistry host;
  RegisterComponents("P", {TGadget::StaticClass()});
  host.Merge(std::move(registry_), 7);
  EXPECT_TRUE(registry_.Empty());
  EXPECT_EQ(host.PalettePageOf(TGadget::StaticClass()), "P");
  host.Remove(7);
  EXPECT_TRUE(host.Empty());
}

// ---------------------------------------------------------------------------
// The standard editors

class StandardEditors : public testing::Test {
 protected:
  StandardEditors()
      : module_(new TTestModule(nullptr)),
        designer_(new TestDesigner(module_.get())),
        ref_(designer_) {
    module_->SetName("Module1");
    gadget_ = new TGadget(module_.get());
    gadget_->SetName("Gadget1");
    other_ = new TBigGadget(module_.get());
    other_->SetName("Gadget2");
  }
  std::unique_ptr<TPropertyEditor> Editor(const char* property) {
    return korvane::CreatePropertyEditor(ref_, {gadget_}, *korvane::GetPropInfo(gadget_, property));
  }
  static std::vector<std::string> Values(TPropertyEditor& e) {
    std::vector<std::string> v;
    e.GetValues([&](const std::string& s) { v.push_back(s); });
    return v;
  }

  std::unique_ptr<TTestModule> module_;
  TestDesigner* designer_;
  IFormDesignerRef ref_;
  TGadget* gadget_;
  TBigGadget* other_;
};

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
    const int before = designer_->modified;
    e->SetValue(c.Set);
    EXPECT_EQ(e->GetValue(), c.Shown);
    EXPECT_EQ(designer_->modified, before + 1);
  }
  EXPECT_TRUE(gadget_->OnPoke);  // bound to the module's method, not only named
}

TEST_F(StandardEditors, ABadValueTextChangesNothing) {
  const std::pair<const char*, const char*> cases[] = {
      {"Count", "4x"},       {"Count", "99999999999"}, {"Enabled", "maybe"},
      {"Shade", "shMedium"}, {"Marks", "[mkZ]"},       {"Marks", "mkA"},
      {"Ratio", "one"},      {"Buddy", "Nobody"},      {"OnPoke", "not an identifier"}};
  for (const auto& [property, text] : cases) {
    SCOPED_TRACE(std::string(property) + " = " + text);
    auto e = Editor(property);
    const std::string before = e->GetValue();
    EXPECT_THROW(e->SetValue(text), EPropertyError);
    EXPECT_EQ(e->GetValue(), before);
  }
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

  std::vector<std::unique_ptr<TPropertyEditor>> members;
  auto marks = Editor("Marks");
  EXPECT_TRUE(marks->GetAttributes().Contains(paSubProperties));
  marks->GetProperties(
      [&](std::unique_ptr<TPropertyEditor> e) { members.push_back(std::move(e)); });
  ASSERT_EQ(members.size(), 3u);
  EXPECT_EQ(members[1]->GetName(), "mkB");
  members[1]->SetValue("True");
  EXPECT_EQ(marks->GetValue(), "[mkB]");

  auto sub = Editor("Sub");
  EXPECT_EQ(sub->GetValue(), "(TSub)");
  EXPECT_TRUE(sub->GetAttributes().Contains(paSubProperties));
  std::vector<std::string> names;
  sub->GetProperties([&](std::unique_ptr<TPropertyEditor> e) { names.push_back(e->GetName()); });
  EXPECT_EQ(names, std::vector<std::string>{"Depth"});
}

TEST_F(StandardEditors, SeveralObjectsShareTheirCommonProperties) {
  other_->Count = 3;
  gadget_->Count = 3;
  const auto editors = korvane::GetComponentProperties(ref_, {gadget_, other_, module_.get()});
  std::vector<std::string> names;
  for (const auto& e : editors)
    names.push_back(e->GetName());
  EXPECT_EQ(names, (std::vector<std::string>{"Name", "Tag"}));
  auto count = korvane::CreatePropertyEditor(ref_, {gadget_, other_},
                                             *korvane::GetPropInfo(gadget_, "Count"));
  EXPECT_TRUE(count->AllEqual());
  count->SetValue("5");
  EXPECT_EQ(other_->Count, 5);
  other_->Count = 6;
  EXPECT_FALSE(count->AllEqual());
}

// ---------------------------------------------------------------------------
// The designer's defaults

TEST_F(StandardEditors, DesignerMakesUniqueNamesCreatesAndDeletes) {
  EXPECT_EQ(ref_->UniqueName("TGadget"), "Gadget3");
  EXPECT_EQ(ref_->UniqueName("Module"), "Module2");
  TComponent* created = ref_->CreateComponent(TGadget::StaticClass());
  EXPECT_EQ(created->Name(), "Gadget3");
  EXPECT_EQ(created->Owner(), module_.get());
  EXPECT_EQ(designer_->selection, std::vector<TPersistent*>{created});
  ref_->DeleteComponent(created);
  EXPECT_TRUE(designer_->selection.empty());
  EXPECT_EQ(module_->FindComponent("Gadget3"), nullptr);
  EXPECT_EQ(designer_->modified, 2);
  EXPECT_THROW(ref_->DeleteComponent(module_.get()), EComponentError);
  EXPECT_THROW(ref_->CreateComponent(TSub::StaticClass()), EComponentError);
}

TEST_F(StandardEditors, ComponentWithoutRegisteredEditorGetsTheDefault) {
  korvane::TDesignRegistry scratch;
  korvane::TRegistrationScope scope(scratch);
  const auto editor = korvane::CreateComponentEditor(gadget_, ref_);
  EXPECT_STREQ(editor->ClassName(), "TDefaultEditor");
  EXPECT_EQ(editor->GetVerbCount(), 0);
  EXPECT_EQ(editor->GetDesigner(), ref_);
}

}  // namespace
