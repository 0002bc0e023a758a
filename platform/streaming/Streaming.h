// Streaming: form files read into live components and written from them.
//
// Reading a module (a form or data module with the components it owns):
//
//   korvane::TFormReadOptions options;
//   options.SourceName = "Main.dfm";  // named in error messages
//   TComponent* module = korvane::ReadComponentResource(text, nullptr, options);
//
// creates the root by the class its form file names (registered with
// RegisterClass, platform/core/TypInfo.h, by the unit that has the class: call
// RegisterFormsClasses, RegisterDBTablesClasses, ... before reading) and everything inside it, each
// created through its virtual constructor with the root as owner. Passing an existing root reads
// into it instead. The file may be text or binary; the two are told apart by content, and text is
// converted to binary before it is read.
//
// While the module is read every component it holds carries csLoading and
// csReading. Properties are assigned in stored order. Component references
// are bound by name once the whole module has been read, so the referenced
// component may stand anywhere in the file; "Module.Component" names a
// component of another form or data module on the Screen. Events are bound to
// the root's published methods of that name (platform/core/TypInfo.h); while the
// root is being designed, or when it has no such method, only the handler
// name is kept (see FindUnboundHandlers). When everything is read and bound,
// csReading is cleared and every component's Loaded is called, the root
// first.
//
// Any failure raises: an EReadError (EClassNotFound for an unknown class)
// that names the place and the object and property, or the exception a
// property's setter raised, its message prefixed in the same way:
//
//   orders.dfm:12:9: Error reading Opener.Tables[0].TableToUse: Property TableToUse does not exist
//   orders.dfm: byte 213: Error reading ...        (a binary file)
//
// The place is the line and column in a text file, the byte offset in a
// binary one: of the property's name when the property is at fault (unknown,
// read-only), of the value when the value is (wrong kind, refused by the
// setter), of the object's header for its class and Loaded, of its name when
// the name is refused. Nothing that the read created survives it: the
// components it created are freed, and so is the root when the read created
// it.
//
// Writing stores each component's properties that differ from their
// defaults, in declared order, then the components inside it in their
// owner's order.
//
// Read while designing, a module keeps what its classes cannot hold: a
// component of a class the program lacks becomes a TStoredComponent, and a
// property a class does not publish (or whose stored value it refuses) is
// kept as stored, with the object (TStoredExtras); both are written back as
// they were read. A reference to a component of the wrong class, or to
// none, keeps its stored name. A program that is not designing refuses
// such a file as before, unless it asks for the same (KeepUnknown).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Classes.h"
#include "platform/core/TypInfo.h"
#include "platform/streaming/FormStream.h"

namespace korvane {

struct TFormReadOptions {
  // The file's name, for error messages.
  std::string SourceName;
  // A text form file written in an 8-bit code page (any name iconv knows);
  // empty for UTF-8.
  std::string Encoding;
  // The owner of a root that the read creates.
  TComponent* Owner = nullptr;
  // When Data is a binary stream converted from a text file (and perhaps
  // changed in place since), the conversion's map: errors then name the
  // text's line and column. Kept alive by the caller for the read.
  const TTextPositionMap* TextPositions = nullptr;
  // Reads the module as a designer does: the root is in the designing state
  // (csDesigning) before anything of it is read, so every component carries
  // csDesigning with csLoading while its properties are assigned. Events
  // keep their handler names without code, and the data access components
  // keep a stored open state without opening (platform/data/DB.h).
  bool Designing = false;
  // Keeps what the classes cannot hold, as a designing read does (see the
  // top of this file), for a program that reads modules without designing
  // them. Designing implies it.
  bool KeepUnknown = false;
  // "Module.Component" references that name another module are not looked
  // up among the open modules but reported as unresolved, so that a caller
  // reading several modules binds each once all are read (BindReference).
  bool DeferModuleReferences = false;
  // When given and Data is a binary stream, receives where each component
  // directly inside the root lies in it, counted from the stream's
  // signature (a resource header not counted): see TFormChildSpans.
  TFormChildSpans* ChildSpans = nullptr;
};

// A reference whose component could not be found when the module had been
// read. The property keeps nil.
struct TUnresolvedReference {
  TObject* Instance = nullptr;  // the component or item whose property it is
  std::string PropPath;         // "VYXKorvane1.Tables[0].TableToOpen"
  std::string Name;             // the stored name ("Table9", "Other.Table1")
  std::string Location;         // where it is stored: "orders.dfm:12:23", "orders.dfm: byte 120"
  const TPropInfo* Prop = nullptr;  // the component property it is stored in
};

// A property as a form file stores it, kept where the object's class does
// not hold it: its (perhaps dotted) name and its value in the binary form
// stream's encoding (the value type and its payload).
struct TStoredProperty {
  std::string Name;
  std::string Value;
};

class TStoredComponent;

// What a form file read while designing stores for an object beyond what
// its class holds, kept with the object (TPersistent::StoredExtras).
class TStoredExtras : public TObject {
  KORVANE_CLASS(TStoredExtras, TObject)
 public:
  // The header's flags (ffInherited, ffInline, ffChildPos) of a component.
  std::uint8_t Flags = 0;
  int ChildPos = 0;
  // Properties the class does not hold, in stored order.
  std::vector<TStoredProperty> Properties;
  // References whose stored name binds to no component the property takes,
  // by property name; written while the property holds nothing.
  std::vector<TStoredProperty> References;
  // Components stored inside this one that its class does not list among
  // its children (a control inside a component of a class the program
  // lacks, such a component inside a control), in stored order, each in
  // the list of one component only (AddStoredChild). Each goes out of the
  // list as it is freed, so that every entry is a live component.
  std::vector<TComponent*> Children;

