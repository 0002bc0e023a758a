/*
 * Backs a properties panel at design time: values of the selected objects are shown as text, and
 * text typed by the user is checked and written back to them. GetComponentProperties picks the
 * properties that the selection shares and has CreatePropertyEditor build an editor for each, with
 * one entry per object. Editors show the first object's value, use AllEqual to tell whether it
 * stands for the others, and write to every entry before telling the designer through Modified.
 * Sets and class-typed properties open into further editors, which GetProperties hands to its
 * callback. An editor needs its entries filled by SetPropEntry before Initialize or any value
 * access.
 */
#include "platform/designtime/DesignEditors.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <optional>
#include <utility>

#include "platform/streaming/FormStream.h"

// ---------------------------------------------------------------------------
// TComponentEditor

TComponentEditor::TComponentEditor(TComponent* AComponent, const IFormDesignerRef& ADesigner)
    : FComponent(AComponent), FDesigner(ADesigner) {}

// Runs verb 0 as the default action. The count is checked first because a component editor may
// offer no verbs, as the base class does with its count of 0.
void TComponentEditor::Edit() {
  if (GetVerbCount() > 0)
    ExecuteVerb(0);
}

void TComponentEditor::ExecuteVerb(int) {}

std::string TComponentEditor::GetVerb(int) {
  return {};
}

int TComponentEditor::GetVerbCount() {
  return 0;
}

void TComponentEditor::Copy() {}

// ---------------------------------------------------------------------------
// TPropertyEditor

TPropertyEditor::TPropertyEditor(const IFormDesignerRef& ADesigner, int APropCount)
    : FDesigner(ADesigner), FProps(static_cast<std::size_t>(std::max(APropCount, 1))) {}

void TPropertyEditor::Activate() {}

// The base class does not know how to compare values, so it vouches only for a single object.
// Editors that can read their values replace this with a comparison through AllSame.
bool TPropertyEditor::AllEqual() {
  return PropCount() == 1;
}

bool TPropertyEditor::AutoFill() {
  return true;
}

void TPropertyEditor::Edit() {}

TPropertyAttributes TPropertyEditor::GetAttributes() {
  return {paMultiSelect, paRevertable};
}

int TPropertyEditor::GetEditLimit() {
  return 255;
}

// Gives an empty name while the editor has no property info, so it can be called before the
// entries are filled.
std::string TPropertyEditor::GetName() {
  return GetPropInfo() ? GetPropInfo()->Name() : std::string();
}

void TPropertyEditor::GetProperties(const TGetPropEditProc&) {}

std::string TPropertyEditor::GetValue() {
  return "(unknown)";
}

void TPropertyEditor::GetValues(const TGetStrProc&) {}

void TPropertyEditor::Initialize() {}

void TPropertyEditor::SetValue(const std::string&) {}

// Index counts selected objects, from 0 to PropCount() - 1, in the order in which SetPropEntry
// placed them.
TPersistent* TPropertyEditor::GetComponent(int Index) const {
  if (Index < 0 || Index >= PropCount())
    ListIndexError(Index);
  return FProps[static_cast<std::size_t>(Index)].Instance;
}

// Fills one slot of the array that the constructor sized, and never grows it. Whoever creates the
// editor must announce the number of objects up front and then fill each slot.
void TPropertyEditor::SetPropEntry(int Index, TPersistent* Instance,
                                   const korvane::TPropInfo* PropInfo) {
  if (Index < 0 || Index >= PropCount())
    ListIndexError(Index);
  FProps[static_cast<std::size_t>(Index)] = {Instance, PropInfo};
}

// Reads the first object only; AllEqual tells whether the others agree. The constructor makes at
// least one slot even for a count of 0, so front() exists, but its entry must be filled before
// this call. The string, float and object getters work the same way.
std::int64_t TPropertyEditor::GetOrdValue() const {
  return FProps.front().Prop->GetOrd(FProps.front().Instance);
}

// Writes the same value to every selected object, each through the property info of its own entry,
// and reports one change after the last write rather than one per object. The string, float and
// object setters follow the same pattern.
void TPropertyEditor::SetOrdValue(std::int64_t Value) {
  for (const Entry& e : FProps)
    e.Prop->SetOrd(e.Instance, Value);
  Modified();
}

