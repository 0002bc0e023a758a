// One codec per property kind: how a value of the kind is read from the
// binary form stream into a live object and written back, side by side, so
// that a kind's stored form is defined in one place.

#include <cstdint>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "platform/streaming/StreamingDetail.h"

namespace korvane::streaming {

// Moves single property values between the binary form stream and live objects. TModuleReader
// peeks at a value's type, fills a TValueSite and calls the Read function that CodecOf picks from
// the Codecs table. Read functions test the peeked type before taking the value, and run setters
// through Assign, so that an exception gains its place and property path. Component references are
// the exception: ReadComponent only queues the name, bound once the whole module is read. A codec
// may throw with its value half read, since a reader that keeps unknown values seeks back to the
// value's start.
const char* ValueKindName(TValueType t) noexcept {
  switch (t) {
    case TValueType::vaNull:
      return "the end of a list";
    case TValueType::vaList:
      return "a list";
    case TValueType::vaInt8:
    case TValueType::vaInt16:
    case TValueType::vaInt32:
    case TValueType::vaInt64:
      return "an integer";
    case TValueType::vaExtended:
    case TValueType::vaSingle:
    case TValueType::vaCurrency:
    case TValueType::vaDate:
      return "a floating-point number";
    case TValueType::vaString:
    case TValueType::vaLString:
    case TValueType::vaWString:
    case TValueType::vaUTF8String:
      return "a string";
    case TValueType::vaIdent:
      return "an identifier";
    case TValueType::vaFalse:
    case TValueType::vaTrue:
      return "a boolean";
    case TValueType::vaBinary:
      return "binary data";
    case TValueType::vaSet:
      return "a set";
    case TValueType::vaNil:
      return "nil";
    case TValueType::vaCollection:
      return "a collection";
  }
  return "a value";
}

namespace {

// A name, or names joined by single dots.
bool IsQualifiedName(std::string_view s) noexcept {
  // Checks part by part: "Form1.Edit1" is tested as "Form1", then "Edit1". Without a further dot,
  // substr(0, npos) takes all that remains, so the last part is tested before the loop ends.
  for (;;) {
    const std::size_t dot = s.find('.');
    if (!IsValidIdent(s.substr(0, dot)))
      return false;
    if (dot == std::string_view::npos)
      return true;
    s = s.substr(dot + 1);
  }
}

[[noreturn]] void NotAValueOf(TModuleReader& In, const TValueSite& S, const std::string& Ident,
                              const char* TypeName) {
  In.FailProp(S.ValueAt, S.Path,
              Format("Invalid property value: %s is not a value of %s", Ident, TypeName));
}

// Integer and Int64: a number, or an identifier of the property's map
// (clBtnFace); written as the identifier when the value has one.
void ReadInteger(TModuleReader& In, const TValueSite& S) {
  const TIdentMap* idents = S.P.IdentMap();
  std::int64_t v = 0;
  // S.Type was only peeked at, so the number or the identifier is still whole in the stream for
  // whichever call is chosen.
  if (IsIntegerValue(S.Type)) {
    v = In.Stream().ReadInteger();
  } else if (idents && IsIdentValue(S.Type)) {
    const std::string ident = In.Stream().ReadIdent();
    const std::optional<std::int64_t> found = idents->Value(ident);
    // Tests whether the name was found, not its value: an identifier that stands for 0 is
    // accepted.
    if (!found)
      NotAValueOf(In, S, ident, idents->TypeName());
    v = *found;
  } else {
    In.WrongKind(S, idents ? "an integer or an identifier" : nullptr);
  }
  // Int64 shares this codec, so the 32-bit limit is for Integer alone: 2147483648 is refused there
  // and accepted for Int64. Values that came from an identifier are checked too.
  if (S.P.Kind() == TPropKind::Integer && (v < std::numeric_limits<std::int32_t>::min() ||
                                           v > std::numeric_limits<std::int32_t>::max()))
    In.FailProp(S.ValueAt, S.Path,
                Format("Invalid property value: %s is out of range", IntToStr(v)));
  // Comes after the value's own checks, so a bad value of a read-only property is reported as a
  // bad value, at the value's place.
  In.NeedWritable(S);
  In.Assign(S.ValueAt, S.Path, [&] { S.P.SetOrd(S.Obj, v); });
}

void WriteInteger(TModuleWriter& Out, const TObject* Obj, const TPropInfo& P,
                  const std::string& Name) {
  const std::int64_t v = P.GetOrd(Obj);
  Out.Stream().WriteStr(Name);
  // The number is the fallback, both for a property without a map and for a value the map has no
  // name for; ReadInteger takes either form back.
  if (const char* ident = P.IdentMap() ? P.IdentMap()->Name(v) : nullptr)
    Out.Stream().WriteIdent(ident);
  else
    Out.Stream().WriteInteger(v);
}

void ReadBoolean(TModuleReader& In, const TValueSite& S) {
  if (S.Type != TValueType::vaFalse && S.Type != TValueType::vaTrue)
    In.WrongKind(S);
  const bool v = In.Stream().ReadBoolean();
  In.NeedWritable(S);
  In.Assign(S.ValueAt, S.Path, [&] { S.P.SetOrd(S.Obj, v ? 1 : 0); });
}

void WriteBoolean(TModuleWriter& Out, const TObject* Obj, const TPropInfo& P,
                  const std::string& Name) {
  Out.Stream().WriteStr(Name);
  // Any nonzero ordinal is stored as True, and ReadBoolean sets it back as 1.
  Out.Stream().WriteBoolean(P.GetOrd(Obj) != 0);
}

void ReadEnumeration(TModuleReader& In, const TValueSite& S) {
  if (!IsIdentValue(S.Type))
    In.WrongKind(S);
  const std::string ident = In.Stream().ReadIdent();
  const int v = S.P.EnumType()->Value(ident);
  // A negative result means the type has no such identifier. Ordinals are not accepted in its
  // place: a stored integer already failed the kind check above.
  if (v < 0)
    NotAValueOf(In, S, ident, S.P.EnumType()->TypeName());
  In.NeedWritable(S);
  In.Assign(S.ValueAt, S.Path, [&] { S.P.SetOrd(S.Obj, v); });
}

void WriteEnumeration(TModuleWriter& Out, const TObject* Obj, const TPropInfo& P,
                      const std::string& Name) {
  const std::int64_t v = P.GetOrd(Obj);
  const char* ident = P.EnumType()->Name(v);
  // Looked up before the property's name is written, so that the exception does not leave a name
  // without a value in the stream.
  if (!ident)
    throw EWriteError(Format("Error writing %s: %s is not a value of %s", Name, IntToStr(v),
                             P.EnumType()->TypeName()));
  Out.Stream().WriteStr(Name);
  Out.Stream().WriteIdent(ident);
}

// Gathers the members into a bit mask, one bit per ordinal: members 0 and 2 give 1 | 4 = 5. A
// member listed twice sets the same bit again, and an empty set assigns 0.
void ReadSet(TModuleReader& In, const TValueSite& S) {
  if (S.Type != TValueType::vaSet)
    In.WrongKind(S);
  std::uint64_t bits = 0;
  for (const std::string& e : In.Stream().ReadSet()) {
    const int v = S.P.EnumType()->Value(e);
    // The mask has 64 bits, and shifting by 64 or more is undefined, so an ordinal above 63 is
    // refused like an unknown name.
    if (v < 0 || v > 63)
      NotAValueOf(In, S, e, S.P.EnumType()->TypeName());
    bits |= std::uint64_t{1} << v;
  }
  In.NeedWritable(S);
  // Member 63 makes the signed value negative; WriteSet casts back to unsigned before testing
  // bits, so the member survives the round trip.
  In.Assign(S.ValueAt, S.Path, [&] { S.P.SetOrd(S.Obj, static_cast<std::int64_t>(bits)); });
}

void WriteSet(TModuleWriter& Out, const TObject* Obj, const TPropInfo& P, const std::string& Name) {
  const auto bits = static_cast<std::uint64_t>(P.GetOrd(Obj));
  std::vector<std::string> members;
  // Members come out in ordinal order, whatever order they were read in: a mask of 5 gives members
  // 0 and 2. A set bit without a name throws here, before anything of the property is written.
  for (int i = 0; i < 64; ++i) {
    if (!(bits & (std::uint64_t{1} << i)))
      continue;
    const char* ident = P.EnumType()->Name(i);
    if (!ident)
      throw EWriteError(
          Format("Error writing %s: %d is not a value of %s", Name, i, P.EnumType()->TypeName()));
    members.emplace_back(ident);
  }
  Out.Stream().WriteStr(Name);
  Out.Stream().WriteSet(members);
}

void ReadString(TModuleReader& In, const TValueSite& S) {
  if (!IsStringValue(S.Type))
    In.WrongKind(S);
  const std::string v = In.Stream().ReadString();
  In.NeedWritable(S);
  In.Assign(S.ValueAt, S.Path, [&] { S.P.SetStr(S.Obj, v); });
}

void WriteString(TModuleWriter& Out, const TObject* Obj, const TPropInfo& P,
                 const std::string& Name) {
  Out.Stream().WriteStr(Name);
  Out.Stream().WriteString(P.GetStr(Obj));
}

void ReadFloat(TModuleReader& In, const TValueSite& S) {
  // IsFloatValue also admits the integer types, so a whole number stored as an integer is valid
  // for a float property and is converted below.
  if (!IsFloatValue(S.Type))
    In.WrongKind(S);
  const long double v = IsIntegerValue(S.Type) ? static_cast<long double>(In.Stream().ReadInteger())
                                               : In.Stream().ReadFloat();
  In.NeedWritable(S);
  In.Assign(S.ValueAt, S.Path, [&] { S.P.SetFloat(S.Obj, v); });
}

void WriteFloat(TModuleWriter& Out, const TObject* Obj, const TPropInfo& P,
                const std::string& Name) {
  Out.Stream().WriteStr(Name);
  Out.Stream().WriteFloat(P.GetFloat(Obj));
}

// A sub-object is stored as its own properties under dotted names, which
// the reader follows; a value of its own is never one.
void ReadObject(TModuleReader& In, const TValueSite& S) {
  // Reached when a value stands under the bare name, as Font instead of Font.Name. WrongKind
  // throws; ReadKnownValue may then keep the value as stored.
  In.WrongKind(S);
}

void WriteObject(TModuleWriter& Out, const TObject* Obj, const TPropInfo& P,
                 const std::string& Name) {
  // A null sub-object writes nothing. Otherwise its properties join the holder's own list, "Font"
  // becoming the prefix "Font.", so no list is begun or ended here.
  if (const TObject* sub = P.GetObject(Obj))
    Out.WriteProperties(sub, false, Name + ".");
}

void ReadComponent(TModuleReader& In, const TValueSite& S) {
  if (S.Type != TValueType::vaNil && S.Type != TValueType::vaIdent)
    In.WrongKind(S);
  In.NeedWritable(S);
  // Takes only the type. Nil has nothing after it; an identifier is followed by its name, which is
  // read below.
  In.Stream().ReadValue();
  if (S.Type == TValueType::vaNil) {
    In.Assign(S.ValueAt, S.Path, [&] { S.P.SetObject(S.Obj, nullptr); });
    return;
  }
  // The name stays in the stream until the references are bound.
  const std::string_view name = In.Stream().ReadStrView();
  // Only the form of the name is checked here. Whether such a component exists, and is of the
  // right class, is settled in ResolveFixups, as it may stand later in the stream.
  if (!IsQualifiedName(name))
    In.FailProp(S.ValueAt, S.Path,
                Format("Invalid property value: %s is not a component name", name));
  // The fixup keeps a pointer to the property and a view of the name, not copies, so both must
  // outlive the read.
  In.AddFixup(S.Obj, S.P, name, S.ValueAt);
}

void WriteComponent(TModuleWriter& Out, const TObject* Obj, const TPropInfo& P,
                    const std::string& Name) {
  // Asked for before the property's name is written, so that a skipped reference leaves nothing in
  // the stream.
  const std::string ref = Out.ReferenceName(static_cast<const TComponent*>(P.GetObject(Obj)));
  if (ref.empty())
    return;  // a component without a name cannot be named
  Out.Stream().WriteStr(Name);
  Out.Stream().WriteIdent(ref);
}

void ReadCollection(TModuleReader& In, const TValueSite& S) {
  if (S.Type != TValueType::vaCollection)
    In.WrongKind(S);
  // Consumes the type, leaving the stream at the first item or at the end of the list, where
  // TModuleReader::ReadCollection begins.
  In.Stream().ReadValue();
  // Items are read into the collection the object already holds. No collection is created and no
  // property setter runs, so the property need not be writable.
  auto* c = static_cast<TCollection*>(S.P.GetObject(S.Obj));
  if (!c)
    In.FailProp(S.NameAt, S.Path, "the collection does not exist");
  // The added level lets CheckDepth stop collections nested too deep.
  In.ReadCollection(c, S.Path, S.Depth + 1);
}

void WriteCollection(TModuleWriter& Out, const TObject* Obj, const TPropInfo& P,
                     const std::string& Name) {
  const auto* c = static_cast<const TCollection*>(P.GetObject(Obj));
  TBinaryFormWriter& w = Out.Stream();
  w.WriteStr(Name);
  w.WriteCollectionBegin();
  for (int i = 0; i < c->Count(); ++i) {
    // Each item is a list of its properties, written without the index the reader would also
    // accept.
    w.WriteListBegin();
    Out.WriteProperties(c->GetItem(i), false, {});
    w.WriteListEnd();
  }
  // Ends the collection itself, after the ends of its items. Without it the reader would take the
  // next property's name for another item.
  w.WriteListEnd();
}

void ReadStrings(TModuleReader& In, const TValueSite& S) {
  // The type is left unread, unlike in ReadCollection: ReadStringList consumes it itself. Lists
  // stored as "<name>.Strings" go there straight from ReadProperty, so this codec serves the bare
  // name.
  if (S.Type != TValueType::vaList)
    In.WrongKind(S);
  auto* list = static_cast<TStrings*>(S.P.GetObject(S.Obj));
  if (!list)
    In.FailProp(S.NameAt, S.Path, "the string list does not exist");
  In.ReadStringList(list, S.Path);
}

// Stored under "<name>.Strings", as the host stores them.
void WriteStrings(TModuleWriter& Out, const TObject* Obj, const TPropInfo& P,
                  const std::string& Name) {
  const auto* s = static_cast<const TStrings*>(P.GetObject(Obj));
  TBinaryFormWriter& w = Out.Stream();
  w.WriteStr(Name + ".Strings");
  // An empty list is still written, as a begin and an end, and reading it back clears the rows.
  w.WriteListBegin();
  for (int i = 0; i < s->Count(); ++i)
    w.WriteString(s->Strings(i));
  w.WriteListEnd();
}

void ReadBinary(TModuleReader& In, const TValueSite& S) {
  if (S.Type != TValueType::vaBinary)
    In.WrongKind(S);
  const std::string bytes = In.Stream().ReadBinary();
  In.Assign(S.ValueAt, S.Path, [&] { S.P.SetBinary(S.Obj, bytes); });
}

void WriteBinary(TModuleWriter& Out, const TObject* Obj, const TPropInfo& P,
                 const std::string& Name) {
  Out.Stream().WriteStr(Name);
  Out.Stream().WriteBinary(P.GetBinary(Obj));
}

void ReadEvent(TModuleReader& In, const TValueSite& S) {
  if (S.Type != TValueType::vaNil && S.Type != TValueType::vaIdent)
    In.WrongKind(S);
  if (S.Type == TValueType::vaNil) {
    // Nil must still be consumed, or the next property would be read from its type.
    In.Stream().ReadValue();
    In.Assign(S.ValueAt, S.Path, [&] { S.P.SetHandlerName(S.Obj, {}); });
    return;
  }
  // BindEvent looks the name up as a method of the root's class, or sets just the name while
  // designing or when there is no such method.
  In.BindEvent(S.Obj, S.P, S.Path, S.ValueAt, In.Stream().ReadIdent());
}

void WriteEvent(TModuleWriter& Out, const TObject* Obj, const TPropInfo& P,
                const std::string& Name) {
  Out.Stream().WriteStr(Name);
  Out.Stream().WriteIdent(P.GetHandlerName(Obj));
}

// In the order of TPropKind.
constexpr TPropKindCodec Codecs[] = {
    {"an integer", ReadInteger, WriteInteger, false},                   // Integer
    {"an integer", ReadInteger, WriteInteger, false},                   // Int64
    {"True or False", ReadBoolean, WriteBoolean, false},                // Boolean
    {"an identifier", ReadEnumeration, WriteEnumeration, false},        // Enumeration
    {"a set", ReadSet, WriteSet, false},                                // Set
    {"a string", ReadString, WriteString, false},                       // String
    {"a number", ReadFloat, WriteFloat, false},                         // Float
    {"its properties by dotted names", ReadObject, WriteObject, true},  // Object
    {"a component name or nil", ReadComponent, WriteComponent, false},  // Component
    {"a collection", ReadCollection, WriteCollection, true},            // Collection
    {"a list of strings", ReadStrings, WriteStrings, true},             // Strings
    {"binary data", ReadBinary, WriteBinary, false},                    // Binary
    {"a handler name", ReadEvent, WriteEvent, false},                   // Event
};
// Compares the count only, taking Event as the last kind. A new kind needs its row at the same
// position as in TPropKind, which this does not check.
static_assert(std::size(Codecs) == static_cast<std::size_t>(TPropKind::Event) + 1,
              "a codec for every property kind");

}  // namespace

// Indexes the table without a range check, so Kind must be a declared kind. The reference stays
// valid for the whole run.
const TPropKindCodec& CodecOf(TPropKind Kind) noexcept {
  return Codecs[static_cast<std::size_t>(Kind)];
}

}  // namespace korvane::streaming
