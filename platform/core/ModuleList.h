// ModuleList: the modules (forms and data modules) that are open, in the
// order they were opened.
//
// Lower units find components of other modules through it without knowing
// the module classes: a database name resolves to a TDatabase of an open
// module (DBTables), a stored "Module.Component" reference to a component of
// an open module (Streaming). Forms.h's TScreen keeps its lists here; forms
// and data modules add themselves when they are created and remove
// themselves when they go.
//
// Thread model: like everything that holds components, the list is used on
// the user-interface thread only.
#pragma once

#include <string_view>
#include <vector>

#include "platform/core/Classes.h"

namespace korvane {

enum class TModuleKind { DataModule, Form };

// Adds Module at the end of the open modules of its kind; a module that is
// already there keeps its place.
void AddOpenModule(TComponent* Module, TModuleKind Kind);
// Takes Module out of the list it is in; nothing happens when it is in none.
void RemoveOpenModule(TComponent* Module) noexcept;
// The open modules of a kind, in opening order.
const std::vector<TComponent*>& OpenModules(TModuleKind Kind);
// Empties both lists (the screen that kept them has gone).
void ClearOpenModules() noexcept;

// The open module of this name (case-insensitive): the data modules first,
// then the forms, each in opening order; nullptr when none has it.
TComponent* FindOpenModule(std::string_view Name);

}  // namespace korvane