std::string TPropertyEditor::GetStrValue() const {
  return FProps.front().Prop->GetStr(FProps.front().Instance);
}

void TPropertyEditor::SetStrValue(const std::string& Value) {
  for (const Entry& e : FProps)
    e.Prop->SetStr(e.Instance, Value);
  Modified();
}

long double TPropertyEditor::GetFloatValue() const {
  return FProps.front().Prop->GetFloat(FProps.front().Instance);
}

void TPropertyEditor::SetFloatValue(long double Value) {
  for (const Entry& e : FProps)
    e.Prop->SetFloat(e.Instance, Value);
  Modified();
}

TObject* TPropertyEditor::GetObjectValue() const {
  return FProps.front().Prop->GetObject(FProps.front().Instance);
}

void TPropertyEditor::SetObjectValue(TObject* Value) {
  for (const Entry& e : FProps)
    e.Prop->SetObject(e.Instance, Value);
  Modified();
}

// An editor may have been created without a designer; the values are then still written, and
// nobody is notified.
void TPropertyEditor::Modified() {
  if (FDesigner)
    FDesigner->Modified();
}

namespace {

// True when every selected object gives the same value as the first.
template <typename F>
bool AllSame(const TPropertyEditor& Editor, F Value) {
  // Entry 0 is always in range, since an editor has at least one slot. With a single object the
  // loop does not run and the answer is true.
  const auto first = Value(Editor.GetComponent(0));
  for (int i = 1; i < Editor.PropCount(); ++i) {
    if (Value(Editor.GetComponent(i)) != first)
      return false;
  }
  return true;
}

// Strips blanks and tabs only, at both ends: for "  ab " first is 2 and the last kept position is
// 3, so 3 - 2 + 1 = 2 characters remain. The result is a view into the argument's text and must
// not outlive it.
std::string_view Trim(std::string_view s) {
  const auto first = s.find_first_not_of(" \t");
  if (first == std::string_view::npos)
    return {};
  return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

[[noreturn]] void InvalidValue(const std::string& Value, const std::string& Property) {
  throw EPropertyError(Format("'%s' is not a valid value for %s", Value, Property));
}

// Reads the whole text as a decimal number, or as hexadecimal after a leading '$': "$FF" gives
// 255. Surrounding blanks and a leading '+' are refused, because from_chars accepts neither.
std::optional<std::int64_t> ParseInteger(std::string_view Text) {
  std::int64_t v = 0;
  const char* end = Text.data() + Text.size();
  const bool hex = !Text.empty() && Text[0] == '$';
  const char* begin = Text.data() + (hex ? 1 : 0);
  const auto r = std::from_chars(begin, end, v, hex ? 16 : 10);
  // The three tests refuse text that is no number or does not fit 64 bits, trailing characters as
  // in "12x", and an empty number such as a lone "$".
  if (r.ec != std::errc() || r.ptr != end || begin == end)
    return std::nullopt;
  return v;
}

}  // namespace

// ---------------------------------------------------------------------------
// Ordinal, enumeration and set properties

bool TOrdinalProperty::AllEqual() {
  // Each object is read through the first entry's property info. This relies on the selection
  // sharing the very same property, which GetComponentProperties checks. The other AllEqual
  // methods built on AllSame rely on it too.
  const auto* prop = GetPropInfo();
  return AllSame(*this, [prop](TPersistent* o) { return prop->GetOrd(o); });
}

TPropertyAttributes TOrdinalProperty::GetAttributes() {
  TPropertyAttributes a{paMultiSelect, paRevertable};
  // Only a property with an identifier map has names to offer, so only then is a value list
  // announced; GetValues goes by the same test.
  if (GetPropInfo()->IdentMap())
    a.Include(paValueList);
  return a;
}

std::string TOrdinalProperty::GetValue() {
  const std::int64_t v = GetOrdValue();
  if (const korvane::TIdentMap* map = GetPropInfo()->IdentMap()) {
    if (const char* name = map->Name(v))
      return name;
  }
  // A value without an identifier is shown as a plain number, which SetValue can read back.
  return IntToStr(v);
}

void TOrdinalProperty::GetValues(const TGetStrProc& Proc) {
  if (const korvane::TIdentMap* map = GetPropInfo()->IdentMap()) {
    for (const auto& e : map->Entries())
      Proc(e.Name);
  }
}

void TOrdinalProperty::SetValue(const std::string& Value) {
  std::optional<std::int64_t> v;
  // Identifiers are tried before numbers, so a text that the map knows is never parsed as a
  // number.
  if (const korvane::TIdentMap* map = GetPropInfo()->IdentMap())
    v = map->Value(Value);
  if (!v)
    v = ParseInteger(Value);
  if (!v)
    InvalidValue(Value, GetName());
  // ParseInteger accepts 64 bits, so the narrower kind needs its own limit: 2147483648 is refused
  // for an Integer property and accepted for an Int64 one.
  if (GetPropInfo()->Kind() == korvane::TPropKind::Integer && (*v < INT32_MIN || *v > INT32_MAX))
    InvalidValue(Value, GetName());
  SetOrdValue(*v);
}

namespace {

// False/True for Booleans, the identifiers of the enumeration otherwise.
std::vector<std::string> OrdinalNames(const korvane::TPropInfo& Prop) {
  // The position of a name in the list is its ordinal value, so False must come first. GetValue
  // indexes the list by the ordinal, and SetValue writes the index back.
  if (Prop.Kind() == korvane::TPropKind::Boolean)
    return {"False", "True"};
  std::vector<std::string> names;
  if (const korvane::TEnumInfo* e = Prop.EnumType()) {
    for (int i = 0; i < e->Count(); ++i)
      names.emplace_back(e->Name(i));
  }
  return names;
}

}  // namespace

TPropertyAttributes TEnumProperty::GetAttributes() {
  return {paMultiSelect, paValueList, paSortList, paRevertable};
}

std::string TEnumProperty::GetValue() {
  const std::int64_t v = GetOrdValue();
  const std::vector<std::string> names = OrdinalNames(*GetPropInfo());
  // An ordinal outside the list of names is shown as a number instead of being used as an index.
  if (v >= 0 && v < static_cast<std::int64_t>(names.size()))
    return names[static_cast<std::size_t>(v)];
  return IntToStr(v);
}

void TEnumProperty::GetValues(const TGetStrProc& Proc) {
  for (const std::string& n : OrdinalNames(*GetPropInfo()))
    Proc(n);
}

// Finds the name without regard to case and stores its position as the ordinal. Only names from
// the list are accepted; a typed number is refused like any other unknown text.
void TEnumProperty::SetValue(const std::string& Value) {
  const std::vector<std::string> names = OrdinalNames(*GetPropInfo());
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (SameText(names[i], Value)) {
      SetOrdValue(static_cast<std::int64_t>(i));
      return;
    }
  }
  InvalidValue(Value, GetName());
}

