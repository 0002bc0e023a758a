/*
 * Provides the object layer under the controls: copying between persistent objects, a tree of
 * owned components, collections of items, and string lists. An owner lists its components, frees
 * them, and passes insert and remove notices to those that act on them; FreeNotification links
 * components of different owners. Destruction work runs in BeginDestruction, normally while the
 * object is still whole. Collections own their items, whose back pointers are cleared before the
 * collection frees them. String lists wrap changes in Changing and Changed, which stay silent
 * inside a BeginUpdate and EndUpdate pair.
 */
#include "platform/core/Classes.h"

#include <algorithm>
#include <iterator>
#include <mutex>
#include <string>
#include <unordered_map>

TClass TObject::StaticClass() noexcept {
  static const TClassInfo info{"TObject", nullptr, nullptr, nullptr};
  return &info;
}

namespace korvane {

namespace {

struct SharedClasses {
  std::mutex lock;
  std::unordered_map<std::string, TClass> byType;
};

SharedClasses& Shared() {
  static SharedClasses s;
  return s;
}

}  // namespace

// The first Info given for a type name wins, and later calls with that name get the same pointer
// back, whatever they pass. The lock covers both lookup and insertion, so two threads cannot each
// register their own.
TClass ShareClassInfo(const char* TypeName, TClass Info) noexcept {
  SharedClasses& s = Shared();
  std::lock_guard guard(s.lock);
  return s.byType.try_emplace(TypeName, Info).first->second;
}

}  // namespace korvane

void ListIndexError(int Index) {
  throw EListError(Format("List index out of bounds (%d)", Index));
}

// ---------------------------------------------------------------------------
// TPersistent

void TPersistent::Assign(TPersistent* Source) {
  if (!Source)
    throw EConvertError(Format("Cannot assign a nil to a %s", ClassName()));
  // The source does the copying when the target has no Assign of its own for it. A class supports
  // a copy by overriding either side; if neither does, AssignTo ends in EConvertError.
  Source->AssignTo(this);
}

void TPersistent::AssignTo(TPersistent* Dest) {
  throw EConvertError(
      Format("Cannot assign a %s to a %s", ClassName(), Dest ? Dest->ClassName() : "nil"));
}

// Works upwards through the owners: under an owner whose path is "Form1", a TCollection gives
// "Form1.TCollection". An owner with an empty path adds neither text nor dot.
std::string TPersistent::GetNamePath() const {
  std::string path = ClassName();
  if (const TPersistent* owner = GetOwner()) {
    const std::string ownerPath = owner->GetNamePath();
    if (!ownerPath.empty())
      path = ownerPath + "." + path;
  }
  return path;
}

// ---------------------------------------------------------------------------
// TComponent

TComponent::TComponent(TComponent* AOwner) {
  // The derived constructors have not run yet, so the owner sees only a bare TComponent here.
  // UpdateListeners allows for this by leaving the newcomer out.
  if (AOwner)
    AOwner->InsertComponent(this);
}

TComponent::~TComponent() {
  // Normally done by operator delete while the object was whole; this covers
  // components that were not created with new, and failed constructors.
  BeginDestruction();
}

void* TComponent::operator new(std::size_t size) {
  return ::operator new(size);
}

// Frees raw memory only; this form serves a constructor that threw inside a new expression, when
// no whole object exists to tear down.
void TComponent::operator delete(void* p) noexcept {
  ::operator delete(p);
}

// As a destroying delete, this runs before any destructor, so BeginDestruction still reaches the
// overrides of the derived class. The block's start is taken with dynamic_cast while the object
// lives, because p may point inside a larger object and the type information is gone after the
// destructor.
void TComponent::operator delete(TComponent* p, std::destroying_delete_t) {
  p->BeginDestruction();
  void* block = dynamic_cast<void*>(p);
  p->~TComponent();
  ::operator delete(block);
}

// The order matters: the whole subtree is flagged, BeforeDestruction runs with owner and children
// still in place, linked components are told, the children are freed, and last the owner lets go.
// The flag makes the second call, from the destructor, do nothing. Since the method is noexcept,
// an exception escaping from a hook ends the program.
void TComponent::BeginDestruction() noexcept {
  if (FDestructionStarted)
    return;
  FDestructionStarted = true;
  Destroying();
  BeforeDestruction();
  RemoveFreeNotifications();
  DestroyComponents();
  if (FOwner)
    FOwner->RemoveComponent(this);
}

