#include "host/Modules.h"

#include <mutex>

#include "host/Commands.h"
#include "platform/DBTables.h"
#include "platform/Files.h"
#include "platform/FormStream.h"
#include "platform/Forms.h"
#include "platform/TypInfo.h"
#include "runtime/VYXKorvane.h"

namespace korvane::host {

namespace {

// Where the stored open states of one component tree stand in the stream.
class TOpenStateFinder {
 public:
  explicit TOpenStateFinder(TBinaryFormReader& Reader) : R(Reader) {}

  void Component(int Depth) {
    if (Depth > MaxFormNesting)
      R.Error(Format("components nest deeper than %d levels", MaxFormNesting));
    const TComponentHeader h = R.ReadComponentHeader();
    const TClass c = GetClass(h.ClassName);
    const bool dataSet = c && c->InheritsFrom(TDataSet::StaticClass());
    const bool database = c && c->InheritsFrom(TDatabase::StaticClass());
    while (!R.EndOfList()) {
      const std::string_view name = R.ReadStrView();
      if (((dataSet && SameText(name, "Active")) || (database && SameText(name, "Connected"))) &&
          R.NextValue() == TValueType::vaTrue)
        Offsets.push_back(R.Position());
      R.SkipValue();
    }
    R.ReadListEnd();
    while (!R.EndOfList())
      Component(Depth + 1);
    R.ReadListEnd();
  }

  std::vector<std::size_t> Offsets;