TPropertyAttributes TSetProperty::GetAttributes() {
  return {paMultiSelect, paSubProperties, paReadOnly, paRevertable};
}

// Offers one True/False editor per member of the enumeration. Each gets the same objects and the
// same set property as this editor and differs only in the element number, so all of them work on
// the same stored bits. Without enumeration info nothing is offered.
void TSetProperty::GetProperties(const TGetPropEditProc& Proc) {
  const korvane::TEnumInfo* e = GetPropInfo()->EnumType();
  for (int i = 0; e && i < e->Count(); ++i) {
    auto element = std::make_unique<TSetElementProperty>(Designer(), PropCount(), i);
    for (int j = 0; j < PropCount(); ++j)
      element->SetPropEntry(j, GetComponent(j), GetPropInfo());
    element->Initialize();
    Proc(std::move(element));
  }
}

// Member i is in the set when bit i of the ordinal is on. With members a, b and c, the value 5 has
// bits 0 and 2 on and reads "[a,c]"; an empty set reads "[]".
std::string TSetProperty::GetValue() {
  const auto bits = static_cast<std::uint64_t>(GetOrdValue());
  const korvane::TEnumInfo* e = GetPropInfo()->EnumType();
  std::string out = "[";
  for (int i = 0; e && i < e->Count(); ++i) {
    if (bits & (std::uint64_t{1} << i)) {
      // Anything beyond the opening bracket means that a member has already been written, so a
      // comma is due.
      if (out.size() > 1)
        out += ',';
      out += e->Name(i);
    }
  }
  return out + "]";
}