void TComponent::Destroying() noexcept {
  if (FComponentState.Contains(csDestroying))
    return;
  FComponentState.Include(csDestroying);
  // The owned components are flagged before any of them is freed, so each can tell that the whole
  // tree is going.
  for (TComponent* c : FComponents)
    c->Destroying();
}

// Ends only because each deleted component takes itself out of FComponents, through
// RemoveComponent at the end of its BeginDestruction.
void TComponent::DestroyComponents() noexcept {
  // Last first, each through delete, so that every removal is announced.
  while (!FComponents.empty())
    delete FComponents.back();
}

void TComponent::RemoveFreeNotifications() noexcept {
  while (!FFreeNotifies.empty()) {
    TComponent* other = FFreeNotifies.back();
    // Both ends of the link are cut before the call, since the receiver's Notification may edit
    // these lists. The loop looks at the list afresh on each turn instead of holding an iterator.
    FFreeNotifies.pop_back();
    std::erase(other->FFreeNotifies, this);
    other->Notification(this, opRemove);
  }
}

// An empty name is allowed and makes the component unnamed. Both checks run before anything
// changes, so a refused name leaves the component and its owner's index as they were.
void TComponent::SetName(const std::string& NewName) {
  if (FName == NewName)
    return;
  if (!NewName.empty() && !IsValidIdent(NewName)) {
    throw EComponentError(Format("'%s' is not a valid component name", NewName));
  }
  if (FOwner) {
    FOwner->ValidateRename(this, FName, NewName);
  } else {
    ValidateRename(nullptr, FName, NewName);
  }
  // The index must change together with FName, or FindComponent would go on answering to the old
  // name.
  if (FOwner && FOwner->FNameIndex) {
    if (!FName.empty())
      FOwner->FNameIndex->erase(FName);
    if (!NewName.empty())
      FOwner->FNameIndex->emplace(NewName, this);
  }
  FName = NewName;
}

void TComponent::ValidateRename(TComponent* AComponent, const std::string& /*CurName*/,
                                const std::string& NewName) {
  if (!AComponent || NewName.empty())
    return;
  TComponent* existing = FindComponent(NewName);
  // Finding the component itself is no clash, which lets a rename change only the case of a name:
  // the search ignores case, so "edit1" finds itself when it becomes "Edit1".
  if (existing && existing != AComponent) {
    throw EComponentError(Format("A component named %s already exists", NewName));
  }
}

TComponent* TComponent::Components(int Index) const {
  if (Index < 0 || Index >= ComponentCount())
    ListIndexError(Index);
  return FComponents[static_cast<size_t>(Index)];
}

// Searches the owner's list, so the cost grows with the number of siblings; -1 means no owner.
int TComponent::ComponentIndex() const {
  if (!FOwner)
    return -1;
  const auto& list = FOwner->FComponents;
  const auto it = std::find(list.begin(), list.end(), this);
  return it == list.end() ? -1 : static_cast<int>(it - list.begin());
}

void TComponent::SetComponentIndex(int Index) {
  const int from = ComponentIndex();
  if (from < 0)
    return;
  auto& list = FOwner->FComponents;
  // Out-of-range targets are clamped: in a list of four, -5 becomes 0 and 99 becomes 3.
  const int to = std::clamp(Index, 0, static_cast<int>(list.size()) - 1);
  if (to == from)
    return;
  // Rotating the range between the two places shifts the others by one and keeps their order. In A
  // B C D, moving 3 to 1 gives A D B C, and moving 0 to 2 gives B C A D.
  const auto first = list.begin();
  if (to < from)
    std::rotate(first + to, first + from, first + from + 1);
  else
    std::rotate(first + from, first + from + 1, first + to + 1);
  // The listeners follow the owned order: they are found again from it.
  FOwner->FListeners.clear();
  FOwner->FListenersScanned = 0;
}

