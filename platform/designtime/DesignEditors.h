// DesignEditors: the component and property editors a designer host uses,
// and the standard property editors of every published kind.
//
// A component editor gives a component its context-menu verbs and its
// default action (a double-click):
//
//   class TMyEditor : public TComponentEditor {
//     KORVANE_CLASS(TMyEditor, TComponentEditor)
//    public:
//     using TComponentEditor::TComponentEditor;
//     int GetVerbCount() override { return 1; }
//     std::string GetVerb(int) override { return "&Edit..."; }
//     void ExecuteVerb(int Index) override { if (Index == 0) Edit(); }
//   };
//   RegisterComponentEditor(TMine::StaticClass(), korvane::ComponentEditorClass<TMyEditor>());
//
// A property editor edits one property of the selected objects (PropCount
// of them, each set with SetPropEntry before Initialize). The host asks
// GetAttributes for the properties panel's row: paValueList offers GetValues,
// paSubProperties unfolds GetProperties, paDialog shows an ellipsis button
// that calls Edit, paMultiSelect keeps the row while several objects are
// selected.
//
// A host finds the editors with korvane::CreateComponentEditor and
// korvane::GetComponentProperties; registered editors come first, the
// standard editor of the property's kind otherwise.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/designtime/DesignIntf.h"

// ---------------------------------------------------------------------------
// Component editors

class TComponentEditor : public TObject {
  KORVANE_CLASS(TComponentEditor, TObject)
 public:
  TComponentEditor(TComponent* AComponent, const IFormDesignerRef& ADesigner);

  // The default action; by default the first verb, when there is one.
  virtual void Edit();
  virtual void ExecuteVerb(int Index);
  virtual std::string GetVerb(int Index);
  virtual int GetVerbCount();
  // Copies the component to the host's clipboard; the host does it, the
  // editor by default adds nothing.
  virtual void Copy();

  TComponent* Component() const noexcept { return FComponent; }
  // A further counted reference to the designer the editor was created with.
  IFormDesignerRef GetDesigner() const { return FDesigner; }

 private:
  TComponent* FComponent;
  IFormDesignerRef FDesigner;
};

// The editor of a component no registration names: no verbs.
class TDefaultEditor : public TComponentEditor {
  KORVANE_CLASS(TDefaultEditor, TComponentEditor)
 public:
  using TComponentEditor::TComponentEditor;
};

// ---------------------------------------------------------------------------
// Property editors

// The attributes of a property editor, in the host's order (the set of
// paValueList and paDialog has the value 5).
enum TPropertyAttribute {
  paValueList,      // GetValues gives the values to pick from
  paSubProperties,  // GetProperties gives editors of parts of the value
  paDialog,         // Edit shows a dialog (an ellipsis button)
  paMultiSelect,    // stays while several objects are selected
  paAutoUpdate,     // SetValue on every change of the text
  paSortList,       // the values are shown sorted
  paReadOnly,       // the value text cannot be typed in
  paRevertable      // the value can be reverted to the inherited one
};
KORVANE_ENUM(TPropertyAttribute, "paValueList", "paSubProperties", "paDialog", "paMultiSelect",
             "paAutoUpdate", "paSortList", "paReadOnly", "paRevertable");
using TPropertyAttributes = korvane::TSet<TPropertyAttribute>;

using TGetPropEditProc = std::function<void(std::unique_ptr<TPropertyEditor> Editor)>;
using TGetStrProc = std::function<void(const std::string& Value)>;

class TPropertyEditor : public TObject {
  KORVANE_CLASS(TPropertyEditor, TObject)
 public:
  TPropertyEditor(const IFormDesignerRef& ADesigner, int APropCount);

  // In the host's order.
  virtual void Activate();
  // True when every selected object has the same value.
  virtual bool AllEqual();
  virtual bool AutoFill();
  virtual void Edit();
  virtual TPropertyAttributes GetAttributes();
  // The longest text the value may be typed as.
  virtual int GetEditLimit();
  virtual std::string GetName();
  virtual void GetProperties(const TGetPropEditProc& Proc);
  virtual std::string GetValue();
  virtual void GetValues(const TGetStrProc& Proc);
  virtual void Initialize();
  // Raises EPropertyError for a text that is not a value of the property;
  // the objects are then left as they were.
  virtual void SetValue(const std::string& Value);