// Replaces the whole set in every selected object, unlike the element editors, which change one
// bit. The value is written only after the full text has been read, so an unknown name leaves the
// objects as they were.
void TSetProperty::SetValue(const std::string& Value) {
  const korvane::TEnumInfo* e = GetPropInfo()->EnumType();
  std::string_view text = Trim(Value);
  // The length test comes first because front() and back() need a non-empty text, and the substr
  // below takes off two characters.
  if (text.size() < 2 || text.front() != '[' || text.back() != ']' || !e)
    InvalidValue(Value, GetName());
  text = text.substr(1, text.size() - 2);
  std::uint64_t bits = 0;
  // Takes one name per round up to the next comma. For "[a, c]" with a as member 0 and c as member
  // 2, bits goes from 0 to 1 and then to 5. "[]" never enters the loop and stores the empty set,
  // and a comma after the last name is tolerated because only blanks remain.
  while (!Trim(text).empty()) {
    const auto comma = text.find(',');
    const std::string_view name = Trim(text.substr(0, comma));
    const int member = e->Value(name);
    if (member < 0)
      InvalidValue(Value, GetName());
    bits |= std::uint64_t{1} << member;
    text = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
  }
  SetOrdValue(static_cast<std::int64_t>(bits));
}

TSetElementProperty::TSetElementProperty(const IFormDesignerRef& ADesigner, int APropCount,
                                         int AElement)
    : TPropertyEditor(ADesigner, APropCount), FElement(AElement) {}

// Compares this one bit only, so objects whose sets differ in other members still count as equal
// here.
bool TSetElementProperty::AllEqual() {
  const auto* prop = GetPropInfo();
  const std::uint64_t bit = std::uint64_t{1} << FElement;
  return AllSame(*this, [prop, bit](TPersistent* o) {
    return (static_cast<std::uint64_t>(prop->GetOrd(o)) & bit) != 0;
  });
}

TPropertyAttributes TSetElementProperty::GetAttributes() {
  return {paMultiSelect, paValueList, paSortList};
}

std::string TSetElementProperty::GetName() {
  return GetPropInfo()->EnumType()->Name(FElement);
}

std::string TSetElementProperty::GetValue() {
  const bool in = static_cast<std::uint64_t>(GetOrdValue()) & (std::uint64_t{1} << FElement);
  return in ? "True" : "False";
}

void TSetElementProperty::GetValues(const TGetStrProc& Proc) {
  Proc("False");
  Proc("True");
}

// Accepts True or False in any case and changes one bit in each object. SetOrdValue would not do,
// since it gives every object the same whole set.
void TSetElementProperty::SetValue(const std::string& Value) {
  bool in = false;
  if (SameText(Value, "True"))
    in = true;
  else if (!SameText(Value, "False"))
    InvalidValue(Value, GetName());
  const std::uint64_t bit = std::uint64_t{1} << FElement;
  // Each object keeps its other members.
  for (int i = 0; i < PropCount(); ++i) {
    auto bits = static_cast<std::uint64_t>(GetPropInfo()->GetOrd(GetComponent(i)));
    // With element 1 the bit is 2: True turns a stored 5 into 7, and False turns 7 back into 5.
    bits = in ? bits | bit : bits & ~bit;
    GetPropInfo()->SetOrd(GetComponent(i), static_cast<std::int64_t>(bits));
  }
  Modified();
}

// ---------------------------------------------------------------------------
// Strings and floats

bool TStringProperty::AllEqual() {
  const auto* prop = GetPropInfo();
  return AllSame(*this, [prop](TPersistent* o) { return prop->GetStr(o); });
}

TPropertyAttributes TStringProperty::GetAttributes() {
  return {paMultiSelect, paRevertable};
}

// Values are compared with !=, so two objects that both hold a NaN count as different, while a
// single object is always equal to itself.
bool TFloatProperty::AllEqual() {
  const auto* prop = GetPropInfo();
  return AllSame(*this, [prop](TPersistent* o) { return prop->GetFloat(o); });
}