// Compares names without regard to case. Small owners are scanned; the first lookup with 32 or
// more components builds an index, which stays in use even if the count drops again. Unnamed
// components cannot be found.
TComponent* TComponent::FindComponent(std::string_view AName) const {
  if (AName.empty())
    return nullptr;
  constexpr size_t kIndexFrom = 32;
  if (FNameIndex || FComponents.size() >= kIndexFrom) {
    // The index is a cache built on demand, so this const method may write to the object.
    auto& self = const_cast<TComponent&>(*this);
    if (!FNameIndex) {
      self.FNameIndex = std::make_unique<korvane::TNameIndex>();
      for (TComponent* c : FComponents) {
        if (!c->FName.empty())
          self.FNameIndex->emplace(c->FName, c);
      }
    }
    const auto it = FNameIndex->find(AName);
    return it == FNameIndex->end() ? nullptr : it->second;
  }
  for (TComponent* c : FComponents) {
    if (SameText(c->FName, AName))
      return c;
  }
  return nullptr;
}

void TComponent::InsertComponent(TComponent* AComponent) {
  if (!AComponent)
    return;
  if (AComponent->FOwner)
    AComponent->FOwner->RemoveComponent(AComponent);
  // Checked before the list changes, so a name clash throws without adding the component here.
  ValidateRename(AComponent, {}, AComponent->FName);
  FComponents.push_back(AComponent);
  if (FNameIndex && !AComponent->FName.empty())
    FNameIndex->emplace(AComponent->FName, AComponent);
  AComponent->FOwner = this;
  // An owner passes notices on to what it owns, so its own owner must now
  // pass them to it.
  if (FComponents.size() == 1 && FOwner) {
    // Clearing the list and the count makes UpdateListeners judge every sibling again at the next
    // notice. Only the first child needs this, as it is what turns this component into an owner.
    FOwner->FListeners.clear();
    FOwner->FListenersScanned = 0;
  }
  if (FComponentState.Contains(csDesigning))
    AComponent->SetDesigning(true);
  // Announced last, with the newcomer at the end of the list and its FOwner set; UpdateListeners
  // recognises it by that place.
  Notification(AComponent, opInsert);
}

void TComponent::RemoveComponent(TComponent* AComponent) {
  if (!AComponent || AComponent->FOwner != this)
    return;
  // Announced while the component is still listed and still has its owner. It can therefore hear
  // of its own removal, if it is among the listeners.
  Notification(AComponent, opRemove);
  // From the back: an owner frees its components last first.
  const auto it = std::find(FComponents.rbegin(), FComponents.rend(), AComponent);
  if (it != FComponents.rend()) {
    // Turns the reverse position into a forward index: for the last of five, rend minus it is 5,
    // so the index is 4.
    const auto index = static_cast<std::size_t>(FComponents.rend() - it - 1);
    FComponents.erase(std::next(it).base());
    // A component below this count has already been judged, so the count must shrink with the
    // list. Otherwise UpdateListeners would skip the next unjudged component, which has moved down
    // one place.
    if (index < FListenersScanned) {
      --FListenersScanned;
      const auto l = std::find(FListeners.rbegin(), FListeners.rend(), AComponent);
      if (l != FListeners.rend())
        FListeners.erase(std::next(l).base());
    }
  }
  if (FNameIndex && !AComponent->FName.empty()) {
    const auto found = FNameIndex->find(AComponent->FName);
    // The entry is erased only if it belongs to this component, not to another one filed under the
    // same name.
    if (found != FNameIndex->end() && found->second == AComponent)
      FNameIndex->erase(found);
  }
  AComponent->FOwner = nullptr;
}

// Records the link on both sides, so whichever component goes first tells the other and neither
// keeps a stale pointer. Asking twice adds no second entry.
void TComponent::FreeNotification(TComponent* AComponent) {
  if (!AComponent || AComponent == this)
    return;
  // Components of one owner hear of each other through that owner.
  if (FOwner && AComponent->FOwner == FOwner)
    return;
  if (std::find(FFreeNotifies.begin(), FFreeNotifies.end(), AComponent) == FFreeNotifies.end()) {
    FFreeNotifies.push_back(AComponent);
    AComponent->FFreeNotifies.push_back(this);
  }
  FComponentState.Include(csFreeNotification);
  AComponent->FComponentState.Include(csFreeNotification);
}

