// The module writer: live components into the binary form stream, and the
// text form converted from it. The values themselves are written by the
// codecs of their property kinds (StreamingCodecs.cpp).

#include <cstdint>
#include <string>
#include <vector>

#include "platform/streaming/StreamingDetail.h"

namespace korvane {

namespace streaming {

namespace {

// Marks a component as being written for as long as it is.
class TWriting {
 public:
  explicit TWriting(TComponent* C) : FC(C) { FC->SetComponentStateFlag(csWriting, true); }
  ~TWriting() { FC->SetComponentStateFlag(csWriting, false); }
  TWriting(const TWriting&) = delete;
  TWriting& operator=(const TWriting&) = delete;

 private:
  TComponent* FC;
};

}  // namespace

std::string TModuleWriter::Run() {
  CollectStoredChildren(FRoot);
  if (FChildSpans) {
    FChildSpans->clear();
    FChildSpans->reserve(static_cast<std::size_t>(FRoot->ComponentCount()));
  }
  W.WriteSignature();
  WriteComponent(FRoot, FRoot);
  if (FChildSpans) {
    // Offsets are kept in 32 bits: a larger stream goes without.
    if (W.Size() > UINT32_MAX)
      FChildSpans->clear();
    FChildSpans->shrink_to_fit();
  }
  return W.TakeData();
}

std::vector<std::string> TModuleWriter::RunPieces(const std::vector<TComponent*>& Components) {
  CollectStoredChildren(FRoot);
  // One after the other in the one buffer, then cut apart.
  std::vector<std::size_t> ends;
  ends.reserve(Components.size());
  for (TComponent* c : Components) {
    WriteComponent(c, FRoot);
    ends.push_back(W.Size());
  }
  const std::string all = W.TakeData();
  std::vector<std::string> pieces;
  pieces.reserve(Components.size());
  std::size_t at = 0;
  for (const std::size_t end : ends) {
    pieces.emplace_back(all, at, end - at);
    at = end;
  }
  return pieces;
}

void TModuleWriter::WriteChild(const TComponent* C, TComponent* Child, const TComponent* Root) {
  if (C != FRoot || !FChildSpans) {
    WriteComponent(Child, Root);
    return;
  }
  const std::size_t begin = W.Size();
  WriteComponent(Child, Root);
  FChildSpans->emplace_back(static_cast<std::uint32_t>(begin),
                            static_cast<std::uint32_t>(W.Size()));
}

void TModuleWriter::CollectStoredChildren(const TComponent* Owner) {
  for (int i = 0; i < Owner->ComponentCount(); ++i) {
    const TComponent* c = Owner->Components(i);
    if (const TStoredExtras* extras = StoredExtrasOf(c))
      FClaimed.insert(extras->Children.begin(), extras->Children.end());
    if (c->ComponentCount() > 0)
      CollectStoredChildren(c);
  }
}

void TModuleWriter::WriteComponent(TComponent* C, const TComponent* Root) {
  TWriting writing(C);
  const std::string_view className =
      C == FRoot && !FRootClassName.empty() ? FRootClassName : StoredClassNameOf(C);
  const TStoredExtras* extras = StoredExtrasOf(C);
  W.WriteComponentHeaderView(TComponentHeaderView{extras ? extras->Flags : std::uint8_t{0},
                                                  extras ? extras->ChildPos : 0, className,
                                                  C->Name()});
  WriteProperties(C, C == FRoot, {});
  W.WriteListEnd();
  // A frame inside the module owns what is stored inside it.
  const TComponent* childRoot = extras && (extras->Flags & ffInline) ? C : Root;
  C->GetChildren(
      [this, C, childRoot](TComponent* child) {
        if (!FClaimed.contains(child))
          WriteChild(C, child, childRoot);
      },
      childRoot);
  if (extras) {
    for (TComponent* child : extras->Children)
      WriteChild(C, child, childRoot);
  }
  W.WriteListEnd();
}

// A sub-object is never a default value: its own properties decide what of
// it is written. What the class does not hold comes after its own
// properties, as it was stored.
void TModuleWriter::WriteProperties(const TObject* Obj, bool IsRoot, const std::string& Prefix) {
  // A module's components are mostly of a few classes: the last list is
  // kept rather than looked up again.
  if (Obj->ClassType() != FLastClass) {
    FLastClass = Obj->ClassType();
    FLastProps = &GetPropList(FLastClass);
  }
  const TPropList& props = *FLastProps;
  // Only the objects that form files store (components, collection items)
  // have extras; none of their sub-objects does.
  TStoredExtras* extras =
      Prefix.empty() ? StoredExtrasOf(static_cast<const TPersistent*>(Obj)) : nullptr;
  // The name as stored: a sub-object's properties after its own name.
  std::string joined;
  const auto nameOf = [&Prefix, &joined](const TPropInfo* p) -> const std::string& {
    if (Prefix.empty())
      return p->Name();
    joined = Prefix + p->Name();
    return joined;
  };
  for (int pass = 0; pass < 2; ++pass) {
    for (const TPropInfo* p : props) {
      if (p->IsDefinedProperty() != (pass == 1))
        continue;
      if (extras && p->Kind() == TPropKind::Component && !p->GetObject(Obj)) {
        if (const TStoredProperty* kept = extras->FindReference(p->Name())) {
          W.WriteStr(nameOf(p));
          W.WriteIdent(kept->Value);
          continue;
        }
      }
      if ((IsRoot && p->NotOnRoot()) || !p->IsStored(Obj) || (!FAll && p->IsDefaultValue(Obj)))
        continue;
      CodecOf(p->Kind()).Write(*this, Obj, *p, nameOf(p));
    }
  }
  if (extras) {
    for (const TStoredProperty& kept : extras->Properties) {
      W.WriteStr(kept.Name);
      W.WriteRaw(kept.Value);
    }
  }
}

std::string TModuleWriter::RunProperty(const TObject* Obj, std::string_view Name) {
  FAll = true;
  WriteProperties(Obj, Obj == FRoot, {});
  W.WriteListEnd();
  const std::string data = W.TakeData();
  // The last of the name: a value kept as stored comes after the class's
  // own (a value the class refused when the file was read).
  TBinaryFormReader r(data, "property");
  std::string found;
  while (!r.EndOfList()) {
    const std::size_t at = r.Position();
    const std::string_view name = r.ReadStrView();
    r.SkipValue();
    if (SameText(name, Name) ||
        (name.size() == Name.size() + 8 && SameText(name.substr(0, Name.size()), Name) &&
         SameText(name.substr(Name.size()), ".Strings")))
      found = data.substr(at, r.Position() - at);
  }
  return found;
}

std::string TModuleWriter::ReferenceName(const TComponent* C) const {
  if (!C)
    return {};
  if (C == FRoot)
    return "Owner";
  if (C->Name().empty())
    return {};
  if (C->Owner() == FRoot)
    return C->Name();
  if (C->Owner() && !C->Owner()->Name().empty())
    return C->Owner()->Name() + "." + C->Name();
  return C->Name() + ".Owner";
}

}  // namespace streaming

namespace {

// An item of a collection, for messages: "VYXKorvane1.Tables[0]".
std::string ItemPath(const std::string& Owner, const std::string& Prop, int Index) {
  return Format("%s.%s[%d]", Owner, Prop, Index);
}

void CollectUnbound(const TObject* Obj, const std::string& Path,
                    std::vector<TUnboundHandler>& Out) {
  for (const TPropInfo* p : GetPropList(Obj->ClassType())) {
    switch (p->Kind()) {
      case TPropKind::Event: {
        std::string name = p->GetHandlerName(Obj);
        if (!name.empty() && !p->EventAssigned(Obj))
          Out.push_back({const_cast<TObject*>(Obj), Path + "." + p->Name(), std::move(name)});
        break;
      }
      case TPropKind::Object:
        if (const TObject* sub = p->GetObject(Obj))
          CollectUnbound(sub, Path + "." + p->Name(), Out);
        break;
      case TPropKind::Collection:
        if (const auto* c = static_cast<const TCollection*>(p->GetObject(Obj))) {
          for (int i = 0; i < c->Count(); ++i)
            CollectUnbound(c->GetItem(i), ItemPath(Path, p->Name(), i), Out);
        }
        break;
      default:
        break;
    }
  }
}

}  // namespace

std::string StoredPropertyOf(TComponent* Root, const TObject* Obj, std::string_view Name) {
  return streaming::TModuleWriter(Root, {}).RunProperty(Obj, Name);
}

std::string WriteComponentBinary(TComponent* Root, std::string_view RootClassName,
                                 TFormChildSpans* Children, std::size_t SizeHint) {
  streaming::TModuleWriter writer(Root, RootClassName);
  writer.SetChildSpans(Children);
  // A little over, for what an edit adds.
  if (SizeHint != 0)
    writer.Reserve(SizeHint + SizeHint / 64 + 256);
  return writer.Run();
}

std::string WriteComponentPiece(TComponent* Root, TComponent* Component) {
  return std::move(WriteComponentPieces(Root, {Component}).front());
}

std::vector<std::string> WriteComponentPieces(TComponent* Root,
                                              const std::vector<TComponent*>& Components) {
  return streaming::TModuleWriter(Root, {}).RunPieces(Components);
}

std::string WriteComponentText(TComponent* Root, const TFormTextStyle& Style,
                               std::string_view RootClassName) {
  return ObjectBinaryToText(WriteComponentBinary(Root, RootClassName), Root->Name(), Style);
}

std::string WriteComponentText(TComponent* Root, std::string_view RootClassName) {
  return WriteComponentText(Root, TFormTextStyle::Newer(), RootClassName);
}

std::vector<TUnboundHandler> FindUnboundHandlers(const TComponent* Root) {
  std::vector<TUnboundHandler> out;
  if (!Root)
    return out;
  CollectUnbound(Root, Root->Name(), out);
  for (int i = 0; i < Root->ComponentCount(); ++i) {
    const TComponent* c = Root->Components(i);
    CollectUnbound(c, c->Name(), out);
  }
  return out;
}

}  // namespace korvane