TPropertyAttributes TFloatProperty::GetAttributes() {
  return {paMultiSelect, paRevertable};
}

// Numbers in a form file's notation, whatever the user's locale: a point,
// never a comma, so that what the panel shows can be typed back and pasted
// into a form file. Shown with 15 significant digits, as before: a double's
// 0.1 reads 0.1, not the 20 digits that its extended value needs.
std::string TFloatProperty::GetValue() {
  const long double v = GetFloatValue();
  // Values that are not finite are spelled out here and never reach FormFloatText. NaN is tested
  // before the sign, because a comparison with 0 is false for it.
  if (!std::isfinite(v))
    return std::isnan(v) ? "nan" : v < 0 ? "-inf" : "inf";  // no form file holds one
  return korvane::FormFloatText(v, korvane::TFormTextStyle::TFloats::Significant15, false);
}

void TFloatProperty::SetValue(const std::string& Value) {
  const std::optional<long double> v = korvane::ReadFormFloat(Trim(Value));
  if (!v)
    InvalidValue(Value, GetName());
  SetFloatValue(*v);
}

// ---------------------------------------------------------------------------
// Class-typed properties

TPropertyAttributes TClassProperty::GetAttributes() {
  return {paMultiSelect, paSubProperties, paReadOnly};
}

// Opens the objects that the property holds as if they were a selection of their own, so with
// several owners only the properties shared by all the held objects appear.
void TClassProperty::GetProperties(const TGetPropEditProc& Proc) {
  std::vector<TPersistent*> values;
  for (int i = 0; i < PropCount(); ++i) {
    auto* value = dynamic_cast<TPersistent*>(GetPropInfo()->GetObject(GetComponent(i)));
    // If even one owner holds nothing, or something that is no TPersistent, no sub-properties are
    // shown, since an editor needs an object in every entry.
    if (!value)
      return;
    values.push_back(value);
  }
  for (auto& editor : korvane::GetComponentProperties(Designer(), values))
    Proc(std::move(editor));
}

std::string TClassProperty::GetValue() {
  return std::string("(") + GetPropInfo()->PropClass()->Name + ")";
}

// ---------------------------------------------------------------------------
// Component references

bool TComponentProperty::AllEqual() {
  // Compares the references themselves, not the names: two objects are equal here only when they
  // point to the same component.
  const auto* prop = GetPropInfo();
  return AllSame(*this, [prop](TPersistent* o) { return prop->GetObject(o); });
}

TPropertyAttributes TComponentProperty::GetAttributes() {
  return {paMultiSelect, paValueList, paSortList, paRevertable};
}

// An empty text stands for no reference, and SetValue turns an empty text back into one.
std::string TComponentProperty::GetValue() {
  const auto* c = dynamic_cast<TComponent*>(GetObjectValue());
  return c ? c->Name() : std::string();
}

// Offers the root and the components it lists, as far as they are of the property's class.
// Components without a name are left out, because SetValue finds its target by name.
void TComponentProperty::GetValues(const TGetStrProc& Proc) {
  TComponent* root = Designer() ? Designer()->GetRoot() : nullptr;
  if (!root)
    return;
  const TClass wanted = GetPropInfo()->PropClass();
  if (root->InheritsFrom(wanted) && !root->Name().empty())
    Proc(root->Name());
  const int count = root->ComponentCount();
  for (int i = 0; i < count; ++i) {
    TComponent* c = root->Components(i);
    if (c->InheritsFrom(wanted) && !c->Name().empty())
      Proc(c->Name());
  }
}

// Looks the name up from the designer's root, the root itself first, and checks the class before
// anything is stored. Without a designer or root only the empty text is accepted.
void TComponentProperty::SetValue(const std::string& Value) {
  if (Value.empty()) {
    SetObjectValue(nullptr);
    return;
  }
  TComponent* root = Designer() ? Designer()->GetRoot() : nullptr;
  TComponent* found = nullptr;
  if (root)
    found = SameText(root->Name(), Value) ? root : root->FindComponent(Value);
  if (!found || !found->InheritsFrom(GetPropInfo()->PropClass()))
    InvalidValue(Value, GetName());
  SetObjectValue(found);
}

