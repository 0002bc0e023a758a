// Clipboard: components as the text form that form files store, for cut,
// copy and paste between modules, designer windows and text editors.
//
//   std::string text = ComponentsText(state, root, {tblCustomer}, module.TextStyle);
//   ... the system clipboard ...
//   std::vector<TComponent*> pasted = PasteComponents(module, text);  // tblCustomer1
//
// A paste takes one or more "object Name: TClass ... end" blocks. A name
// that the module has already is renumbered (tblOrders gives tblOrders1,
// Table3 the lowest free TableN), and references among the pasted
// components follow the new names; references to components outside the
// pasted set keep their names and bind to what the module has by that name.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "host/designer/ModuleState.h"

namespace korvane::designer {

// The text form of Components of Root's module, each with what it holds:
// those directly inside the module from State, in the order the module
// stores them, then those inside another component (a control in a panel),
// written anew. One that stands inside another of them goes with that one,
// not again by itself.
std::string ComponentsText(const TModuleState& State, TComponent* Root,
                           const std::vector<TComponent*>& Components,
                           const TFormTextStyle& Style = TFormTextStyle::Newer());

// A name that no component of Root has and that Taken does not hold: Name
// itself when free, else its stem (Name without trailing digits) followed by
// the lowest number from 1 that is free.
std::string FreeComponentName(const TComponent* Root, std::string_view Name,
                              const std::vector<std::string>& Taken);

// Reads Text's objects into the module as new components; returns the
// top-level ones created, in order. EReadError names "the clipboard" with the
// line and column of a fault, and nothing of the paste is left then. When
// the pasted names clashed, the pasted set is moved by Offset so that it
// does not cover the components it was copied from.
std::vector<TComponent*> PasteComponents(TFormModule& Module, std::string_view Text,
                                         const TReferenceResolver& Resolve = {}, int Offset = 8);

}  // namespace korvane::designer
