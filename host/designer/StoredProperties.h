// StoredProperties: what the designer shows and edits of the properties a
// module keeps as its file stores them: every property of a component of a
// class the program lacks (a placeholder, TStoredComponent), and the
// properties a known class does not publish (TStoredExtras).
//
// Such a property has no type the program knows, so its value is shown and
// typed in the form file's syntax ('text', 12, [akLeft,akTop], True, a
// collection, binary data), through TFormDesigner::Value and SetValue, the
// same path that korvane get and set take: a text that does not parse, or
// that the property refuses, is refused with the reason and the module is
// left as it was. A value that is a list of strings is edited in the
// string-list editor (see RegisterStoredLines).
//
// A placeholder stands on the module's surface where its stored Left and
// Top put it (inside its parent's place when it has one), and moves by
// changing them.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/designtime/DesignEditors.h"
#include "platform/designtime/FormDesigner.h"

namespace korvane::designer {

// Whether C is a component of a class the program lacks.
bool IsPlaceholder(const TComponent* C) noexcept;

// The name by which TFormDesigner::Value and SetValue find C: its name,
// after the frames that own it ("Frame1.lblStreet"); empty for a component
// without a name.
std::string DesignerPathOf(const TComponent* C, const TComponent* Root);

// A row of the properties panel for one property kept as stored.
class TStoredPropertyEditor : public TPropertyEditor {
  KORVANE_CLASS(TStoredPropertyEditor, TPropertyEditor)
 public:
  TStoredPropertyEditor(const TInterfaceRef<TFormDesigner>& Designer, TComponent* Component,
                        std::string Name);

  TPropertyAttributes GetAttributes() override;
  int GetEditLimit() override { return 1 << 20; }
  std::string GetName() override { return FName; }
  // On one line: a value that the file writes on several (a collection,
  // binary data, a list) is joined, in a form that reads back the same.
  std::string GetValue() override;
  // Raises EReadError naming the property and the reason when Value does
  // not parse or is refused; the component then keeps what it stored.
  void SetValue(const std::string& Value) override;

  // The value as the file writes it, on as many lines as it takes.
  std::string StoredText();
  // The strings of a value that is a list of strings, or nothing.
  std::optional<std::vector<std::string>> Lines();
  void SetLines(const std::vector<std::string>& Lines);
  TComponent* Component() const noexcept { return FComponent; }
  // An event ("OnClick"): shown among the events.
  bool IsEvent() const;

 private:
  std::string Path() const;
  TInterfaceRef<TFormDesigner> FFormDesigner;
  TComponent* FComponent;
  std::string FName;
};

// The rows of what Component keeps as stored, in stored order.
std::vector<std::unique_ptr<TStoredPropertyEditor>> StoredPropertyEditors(
    const TInterfaceRef<TFormDesigner>& Designer, TComponent* Component);

// Makes the string-list editor edit stored lists of strings
// (TPropertiesPanel::AddLinesSource); once is enough.
void RegisterStoredLines();

// A placeholder's stored Left and Top (0 for one not stored).
std::pair<int, int> StoredPlace(const TComponent* C);
// A placeholder's stored Width and Height (0 for one not stored): a control
// of a class the program lacks stores them, a non-visual component does not.
std::pair<int, int> StoredSize(const TComponent* C);
// Moves a placeholder by (Dx, Dy): its stored Left and Top change, and are
// added when it stores none.
void MoveStored(TFormDesigner& Designer, TComponent* C, int Dx, int Dy);

}  // namespace korvane::designer