  // The Index-th selected object (0 .. PropCount() - 1).
  TPersistent* GetComponent(int Index) const;
  const korvane::TPropInfo* GetPropInfo() const noexcept { return FProps.front().Prop; }
  int PropCount() const noexcept { return static_cast<int>(FProps.size()); }
  const IFormDesignerRef& Designer() const noexcept { return FDesigner; }
  void SetPropEntry(int Index, TPersistent* Instance, const korvane::TPropInfo* PropInfo);

 protected:
  // The value of the first object, and the value written to every object
  // followed by the designer's Modified.
  std::int64_t GetOrdValue() const;
  void SetOrdValue(std::int64_t Value);
  std::string GetStrValue() const;
  void SetStrValue(const std::string& Value);
  long double GetFloatValue() const;
  void SetFloatValue(long double Value);
  TObject* GetObjectValue() const;
  void SetObjectValue(TObject* Value);
  // Calls Modified of the designer, when there is one.
  void Modified();

 private:
  struct Entry {
    TPersistent* Instance = nullptr;
    const korvane::TPropInfo* Prop = nullptr;
  };
  IFormDesignerRef FDesigner;
  std::vector<Entry> FProps;
};

KORVANE_DECLARE_EXCEPTION(EPropertyError, Exception);

// Integer and Int64 properties; one with an identifier map (colours) offers
// the identifiers as values and shows a value by its identifier.
class TOrdinalProperty : public TPropertyEditor {
  KORVANE_CLASS(TOrdinalProperty, TPropertyEditor)
 public:
  using TPropertyEditor::TPropertyEditor;
  bool AllEqual() override;
  TPropertyAttributes GetAttributes() override;
  int GetEditLimit() override { return 63; }
  std::string GetValue() override;
  void GetValues(const TGetStrProc& Proc) override;
  void SetValue(const std::string& Value) override;
};

// Enumerations and Booleans: the identifiers (False, True) as values.
class TEnumProperty : public TOrdinalProperty {
  KORVANE_CLASS(TEnumProperty, TOrdinalProperty)
 public:
  using TOrdinalProperty::TOrdinalProperty;
  TPropertyAttributes GetAttributes() override;
  std::string GetValue() override;
  void GetValues(const TGetStrProc& Proc) override;
  void SetValue(const std::string& Value) override;
};

// Sets: "[fsBold,fsItalic]", unfolding into one False/True row per member.
class TSetProperty : public TOrdinalProperty {
  KORVANE_CLASS(TSetProperty, TOrdinalProperty)
 public:
  using TOrdinalProperty::TOrdinalProperty;
  TPropertyAttributes GetAttributes() override;
  void GetProperties(const TGetPropEditProc& Proc) override;
  std::string GetValue() override;
  void GetValues(const TGetStrProc&) override {}
  void SetValue(const std::string& Value) override;
};

// One member of a set: False or True.
class TSetElementProperty : public TPropertyEditor {
  KORVANE_CLASS(TSetElementProperty, TPropertyEditor)
 public:
  TSetElementProperty(const IFormDesignerRef& ADesigner, int APropCount, int AElement);
  bool AllEqual() override;
  TPropertyAttributes GetAttributes() override;
  std::string GetName() override;
  std::string GetValue() override;
  void GetValues(const TGetStrProc& Proc) override;
  void SetValue(const std::string& Value) override;

 private:
  int FElement;
};

class TStringProperty : public TPropertyEditor {
  KORVANE_CLASS(TStringProperty, TPropertyEditor)
 public:
  using TPropertyEditor::TPropertyEditor;
  bool AllEqual() override;
  TPropertyAttributes GetAttributes() override;
  std::string GetValue() override { return GetStrValue(); }
  void SetValue(const std::string& Value) override { SetStrValue(Value); }
};

