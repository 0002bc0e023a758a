/*
 * Registers editor and component classes with the host as class references; no editor or component
 * is created here.
 */
#include "design/RegKorvane.h"

#include "design/KorvaneEditors.h"
#include "runtime/VYXKorvane.h"

void RegKorvane::Register() {
  // The property is named by a string, so renaming Tables in the runtime class would still compile
  // but lose this editor.
  RegisterPropertyEditor(korvane::TPropertyType::OfClass(TTableList::StaticClass()),
                         TCustomKorvane::StaticClass(), "Tables",
                         korvane::PropertyEditorClass<TTablesEditor>());
  RegisterComponentEditor(TCustomKorvane::StaticClass(),
                          korvane::ComponentEditorClass<TTablesComponentEditor>());
  RegisterComponents("VYX - Data", {TVYXKorvane::StaticClass()});
}