// ---------------------------------------------------------------------------
// Events

bool TMethodProperty::AllEqual() {
  // Handlers are compared by name, so objects agree when the same handler name is set on them.
  const auto* prop = GetPropInfo();
  return AllSame(*this, [prop](TPersistent* o) { return prop->GetHandlerName(o); });
}

TPropertyAttributes TMethodProperty::GetAttributes() {
  return {paMultiSelect, paValueList, paSortList, paRevertable};
}

std::string TMethodProperty::GetValue() {
  return GetPropInfo()->GetHandlerName(GetComponent(0));
}

void TMethodProperty::GetValues(const TGetStrProc& Proc) {
  TComponent* root = Designer() ? Designer()->GetRoot() : nullptr;
  if (!root)
    return;
  // Each class's own methods, the root's class first; a name seen once is
  // not offered again.
  std::vector<std::string> seen;
  for (TClass c = root->ClassType(); c; c = c->Parent) {
    // A class that declares no methods is passed over, but the walk goes on to its parents.
    if (!c->DeclareMethods)
      continue;
    korvane::TMethodList methods;
    c->DeclareMethods(methods);
    for (const auto& m : methods.Items()) {
      // Only methods declared for this property's event type are offered.
      if (m->EventType != GetPropInfo()->EventType())
        continue;
      if (std::find_if(seen.begin(), seen.end(),
                       [&](const std::string& s) { return SameText(s, m->Name); }) != seen.end())
        continue;
      seen.push_back(m->Name);
      Proc(m->Name);
    }
  }
}

// Binds each object's event to the root's method of that name when there is one that the property
// accepts, and otherwise records the name alone. A handler name can therefore be set before its
// method exists. An empty text records an empty name.
void TMethodProperty::SetValue(const std::string& Value) {
  const std::string name(Trim(Value));
  // The name is checked before the loop, so an invalid one changes no object.
  if (!name.empty() && !IsValidIdent(name))
    InvalidValue(Value, GetName());
  TComponent* root = Designer() ? Designer()->GetRoot() : nullptr;
  for (int i = 0; i < PropCount(); ++i) {
    const korvane::TMethodInfo* method =
        root && !name.empty() ? korvane::FindMethod(root->ClassType(), name) : nullptr;
    if (method && GetPropInfo()->SetMethod(GetComponent(i), root, *method))
      continue;
    // Reached when there is no root, the name is empty, no such method is found, or SetMethod
    // returns false.
    GetPropInfo()->SetHandlerName(GetComponent(i), name);
  }
  Modified();
}

// ---------------------------------------------------------------------------
// Look-ups

