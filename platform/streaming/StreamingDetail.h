// Internals of the streaming of live components (platform/streaming/Streaming.h): the
// module reader and writer, and the table of per-kind codecs that reads and
// writes each kind of property. Not part of the platform's interface.
//
//   StreamingReader.cpp   the reader: headers, property names, references
//   StreamingWriter.cpp   the writer: components, property order, defaults
//   StreamingCodecs.cpp   one codec per property kind (value in, value out)
//   StreamingFiles.cpp    form files on disk
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "platform/core/TypInfo.h"
#include "platform/streaming/FormStream.h"
#include "platform/streaming/Streaming.h"

namespace korvane::streaming {

inline bool IsIntegerValue(TValueType t) noexcept {
  return t == TValueType::vaInt8 || t == TValueType::vaInt16 || t == TValueType::vaInt32 ||
         t == TValueType::vaInt64;
}

inline bool IsStringValue(TValueType t) noexcept {
  return t == TValueType::vaString || t == TValueType::vaLString || t == TValueType::vaWString ||
         t == TValueType::vaUTF8String;
}

inline bool IsFloatValue(TValueType t) noexcept {
  return t == TValueType::vaExtended || t == TValueType::vaSingle || t == TValueType::vaCurrency ||
         t == TValueType::vaDate || IsIntegerValue(t);
}

inline bool IsIdentValue(TValueType t) noexcept {
  return t == TValueType::vaIdent || t == TValueType::vaFalse || t == TValueType::vaTrue ||
         t == TValueType::vaNil || t == TValueType::vaNull;
}

// What a value of this type is, for messages: "an integer".
const char* ValueKindName(TValueType t) noexcept;

// The path by which messages name an object of a module: a component by
// its name, an item by its collection and position, a sub-object by the
// property that holds it ("VYXKorvane1.Tables[0]").
std::string ObjectPath(const TObject* Obj);

// Where in the module a value belongs, for messages, built only when one is
// needed: "VYXKorvane1.Tables[0].TableToOpen".
struct TPath {
  const TPath* Parent = nullptr;
  std::string_view Name;  // an object or a property
  int Index = -1;         // an item of the collection Parent

  void AppendTo(std::string& Out) const;
  std::string Str() const {
    std::string s;
    AppendTo(s);
    return s;
  }
};

// A value about to be read: the property it is for and where it stands. The
// value's type has been looked at, not consumed.
struct TValueSite {
  TObject* Obj;
  const TPropInfo& P;
  const TPath& Path;
  std::size_t NameAt;   // the property's name: faults of the property
  std::size_t ValueAt;  // the value: faults of the value, the setter's
  TValueType Type;
  int Depth;
};

// The binary stream value by value into live objects. The codecs read
// through its public part.
class TModuleReader {
 public:
  // Positions: the stream was converted from text with this map.
  TModuleReader(std::string_view Stream, const TFormReadOptions& Options,
                const TTextPositionMap* Positions);

  TComponent* Run(TComponent* Instance, TFormReadReport* Report);
  // One property list (names and values, then the end of the list) into
  // Obj, an object of the module Root, its references bound. A value that
  // a known property does not take raises even while designing.
  void RunProperties(TComponent* Root, TObject* Obj);

  // For the codecs.
  TBinaryFormReader& Stream() noexcept { return R; }
  [[noreturn]] void FailProp(std::size_t Offset, const std::string& Path,
                             const std::string& What) const {
    Fail(Offset, "Error reading " + Path + ": " + What);
  }
  [[noreturn]] void FailProp(std::size_t Offset, const TPath& Path, const std::string& What) const {
    FailProp(Offset, Path.Str(), What);
  }
  // "expected <Expected>, found <the value's kind>"; Expected defaults to
  // what the property's kind takes.
  [[noreturn]] void WrongKind(const TValueSite& S, const char* Expected = nullptr) const;
  // A read-only property is refused at its name.
  void NeedWritable(const TValueSite& S) const;
  // Runs a setter; its exception keeps its class and gains the property's name.
  template <typename F>
  void Assign(std::size_t Offset, const TPath& Path, F&& Set) {
    try {
      Set();
    } catch (Exception& e) {
      e.SetMessage(Where(Offset) + "Error reading " + Path.Str() + ": " + e.Message());
      throw;
    }
  }
  // A reference by name, bound once the whole module has been read. Name
  // is a view of the stream.
  void AddFixup(TObject* Instance, const TPropInfo& Prop, std::string_view Name,
                std::size_t Offset) {
    FFixups.push_back(TFixup{Instance, &Prop, Name, Offset});
  }
  void ReadCollection(TCollection* C, const TPath& Path, int Depth);
  void ReadStringList(TStrings* S, const TPath& Path);
  void BindEvent(TObject* Obj, const TPropInfo& P, const TPath& Path, std::size_t At,
                 const std::string& Handler);

 private:
  struct TFixup {
    TObject* Instance;
    const TPropInfo* Prop;
    std::string_view Name;  // the stored name, in the stream
    std::size_t Offset;
    // The property, for messages: found again from the instance.
    std::string Path() const { return ObjectPath(Instance) + "." + Prop->Name(); }
  };

  std::string Where(std::size_t Offset) const;
  [[noreturn]] void Fail(std::size_t Offset, const std::string& What) const {
    throw EReadError(Where(Offset) + What);
  }
  void CheckDepth(int Depth) const {
    if (Depth > MaxFormNesting)
      Fail(R.Position(),
           Format("objects and collections nest deeper than %d levels", MaxFormNesting));
  }

