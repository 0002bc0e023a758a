// The design-time registries: which editor a host gets for a component and
// a property, the palette; and the designer interface's defaults.
#include <gtest/gtest.h>

#include <memory>

#include "platform/controls/Forms.h"
#include "platform/designtime/DesignEditors.h"
#include "tests/support/DesignTestClasses.h"

namespace {

using namespace korvane::test::design;

// Each N makes a class of its own, so a test can tell which registration a lookup returned by
// comparing class values.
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
  // The order of these two members matters: the scope needs a live registry when it is built, and
  // is destroyed before it. While the scope lives, the free Register functions write to registry_.
  korvane::TDesignRegistry registry_;
  korvane::TRegistrationScope scope_{registry_};
};

// Two rules are kept apart here: nearness of the base class comes first, and the time of
// registration decides only between entries for the same class.
TEST_F(DesignRegistry, ComponentEditorIsTheNearestBaseClassesLatest) {
  RegisterComponentEditor(TGadget::StaticClass(),
                          korvane::ComponentEditorClass<TMarkerEditor<1>>());
  RegisterComponentEditor(TComponent::StaticClass(),
                          korvane::ComponentEditorClass<TMarkerEditor<2>>());
  // The entry for TComponent is newer, but TGadget is the nearer ancestor of TBigGadget, so marker
  // 1 wins.
  EXPECT_EQ(registry_.FindComponentEditor(TBigGadget::StaticClass()),
            korvane::ComponentEditorClass<TMarkerEditor<1>>());
  RegisterComponentEditor(TGadget::StaticClass(),
                          korvane::ComponentEditorClass<TMarkerEditor<3>>());
  // Marker 3 is registered for the same class as marker 1, so now the later one counts.
  EXPECT_EQ(registry_.FindComponentEditor(TBigGadget::StaticClass()),
            korvane::ComponentEditorClass<TMarkerEditor<3>>());
  EXPECT_EQ(registry_.FindComponentEditor(TDataModule::StaticClass()),
            korvane::ComponentEditorClass<TMarkerEditor<2>>());
  // TSub does not descend from TComponent, so even the widest entry does not cover it.
  EXPECT_EQ(registry_.FindComponentEditor(TSub::StaticClass()), nullptr);
}

// A null class and an empty name leave that part of the match open, so marker 1 fits every string
// property. The others narrow the match by class and name, or by one enumeration or one set of
// identifiers.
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
  // Caption fits both marker 1 and marker 2, and the entry that gives class and name is expected.
  // Name on a plain TComponent falls back to marker 1. Count has no entry for its type and yields
  // null, which leaves the choice of a standard editor to the caller.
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
    // The property is looked up in the class of the case, so the TBigGadget rows also cover
    // properties it inherits.
    EXPECT_EQ(
        registry_.FindPropertyEditor(*korvane::GetPropInfo(c.Component, c.Property), c.Component),
        c.Expected);
  }
}

TEST_F(DesignRegistry, PalettePagesKeepRegistrationOrder) {
  RegisterComponents("Two", {TGadget::StaticClass()});
  RegisterComponents("One", {TBigGadget::StaticClass()});
  // A page name used before adds to that page, so three calls give two pages, in the order in
  // which each name first appeared.
  RegisterComponents("Two", {TTestModule::StaticClass()});
  const auto pages = registry_.PalettePages();
  ASSERT_EQ(pages.size(), 2u);
  EXPECT_EQ(pages[0].Name, "Two");
  EXPECT_EQ(pages[0].Classes,
            (std::vector<TClass>{TGadget::StaticClass(), TTestModule::StaticClass()}));
  EXPECT_EQ(registry_.PalettePageOf(TBigGadget::StaticClass()), "One");
  EXPECT_THROW(RegisterComponents("", {TGadget::StaticClass()}), EInvalidOperation);
  EXPECT_THROW(RegisterComponents("X", {TSub::StaticClass()}), EInvalidOperation);
  // The two refused calls above left nothing behind: the count is still the three classes
  // registered before them.
  EXPECT_EQ(registry_.Palette().size(), 3u);
}

TEST_F(DesignRegistry, MergedGroupsComeOutAgain) {
  korvane::TDesignRegistry host;
  RegisterComponents("P", {TGadget::StaticClass()});
  // The number 7 labels all that is merged here, so that Remove can later take out just that
  // group.
  host.Merge(std::move(registry_), 7);
  // Reading the registry after the move is intended: std::move by itself changes nothing, so Merge
  // has to be what empties it.
  EXPECT_TRUE(registry_.Empty());
  EXPECT_EQ(host.PalettePageOf(TGadget::StaticClass()), "P");
  host.Remove(7);
  EXPECT_TRUE(host.Empty());
}

// ---------------------------------------------------------------------------
// The designer's defaults

using DesignerDefaults = DesignedModule;

TEST_F(DesignerDefaults, DesignerMakesUniqueNamesCreatesAndDeletes) {
  // The leading T of a class name is dropped and the first free number is added: Gadget1 and
  // Gadget2 are taken, so Gadget3 follows. A name without the T is used as it is.
  EXPECT_EQ(ref_->UniqueName("TGadget"), "Gadget3");
  EXPECT_EQ(ref_->UniqueName("Module"), "Module2");
  TComponent* created = ref_->CreateComponent(TGadget::StaticClass());
  EXPECT_EQ(created->Name(), "Gadget3");
  EXPECT_EQ(created->Owner(), module_.get());
  EXPECT_EQ(designer_->selection, std::vector<TPersistent*>{created});
  ref_->DeleteComponent(created);
  EXPECT_TRUE(designer_->selection.empty());
  // Looked up by name, because the pointer in created must not be used once the component is
  // deleted.
  EXPECT_EQ(module_->FindComponent("Gadget3"), nullptr);
  // One change for the creation and one for the deletion; making names did not count.
  EXPECT_EQ(designer_->modified, 2);
  // The module is the root being designed and cannot be deleted through its own designer; below,
  // TSub is refused because it is not a component.
  EXPECT_THROW(ref_->DeleteComponent(module_.get()), EComponentError);
  EXPECT_THROW(ref_->CreateComponent(TSub::StaticClass()), EComponentError);
}

}  // namespace