void TComponent::RemoveFreeNotification(TComponent* AComponent) {
  if (!AComponent)
    return;
  std::erase(FFreeNotifies, AComponent);
  std::erase(AComponent->FFreeNotifies, this);
}

// Overrides must call this version, because it drops the link to a removed component and passes
// the notice down to the owned ones.
void TComponent::Notification(TComponent* AComponent, TOperation Operation) {
  if (Operation == opRemove && AComponent)
    RemoveFreeNotification(AComponent);
  // While a module is read, an insertion is announced to the module itself
  // but not passed on to the components already read: they could not act on
  // it yet, and telling each of them would make reading a module quadratic
  // in its size.
  if (Operation == opInsert && FComponentState.Contains(csReading))
    return;
  UpdateListeners(Operation == opInsert ? AComponent : nullptr);
  // Last first. A receiver may free components while we walk, so the
  // position is checked against the list again after each call.
  for (int i = static_cast<int>(FListeners.size()) - 1; i >= 0; --i) {
    FListeners[static_cast<size_t>(i)]->Notification(AComponent, Operation);
    // If the list has shrunk, the walk goes on from its new end: with i at 9 and 4 listeners left,
    // i becomes 4 and the loop's step makes it 3, the last valid place.
    if (i > static_cast<int>(FListeners.size()))
      i = static_cast<int>(FListeners.size());
  }
}

// Only components that act on notices hear them: those whose class overrides
// Notification, and owners, which pass them on. The others would only walk
// through the base version and do nothing, and telling each of them of each
// sibling would make freeing a large module quadratic. A component is judged
// once, after its constructor has run: the one whose insertion is being
// announced is still being constructed and is judged at the next notice.
void TComponent::UpdateListeners(const TComponent* Inserted) {
  std::size_t end = FComponents.size();
  if (Inserted && end > 0 && FComponents.back() == Inserted)
    --end;
  // FListenersScanned counts the components at the front of FComponents already judged, so each
  // notice looks only at the new tail. FListeners keeps the owned order.
  for (; FListenersScanned < end; ++FListenersScanned) {
    TComponent* c = FComponents[FListenersScanned];
    if (c->ClassType()->HandlesNotification || !c->FComponents.empty())
      FListeners.push_back(c);
  }
}

// With SetChildren false only this component changes; the owned ones keep their state.
void TComponent::SetDesigning(bool Value, bool SetChildren) {
  if (Value) {
    FComponentState.Include(csDesigning);
  } else {
    FComponentState.Exclude(csDesigning);
  }
  if (SetChildren) {
    for (TComponent* c : FComponents)
      c->SetDesigning(Value);
  }
}

void TComponent::SetComponentStateFlag(TComponentStateFlag Flag, bool On) {
  if (On) {
    FComponentState.Include(Flag);
  } else {
    FComponentState.Exclude(Flag);
  }
}

// Overrides must call this, or the component stays in its loading state; a check box, for one,
// raises no clicks while csLoading is set.
void TComponent::Loaded() {
  FComponentState.Exclude(csLoading);
}

// Only the root reports its owned components here, and just those without a parent. The others,
// such as menu items, are reported by the parent they stand under.
void TComponent::GetChildren(const std::function<void(TComponent*)>& Proc,
                             const TComponent* Root) const {
  if (Root != this)
    return;
  for (TComponent* c : FComponents) {
    if (!c->HasParent())
      Proc(c);
  }
}

TComponent* CreateComponent(TComponentClass AClass, TComponent* AOwner) {
  // A class may have no factory, so a null CreateComponent is refused just like a null class.
  if (!AClass || !AClass->CreateComponent) {
    throw EComponentError(
        Format("Cannot create an instance of %s", AClass ? AClass->Name : "a null class"));
  }
  return AClass->CreateComponent(AOwner);
}

// ---------------------------------------------------------------------------
// TCollectionItem / TCollection

TCollectionItem::TCollectionItem(TCollection* /*Collection*/) {}

// Covers an item that is deleted directly. When the collection frees it, through Clear or Delete,
// FCollection is already null and the list is left alone.
TCollectionItem::~TCollectionItem() {
  if (FCollection)
    FCollection->RemoveItem(this);
}

TPersistent* TCollectionItem::GetOwner() const {
  return FCollection;
}

