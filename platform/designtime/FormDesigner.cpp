#include "platform/designtime/FormDesigner.h"

#include <algorithm>
#include <tuple>
#include <utility>

#include "platform/controls/Controls.h"
#include "platform/controls/Forms.h"
#include "platform/core/Files.h"

namespace korvane {

namespace {

// Moves past the rest of a component whose header has been read: its
// properties and the components inside it.
void SkipComponentBody(TBinaryFormReader& R, int Depth) {
  if (Depth > MaxFormNesting)
    R.Error(Format("components nest deeper than %d levels", MaxFormNesting));
  while (!R.EndOfList()) {
    R.ReadStrView();
    R.SkipValue();
  }
  R.ReadListEnd();
  while (!R.EndOfList()) {
    R.ReadComponentHeader();
    SkipComponentBody(R, Depth + 1);
  }
  R.ReadListEnd();
}

bool IsDataModuleProperty(std::string_view Name) {
  const TPropList& props = GetPropList(TDataModule::StaticClass());
  return std::any_of(props.begin(), props.end(),
                     [Name](const TPropInfo* p) { return SameText(p->Name(), Name); });
}

// The root's class as the stream names it.
// The root's class and name as the stream stores them.
std::pair<std::string, std::string> StoredRoot(std::string_view Stream,
                                               const std::string& SourceName,
                                               const TTextPositionMap* Positions) {
  TBinaryFormReader r(Stream, SourceName);
  r.SetTextPositions(Positions);
  r.ReadSignature();
  const TComponentHeader h = r.ReadComponentHeader();
  return {std::string(h.ClassName), std::string(h.Name)};
}

// Errors of the reader name the file already; those of a component's
// Loaded (a data set stored as open that cannot open) do not.
void NameTheFile(Exception& E, const std::string& FileName) {
  if (!E.Message().starts_with(FileName + ":"))
    E.SetMessage(FileName + ": " + E.Message());
}

}  // namespace

TClass PlainRootClass(std::string_view Stream, const std::string& SourceName,
                      const TTextPositionMap* Positions) {
  RegisterFormsClasses();
  TBinaryFormReader r(Stream, SourceName);
  r.SetTextPositions(Positions);
  r.ReadSignature();
  r.ReadComponentHeader();
  bool form = false;
  while (!r.EndOfList()) {
    const std::string_view name = r.ReadStrView();
    // Font.Name and the like: a data module has no sub-objects.
    if (name.find('.') != std::string_view::npos || !IsDataModuleProperty(name))
      form = true;
    r.SkipValue();
  }
  r.ReadListEnd();
  while (!form && !r.EndOfList()) {
    const TClass c = GetClass(r.ReadComponentHeader().ClassName);
    if (c && c->InheritsFrom(TControl::StaticClass()))
      form = true;
    else
      SkipComponentBody(r, 2);
  }
  return form ? TForm::StaticClass() : TDataModule::StaticClass();
}

TFormModuleSet::TFormModuleSet() = default;

TFormModuleSet::~TFormModuleSet() {
  for (const auto& d : FDesigners)
    d->FModule = nullptr;
  FDesigners.clear();
  // The last read first, as a module may refer to those read before it;
  // clearing the vector would not promise that order.
  while (!FModules.empty())
    FModules.pop_back();
}

void TFormModuleSet::Load(const std::vector<std::string>& FileNames,
                          const TFormModuleOptions& Options) {
  for (const std::string& name : FileNames)
    ReadOne(name, Options);
  BindAcrossModules();
}

void TFormModuleSet::ReadOne(const std::string& FileName, const TFormModuleOptions& Options) {
  auto module = std::make_unique<TFormModule>();
  module->FileName = FileName;
  TFormReadOptions read;
  read.SourceName = FileName;
  read.Encoding = Options.Encoding;
  read.Designing = Options.Designing;
  read.KeepUnknown = Options.KeepUnknown;
  read.DeferModuleReferences = true;
  TFormReadReport report;
  try {
    std::string data = ReadWholeFile(FileName, &module->Stamp);
    module->Format = DetectFormFormat(data);
    // Text is converted once, here, so that the root's class can be looked
    // at first; errors still name lines and columns of the file.
    TTextPositionMap positions;
    std::string converted;
    std::string_view stream = data;
    if (module->Format == TFormFormat::Text) {
      converted = ObjectTextToBinary(data, TTextReadOptions{FileName, Options.Encoding}, &positions,
                                     &module->TextStyle, &module->OriginalSpans);
      stream = converted;
      read.TextPositions = &positions;
    } else {
      module->ResourceHeader = StripResourceHeader(data, FileName).size() != data.size();
      read.ChildSpans = &module->OriginalSpans;
    }
    std::string rootName;
    std::tie(module->StoredClassName, rootName) = StoredRoot(stream, FileName, read.TextPositions);
    // "Module.Component" references would resolve by file order.
    if (const TFormModule* first = rootName.empty() ? nullptr : FindModule(rootName))
      throw EReadError(
          Format("%s: a module named %s is also read from %s; the modules of one run "
                 "need names of their own",
                 FileName, rootName, first->FileName));
    if ((Options.Designing || Options.KeepUnknown) && !GetClass(module->StoredClassName)) {
      const TClass c = PlainRootClass(stream, FileName, read.TextPositions);
      module->Root.reset(c->CreateComponent(nullptr));
    }
    // Into the plain root, or a new one of the class the file names.
    TComponent* root = ReadComponentResource(stream, module->Root.get(), read, &report);
    if (!module->Root)
      module->Root.reset(root);
    module->Baseline = WriteComponentBinary(module->Root.get(), module->StoredClassName,
                                            &module->BaselineSpans, stream.size());
    module->Original = std::move(data);
  } catch (Exception& e) {
    NameTheFile(e, FileName);
    throw;
  }
  module->Unresolved = std::move(report.UnresolvedReferences);
  FModules.push_back(std::move(module));
}

TFormModule& TFormModuleSet::Add(std::unique_ptr<TFormModule> Module) {
  if (!Module || !Module->Root || Module->Root->Name().empty())
    throw EInvalidOperation("A module needs a root with a name");
  if (const TFormModule* other = FindModule(Module->Root->Name()))
    throw EInvalidOperation(
        Format("A module named %s is open already (%s)", Module->Root->Name(), other->FileName));
  FModules.push_back(std::move(Module));
  return *FModules.back();
}

void TFormModuleSet::Remove(const TFormModule& Module) {
  std::erase_if(FDesigners, [&Module](const TInterfaceRef<TFormDesigner>& d) {
    if (d->FModule != &Module)
      return false;
    d->FModule = nullptr;
    return true;
  });
  std::erase_if(FModules, [&Module](const auto& m) { return m.get() == &Module; });
}

TFormModule* TFormModuleSet::FindModule(std::string_view RootName) const {
  for (const auto& m : FModules) {
    if (SameText(m->Root->Name(), RootName))
      return m.get();
  }
  return nullptr;
}

TFormModule* TFormModuleSet::ModuleOf(const TComponent* Component) const {
  for (const auto& m : FModules) {
    if (Component && (m->Root.get() == Component || Component->Owner() == m->Root.get()))
      return m.get();
  }
  return nullptr;
}

std::string TFormModule::UnresolvedName(const TObject* Instance) const {
  for (const TUnresolvedReference& ref : Unresolved) {
    if (ref.Instance == Instance)
      return ref.Name;
  }
  return {};
}

std::string TFormModuleSet::UnresolvedName(const TObject* Instance) const {
  for (const auto& m : FModules) {
    std::string name = m->UnresolvedName(Instance);
    if (!name.empty())
      return name;
  }
  return {};
}

void TFormModuleSet::BindAcrossModules() {
  for (const auto& m : FModules) {
    std::vector<TUnresolvedReference> still;
    for (TUnresolvedReference& ref : m->Unresolved) {
      std::string_view rest = ref.Name;
      std::size_t dot = rest.find('.');
      const TFormModule* other =
          dot == std::string_view::npos ? nullptr : FindModule(rest.substr(0, dot));
      TComponent* target = other ? other->Root.get() : nullptr;
      while (target && dot != std::string_view::npos) {
        rest = rest.substr(dot + 1);
        dot = rest.find('.');
        target = target->FindComponent(rest.substr(0, dot));
      }
      // A component of the wrong class (one the program lacks) keeps its
      // stored name, as the reader keeps it.
      if (!target || !ref.Prop || !target->InheritsFrom(ref.Prop->PropClass())) {
        still.push_back(std::move(ref));
        continue;
      }
      BindReference(ref, target);
    }
    m->Unresolved = std::move(still);
  }
}

TInterfaceRef<TFormDesigner> TFormModuleSet::DesignerOf(const TFormModule& Module) {
  for (const auto& d : FDesigners) {
    if (d->FModule == &Module)
      return d;
  }
  const auto found = std::find_if(FModules.begin(), FModules.end(),
                                  [&Module](const auto& m) { return m.get() == &Module; });
  if (found == FModules.end())
    throw EInvalidOperation(Format("%s is not a module of this set", Module.FileName));
  FDesigners.push_back(MakeInterfaced<TFormDesigner>(**found));
  return FDesigners.back();
}

namespace {

// Spans receives where the root's components lie in the bytes (a binary
// file's in its stream), empty when not known.
std::string BytesToSave(const TFormModule& Module, const std::string& stream,
                        const TFormChildSpans* StreamSpans, TFormChildSpans* Spans = nullptr) {
  // Saved in another form than it was read in (Save As): written whole.
  const bool sameForm =
      !Module.Original.empty() && DetectFormFormat(Module.Original) == Module.Format &&
      (Module.Format == TFormFormat::Text ||
       (StripResourceHeader(Module.Original, Module.FileName).size() != Module.Original.size()) ==
           Module.ResourceHeader);
  if (stream == Module.Baseline && sameForm) {
    if (Spans)
      *Spans = Module.OriginalSpans;
    return Module.Original;
  }
  if (sameForm) {
    if (std::optional<std::string> merged = MergeFormChanges(
            Module.Original, Module.Baseline, stream, Module.TextStyle,
            TFormMergeSpans{&Module.OriginalSpans, &Module.BaselineSpans, StreamSpans}, Spans))
      return std::move(*merged);
  }
  // Changes that cannot be placed in the file's bytes: the module whole; a
  // binary file is then the stream itself.
  if (Spans) {
    Spans->clear();
    if (Module.Format != TFormFormat::Text && StreamSpans)
      *Spans = *StreamSpans;
  }
  if (Module.Format == TFormFormat::Text)
    return ObjectBinaryToText(stream, Module.FileName, Module.TextStyle);
  return Module.ResourceHeader ? WithResourceHeader(stream) : stream;
}

}  // namespace

std::string TFormModuleSet::SavedBytes(const TFormModule& Module) {
  TFormChildSpans spans;
  const std::string stream = WriteComponentBinary(Module.Root.get(), Module.StoredClassName, &spans,
                                                  Module.Baseline.size());
  return BytesToSave(Module, stream, &spans);
}

void TFormModuleSet::Save(TFormModule& Module) {
  TFormChildSpans spans;
  std::string stream = WriteComponentBinary(Module.Root.get(), Module.StoredClassName, &spans,
                                            Module.Baseline.size());
  TFormChildSpans saved;
  std::string bytes = BytesToSave(Module, stream, &spans, &saved);
  Module.Stamp = WriteFileAtomically(Module.FileName, bytes, &Module.Stamp);
  // Where the file's components now lie, for the next save.
  Module.OriginalSpans = std::move(saved);
  Module.Original = std::move(bytes);
  Module.Baseline = std::move(stream);
  Module.BaselineSpans = std::move(spans);
}

}  // namespace korvane