  // What is stored inside goes with its component, as a control's controls
  // go with it; a known component stored inside another goes out of that
  // one's list.
  ~TStoredExtras() override;

  TStoredProperty* FindProperty(std::string_view Name);
  TStoredProperty* FindReference(std::string_view Name);
  // Drops a property or reference of this name (without regard to case).
  void RemoveProperty(std::string_view Name);
  void RemoveReference(std::string_view Name);
  void RemoveChild(const TComponent* Child);
  // The component whose Children list holds this one's component (of a
  // known class), or null.
  TComponent* StoredIn() const noexcept { return FStoredIn; }

 private:
  friend class TStoredComponent;
  friend void AddStoredChild(TComponent* Parent, TComponent* Child);

  // Of a component of a known class in another's Children: it, and that
  // other. (A TStoredComponent keeps its parent itself.) The extras go only
  // at their component's end, so this is how the list is told of it.
  TComponent* FSelf = nullptr;
  TComponent* FStoredIn = nullptr;
};

// The extras of Obj, or null; the extras of Obj, made when it has none.
TStoredExtras* StoredExtrasOf(const TPersistent* Obj) noexcept;
TStoredExtras& EnsureStoredExtras(TPersistent* Obj);

// Puts Child last among the components stored inside Parent (its
// TStoredExtras::Children), out of the list it was in before; nothing
// when it is in Parent's already.
void AddStoredChild(TComponent* Parent, TComponent* Child);

// A component of a class the program lacks, read while designing: it keeps
// the class name the file gives, its properties (as TStoredExtras), its
// place inside its parent and the components stored inside it.
class TStoredComponent : public TComponent {
  KORVANE_CLASS(TStoredComponent, TComponent)
 public:
  explicit TStoredComponent(TComponent* AOwner) : TComponent(AOwner) {}

  const std::string& StoredClassName() const noexcept { return FStoredClassName; }
  void SetStoredClassName(std::string Value) { FStoredClassName = std::move(Value); }

  // The component the file stores it inside, when that is not the module.
  bool HasParent() const override { return FParent != nullptr; }
  TComponent* GetParentComponent() const override { return FParent; }
  // The parent keeps it in its stored children (TStoredExtras).
  void SetParentComponent(TComponent* Value) override;

 protected:
  void BeforeDestruction() noexcept override;

