/*
 * Finds, notes and restores the entries of an opener's list that hold a stored name but no
 * component. StoredReference is the test they share: LostEntry uses it to find a name that binds
 * to nothing, the TKeptEntries constructor to choose what to copy, and Holding to recognise an
 * entry after the edit. The constructor must run before the list is edited and PutBack after it,
 * since the places are worked out from the neighbours seen beforehand.
 */
#include "host/OpenerEntries.h"

#include <unordered_set>

#include "platform/core/TypInfo.h"

namespace korvane::host {

namespace {

// The opener's Tables list, or null when it has none.
TCollection* TablesOf(const TComponent* Opener) {
  // The kind is tested before the object is fetched and cast, so a Tables property of another type
  // counts as no list.
  const TPropInfo* p = Opener ? GetPropInfo(Opener, "Tables") : nullptr;
  return p && p->Kind() == TPropKind::Collection ? dynamic_cast<TCollection*>(p->GetObject(Opener))
                                                 : nullptr;
}

// The component an entry holds, or null.
const TComponent* TableToOpen(const TCollectionItem* Item) {
  const TPropInfo* p = GetPropInfo(Item, "TableToOpen");
  return p && p->Kind() == TPropKind::Component ? dynamic_cast<TComponent*>(p->GetObject(Item))
                                                : nullptr;
}

int IndexOf(const TCollection* Tables, const TComponent* Table) {
  for (int i = 0; i < Tables->Count(); ++i) {
    if (TableToOpen(Tables->GetItem(i)) == Table)
      return i;
  }
  return -1;
}

}  // namespace

// A component actually held wins: once TableToOpen is set, the stored name is ignored and the
// entry is an ordinary one.
const TStoredProperty* StoredReference(const TCollectionItem* Item) {
  TStoredExtras* extras = StoredExtrasOf(Item);
  return extras && !TableToOpen(Item) ? extras->FindReference("TableToOpen") : nullptr;
}

TComponent* NamedComponent(const TFormModuleSet& Modules, const TComponent* Module,
                           const std::string& Stored) {
  if (!Module || Stored.empty())
    return nullptr;
  // Only the first dot splits: "Other.Table1" looks for "Table1" in the module "Other".
  const std::size_t dot = Stored.find('.');
  if (dot == std::string::npos)
    return Module->FindComponent(Stored);
  const TFormModule* other = Modules.FindModule(std::string_view(Stored).substr(0, dot));
  const TComponent* root = other ? other->Root.get() : nullptr;
  // Module's own name is accepted as a prefix too, when the set gave no root for it.
  if (!root && SameText(std::string_view(Stored).substr(0, dot), Module->Name()))
    root = Module;
  return root ? root->FindComponent(std::string_view(Stored).substr(dot + 1)) : nullptr;
}

TLostEntry LostEntry(const TFormModuleSet& Modules, const TFormModule& Module,
                     const TComponent* Opener) {
  const TCollection* tables = TablesOf(Opener);
  for (int i = 0; tables && i < tables->Count(); ++i) {
    const TCollectionItem* item = tables->GetItem(i);
    const TStoredProperty* stored = StoredReference(item);
    if (!stored || NamedComponent(Modules, Module.Root.get(), stored->Value))
      continue;
    TLostEntry lost{Module.FileName,
                    Opener->Name() + ".Tables[" + std::to_string(i) + "].TableToOpen",
                    stored->Value};
    // Where the reader found it, when the module still knows: the list
    // may have been edited since (its items made again), so only the
    // addresses are compared.
    for (const TUnresolvedReference& ref : Module.Unresolved) {
      // Without a match the path built above stays, with its index counted from 0, and Place stays
      // the bare file name.
      if (ref.Instance == item) {
        lost.Place = Module.PlaceOf(ref);
        lost.PropPath = ref.PropPath;
      }
    }
    return lost;
  }
  return {};
}

TKeptEntries::TKeptEntries(TFormModule& Module, const std::vector<TComponent*>& Openers)
    : FModule(Module) {
  for (const TComponent* opener : Openers) {
    TCollection* tables = TablesOf(opener);
    std::vector<const TComponent*> before;
    for (int i = 0; tables && i < tables->Count(); ++i) {
      const TCollectionItem* item = tables->GetItem(i);
      if (const TComponent* table = TableToOpen(item)) {
        before.push_back(table);
        continue;
      }
      const TStoredProperty* stored = StoredReference(item);
      if (!stored)
        continue;
      // The extras are copied, not pointed to, because the edit may destroy the item that owns
      // them.
      const TStoredExtras* extras = StoredExtrasOf(item);
      TEntry e;
      e.Tables = tables;
      // Reversed to put the nearest first: for a list A, B, X the entry X gets Before = B, A.
      e.Before.assign(before.rbegin(), before.rend());
      e.StoredName = stored->Value;
      e.Extras = std::make_unique<TStoredExtras>();
      e.Extras->Flags = extras->Flags;
      e.Extras->ChildPos = extras->ChildPos;
      e.Extras->Properties = extras->Properties;
      e.Extras->References = extras->References;
      e.Was = item;
      FEntries.push_back(std::move(e));
    }
  }
}

void TKeptEntries::PutBack() {
  // The items of the lists that are kept entries, held still or put back.
  std::unordered_set<const TCollectionItem*> spoken;
  // Entries go in the order they were taken, which the step past spoken items below relies on.
  for (TEntry& e : FEntries) {
    if (const TCollectionItem* held = Holding(e, spoken)) {
      spoken.insert(held);
      continue;
    }
    int at = 0;
    for (const TComponent* table : e.Before) {
      const int found = IndexOf(e.Tables, table);
      if (found >= 0) {
        at = found + 1;
        break;
      }
    }
    // With A, X, Y where X and Y were dropped, X goes in at 1; Y also starts at 1, finds X spoken
    // for and goes in at 2.
    while (at < e.Tables->Count() && spoken.contains(e.Tables->GetItem(at)))
      ++at;
    TCollectionItem* item = e.Tables->Insert(at);
    item->SetStoredExtras(std::move(e.Extras));
    spoken.insert(item);
    // The reference that named nothing is now the new entry's.
    for (TUnresolvedReference& ref : FModule.Unresolved) {
      // Was may point to a destroyed item by now, so it is compared as an address and not
      // dereferenced.
      if (ref.Instance == e.Was)
        ref.Instance = item;
    }
  }
}

// Spoken makes each item answer for one entry: when two entries stored the same name and one item
// is left, the first claims it and the second is inserted again.
const TCollectionItem* TKeptEntries::Holding(
    const TEntry& Entry, const std::unordered_set<const TCollectionItem*>& Spoken) {
  for (int i = 0; i < Entry.Tables->Count(); ++i) {
    const TCollectionItem* item = Entry.Tables->GetItem(i);
    if (Spoken.contains(item))
      continue;
    const TStoredProperty* stored = StoredReference(item);
    if (stored && SameText(stored->Value, Entry.StoredName))
      return item;
  }
  return nullptr;
}

}  // namespace korvane::host