void TFormDesigner::Modified() {
  FModified = true;
  // A listener added by a listener is told from the next change on.
  const std::size_t count = FListeners.size();
  for (std::size_t i = 0; i < count; ++i)
    FListeners[i](*this);
}

TComponent* TFormDesigner::GetRoot() {
  return FModule ? FModule->Root.get() : nullptr;
}

void TFormDesigner::Save() {
  if (!FModule)
    throw EInvalidOperation("The module being designed has been freed");
  korvane::TFormModuleSet::Save(*FModule);
  FModified = false;
}

std::pair<TComponent*, std::string> TFormDesigner::Locate(std::string_view Path) {
  TComponent* root = GetRoot();
  if (!root)
    throw EInvalidOperation("The module being designed has been freed");
  const std::size_t dot = Path.find('.');
  if (dot == std::string_view::npos || dot == 0 || dot + 1 == Path.size())
    throw EReadError(Format("%s: expected COMPONENT.PROPERTY", Path));
  std::string_view first = Path.substr(0, dot);
  std::string_view rest = Path.substr(dot + 1);
  TComponent* c = root->FindComponent(first);
  if (!c && SameText(first, root->Name()))
    c = root;
  if (!c)
    throw EReadError(Format("%s: %s has no component named %s", Path, FModule->FileName, first));
  // Components of a frame go by the frame's name first.
  for (std::size_t next = rest.find('.'); next != std::string_view::npos; next = rest.find('.')) {
    TComponent* inner = c->FindComponent(rest.substr(0, next));
    if (!inner)
      break;
    c = inner;
    rest = rest.substr(next + 1);
  }
  return {c, std::string(rest)};
}

