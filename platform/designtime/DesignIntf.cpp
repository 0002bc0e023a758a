/*
 * Gives a designer its default operations for creating, deleting and naming components, and keeps
 * the registrations that tell which editor serves which component or property and which classes
 * stand on the palette. The global Register functions go through Target(), which yields the
 * registry of the innermost TRegistrationScope or else the host's DesignRegistry(). A loader can
 * thus fill a scratch registry, Merge it under a group number and later Remove that group. Editor
 * look-ups scan the registrations in order and rank the matches by distance; a later registration
 * wins a tie, so the order of registration matters.
 */
#include "platform/designtime/DesignIntf.h"

#include <algorithm>
#include <memory>
#include <tuple>

// ---------------------------------------------------------------------------
// IFormDesigner's defaults

TComponent* IFormDesigner::GetRoot() {
  return nullptr;
}

std::vector<TPersistent*> IFormDesigner::GetSelection() {
  return {};
}

void IFormDesigner::SetSelection(const std::vector<TPersistent*>&) {}

std::string IFormDesigner::UniqueName(const std::string& BaseName) {
  return korvane::UniqueComponentName(GetRoot(), BaseName);
}

TComponent* IFormDesigner::CreateComponent(TClass ComponentClass) {
  TComponent* root = GetRoot();
  if (!root)
    throw EComponentError("The designer has no module to create a component in");
  TComponent* c = korvane::CreateDesignComponent(root, ComponentClass);
  // The new component replaces the whole selection, and Modified comes last so that the host
  // refreshes with the component named and selected.
  SetSelection({c});
  Modified();
  return c;
}

void IFormDesigner::DeleteComponent(TComponent* Component) {
  TComponent* root = GetRoot();
  if (!root || !Component || Component == root || Component->Owner() != root)
    throw EComponentError(Format("%s is not a component of the module being designed",
                                 Component ? Component->Name() : std::string("nil")));
  // The component leaves the selection before it is freed, so that the host is not left with a
  // pointer to a deleted object. SetSelection is skipped when the component was not selected.
  std::vector<TPersistent*> selection = GetSelection();
  if (std::erase(selection, Component) > 0)
    SetSelection(selection);
  delete Component;
  Modified();
}

