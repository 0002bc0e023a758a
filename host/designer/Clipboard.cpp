#include "host/designer/Clipboard.h"

#include <algorithm>
#include <cctype>
#include <memory>
#include <unordered_map>
#include <unordered_set>

#include "platform/controls/Controls.h"
#include "platform/controls/Forms.h"
#include "platform/streaming/FormStream.h"
#include "platform/streaming/Streaming.h"

namespace korvane::designer {

namespace {

// Where a paste's faults are said to be.
constexpr const char* kClipboardName = "the clipboard";

// What C stands inside as its file stores it: the component whose stored
// children list it (a placeholder holding a known control), else its
// parent.
const TComponent* HolderOf(const TComponent* C) {
  const TStoredExtras* extras = StoredExtrasOf(C);
  if (extras && extras->StoredIn())
    return extras->StoredIn();
  return C->GetParentComponent();
}

}  // namespace

std::string ComponentsText(const TModuleState& State, TComponent* Root,
                           const std::vector<TComponent*>& Components,
                           const TFormTextStyle& Style) {
  std::unordered_set<const TComponent*> chosen(Components.begin(), Components.end());
  std::unordered_set<std::string> wanted;
  for (const TComponent* c : Components)
    wanted.insert(UpperCase(c->Name()));
  std::string text;
  std::unordered_set<std::string> written;
  for (std::size_t i = 0; i < State.PieceCount(); ++i) {
    std::string name = UpperCase(State.PieceName(i));
    if (wanted.contains(name)) {
      text += ObjectBinaryToText("TPF0" + std::string(State.PieceBytes(i)), kClipboardName, Style);
      written.insert(std::move(name));
    }
  }
  // Those inside another component: each one that no chosen component
  // holds, with what it holds.
  std::vector<TComponent*> inside;
  for (TComponent* c : Components) {
    if (c == Root || written.contains(UpperCase(c->Name())))
      continue;
    bool held = false;
    for (const TComponent* p = HolderOf(c); p && p != Root && !held; p = HolderOf(p))
      held = chosen.contains(p);
    if (!held)
      inside.push_back(c);
  }
  if (!inside.empty()) {
    for (const std::string& piece : WriteComponentPieces(Root, inside))
      text += ObjectBinaryToText("TPF0" + piece, kClipboardName, Style);
  }
  return text;
}

namespace {

// Free names for a whole paste: the module's own names are looked up in
// its index, and each stem goes on from the number it last gave; the
// numbers the module uses after a stem are found in one walk of its names
// the first time the stem is needed, so that a paste into a module of
// thousands of TableN stays quick.
class TNameAllocator {
 public:
  explicit TNameAllocator(const TComponent* Root) : FRoot(Root) {}
  void Take(std::string_view Name) { FTaken.emplace(Name); }
  std::string Free(std::string_view Name) {
    std::string name;
    if (!Used(Name)) {
      name = std::string(Name);
    } else {
      std::size_t stem = Name.size();
      while (stem > 1 && std::isdigit(static_cast<unsigned char>(Name[stem - 1])))
        --stem;
      const std::string base(Name.substr(0, stem));
      TStem& s = StemOf(base);
      do {
        ++s.Next;
        while (s.Next < s.Numbers.size() && s.Numbers[s.Next])
          ++s.Next;
        name = base + std::to_string(s.Next);
      } while (Used(name));
    }
    Take(name);
    return name;
  }

