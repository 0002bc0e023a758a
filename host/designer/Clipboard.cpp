#include "host/designer/Clipboard.h"

#include <algorithm>
#include <cctype>
#include <memory>

#include "platform/controls/Controls.h"
#include "platform/controls/Forms.h"
#include "platform/streaming/FormStream.h"
#include "platform/streaming/Streaming.h"

namespace korvane::designer {

namespace {

// Where a paste's faults are said to be.
constexpr const char* kClipboardName = "the clipboard";

bool Holds(const std::vector<std::string>& Names, std::string_view Name) {
  return std::any_of(Names.begin(), Names.end(),
                     [Name](const std::string& n) { return SameText(n, Name); });
}

}  // namespace

std::string ComponentsText(const TModuleState& State, const std::vector<std::string>& Names,
                           const TFormTextStyle& Style) {
  std::string text;
  for (const TStatePiece& p : State.Pieces()) {
    if (Holds(Names, p.Name))
      text += ObjectBinaryToText("TPF0" + p.Bytes, kClipboardName, Style);
  }
  return text;
}

std::string FreeComponentName(const TComponent* Root, std::string_view Name,
                              const std::vector<std::string>& Taken) {
  const auto free = [&](std::string_view n) {
    return !Root->FindComponent(n) && !SameText(Root->Name(), n) && !Holds(Taken, n);
  };
  if (free(Name))
    return std::string(Name);
  std::size_t stem = Name.size();
  while (stem > 1 && std::isdigit(static_cast<unsigned char>(Name[stem - 1])))
    --stem;
  for (int i = 1;; ++i) {
    std::string candidate = std::string(Name.substr(0, stem)) + std::to_string(i);
    if (free(candidate))
      return candidate;
  }
}

std::vector<TComponent*> PasteComponents(TFormModule& Module, std::string_view Text,
                                         const TReferenceResolver& Resolve, int Offset) {
  TComponent* root = Module.Root.get();
  // The blocks become the objects of a root of their own, on the first line
  // so that the text's line numbers stay those of the clipboard.
  const std::string wrapped = "object Clipboard: TDataModule " + std::string(Text) + "\nend\n";
  const TModuleState pasted = TModuleState::Parse(
      ObjectTextToBinary(wrapped, TTextReadOptions{kClipboardName, {}}), kClipboardName);
  if (pasted.Pieces().empty())
    throw EReadError("The clipboard holds no components (object Name: TClass ... end)");
  {
    // Read once on their own first, so that a fault is named by the line
    // and column of the text, and the module is not touched by it.
    const std::unique_ptr<TComponent> scratch(new TDataModule(nullptr));
    TFormReadOptions check;
    check.SourceName = kClipboardName;
    check.Designing = true;
    check.DeferModuleReferences = true;
    TFormReadReport ignored;
    ReadComponentResource(wrapped, scratch.get(), check, &ignored);
  }
  std::vector<std::string> oldNames, newNames;
  bool clashed = false;
  for (const TStatePiece& p : pasted.Pieces()) {
    for (const std::string& name : p.Names) {
      std::string free = FreeComponentName(root, name, newNames);
      clashed = clashed || free != name;
      oldNames.push_back(name);
      newNames.push_back(std::move(free));
    }
  }
  const auto rename = [&](std::string_view Name) -> std::string {
    for (std::size_t i = 0; i < oldNames.size(); ++i) {
      if (SameText(oldNames[i], Name))
        return newNames[i];
    }
    return {};
  };
  TBinaryFormWriter head;
  head.WriteSignature();
  head.WriteComponentHeader({0, 0, root->ClassName(), root->Name()});
  head.WriteListEnd();
  std::string stream = head.TakeData();
  for (const TStatePiece& p : pasted.Pieces())
    stream += RewritePiece(p.Bytes, {}, rename);
  stream.push_back(0);  // the end of the root's components
  TFormReadOptions options;
  options.SourceName = kClipboardName;
  options.Designing = true;
  options.DeferModuleReferences = true;
  TFormReadReport report;
  ReadComponentResource(stream, root, options, &report);
  for (const TUnresolvedReference& ref : report.UnresolvedReferences) {
    if (!Resolve || !Resolve(ref))
      Module.Unresolved.push_back(ref);
  }
  std::vector<TComponent*> created;
  for (const TStatePiece& p : pasted.Pieces()) {
    if (TComponent* c = root->FindComponent(rename(p.Name)))
      created.push_back(c);
  }
  if (clashed) {
    for (TComponent* c : created) {
      if (auto* control = dynamic_cast<TControl*>(c))
        control->SetBounds(control->Left() + Offset, control->Top() + Offset, control->Width(),
                           control->Height());
      else {
        c->SetDesignLeft(c->DesignLeft() + Offset);
        c->SetDesignTop(c->DesignTop() + Offset);
      }
    }
  }
  return created;
}

}  // namespace korvane::designer