namespace korvane {

// With Edit1 and Edit3 taken, "TEdit" gives "Edit2": counting restarts at 1 on each call, so gaps
// are filled. A BaseName of just "T" keeps its letter, and without a Root the first candidate is
// returned unchecked.
std::string UniqueComponentName(const TComponent* Root, std::string_view BaseName) {
  std::string base(BaseName);
  if (base.size() > 1 && (base[0] == 'T' || base[0] == 't'))
    base.erase(0, 1);
  for (int n = 1;; ++n) {
    std::string name = base + std::to_string(n);
    const bool taken = Root && (SameText(Root->Name(), name) || Root->FindComponent(name));
    if (!taken)
      return name;
  }
}

TComponent* CreateDesignComponent(TComponent* Root, TClass ComponentClass) {
  if (!ComponentClass || !ComponentClass->CreateComponent)
    throw EComponentError(Format("Cannot create a component of class %s",
                                 ComponentClass ? ComponentClass->Name : "nil"));
  // Held until it has its name: a component that cannot take one is freed
  // (and so leaves its owner) instead of staying behind nameless.
  std::unique_ptr<TComponent> c(ComponentClass->CreateComponent(Root));
  c->SetName(UniqueComponentName(Root, ComponentClass->Name));
  // Root owns the component by now, so the pointer is given up without freeing it.
  return c.release();
}

// ---------------------------------------------------------------------------
// TPropertyType

namespace {

bool IsClassKind(TPropKind Kind) noexcept {
  return Kind == TPropKind::Object || Kind == TPropKind::Component ||
         Kind == TPropKind::Collection || Kind == TPropKind::Strings;
}

// Compares the text, not the addresses, and with regard to case. A null name equals nothing, not
// even another null.
bool SameName(const char* A, const char* B) noexcept {
  return A && B && std::string_view(A) == std::string_view(B);
}

// Kinds come after every more particular type.
constexpr int kKindDistance = 1000;

}  // namespace

TPropertyType TPropertyType::OfClass(TClass Class) noexcept {
  TPropertyType t;
  t.FForm = Form::Class;
  t.FClass = Class;
  return t;
}

// FTypeName keeps the pointer to the name, not a copy, so the name must outlive every registration
// made with this type.
TPropertyType TPropertyType::OfEnum(const TEnumInfo& Enum) noexcept {
  TPropertyType t;
  t.FForm = Form::Enum;
  t.FKind = TPropKind::Enumeration;
  t.FTypeName = Enum.TypeName();
  return t;
}

TPropertyType TPropertyType::OfSet(const TEnumInfo& Member) noexcept {
  TPropertyType t;
  t.FForm = Form::Set;
  t.FKind = TPropKind::Set;
  t.FTypeName = Member.TypeName();
  return t;
}

// FKind keeps its default here; Distance does not read it for this form and accepts both Integer
// and Int64 properties.
TPropertyType TPropertyType::OfIdents(const TIdentMap& Map) noexcept {
  TPropertyType t;
  t.FForm = Form::Idents;
  t.FTypeName = Map.TypeName();
  return t;
}

TPropertyType TPropertyType::OfKind(TPropKind Kind) noexcept {
  TPropertyType t;
  t.FForm = Form::Kind;
  t.FKind = Kind;
  return t;
}

int TPropertyType::Distance(const TPropInfo& Prop) const noexcept {
  switch (FForm) {
    case Form::Class: {
      if (!IsClassKind(Prop.Kind()) || !FClass)
        return -1;
      int d = 0;
      // Walks up from the property's class, so a registration for a base class matches derived
      // ones but not the reverse. If C derives from B and B from A, a property of class C is at
      // distance 2 from A and 0 from C.
      for (TClass c = Prop.PropClass(); c; c = c->Parent, ++d) {
        if (c == FClass)
          return d;
      }
      return -1;
    }
    case Form::Enum:
    case Form::Set:
      // The kind is compared too, because an enumeration and a set of it carry the same type name.
      return Prop.Kind() == FKind && Prop.EnumType() &&
                     SameName(Prop.EnumType()->TypeName(), FTypeName)
                 ? 0
                 : -1;
    case Form::Idents:
      return (Prop.Kind() == TPropKind::Integer || Prop.Kind() == TPropKind::Int64) &&
                     Prop.IdentMap() && SameName(Prop.IdentMap()->TypeName(), FTypeName)
                 ? 0
                 : -1;
    case Form::Kind:
      return Prop.Kind() == FKind ? kKindDistance : -1;
  }
  return -1;
}

std::string TPropertyType::ToString() const {
  switch (FForm) {
    case Form::Class:
      return FClass ? FClass->Name : "nil";
    case Form::Enum:
    case Form::Idents:
      return FTypeName;
    case Form::Set:
      return std::string("set of ") + FTypeName;
    case Form::Kind:
      return PropKindName(FKind);
  }
  return {};
}

// ---------------------------------------------------------------------------
// TDesignRegistry

namespace {

// Returned by reference so that TRegistrationScope can redirect it and put the former value back;
// null stands for the host's registry.
TDesignRegistry*& CurrentTarget() {
  static TDesignRegistry* target = nullptr;
  return target;
}

TDesignRegistry& Target() {
  TDesignRegistry* t = CurrentTarget();
  return t ? *t : DesignRegistry();
}

}  // namespace

void TDesignRegistry::AddPropertyEditor(TPropertyType PropertyType, TClass ComponentClass,
                                        std::string PropertyName,
                                        TPropertyEditorClass EditorClass) {
  if (!EditorClass)
    throw EInvalidOperation("RegisterPropertyEditor needs an editor class");
  FPropertyEditors.push_back({PropertyType, ComponentClass, std::move(PropertyName), EditorClass});
}

void TDesignRegistry::AddComponentEditor(TClass ComponentClass, TComponentEditorClass EditorClass) {
  if (!ComponentClass || !EditorClass)
    throw EInvalidOperation("RegisterComponentEditor needs a component class and an editor class");
  FComponentEditors.push_back({ComponentClass, EditorClass});
}

void TDesignRegistry::AddComponents(const std::string& Page, const std::vector<TClass>& Classes) {
  if (Page.empty())
    throw EInvalidOperation("RegisterComponents needs a palette page name");
  // All classes are checked before the first one is added, so a refused class leaves the palette
  // as it was.
  for (const TClass c : Classes) {
    if (!c || !c->InheritsFrom(TComponent::StaticClass()))
      throw EInvalidOperation(
          Format("RegisterComponents: %s is not a component class", c ? c->Name : "nil"));
  }
  for (const TClass c : Classes)
    FPalette.push_back({Page, c});
}

TComponentEditorClass TDesignRegistry::FindComponentEditor(TClass ComponentClass) const {
  TComponentEditorClass best = nullptr;
  int bestDistance = -1;
  for (const auto& r : FComponentEditors) {
    const int d = ComponentClass ? ComponentClass->DistanceTo(r.ComponentClass) : -1;
    // On equal distance the later registration replaces the earlier one, which lets a package
    // override an editor already registered for the same class.
    if (d >= 0 && (bestDistance < 0 || d <= bestDistance)) {
      best = r.EditorClass;
      bestDistance = d;
    }
  }
  return best;
}

TPropertyEditorClass TDesignRegistry::FindPropertyEditor(const TPropInfo& Prop,
                                                         TClass ComponentClass) const {
  TPropertyEditorClass best = nullptr;
  // Smaller is better: type distance, class distance, no name given.
  std::tuple<int, int, int> bestRank{};
  for (const auto& r : FPropertyEditors) {
    const int typeDistance = r.PropertyType.Distance(Prop);
    if (typeDistance < 0)
      continue;
    // A registration for every class ranks as far away as a whole kind does, behind a match on a
    // nearby class. Without a ComponentClass to look up, these are the registrations that can
    // match.
    int classDistance = kKindDistance;
    if (r.ComponentClass) {
      classDistance = ComponentClass ? ComponentClass->DistanceTo(r.ComponentClass) : -1;
      if (classDistance < 0)
        continue;
    }
    if (!r.PropertyName.empty() && !SameText(r.PropertyName, Prop.Name()))
      continue;
    // Compared from left to right, so the type outweighs class and name: an enumeration's own
    // editor for every class and name, {0, 1000, 1}, beats a kind's editor for the exact class and
    // name, {1000, 0, 0}.
    const std::tuple<int, int, int> rank{typeDistance, classDistance, r.PropertyName.empty()};
    if (!best || rank <= bestRank) {  // <=: the latest of equals wins
      best = r.EditorClass;
      bestRank = rank;
    }
  }
  return best;
}

std::vector<TPalettePage> TDesignRegistry::PalettePages() const {
  std::vector<TPalettePage> pages;
  for (const auto& e : FPalette) {
    // Page names are compared with regard to case, and a class registered twice on a page is
    // listed twice.
    auto it = std::find_if(pages.begin(), pages.end(),
                           [&](const TPalettePage& p) { return p.Name == e.Page; });
    if (it == pages.end())
      it = pages.insert(pages.end(), TPalettePage{e.Page, {}});
    it->Classes.push_back(e.ComponentClass);
  }
  return pages;
}

// Looks for the very class, not its bases; of several pages the first registered is returned.
std::string TDesignRegistry::PalettePageOf(TClass ComponentClass) const {
  for (const auto& e : FPalette) {
    if (e.ComponentClass == ComponentClass)
      return e.Page;
  }
  return {};
}

bool TDesignRegistry::Empty() const noexcept {
  return FPropertyEditors.empty() && FComponentEditors.empty() && FPalette.empty();
}

void TDesignRegistry::Merge(TDesignRegistry&& Other, int Group) {
  // Reserving is the step that can fail for lack of memory, and it comes before any entry is moved
  // or regrouped, so a failure leaves the registrations of both registries intact.
  FPropertyEditors.reserve(FPropertyEditors.size() + Other.FPropertyEditors.size());
  FComponentEditors.reserve(FComponentEditors.size() + Other.FComponentEditors.size());
  FPalette.reserve(FPalette.size() + Other.FPalette.size());
  // Nothing below allocates: the merge cannot stop half-way.
  for (auto& r : Other.FPropertyEditors) {
    r.Group = Group;
    FPropertyEditors.push_back(std::move(r));
  }
  for (auto& r : Other.FComponentEditors) {
    r.Group = Group;
    FComponentEditors.push_back(r);
  }
  for (auto& e : Other.FPalette) {
    e.Group = Group;
    FPalette.push_back(std::move(e));
  }
  // Moving entries leaves hollow ones behind in Other, so it is reset to an empty registry that
  // can be filled again.
  Other = TDesignRegistry();
}

// Entries hold plain pointers to classes and editor classes, so a group must be taken out before
// the code that defines them is unloaded. Registrations added without a Merge are in group 0.
void TDesignRegistry::Remove(int Group) {
  const auto inGroup = [Group](const auto& r) { return r.Group == Group; };
  std::erase_if(FPropertyEditors, inGroup);
  std::erase_if(FComponentEditors, inGroup);
  std::erase_if(FPalette, inGroup);
}

TDesignRegistry& DesignRegistry() {
  static TDesignRegistry registry;
  return registry;
}

// Target here is the parameter, not the function of that name. Its address is kept, so the
// registry must outlive the scope.
TRegistrationScope::TRegistrationScope(TDesignRegistry& Target) noexcept
    : FTarget(CurrentTarget(), &Target) {}

}  // namespace korvane

void RegisterPropertyEditor(korvane::TPropertyType PropertyType, TClass ComponentClass,
                            const std::string& PropertyName, TPropertyEditorClass EditorClass) {
  korvane::Target().AddPropertyEditor(PropertyType, ComponentClass, PropertyName, EditorClass);
}

void RegisterComponentEditor(TClass ComponentClass, TComponentEditorClass EditorClass) {
  korvane::Target().AddComponentEditor(ComponentClass, EditorClass);
}

void RegisterComponents(const std::string& Page, const std::vector<TClass>& ComponentClasses) {
  korvane::Target().AddComponents(Page, ComponentClasses);
}