std::string TFormDesigner::Value(std::string_view Path) {
  const auto [c, name] = Locate(Path);
  const std::string stored = korvane::StoredPropertyOf(GetRoot(), c, name);
  if (stored.empty())
    throw EReadError(
        Format("%s: %s has no property %s", Path,
               c->Name().empty() ? std::string(korvane::StoredClassNameOf(c)) : c->Name(), name));
  return korvane::FormValueText(stored, FModule->TextStyle);
}

void TFormDesigner::SetValue(std::string_view Path, std::string_view Value) {
  const auto [c, name] = Locate(Path);
  std::string property;
  try {
    property = korvane::FormPropertyStream(name, Value);
  } catch (Exception& e) {
    e.SetMessage(std::string(Path) + ": " + e.Message());
    throw;
  }
  const std::string before = korvane::StoredPropertyOf(GetRoot(), c, name);
  try {
    korvane::AssignStoredProperty(GetRoot(), c, property, std::string(Path));
  } catch (Exception& e) {
    // The offset in the one property's stream means nothing to the person.
    const std::string prefix = std::string(Path) + ": byte ";
    if (e.Message().starts_with(prefix)) {
      const std::size_t rest = e.Message().find(": ", prefix.size());
      if (rest != std::string::npos)
        e.SetMessage(std::string(Path) + e.Message().substr(rest));
    }
    // Back as it was: the value a refused assignment may have left.
    if (!before.empty()) {
      try {
        korvane::AssignStoredProperty(GetRoot(), c, before, std::string(Path));
      } catch (Exception&) {
        // The value read from the file is taken back as it was read.
      }
    }
    throw;
  }
  Modified();
}