// Adds the position to the collection's path: the third item of "Form1.TCollection" is
// "Form1.TCollection[2]".
std::string TCollectionItem::GetNamePath() const {
  if (!FCollection)
    return ClassName();
  return Format("%s[%d]", FCollection->GetNamePath(), Index());
}

int TCollectionItem::Index() const {
  return FCollection ? FCollection->IndexOfItem(this) : -1;
}

// Value is the final position, clamped to the valid range. In A B C D, setting A to 2 takes it
// out, leaving B C D, and inserts it at 2, giving B C A D.
void TCollectionItem::SetIndex(int Value) {
  if (!FCollection)
    return;
  auto& items = FCollection->FItems;
  const int current = Index();
  if (Value < 0)
    Value = 0;
  if (Value >= FCollection->Count())
    Value = FCollection->Count() - 1;
  if (current == Value)
    return;
  // Ownership moves to a local first, so that erasing the slot does not destroy the item.
  auto self = std::move(items[static_cast<size_t>(current)]);
  items.erase(items.begin() + current);
  items.insert(items.begin() + Value, std::move(self));
}

TCollection::TCollection(TCollectionItemClass ItemClass) : FItemClass(ItemClass) {}

// Clear detaches the items before freeing them; otherwise their destructors would call RemoveItem
// on a collection that is being destroyed.
TCollection::~TCollection() {
  Clear();
}

TCollectionItem* TCollection::Add() {
  return Insert(Count());
}

TCollectionItem* TCollection::Insert(int Index) {
  // Index may equal Count, which appends; Add relies on that.
  if (Index < 0 || Index > Count())
    ListIndexError(Index);
  if (!FItemClass || !FItemClass->CreateItem) {
    throw EComponentError(
        Format("Cannot create an instance of %s", FItemClass ? FItemClass->Name : "a null class"));
  }
  // The base item constructor ignores the collection it is given; InsertItem makes the link. Until
  // then the item's Index is -1.
  std::unique_ptr<TCollectionItem> item = FItemClass->CreateItem(this);
  TCollectionItem* result = item.get();
  InsertItem(std::move(item), Index);
  return result;
}

// Expects a non-null item and an index already checked by the caller. IDs come from a counter that
// neither Delete nor Clear turns back, so an ID still names the same item after others have moved
// or gone.
void TCollection::InsertItem(std::unique_ptr<TCollectionItem> Item, int Index) {
  Item->FCollection = this;
  Item->FID = FNextID++;
  FItems.insert(FItems.begin() + Index, std::move(Item));
}

void TCollection::RemoveItem(TCollectionItem* Item) noexcept {
  const int index = IndexOfItem(Item);
  if (index < 0)
    return;
  // The item is being destroyed by its destructor: give up ownership only.
  static_cast<void>(FItems[static_cast<size_t>(index)].release());
  FItems.erase(FItems.begin() + index);
  Item->FCollection = nullptr;
}

int TCollection::IndexOfItem(const TCollectionItem* Item) const noexcept {
  for (size_t i = 0; i < FItems.size(); ++i) {
    if (FItems[i].get() == Item)
      return static_cast<int>(i);
  }
  return -1;
}

// The items move to a local list first, so the collection is already empty while their destructors
// run. The null back pointers keep those destructors from calling RemoveItem.
void TCollection::Clear() {
  auto items = std::move(FItems);
  FItems.clear();
  for (auto& item : items)
    item->FCollection = nullptr;
  items.clear();
}

void TCollection::CheckIndex(int Index) const {
  if (Index < 0 || Index >= Count())
    ListIndexError(Index);
}

void TCollection::Delete(int Index) {
  CheckIndex(Index);
  std::unique_ptr<TCollectionItem> item = std::move(FItems[static_cast<size_t>(Index)]);
  FItems.erase(FItems.begin() + Index);
  // The item is freed on return, after its slot is gone; with no back pointer it does not try to
  // remove itself again.
  item->FCollection = nullptr;
}

TCollectionItem* TCollection::GetItem(int Index) const {
  CheckIndex(Index);
  return FItems[static_cast<size_t>(Index)].get();
}

// Copies Value's contents into the existing item, which keeps its place and its ID; Value itself
// is not stored.
void TCollection::SetItem(int Index, TCollectionItem* Value) {
  GetItem(Index)->Assign(Value);
}

