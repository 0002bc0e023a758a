// KorvaneEditors: the two editors that open the Tables To Open dialog for
// an opener component, from its context menu or double-click and from the
// ellipsis button of its Tables property.
#pragma once

#include "platform/designtime/DesignEditors.h"

// The component editor of the opener: one verb, "&Tables Editor...", which
// is also the default action.
class TTablesComponentEditor : public TComponentEditor {
  KORVANE_CLASS(TTablesComponentEditor, TComponentEditor)
 public:
  using TComponentEditor::TComponentEditor;
  // Shows the dialog for the component, with the designer from GetDesigner.
  void Edit() override;
  // Index 0 calls Edit; any other index does nothing.
  void ExecuteVerb(int Index) override;
  // "&Tables Editor..." for every index.
  std::string GetVerb(int Index) override;
  int GetVerbCount() override;
};

// The editor of the Tables property: an ellipsis button (paDialog alone:
// no sub-properties, not offered for several components).
class TTablesEditor : public TClassProperty {
  KORVANE_CLASS(TTablesEditor, TClassProperty)
 public:
  using TClassProperty::TClassProperty;
  // Shows the dialog for the first selected object, which must be a
  // component (EInvalidCast otherwise), with the editor's own designer.
  void Edit() override;
  TPropertyAttributes GetAttributes() override;
};

namespace KorvaneEditors {
void Initialization();
void Finalization();
}  // namespace KorvaneEditors
