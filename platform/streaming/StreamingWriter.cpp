// The module writer: live components into the binary form stream, and the
// text form converted from it. The values themselves are written by the
// codecs of their property kinds (StreamingCodecs.cpp).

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
  W.WriteSignature();
  WriteComponent(FRoot);
  return W.TakeData();
}

void TModuleWriter::WriteComponent(TComponent* C) {
  TWriting writing(C);
  const std::string_view className =
      C == FRoot && !FRootClassName.empty() ? FRootClassName : std::string_view(C->ClassName());
  W.WriteComponentHeader(TComponentHeader{0, 0, std::string(className), C->Name()});
  WriteProperties(C, C == FRoot, {});
  W.WriteListEnd();
  C->GetChildren([this](TComponent* child) { WriteComponent(child); }, FRoot);
  W.WriteListEnd();
}

// A sub-object is never a default value: its own properties decide what of
// it is written.
void TModuleWriter::WriteProperties(const TObject* Obj, bool IsRoot, const std::string& Prefix) {
  const TPropList& props = GetPropList(Obj->ClassType());
  for (int pass = 0; pass < 2; ++pass) {
    for (const TPropInfo* p : props) {
      if (p->IsDefinedProperty() != (pass == 1))
        continue;
      if ((IsRoot && p->NotOnRoot()) || !p->IsStored(Obj) || p->IsDefaultValue(Obj))
        continue;
      CodecOf(p->Kind()).Write(*this, Obj, *p, Prefix + p->Name());
    }
  }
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

std::string WriteComponentBinary(TComponent* Root, std::string_view RootClassName) {
  return streaming::TModuleWriter(Root, RootClassName).Run();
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
