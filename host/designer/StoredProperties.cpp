/*
 * Lets the designer show, edit and move properties that exist only as stored bytes. Reading goes
 * two ways: the row's text comes from the form designer by path, while string lists and positions
 * are decoded straight from the bytes. Writing goes one way, as text in the form file's syntax
 * through TFormDesigner::SetValue, so typed values, edited lists and moves meet the same checks.
 * Since that route needs a path, a component without a name can be shown but not changed.
 */
#include "host/designer/StoredProperties.h"

#include <cctype>
#include <cstring>

#include "host/designer/PropertiesPanel.h"
#include "platform/streaming/FormStream.h"
#include "platform/streaming/Streaming.h"

namespace korvane::designer {

namespace {

bool IsString(TValueType T) {
  return T == TValueType::vaString || T == TValueType::vaLString || T == TValueType::vaWString ||
         T == TValueType::vaUTF8String;
}

// The property as the binary stream stores it: its name, then its value.
std::string PropertyBytes(const TStoredProperty& P) {
  TBinaryFormWriter w;
  // FormValueText is given a whole property, so the name goes back in front of the bare value
  // bytes.
  w.WriteStr(P.Name);
  std::string bytes = w.TakeData();
  bytes += P.Value;
  return bytes;
}

// The lines of a value the text form writes on several, joined so that
// they read back as the same value: the hex digits of binary data run on,
// the items of a list and a collection stand apart.
std::string OneLine(const std::string& Text) {
  if (Text.find('\n') == std::string::npos)
    return Text;
  // An opening brace marks binary data, whose pieces are joined without spaces: "{", "0A0B", "0C}"
  // become "{0A0B0C}". The lines "(", "'a'", "'b')" become "('a' 'b')", with no space after the
  // opening bracket.
  const bool binary = Text.starts_with('{');
  std::string out;
  std::size_t at = 0;
  // The bound includes the size itself, so a text ending in a line break gets one last pass over
  // an empty line, which adds nothing. After the last line, at is the size plus one and the loop
  // ends.
  while (at <= Text.size()) {
    std::size_t nl = Text.find('\n', at);
    if (nl == std::string::npos)
      nl = Text.size();
    std::string_view line = std::string_view(Text).substr(at, nl - at);
    const std::size_t first = line.find_first_not_of(' ');
    // A line of nothing but spaces is emptied, and so adds neither text nor a separator.
    line.remove_prefix(first == std::string_view::npos ? line.size() : first);
    const bool opens = !out.empty() && (out.back() == '(' || out.back() == '<');
    const bool closes = !line.empty() && (line.front() == ')' || line.front() == '>');
    if (!out.empty() && !line.empty() && !binary && !opens && !closes)
      out.push_back(' ');
    out.append(line);
    at = nl + 1;
  }
  return out;
}

TStoredExtras* ExtrasOf(TComponent* C) {
  return StoredExtrasOf(C);
}

// Gives 0 for whatever is not a readable integer: no extras, no such property, an empty value,
// another type or damaged bytes. The type is looked at before reading, so a string stored under
// the name gives 0 too.
int StoredInteger(const TComponent* C, std::string_view Name) {
  TStoredExtras* extras = StoredExtrasOf(C);
  TStoredProperty* p = extras ? extras->FindProperty(Name) : nullptr;
  if (!p || p->Value.empty())
    return 0;
  try {
    TBinaryFormReader r(p->Value, "value");
    switch (r.NextValue()) {
      case TValueType::vaInt8:
      case TValueType::vaInt16:
      case TValueType::vaInt32:
        return static_cast<int>(r.ReadInteger());
      default:
        return 0;
    }
  } catch (const Exception&) {
    return 0;
  }
}

}  // namespace

bool IsPlaceholder(const TComponent* C) noexcept {
  // Compares for the exact class, so an instance of a class derived from TStoredComponent does not
  // count.
  return C && C->ClassType() == TStoredComponent::StaticClass();
}

// Climbs the owners from C and puts each name in front: lblStreet owned by Frame1 gives
// "lblStreet", then "Frame1.lblStreet", and stops at Root, whose name is left out. One nameless
// owner on the way makes the whole path empty. For Root itself the path is its own name.
std::string DesignerPathOf(const TComponent* C, const TComponent* Root) {
  if (C == Root)
    return C->Name();
  std::string path;
  for (const TComponent* c = C; c && c != Root; c = c->Owner()) {
    if (c->Name().empty())
      return {};
    path = path.empty() ? c->Name() : c->Name() + '.' + path;
  }
  return path;
}

TStoredPropertyEditor::TStoredPropertyEditor(const TInterfaceRef<TFormDesigner>& Designer,
                                             TComponent* Component, std::string Name)
    : TPropertyEditor(Designer, 1),
      FFormDesigner(Designer),
      FComponent(Component),
      FName(std::move(Name)) {
  // The entry carries the component but no property information, since the value is known only by
  // its stored name.
  SetPropEntry(0, Component, nullptr);
}

TPropertyAttributes TStoredPropertyEditor::GetAttributes() {
  // Without a name the designer cannot address it: shown, not edited.
  return Path().empty() ? TPropertyAttributes{paReadOnly} : TPropertyAttributes{paRevertable};
}

// Built anew on each call, so the row follows a renamed component or frame.
std::string TStoredPropertyEditor::Path() const {
  const std::string owner = DesignerPathOf(FComponent, FFormDesigner->GetRoot());
  return owner.empty() ? std::string() : owner + '.' + FName;
}

std::string TStoredPropertyEditor::StoredText() {
  const std::string path = Path();
  if (!path.empty())
    return FFormDesigner->Value(path);
  // A nameless component has no path to ask the designer by, so its bytes are turned into text
  // here. The result is empty when the property is gone or there is no module to give the text
  // style.
  TStoredExtras* extras = ExtrasOf(FComponent);
  TStoredProperty* p = extras ? extras->FindProperty(FName) : nullptr;
  const korvane::TFormModule* module = FFormDesigner->Module();
  return p && module ? FormValueText(PropertyBytes(*p), module->TextStyle) : std::string();
}

std::string TStoredPropertyEditor::GetValue() {
  try {
    return OneLine(StoredText());
  } catch (const Exception& e) {
    // A value that cannot be read shows its reason in the row, so one bad property does not stop
    // the others from being listed.
    return "(" + e.Message() + ")";
  }
}

void TStoredPropertyEditor::SetValue(const std::string& Value) {
  const std::string path = Path();
  if (path.empty())
    throw EPropertyError(FName + " of a component without a name cannot be set");
  FFormDesigner->SetValue(path, Value);
}

// Nothing means "not a list of strings", and a single item of another type is enough for that. An
// empty list gives an empty vector instead, so it can still be opened and filled.
std::optional<std::vector<std::string>> TStoredPropertyEditor::Lines() {
  TStoredExtras* extras = ExtrasOf(FComponent);
  TStoredProperty* p = extras ? extras->FindProperty(FName) : nullptr;
  if (!p || p->Value.empty())
    return std::nullopt;
  try {
    TBinaryFormReader r(p->Value, "value");
    if (r.ReadValue() != TValueType::vaList)
      return std::nullopt;
    std::vector<std::string> lines;
    while (!r.EndOfList()) {
      if (!IsString(r.NextValue()))
        return std::nullopt;
      lines.push_back(r.ReadString());
    }
    return lines;
  } catch (const Exception&) {
    return std::nullopt;
  }
}

void TStoredPropertyEditor::SetLines(const std::vector<std::string>& Lines) {
  // Written as the file writes a list, and set as typed text would be.
  TBinaryFormWriter w;
  w.WriteStr(FName);
  w.WriteListBegin();
  for (const std::string& line : Lines)
    w.WriteString(line);
  w.WriteListEnd();
  const korvane::TFormModule* module = FFormDesigner->Module();
  // The text takes the module's own style, or the newer one when there is no module. SetValue
  // raises for a component without a name.
  SetValue(FormValueText(w.Data(), module ? module->TextStyle : TFormTextStyle::Newer()));
}

bool TStoredPropertyEditor::IsEvent() const {
  // "OnClick" passes; "On" is too short, "Only" has a small third letter, and a dotted name is a
  // nested property. The cast matters because isupper is undefined for negative char values.
  return FName.size() > 2 && FName.starts_with("On") &&
         std::isupper(static_cast<unsigned char>(FName[2])) && FName.find('.') == std::string::npos;
}

std::vector<std::unique_ptr<TStoredPropertyEditor>> StoredPropertyEditors(
    const TInterfaceRef<TFormDesigner>& Designer, TComponent* Component) {
  std::vector<std::unique_ptr<TStoredPropertyEditor>> editors;
  if (TStoredExtras* extras = ExtrasOf(Component)) {
    // Each editor gets its own copy of the name and looks the property up again when asked, so
    // later changes to this list do not leave it pointing at a moved entry. The component is held
    // by plain pointer and must outlive the editors.
    for (const TStoredProperty& p : extras->Properties)
      editors.push_back(std::make_unique<TStoredPropertyEditor>(Designer, Component, p.Name));
  }
  return editors;
}

void RegisterStoredLines() {
  // The static's initialiser runs once, so calling again does not add a second source.
  static const bool registered = [] {
    TPropertiesPanel::AddLinesSource([](TPropertyEditor& Editor) -> std::optional<TLinesAccess> {
      auto* stored = dynamic_cast<TStoredPropertyEditor*>(&Editor);
      // A read-only row offers no lines, because SetLines would raise for it.
      if (!stored || stored->GetAttributes().Contains(paReadOnly) || !stored->Lines())
        return std::nullopt;
      TLinesAccess access;
      // Both functions hold the editor by plain pointer, so the access must not be used after the
      // row's editor is gone. Lines are read afresh on each call, and a value that has stopped
      // being a list reads as empty.
      access.Get = [stored] { return stored->Lines().value_or(std::vector<std::string>()); };
      access.Set = [stored](const std::vector<std::string>& Lines) { stored->SetLines(Lines); };
      return access;
    });
    return true;
  }();
  (void)registered;
}

std::pair<int, int> StoredPlace(const TComponent* C) {
  return {StoredInteger(C, "Left"), StoredInteger(C, "Top")};
}

std::pair<int, int> StoredSize(const TComponent* C) {
  return {StoredInteger(C, "Width"), StoredInteger(C, "Height")};
}

void MoveStored(TFormDesigner& Designer, TComponent* C, int Dx, int Dy) {
  const auto [left, top] = StoredPlace(C);
  const std::string path = DesignerPathOf(C, Designer.GetRoot());
  if (path.empty())
    throw EPropertyError("A component without a name cannot be moved");
  // Both targets are worked out from the place read above: from Left 10 and Top 20, a move by (5,
  // -3) sets 15 and then 17.
  for (const auto& [name, value] : {std::pair{"Left", left + Dx}, std::pair{"Top", top + Dy}}) {
    TStoredExtras& extras = EnsureStoredExtras(C);
    // One it does not store yet is added as the file would store it.
    if (!extras.FindProperty(name)) {
      const std::string property = FormPropertyStream(name, "0");
      // The stream starts with a length byte and the name; cutting off 1 + 4 bytes for "Left"
      // leaves the value alone, which is the form TStoredProperty keeps. The 0 only holds the
      // place until SetValue below.
      extras.Properties.push_back(TStoredProperty{name, property.substr(1 + std::strlen(name))});
    }
    Designer.SetValue(path + '.' + name, std::to_string(value));
  }
}

}  // namespace korvane::designer