class TFloatProperty : public TPropertyEditor {
  KORVANE_CLASS(TFloatProperty, TPropertyEditor)
 public:
  using TPropertyEditor::TPropertyEditor;
  bool AllEqual() override;
  TPropertyAttributes GetAttributes() override;
  std::string GetValue() override;
  void SetValue(const std::string& Value) override;
};

// Class-typed properties (sub-objects, collections, string lists): the value
// text is the class name in parentheses, and the object's own published
// properties unfold below it.
class TClassProperty : public TPropertyEditor {
  KORVANE_CLASS(TClassProperty, TPropertyEditor)
 public:
  using TPropertyEditor::TPropertyEditor;
  TPropertyAttributes GetAttributes() override;
  void GetProperties(const TGetPropEditProc& Proc) override;
  std::string GetValue() override;
};

// References to components: the value is the component's name (empty for
// none), and the values are the names of the module's components of the
// property's class, the root included.
class TComponentProperty : public TPropertyEditor {
  KORVANE_CLASS(TComponentProperty, TPropertyEditor)
 public:
  using TPropertyEditor::TPropertyEditor;
  bool AllEqual() override;
  TPropertyAttributes GetAttributes() override;
  int GetEditLimit() override { return 127; }
  std::string GetValue() override;
  void GetValues(const TGetStrProc& Proc) override;
  void SetValue(const std::string& Value) override;
};

// Events, by the name of their handler; an empty name takes the handler off.
class TMethodProperty : public TPropertyEditor {
  KORVANE_CLASS(TMethodProperty, TPropertyEditor)
 public:
  using TPropertyEditor::TPropertyEditor;
  bool AllEqual() override;
  TPropertyAttributes GetAttributes() override;
  int GetEditLimit() override { return 63; }
  std::string GetValue() override;
  // The root's published methods whose parameters are the event's.
  void GetValues(const TGetStrProc& Proc) override;
  void SetValue(const std::string& Value) override;
};

namespace korvane {

// The class reference and virtual constructor of an editor class, for the
// Register... functions.
template <typename T>
TComponentEditorClass ComponentEditorClass() noexcept {
  static_assert(std::is_base_of_v<TComponentEditor, T>);
  static const TComponentEditorClassInfo info{
      T::StaticClass(),
      [](TComponent* c, const IFormDesignerRef& d) -> std::unique_ptr<TComponentEditor> {
        return std::make_unique<T>(c, d);
      }};
  return &info;
}

template <typename T>
TPropertyEditorClass PropertyEditorClass() noexcept {
  static_assert(std::is_base_of_v<TPropertyEditor, T>);
  static const TPropertyEditorClassInfo info{
      T::StaticClass(), [](const IFormDesignerRef& d, int n) -> std::unique_ptr<TPropertyEditor> {
        return std::make_unique<T>(d, n);
      }};
  return &info;
}

// The editor of a component: its registered one (DesignRegistry), or a
// TDefaultEditor.
std::unique_ptr<TComponentEditor> CreateComponentEditor(TComponent* Component,
                                                        const IFormDesignerRef& Designer);

// The editor class of a property of objects of ObjectClass: the registered
// one, or the standard editor of its kind; nullptr for a kind that the
// properties panel does not show (binary data).
TPropertyEditorClass FindPropertyEditorClass(const TPropInfo& Prop, TClass ObjectClass);

// The initialized editor of one property of the objects (all of one class's
// property Prop). nullptr as FindPropertyEditorClass.
std::unique_ptr<TPropertyEditor> CreatePropertyEditor(const IFormDesignerRef& Designer,
                                                      const std::vector<TPersistent*>& Objects,
                                                      const TPropInfo& Prop);

// The editors of the published properties of the selection, in declaration
// order: with one object, every property shown in a properties panel; with
// several, those that each object has (same name and kind) and whose editor
// allows several (paMultiSelect).
std::vector<std::unique_ptr<TPropertyEditor>> GetComponentProperties(
    const IFormDesignerRef& Designer, const std::vector<TPersistent*>& Selection);

}  // namespace korvane
