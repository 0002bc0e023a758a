#include "design/KorvaneEditors.h"

#include <memory>

#include "design/fmTablesToOpen.h"
#include "platform/controls/Forms.h"
#include "runtime/VYXKorvane.h"

namespace {

// The form or data module whose data sets the dialog lists: the owner of
// the component, or, for a component owned by another component, the first
// owner up the chain that is a data module or a form.
TComponent* FindRootComponent(TComponent* Component) {
  for (TComponent* c = Component; c->Owner(); c = c->Owner()) {
    TComponent* owner = c->Owner();
    if (Is<TDataModule>(owner) || Is<TCustomForm>(owner))
      return owner;
  }
  throw EComponentError(
      Format("%s is not on a form or data module",
             Component->Name().empty() ? Component->ClassName() : Component->Name().c_str()));
}

// Shows the Tables To Open dialog for Component. The counted reference in
// Designer is this routine's own for the call; the dialog's field takes
// another for the dialog's life. The dialog is freed, and both references
// released, on every way out.
void ShowTablesDialog(IFormDesignerRef Designer, TComponent* Component) {
  if (!Component)
    throw EComponentError("The Tables editor needs a component");
  std::unique_ptr<TfrmTablesToOpen> dialog(new TfrmTablesToOpen(nullptr));
  TComponent* root = FindRootComponent(Component);
  dialog->Designer = Designer;
  dialog->EditedComponent = As<TVYXKorvane>(Component);
  dialog->RootComponent = root;
  dialog->ShowModal();
}

}  // namespace

void TTablesComponentEditor::Edit() {
  IFormDesignerRef designer = GetDesigner();
  ShowTablesDialog(designer, Component());
}

void TTablesComponentEditor::ExecuteVerb(int Index) {
  if (Index == 0)
    Edit();
}

std::string TTablesComponentEditor::GetVerb(int) {
  return "&Tables Editor...";
}

int TTablesComponentEditor::GetVerbCount() {
  return 1;
}

void TTablesEditor::Edit() {
  ShowTablesDialog(Designer(), As<TComponent>(GetComponent(0)));
}

TPropertyAttributes TTablesEditor::GetAttributes() {
  return {paDialog};
}
