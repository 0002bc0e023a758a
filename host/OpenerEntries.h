// OpenerEntries: an opener's opening order as the form file stores it, for
// the commands and the designer alike. The entries are read through the
// opener's published properties (its Tables collection, each item's
// TableToOpen), never through the run-time classes: the designer takes the
// opener's classes from the package it loads and links none of its own.
//
// The package's Tables To Open dialog lists the data sets the program can
// show, and its OK rewrites the whole list from what it listed. An entry
// it cannot show (its data set is of a class the program lacks, or the
// component it names is no data set) would be lost. TKeptEntries notes
// such entries before an editor runs and puts them back into what it
// committed:
//
//   TKeptEntries kept(module, {opener});
//   editor->Edit();        // the dialog, OK or Cancel
//   kept.PutBack();        // what the commit dropped goes back at its place
//
// An entry whose stored name binds to nothing in the files cannot be kept
// by name once the dialog has run (LostEntry): callers refuse to run the
// editor then.
#pragma once

#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "platform/designtime/FormDesigner.h"

namespace korvane::host {

// The component that a name stored in Module names, whatever its class: one
// of Module by name, or "Other.Name" of another module of the set; null
// when there is none.
TComponent* NamedComponent(const TFormModuleSet& Modules, const TComponent* Module,
                           const std::string& Stored);

// The name the file stored for an entry (an item of an opener's Tables
// list) that holds no component, or null. The item keeps it, so it goes
// with the item: a list made again or undone keeps no stale name.
const TStoredProperty* StoredReference(const TCollectionItem* Item);

// An entry of Opener's Tables list that the file stores by a name binding
// to nothing in the modules: where it was read ("orders.dfm:12:23"), its
// property path and the stored name.
struct TLostEntry {
  std::string Place;
  std::string PropPath;
  std::string Name;
};

// The first such entry of Opener (of Module), or none (Name empty).
TLostEntry LostEntry(const TFormModuleSet& Modules, const TFormModule& Module,
                     const TComponent* Opener);

// The entries of the openers' Tables lists that the dialog cannot show,
// taken before an editor runs, each with what the file stored of it.
// PutBack puts each one the list no longer holds back into it: after the
// data set that came before it in the list as taken; when the edit took
// that one out, after the one before that, and so on; at the start when
// none is left. Entries that followed the same data set stay together in
// their order. An entry the list still holds (the editor was cancelled, or
// kept it) stays as it is, so PutBack after a Cancel changes nothing.
//
// The openers and the module must outlive this; the items of their lists
// may come and go in between.
class TKeptEntries {
 public:
  TKeptEntries(TFormModule& Module, const std::vector<TComponent*>& Openers);
  TKeptEntries(const TKeptEntries&) = delete;
  TKeptEntries& operator=(const TKeptEntries&) = delete;

  bool Empty() const noexcept { return FEntries.empty(); }
  void PutBack();

 private:
  struct TEntry {
    TCollection* Tables = nullptr;
    std::vector<const TComponent*> Before;  // nearest first
    std::string StoredName;
    std::unique_ptr<TStoredExtras> Extras;
    const TCollectionItem* Was = nullptr;
  };

  // The item of the entry's list that still holds it and is not spoken
  // for, or null.
  static const TCollectionItem* Holding(const TEntry& Entry,
                                        const std::unordered_set<const TCollectionItem*>& Spoken);

  TFormModule& FModule;
  std::vector<TEntry> FEntries;
};

}  // namespace korvane::host