 private:
  friend class TStoredExtras;
  // Without a Notification of its own: a module may hold thousands of
  // these, and every component's end would be passed on to each.
  std::string FStoredClassName;
  TComponent* FParent = nullptr;
};

// The class name a component is stored under: a TStoredComponent's stored
// one, any other's own.
std::string_view StoredClassNameOf(const TComponent* C) noexcept;

// Assigns one stored property to Obj, a component of the module Root or an
// object inside it, as the reader assigns it: Property is the property's
// name and value in the binary form stream's encoding. References are bound
// by name within the module (and the open modules). A value the property
// does not take raises EReadError, named "Error reading NAME"; so does a
// property that neither the class nor Obj's stored extras hold. A kept
// property gets the new value as stored.
void AssignStoredProperty(TComponent* Root, TObject* Obj, std::string_view Property,
                          const std::string& SourceName = "value");

// The stored form (name and value, as AssignStoredProperty takes it) of
// Obj's property Name, as the writer would store it, a default value
// included; empty when Obj has no such property.
std::string StoredPropertyOf(TComponent* Root, const TObject* Obj, std::string_view Name);

// Binds a reference that the read left unresolved to Target, as the reader
// binds the references it finds: EReadError at Ref's location when Target is
// not of the property's class, the setter's exception prefixed in the same
// way when it refuses.
void BindReference(const TUnresolvedReference& Ref, TComponent* Target);

struct TFormReadReport {
  std::vector<TUnresolvedReference> UnresolvedReferences;
  // The style of a text form file, to write it back in (WriteComponentText);
  // empty for a binary one.
  std::optional<TFormTextStyle> TextStyle;
};

// Reads a form file into Instance, or, when Instance is nullptr, into a new
// root of the class the file names (created with Options.Owner). Returns the
// root. An existing root is not held to the class the file names: a designer
// may read a module whose own class it does not have into a plain one.
TComponent* ReadComponentResource(std::string_view Data, TComponent* Instance,
                                  const TFormReadOptions& Options = {},
                                  TFormReadReport* Report = nullptr);

// The same for a file on disk; the file name is the source name of errors.
// A file that cannot be read raises EFOpenError (an EReadError,
// platform/core/Files.h).
TComponent* ReadComponentResFile(const std::string& FileName, TComponent* Instance,
                                 TFormReadOptions Options = {}, TFormReadReport* Report = nullptr);

// The binary form stream ("TPF0") of Root and everything inside it.
// RootClassName, when given, is the class stored for the root instead of
// its own: a module read into a plain root (see ReadComponentResource) is
// written back under the class its file named.
// Children, when given, receives where each component written directly
// inside the root lies in the stream; SizeHint, the size the stream is
// likely to have (that of one written before), is reserved ahead.
std::string WriteComponentBinary(TComponent* Root, std::string_view RootClassName = {},
                                 TFormChildSpans* Children = nullptr, std::size_t SizeHint = 0);
// The bytes of one object of Root's module (Component and what it holds)
// exactly as they stand in WriteComponentBinary(Root)'s stream, without
// the signature: for a designer that keeps the stream by object and takes
// again only what an edit touched.
std::string WriteComponentPiece(TComponent* Root, TComponent* Component);
// The same for several objects at once, in the order given.
std::vector<std::string> WriteComponentPieces(TComponent* Root,
                                              const std::vector<TComponent*>& Components);
// The text form of the same, in Style: a module read from text is saved in
// the style it was read in (TFormReadReport::TextStyle), so that the saved
// file differs from the read one only where the module does.
std::string WriteComponentText(TComponent* Root,
                               const TFormTextStyle& Style = TFormTextStyle::Newer(),
                               std::string_view RootClassName = {});
std::string WriteComponentText(TComponent* Root, std::string_view RootClassName);
// Writes Root to a file, in text (in Style) or binary form, atomically
// (WriteFileAtomically, platform/core/Files.h): the file is replaced only when the
// whole of it has been written, and keeps its permissions.
void WriteComponentResFile(const std::string& FileName, TComponent* Root,
                           TFormFormat Format = TFormFormat::Text,
                           const TFormTextStyle& Style = TFormTextStyle::Newer());

// An event that names a handler with no code behind it: what a module read
// while designing, or one whose root lacks the method, holds.
struct TUnboundHandler {
  TObject* Instance = nullptr;
  std::string PropPath;  // "VYXKorvane1.OnError"
  std::string HandlerName;
};

// Every such event of Root, of the components it owns, and of their
// sub-objects and collection items: the root first, then its components in
// their order, each in property order.
std::vector<TUnboundHandler> FindUnboundHandlers(const TComponent* Root);

}  // namespace korvane