namespace korvane {

namespace {

// The standard editor of each kind the properties panel shows.
struct StandardEditor {
  TPropKind Kind;
  TPropertyEditorClass Editor;
};

// The table is built on first use and kept from then on, so it does not depend on the order in
// which other files' static objects are set up. A kind without a row gets no standard editor.
const std::vector<StandardEditor>& StandardEditors() {
  static const std::vector<StandardEditor> table{
      {TPropKind::Integer, PropertyEditorClass<TOrdinalProperty>()},
      {TPropKind::Int64, PropertyEditorClass<TOrdinalProperty>()},
      {TPropKind::Boolean, PropertyEditorClass<TEnumProperty>()},
      {TPropKind::Enumeration, PropertyEditorClass<TEnumProperty>()},
      {TPropKind::Set, PropertyEditorClass<TSetProperty>()},
      {TPropKind::String, PropertyEditorClass<TStringProperty>()},
      {TPropKind::Float, PropertyEditorClass<TFloatProperty>()},
      {TPropKind::Object, PropertyEditorClass<TClassProperty>()},
      {TPropKind::Collection, PropertyEditorClass<TClassProperty>()},
      {TPropKind::Strings, PropertyEditorClass<TClassProperty>()},
      {TPropKind::Component, PropertyEditorClass<TComponentProperty>()},
      {TPropKind::Event, PropertyEditorClass<TMethodProperty>()},
  };
  return table;
}

}  // namespace

// An editor registered for the component's class wins; TDefaultEditor serves the rest. Component
// must not be null, since its class is read at once.
std::unique_ptr<TComponentEditor> CreateComponentEditor(TComponent* Component,
                                                        const IFormDesignerRef& Designer) {
  TComponentEditorClass editor = DesignRegistry().FindComponentEditor(Component->ClassType());
  if (!editor)
    editor = ComponentEditorClass<TDefaultEditor>();
  return editor->Create(Component, Designer);
}

TPropertyEditorClass FindPropertyEditorClass(const TPropInfo& Prop, TClass ObjectClass) {
  // Defined properties that hold a value (a designer position) are edited
  // like published ones; only binary data is not shown.
  if (Prop.Kind() == TPropKind::Binary)
    return nullptr;
  // Registered editors come before the standard ones, so a registration can replace the editor of
  // a whole kind. A null result means that the property is not shown.
  if (TPropertyEditorClass editor = DesignRegistry().FindPropertyEditor(Prop, ObjectClass))
    return editor;
  for (const StandardEditor& s : StandardEditors()) {
    if (s.Kind == Prop.Kind())
      return s.Editor;
  }
  return nullptr;
}

// Builds one editor for the same property of all Objects; the first object's class decides which
// editor. The result is null when there are no objects or no editor fits, and callers must expect
// that.
std::unique_ptr<TPropertyEditor> CreatePropertyEditor(const IFormDesignerRef& Designer,
                                                      const std::vector<TPersistent*>& Objects,
                                                      const TPropInfo& Prop) {
  if (Objects.empty())
    return nullptr;
  const TPropertyEditorClass editorClass = FindPropertyEditorClass(Prop, Objects[0]->ClassType());
  if (!editorClass)
    return nullptr;
  auto editor = editorClass->Create(Designer, static_cast<int>(Objects.size()));
  for (std::size_t i = 0; i < Objects.size(); ++i) {
    // The first object keeps the property info it was given; for the others it is looked up by
    // name. Each of them must therefore have a property of that name, which GetComponentProperties
    // makes sure of before it calls.
    const TPropInfo* own = i == 0 ? &Prop : GetPropInfo(Objects[i], Prop.Name());
    editor->SetPropEntry(static_cast<int>(i), Objects[i], own);
  }
  // Runs only once every entry is filled, so an editor may read its values while it initializes.
  editor->Initialize();
  return editor;
}

// Walks the properties of the first object's class and keeps, in that order, those that every
// other object shares and that have an editor. TClassProperty calls this again for the objects its
// property holds.
std::vector<std::unique_ptr<TPropertyEditor>> GetComponentProperties(
    const IFormDesignerRef& Designer, const std::vector<TPersistent*>& Selection) {
  std::vector<std::unique_ptr<TPropertyEditor>> editors;
  if (Selection.empty())
    return editors;
  // A module's own root does not store what only its components store
  // (their designer position).
  const bool root = std::any_of(Selection.begin(), Selection.end(), [](const TPersistent* p) {
    // A component without an owner counts as a root, and one such component in the selection is
    // enough to drop the properties marked NotOnRoot for all. Objects that are no components do
    // not count.
    const auto* c = dynamic_cast<const TComponent*>(p);
    return c && !c->Owner();
  });
  for (const TPropInfo* prop : GetPropList(Selection[0]->ClassType())) {
    if (root && prop->NotOnRoot())
      continue;
    bool everywhere = true;
    for (std::size_t i = 1; i < Selection.size() && everywhere; ++i) {
      // The very property, of a class they share: the editors read every
      // object through the first one's accessors, which would misread an
      // unrelated class's property of the same name and kind.
      everywhere = GetPropInfo(Selection[i], prop->Name()) == prop;
    }
    if (!everywhere)
      continue;
    auto editor = CreatePropertyEditor(Designer, Selection, *prop);
    if (!editor)
      continue;
    // The attributes can be asked only of a finished editor, so it is created first and dropped
    // again when it cannot handle several objects.
    if (Selection.size() > 1 && !editor->GetAttributes().Contains(paMultiSelect))
      continue;
    editors.push_back(std::move(editor));
  }
  return editors;
}

}  // namespace korvane