TCollectionItem* TCollection::FindItemID(int ID) const {
  for (const auto& item : FItems) {
    if (item->FID == ID)
      return item.get();
  }
  return nullptr;
}

void TCollection::Assign(TPersistent* Source) {
  if (auto* source = dynamic_cast<TCollection*>(Source)) {
    // Copying a collection to itself must stop here, as Clear would empty the source.
    if (source == this)
      return;
    const korvane::TUpdateScope update(*this);
    Clear();
    for (int i = 0; i < source->Count(); ++i)
      Add()->Assign(source->GetItem(i));
    return;
  }
  // Also reached with a null Source, since the cast then gives null; the inherited version throws
  // EConvertError.
  inherited::Assign(Source);
}

std::string TCollection::GetNamePath() const {
  const TPersistent* owner = GetOwner();
  if (!owner)
    return ClassName();
  const std::string ownerPath = owner->GetNamePath();
  return ownerPath.empty() ? std::string(ClassName()) : ownerPath + "." + ClassName();
}

// ---------------------------------------------------------------------------
// TStrings

TObject* TStrings::Objects(int /*Index*/) const {
  return nullptr;
}

// Replaces the row by deleting and inserting it, so the object has to be fetched before the row
// goes.
void TStrings::SetStrings(int Index, const std::string& S) {
  TObject* obj = Objects(Index);
  Delete(Index);
  InsertObject(Index, S, obj);
}

// The base class keeps no objects: this drops the one it is given, and Objects returns null. Lists
// that store them override both.
void TStrings::SetObjects(int /*Index*/, TObject* /*AObject*/) {}

int TStrings::Add(const std::string& S) {
  const int index = Count();
  Insert(index, S);
  return index;
}

int TStrings::AddObject(const std::string& S, TObject* AObject) {
  // The index comes from Add, not from Count, because a derived list may place the text elsewhere.
  const int index = Add(S);
  SetObjects(index, AObject);
  return index;
}

void TStrings::InsertObject(int Index, const std::string& S, TObject* AObject) {
  Insert(Index, S);
  SetObjects(Index, AObject);
}

void TStrings::Move(int CurIndex, int NewIndex) {
  if (CurIndex == NewIndex)
    return;
  // The target is checked before the row is taken out: a refused move
  // must not lose it.
  if (NewIndex < 0 || NewIndex >= Count())
    ListIndexError(NewIndex);
  const korvane::TStringsUpdate update(*this);
  const std::string text = Strings(CurIndex);
  TObject* obj = Objects(CurIndex);
  Delete(CurIndex);
  // NewIndex is the position after the move: in A B C D, moving 0 to 2 gives B C A D.
  InsertObject(NewIndex, text, obj);
}

void TStrings::Exchange(int Index1, int Index2) {
  const korvane::TStringsUpdate update(*this);
  // The first row is saved, because the next two calls overwrite it.
  const std::string s1 = Strings(Index1);
  TObject* o1 = Objects(Index1);
  SetStrings(Index1, Strings(Index2));
  SetObjects(Index1, Objects(Index2));
  SetStrings(Index2, s1);
  SetObjects(Index2, o1);
}

int TStrings::IndexOf(std::string_view S) const {
  const int n = Count();
  for (int i = 0; i < n; ++i) {
    if (SameText(Strings(i), S))
      return i;
  }
  return -1;
}

int TStrings::IndexOfObject(const TObject* AObject) const {
  const int n = Count();
  for (int i = 0; i < n; ++i) {
    if (Objects(i) == AObject)
      return i;
  }
  return -1;
}

void TStrings::AddStrings(const TStrings* Strings) {
  if (!Strings)
    return;
  const korvane::TStringsUpdate update(*this);
  // The count is taken once, so adding an unsorted list to itself ends: A B becomes A B A B.
  const int n = Strings->Count();
  for (int i = 0; i < n; ++i)
    AddObject(Strings->Strings(i), Strings->Objects(i));
}

void TStrings::Assign(TPersistent* Source) {
  if (auto* source = dynamic_cast<TStrings*>(Source)) {
    // Without this test Clear would wipe the source before it is copied.
    if (source == this)
      return;
    const korvane::TStringsUpdate update(*this);
    Clear();
    AddStrings(source);
    return;
  }
  inherited::Assign(Source);
}