 private:
  TBinaryFormReader& R;
};

// The last property name of a path: "VYX1.Tables[0].TableToOpen" gives
// "TableToOpen".
std::string_view LastPart(std::string_view Path) {
  const std::size_t dot = Path.rfind('.');
  return dot == std::string_view::npos ? Path : Path.substr(dot + 1);
}

}  // namespace

std::string DataSetName(const TComponent* Module, const TDataSet* DataSet) {
  if (DataSet->Owner() != Module && DataSet->Owner() && !DataSet->Owner()->Name().empty())
    return DataSet->Owner()->Name() + "." + DataSet->Name();
  return DataSet->Name();
}

std::string DatabaseNameOf(const TDataSet* DataSet) {
  if (const auto* db = dynamic_cast<const TDBDataSet*>(DataSet))
    return db->DatabaseName().empty() ? "-" : db->DatabaseName();
  return "-";
}

void RegisterModuleClasses() {
  static std::once_flag once;
  std::call_once(once, [] {
    RegisterFormsClasses();
    RegisterDBTablesClasses();
    RegisterKorvaneClasses();
  });
}

std::string DisarmStoredOpen(std::string_view Data, const std::string& SourceName,
                             const std::string& Encoding, TTextPositionMap* Positions,
                             TFormTextStyle* Style) {
  RegisterModuleClasses();
  if (Positions)
    *Positions = TTextPositionMap();
  std::string binary =
      DetectFormFormat(Data) == TFormFormat::Text
          ? ObjectTextToBinary(Data, TTextReadOptions{SourceName, Encoding}, Positions, Style)
          : std::string(Data);
  std::vector<std::size_t> offsets;
  {
    TBinaryFormReader reader(binary, SourceName);
    reader.ReadSignature();
    TOpenStateFinder finder(reader);
    finder.Component(1);
    offsets = std::move(finder.Offsets);
  }
  for (const std::size_t at : offsets)
    binary[at] = static_cast<char>(TValueType::vaFalse);
  return binary;
}

TModuleSet::TModuleSet() = default;

TModuleSet::~TModuleSet() {
  while (!FModules.empty()) {
    delete FModules.back()->Root;
    FModules.pop_back();
  }
}

void TModuleSet::Load(const std::vector<std::string>& FileNames, const TModuleOptions& Options) {
  RegisterModuleClasses();
  for (const std::string& name : FileNames)
    ReadOne(name, Options);
  BindAcrossModules();
}

TModule& TModuleSet::ReadOne(const std::string& FileName, const TModuleOptions& Options) {
  auto module = std::make_unique<TModule>();
  module->FileName = FileName;
  TFormReadOptions read;
  read.SourceName = FileName;
  read.Encoding = Options.Encoding;
  TFormReadReport report;
  try {
    ReadInto(*module, read, report, Options);
  } catch (Exception& e) {
    // Errors of the reader name the file already; those of a component's
    // Loaded (a data set stored as open that cannot open) do not.
    if (!e.Message().starts_with(FileName + ":"))
      e.SetMessage(FileName + ": " + e.Message());
    throw;
  }
  module->Unresolved = std::move(report.UnresolvedReferences);
  module->TextStyle = report.TextStyle;
  FModules.push_back(std::move(module));
  return *FModules.back();
}

void TModuleSet::ReadInto(TModule& Module, TFormReadOptions& Read, TFormReadReport& Report,
                          const TModuleOptions& Options) {
  const std::string& FileName = Module.FileName;
  if (Options.Designing) {
    if (!FDesigner) {
      FDesigner.reset(new TComponent(nullptr));
      FDesigner->SetDesigning(true);
    }
    Read.Owner = FDesigner.get();
    const std::string data = ReadWholeFile(FileName);
    // The stream is read with the map of the text it came from, so that
    // errors give lines and columns of the user's file.
    TTextPositionMap positions;
    TFormTextStyle style;
    const std::string binary =
        DisarmStoredOpen(data, FileName, Options.Encoding, &positions, &style);
    if (DetectFormFormat(data) == TFormFormat::Text)
      Report.TextStyle = style;
    if (!positions.Empty())
      Read.TextPositions = &positions;
    // Refused before reading: the designer would refuse the second root
    // for its name, without saying which file holds the first.
    TBinaryFormReader header(binary, FileName);
    header.ReadSignature();
    RefuseSecondModule(header.ReadComponentHeader().Name, FileName);
    Module.Root = ReadComponentResource(binary, nullptr, Read, &Report);
  } else {
    std::unique_ptr<TComponent> root(ReadComponentResFile(FileName, nullptr, Read, &Report));
    RefuseSecondModule(root->Name(), FileName);
    Module.Root = root.release();
  }
}

void TModuleSet::RefuseSecondModule(std::string_view RootName, const std::string& FileName) const {
  // "Module.Component" references would resolve by file order.
  if (RootName.empty())
    return;
  if (const TModule* first = FindModule(RootName))
    throw EReadError(
        Format("%s: a module named %s is also read from %s; the modules of one run "
               "need names of their own",
               FileName, std::string(RootName), first->FileName));
}

const TModule* TModuleSet::FindModule(std::string_view RootName) const {
  for (const auto& m : FModules) {
    if (SameText(m->Root->Name(), RootName))
      return m.get();
  }
  return nullptr;
}

void TModuleSet::BindAcrossModules() {
  for (const auto& m : FModules) {
    std::vector<TUnresolvedReference> still;
    for (TUnresolvedReference& ref : m->Unresolved) {
      const std::string_view name = ref.Name;
      const std::size_t dot = name.find('.');
      const TModule* other =
          dot == std::string_view::npos ? nullptr : FindModule(name.substr(0, dot));
      TComponent* target = other ? other->Root : nullptr;
      std::string_view rest =
          dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
      while (target && !rest.empty()) {
        const std::size_t next = rest.find('.');
        target = target->FindComponent(rest.substr(0, next));
        rest = next == std::string_view::npos ? std::string_view() : rest.substr(next + 1);
      }
      const TPropInfo* prop =
          target && ref.Instance ? GetPropInfo(ref.Instance, LastPart(ref.PropPath)) : nullptr;
      if (!prop || prop->Kind() != TPropKind::Component) {
        still.push_back(std::move(ref));
        continue;
      }
      // The reader says where the reference is stored.
      const std::string& where = ref.Location.empty() ? m->FileName : ref.Location;
      if (!target->InheritsFrom(prop->PropClass()))
        throw EReadError(
            Format("%s: Error reading %s: Invalid property value: %s is a %s, not a %s", where,
                   ref.PropPath, ref.Name, target->ClassName(), prop->PropClass()->Name));
      try {
        prop->SetObject(ref.Instance, target);
      } catch (Exception& e) {
        e.SetMessage(Format("%s: Error reading %s: %s", where, ref.PropPath, e.Message()));
        throw;
      }
    }
    m->Unresolved = std::move(still);
  }
}

std::vector<TOpenerOf> TModuleSet::Openers() const {
  std::vector<TOpenerOf> out;
  for (const auto& m : FModules) {
    for (int i = 0; i < m->Root->ComponentCount(); ++i) {
      if (auto* opener = dynamic_cast<TVYXKorvane*>(m->Root->Components(i)))
        out.push_back({m.get(), opener});
    }
  }
  return out;
}

std::string TModuleSet::UnresolvedName(const TObject* Instance) const {
  for (const auto& m : FModules) {
    for (const TUnresolvedReference& ref : m->Unresolved) {
      if (ref.Instance == Instance)
        return ref.Name;
    }
  }
  return {};
}

}  // namespace korvane::host