  TClass ClassByName(std::string_view Name, std::size_t Offset);
  // The class a component is created as while keeping what is stored:
  // null when the program lacks it (a TStoredComponent is made instead).
  TClass ClassToCreate(std::string_view Name, std::size_t Offset);
  const TPropList& PropsOf(TClass C);
  void ReadComponent(TComponent* Parent, TComponent* Owner, int Depth);
  // Whether C is among the components this read has read.
  bool ReadAlready(const TComponent* C);
  void KeepStoredOrder(TComponent* C, std::size_t First);
  // The value at ValueAt kept as stored on Obj under Name.
  void KeepProperty(TObject* Obj, std::string_view Name, std::size_t ValueAt);
  void ReadKnownValue(TObject* Obj, const TPropInfo& P, std::string_view Name, const TPath& Path,
                      std::size_t NameAt, int Depth);
  void ReadProperties(TObject* Obj, const TPath& ObjPath, int Depth);
  void ReadProperty(TObject* Obj, const TPath& ObjPath, std::string_view Name, std::size_t NameAt,
                    int Depth);
  void ReadValue(TObject* Obj, const TPropInfo& P, const TPath& Path, std::size_t NameAt,
                 int Depth);
  void DropFixupsOf(const TCollection* C);
  TComponent* ResolveName(std::string_view Name) const;
  void ResolveFixups(TFormReadReport* Report);
  void Cleanup(bool CreatedRoot) noexcept;

  TBinaryFormReader R;
  const TFormReadOptions& FOptions;
  // Designing: what the classes cannot hold is kept as stored.
  bool FKeep = false;
  // Values of known properties are not kept when refused (a property set
  // by hand).
  bool FStrict = false;
  TComponent* FRoot = nullptr;
  std::string FRootName;
  // Components in the order read (the root first): their Loaded runs in
  // this order. FLoadedAt holds where each one's header stands.
  std::vector<TComponent*> FLoaded;
  std::vector<std::size_t> FLoadedAt;
  // FLoaded as a set, made when an inherited component is first looked up
  // (most modules have none) and kept from then on: see ReadAlready.
  std::unordered_set<const TComponent*> FLoadedSet;
  bool FLoadedIndexed = false;
  std::vector<TComponent*> FCreated;
  std::vector<TFixup> FFixups;
  // The last class looked up by name and by property list: modules hold
  // runs of components of one class.
  std::string FLastClassName;
  TClass FLastClass = nullptr;
  TClass FLastPropClass = nullptr;
  const TPropList* FLastProps = nullptr;
};

// Live objects into the binary stream. The codecs write through its public
// part.
class TModuleWriter {
 public:
  TModuleWriter(TComponent* Root, std::string_view RootClassName)
      : FRoot(Root), FRootClassName(RootClassName) {}
  // Where the root's components go, noted by Run (WriteComponentBinary).
  void SetChildSpans(TFormChildSpans* Spans) noexcept { FChildSpans = Spans; }
  void Reserve(std::size_t Size) { W.Reserve(Size); }
  // Only Obj's property Name, a default value included (StoredPropertyOf).
  std::string RunProperty(const TObject* Obj, std::string_view Name);

  std::string Run();
  // Objects of the module, each as Run writes it among the others.
  std::vector<std::string> RunPieces(const std::vector<TComponent*>& Components);

  // For the codecs.
  TBinaryFormWriter& Stream() noexcept { return W; }
  // Published properties first, then the defined ones (binary data, the
  // designer position), each group in declared order; Prefix names a
  // sub-object ("Font.").
  void WriteProperties(const TObject* Obj, bool IsRoot, const std::string& Prefix);
  // A component of the module by its name, the module itself as Owner, a
  // component of another module qualified with that module's name; empty
  // when it cannot be named.
  std::string ReferenceName(const TComponent* C) const;

 private:
  void WriteComponent(TComponent* C, const TComponent* Root);
  // A component inside C, its span noted when C is the root.
  void WriteChild(const TComponent* C, TComponent* Child, const TComponent* Root);
  // The components written from their parents' stored children, so that
  // their owner's list does not write them again.
  void CollectStoredChildren(const TComponent* Owner);

  TComponent* FRoot;
  std::unordered_set<const TComponent*> FClaimed;
  // Default values too (RunProperty).
  bool FAll = false;
  TFormChildSpans* FChildSpans = nullptr;
  std::string_view FRootClassName;  // empty: the root's own class
  TClass FLastClass = nullptr;
  const TPropList* FLastProps = nullptr;
  TBinaryFormWriter W;
};

// Reading and writing of one kind of property, kept together.
struct TPropKindCodec {
  // What a value of the kind is, for "expected ..." messages.
  const char* Expected;
  // Reads the value at S into S.Obj.
  void (*Read)(TModuleReader& In, const TValueSite& S);
  // Writes the property under Name, unless its value is not to be stored.
  void (*Write)(TModuleWriter& Out, const TObject* Obj, const TPropInfo& P,
                const std::string& Name);
  // The property holds an object of its own (a sub-object, a collection, a
  // string list) that messages name through it.
  bool HoldsObject;
};

const TPropKindCodec& CodecOf(TPropKind Kind) noexcept;

}  // namespace korvane::streaming