// Compares the text exactly, case included, unlike IndexOf; the objects are not compared.
bool TStrings::Equals(const TStrings* Strings) const {
  if (!Strings || Strings->Count() != Count())
    return false;
  for (int i = 0; i < Count(); ++i) {
    if (this->Strings(i) != Strings->Strings(i))
      return false;
  }
  return true;
}

// Each row ends with a line feed, the last one too, so a single empty row gives "\n" while an
// empty list gives an empty string.
std::string TStrings::Text() const {
  std::string out;
  const int n = Count();
  for (int i = 0; i < n; ++i) {
    out += Strings(i);
    out += '\n';
  }
  return out;
}

// Accepts "\n", "\r" and "\r\n" as line ends. "a\r\nb\n" gives the two rows "a" and "b": the final
// break adds no empty row, which matches what Text writes, while "a\n\nb" keeps its empty middle
// row. Value must not refer to text held by this list, as Clear runs before it is read.
void TStrings::SetText(std::string_view Value) {
  const korvane::TStringsUpdate update(*this);
  Clear();
  size_t start = 0;
  while (start < Value.size()) {
    size_t end = Value.find_first_of("\r\n", start);
    if (end == std::string_view::npos)
      end = Value.size();
    Add(std::string(Value.substr(start, end - start)));
    if (end < Value.size() && Value[end] == '\r' && end + 1 < Value.size() &&
        Value[end + 1] == '\n') {
      ++end;
    }
    start = end + 1;
  }
}

void TStrings::BeginUpdate() {
  // The state changes before the count, so that OnChanging sees the batch
  // start (and can refuse it before anything has changed).
  if (FUpdateCount == 0)
    SetUpdateState(true);
  ++FUpdateCount;
}

// The count drops before the call, because Changed raises its event only at zero. Of nested pairs
// only the outermost reports; each BeginUpdate needs its EndUpdate.
void TStrings::EndUpdate() {
  if (--FUpdateCount == 0)
    SetUpdateState(false);
}

// ---------------------------------------------------------------------------
// TStringList

int CompareStrings(std::string_view a, std::string_view b) noexcept {
  // Equal bytes fold equally, so the comparison starts at the first byte
  // that differs (names of one module tend to share long prefixes).
  const auto diff = std::mismatch(a.begin(), a.end(), b.begin(), b.end());
  // For "Button10" and "Button2" this is 6, and only "10" and "2" are compared further.
  const auto skip = static_cast<std::size_t>(diff.first - a.begin());
  a.remove_prefix(skip);
  b.remove_prefix(skip);
  const int c = CompareText(a, b);
  if (c != 0)
    return c;
  // Texts that differ only in case are ordered by their bytes, so "ABC" comes before "abc" and 0
  // means identical text.
  return a.compare(b);
}

void TStringList::CheckIndex(int Index) const {
  if (Index < 0 || Index >= Count())
    ListIndexError(Index);
}

std::string TStringList::Strings(int Index) const {
  CheckIndex(Index);
  return FList[static_cast<size_t>(Index)].Text;
}

TObject* TStringList::Objects(int Index) const {
  CheckIndex(Index);
  return FList[static_cast<size_t>(Index)].Object;
}

// A sorted list refuses this, since new text could break the order. The checks come before
// Changing, so a refused call raises no event.
void TStringList::SetStrings(int Index, const std::string& S) {
  if (FSorted)
    throw EStringListError("Operation not allowed on sorted string list");
  CheckIndex(Index);
  Changing();
  FList[static_cast<size_t>(Index)].Text = S;
  Changed();
}

void TStringList::SetObjects(int Index, TObject* AObject) {
  CheckIndex(Index);
  Changing();
  FList[static_cast<size_t>(Index)].Object = AObject;
  Changed();
}

int TStringList::Add(const std::string& S) {
  return AddObject(S, nullptr);
}

