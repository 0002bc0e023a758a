// Classes for the design-time tests: a component with a property of each
// published kind, a descendant of it, a data module with a method, and a
// designer that counts its Modified calls and keeps a selection; and a
// fixture with such a module and two components on it.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/controls/Forms.h"
#include "platform/designtime/DesignEditors.h"

namespace korvane::test::design {

// Supplies a small component family whose declared properties cover integers, an integer with
// named values, a boolean, an enum, a set, a string, a float, a sub-object, a component reference
// and an event, so that property editors can be tested on real members. The DesignedModule fixture
// puts two such components on a named module and hands the editors a TestDesigner, which reports
// that module as the root and keeps its Modified count and selection in public fields.
enum TShade { shLight, shDark };
KORVANE_ENUM(TShade, "shLight", "shDark");
enum TMark { mkA, mkB, mkC };
KORVANE_ENUM(TMark, "mkA", "mkB", "mkC");

// The map is built on the first call and lives until the program ends, so the reference stays
// valid. It names two values only; a Colour of 5, for example, has no name here.
inline const korvane::TIdentMap& Colours() {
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
  // Declared as a property with a getter alone: the sub-object can be changed in place but not
  // replaced. FSub creates it together with the gadget.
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

// Differs from its parent in class only, with no property of its own.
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

class DesignedModule : public testing::Test {
 protected:
  DesignedModule()
      : module_(new TTestModule(nullptr)),
        designer_(new TestDesigner(module_.get())),
        ref_(designer_) {
    module_->SetName("Module1");
    gadget_ = new TGadget(module_.get());
    gadget_->SetName("Gadget1");
    other_ = new TBigGadget(module_.get());
    other_->SetName("Gadget2");
  }
  // Edits gadget_ alone. The property must be one that TGadget declares, because the information
  // looked up for it is dereferenced directly.
  std::unique_ptr<TPropertyEditor> Editor(const char* property) {
    return korvane::CreatePropertyEditor(ref_, {gadget_}, *korvane::GetPropInfo(gadget_, property));
  }
  static std::vector<std::string> Values(TPropertyEditor& e) {
    std::vector<std::string> v;
    e.GetValues([&](const std::string& s) { v.push_back(s); });
    return v;
  }

  std::unique_ptr<TTestModule> module_;
  // A plain pointer for reading the counter and the selection. ref_ refers to the same object as
  // the interface the editors receive, and is declared after this member because it is initialised
  // from it.
  TestDesigner* designer_;
  IFormDesignerRef ref_;
  TGadget* gadget_;
  TBigGadget* other_;
};

}  // namespace korvane::test::design