 private:
  struct TStem {
    std::size_t Next = 0;       // the number given last
    std::vector<bool> Numbers;  // those the module's names use
  };
  bool Used(std::string_view Name) const {
    return SameText(Name, FRoot->Name()) || FRoot->FindComponent(Name) || FTaken.contains(Name);
  }
  TStem& StemOf(const std::string& Base) {
    const auto found = FStems.find(Base);
    if (found != FStems.end())
      return found->second;
    TStem& s = FStems[Base];
    // The lowest free number is at most one past the count of names.
    const auto count = static_cast<std::size_t>(FRoot->ComponentCount());
    s.Numbers.assign(count + 2, false);
    for (int i = 0; i < FRoot->ComponentCount(); ++i) {
      const std::string_view n = FRoot->Components(i)->Name();
      if (n.size() <= Base.size() || !SameText(n.substr(0, Base.size()), Base))
        continue;
      const std::string_view digits = n.substr(Base.size());
      // "Table07" does not take Table7.
      if (digits[0] == '0' || digits.size() > 9 ||
          !std::all_of(digits.begin(), digits.end(),
                       [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }))
        continue;
      const std::size_t number = std::stoul(std::string(digits));
      if (number < s.Numbers.size())
        s.Numbers[number] = true;
    }
    return s;
  }

  const TComponent* FRoot;
  std::unordered_set<std::string, TNameHash, TNameEqual> FTaken;
  std::unordered_map<std::string, TStem, TNameHash, TNameEqual> FStems;
};

}  // namespace

std::string FreeComponentName(const TComponent* Root, std::string_view Name,
                              const std::vector<std::string>& Taken) {
  TNameAllocator names(Root);
  for (const std::string& t : Taken)
    names.Take(t);
  return names.Free(Name);
}

std::vector<TComponent*> PasteComponents(TFormModule& Module, std::string_view Text,
                                         const TReferenceResolver& Resolve, int Offset) {
  TComponent* root = Module.Root.get();
  // The blocks become the objects of a root of their own, on the first line
  // so that the text's line numbers stay those of the clipboard.
  const std::string wrapped = "object Clipboard: TDataModule " + std::string(Text) + "\nend\n";
  const TModuleState pasted = TModuleState::Parse(
      ObjectTextToBinary(wrapped, TTextReadOptions{kClipboardName, {}}), kClipboardName);
  if (pasted.PieceCount() == 0)
    throw EReadError("The clipboard holds no components (object Name: TClass ... end)");
  std::unordered_map<std::string, std::string> renamed;  // by the old name in capitals
  bool clashed = false;
  TNameAllocator names(root);
  for (std::size_t i = 0; i < pasted.PieceCount(); ++i) {
    for (const std::string& name : pasted.Piece(i).Names) {
      std::string free = names.Free(name);
      clashed = clashed || free != name;
      renamed.emplace(UpperCase(name), std::move(free));
    }
  }
  const auto rename = [&](std::string_view Name) -> std::string {
    const auto it = renamed.find(UpperCase(Name));
    return it == renamed.end() ? std::string() : it->second;
  };
  TBinaryFormWriter head;
  head.WriteSignature();
  head.WriteComponentHeader({0, 0, root->ClassName(), root->Name()});
  head.WriteListEnd();
  std::string stream = head.TakeData();
  for (std::size_t i = 0; i < pasted.PieceCount(); ++i)
    stream += RewritePiece(pasted.PieceBytes(i), {}, rename);
  stream.push_back(0);  // the end of the root's components
  TFormReadOptions options;
  options.SourceName = kClipboardName;
  options.Designing = true;
  options.DeferModuleReferences = true;
  TFormReadReport report;
  try {
    ReadComponentResource(stream, root, options, &report);
  } catch (const EReadError&) {
    // The text read on its own names the fault by its line and column (the
    // read into the module saw only the converted stream), and nothing of
    // the paste is left: the reader frees what it created.
    const std::unique_ptr<TComponent> scratch(new TDataModule(nullptr));
    TFormReadOptions check = options;
    TFormReadReport ignored;
    ReadComponentResource(wrapped, scratch.get(), check, &ignored);
    throw;
  }
  for (const TUnresolvedReference& ref : report.UnresolvedReferences) {
    if (!Resolve || !Resolve(ref))
      Module.Unresolved.push_back(ref);
  }
  std::vector<TComponent*> created;
  for (std::size_t i = 0; i < pasted.PieceCount(); ++i) {
    if (TComponent* c = root->FindComponent(rename(pasted.PieceName(i))))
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