int TStringList::AddObject(const std::string& S, TObject* AObject) {
  int index = Count();
  if (FSorted) {
    int found = 0;
    if (Find(S, found)) {
      // Duplicates are judged without regard to case and only in a sorted list: with "Apple" held,
      // "APPLE" is one. Under dupIgnore the existing row's index is returned and AObject is not
      // stored.
      if (FDuplicates == dupIgnore)
        return found;
      if (FDuplicates == dupError) {
        throw EStringListError("String list does not allow duplicates");
      }
    }
    // After every row that sorts before or equal to it: equal rows keep the
    // order in which they arrived.
    const auto it = std::upper_bound(
        FList.begin(), FList.end(), S,
        [](const std::string& s, const Row& r) { return CompareStrings(s, r.Text) < 0; });
    // Adding "b" to a, b, b, c gives 3, just after the equal rows.
    index = static_cast<int>(it - FList.begin());
  }
  InsertRow(index, S, AObject);
  return index;
}

void TStringList::Insert(int Index, const std::string& S) {
  InsertObject(Index, S, nullptr);
}

void TStringList::InsertObject(int Index, const std::string& S, TObject* AObject) {
  if (FSorted)
    throw EStringListError("Operation not allowed on sorted string list");
  if (Index < 0 || Index > Count())
    ListIndexError(Index);
  InsertRow(Index, S, AObject);
}

// Checks neither index nor order; its callers do. Changing comes first, so a handler that throws
// leaves the list as it was.
void TStringList::InsertRow(int Index, const std::string& S, TObject* AObject) {
  Changing();
  FList.insert(FList.begin() + Index, Row{S, AObject});
  Changed();
}

void TStringList::Delete(int Index) {
  CheckIndex(Index);
  Changing();
  FList.erase(FList.begin() + Index);
  Changed();
}

void TStringList::Clear() {
  // Clearing an empty list changes nothing and raises no events.
  if (FList.empty())
    return;
  Changing();
  FList.clear();
  Changed();
}

void TStringList::Move(int CurIndex, int NewIndex) {
  // Refused before the row is taken out, which a sorted list would allow.
  if (FSorted && CurIndex != NewIndex)
    throw EStringListError("Operation not allowed on sorted string list");
  TStrings::Move(CurIndex, NewIndex);
}

void TStringList::Exchange(int Index1, int Index2) {
  CheckIndex(Index1);
  CheckIndex(Index2);
  Changing();
  std::swap(FList[static_cast<size_t>(Index1)], FList[static_cast<size_t>(Index2)]);
  Changed();
}

// Needs rows in CompareStrings order, which also satisfies the coarser, case-blind comparison used
// here. Index is set even on failure, to where the text would go: looking for "b" in a, c gives
// false and 1.
bool TStringList::Find(std::string_view S, int& Index) const {
  const auto it =
      std::lower_bound(FList.begin(), FList.end(), S,
                       [](const Row& r, std::string_view s) { return CompareText(r.Text, s) < 0; });
  Index = static_cast<int>(it - FList.begin());
  return it != FList.end() && CompareText(it->Text, S) == 0;
}

int TStringList::IndexOf(std::string_view S) const {
  if (!FSorted)
    return TStrings::IndexOf(S);
  int index = 0;
  return Find(S, index) ? index : -1;
}

// Stable, so rows with identical text keep their order along with their objects. It does not set
// FSorted, so later additions are not kept in order by this alone.
void TStringList::Sort() {
  Changing();
  std::stable_sort(FList.begin(), FList.end(),
                   [](const Row& a, const Row& b) { return CompareStrings(a.Text, b.Text) < 0; });
  Changed();
}

void TStringList::SetSorted(bool Value) {
  if (FSorted == Value)
    return;
  // Sorted before the flag is set, so if a handler stops the sort by throwing, the list is not
  // marked as sorted. Turning the flag off leaves the rows where they are.
  if (Value)
    Sort();
  FSorted = Value;
}

// BeginUpdate and EndUpdate both call this with the count at zero, so a batch raises one
// OnChanging at its start and one OnChange at its end.
void TStringList::SetUpdateState(bool Updating) {
  if (Updating) {
    Changing();
  } else {
    Changed();
  }
}

// Called before each edit, so an exception from OnChanging prevents it. Inside a batch the count
// is above zero and single edits stay silent.
void TStringList::Changing() {
  if (UpdateCount() == 0 && OnChanging)
    OnChanging(this);
}

void TStringList::Changed() {
  if (UpdateCount() == 0 && OnChange)
    OnChange(this);
}
