// FormDesigner: form files loaded side by side as a designer loads them, and
// the designer of one loaded module.
//
//   korvane::TFormModuleSet modules;
//   modules.Load({"Main.dfm", "Data.dfm"});          // designing: nothing opens
//   auto designer = modules.DesignerOf(*modules.Modules()[0]);
//   ... edit the module's components ...
//   designer->Modified();                            // marks it changed
//   designer->Save();                                // back to Main.dfm
//
// Every module stays alive until the set is freed, so that "Module.Component"
// references resolve across the files whatever the order in which they were
// named: the reader leaves references to other modules to the set
// (TFormReadOptions::DeferModuleReferences), which binds each once all the
// files are read.
//
// Read while designing, each root is in the designing state (csDesigning)
// before anything of it is read: data sets and databases keep a stored
// Active or Connected without opening (and write it back), events keep
// their handler names without code. A root whose class the program does not
// have ("object frmMain: TfrmMain") is read into a plain root of the class
// the file implies (see PlainRootClass) and written back under the class
// name the file gave. Components of classes the program lacks, properties
// their classes do not hold and references to either are kept as the file
// stores them (platform/streaming/Streaming.h).
//
// Saving writes back only what changed: the module is written once right
// after it is read (its baseline), and a save applies what differs between
// that and the module as it is now onto the bytes the file was read from
// (MergeFormChanges). A save with nothing changed gives the file back byte
// for byte; values the program computes on reading (a form's Height from
// its client size) or leaves out as defaults stay as the file has them.
//
// Thread model: like everything that holds components, the user-interface
// thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Classes.h"
#include "platform/core/Files.h"
#include "platform/designtime/DesignIntf.h"
#include "platform/streaming/FormStream.h"
#include "platform/streaming/Streaming.h"

class TFormDesigner;

namespace korvane {

struct TFormModuleOptions {
  // Read as the designer reads (TFormReadOptions::Designing). When false the
  // modules are read as a program reads them: stored open states open.
  bool Designing = true;
  // Keeps components of classes the program lacks and properties their
  // classes do not hold when not designing too (TFormReadOptions::
  // KeepUnknown); designing always keeps them.
  bool KeepUnknown = false;
  // The code page of text form files written in an 8-bit code page (any
  // name iconv knows); empty for UTF-8.
  std::string Encoding;
};

// One form file read as a module.
struct TFormModule {
  std::string FileName;
  // The form it came in, and is saved in; a binary file's resource header
  // is kept.
  TFormFormat Format = TFormFormat::Text;
  bool ResourceHeader = false;
  // The style a text file was written in, and is saved in, so that saving
  // changes only what the module changed.
  TFormTextStyle TextStyle = TFormTextStyle::Newer();
  // The root's class as the file names it; differs from the root's own
  // class when the program lacks it.
  std::string StoredClassName;
  // The module's root, with everything it owns; freed with the module.
  std::unique_ptr<TComponent> Root;
  // The file as it was read or last saved: a save refuses to replace a file
  // that changed since (another program saved it). Not Known for a module
  // given a new file name (Save As), which is written whatever is there.
  // Kept up to date by Save, whatever else of the module is const to it.
  mutable TFileStamp Stamp;
  // References that named nothing, once every module has been read.
  std::vector<TUnresolvedReference> Unresolved;
  // The file's bytes as read (or last saved), and the module's binary
  // stream written right after that: what a save compares against.
  std::string Original;
  std::string Baseline;
  // Where the root's components lie in each, as noted when they were read
  // or written (empty when not known): spares a save from finding them.
  TFormChildSpans OriginalSpans;
  TFormChildSpans BaselineSpans;

  // The name stored for the reference of Instance that named nothing, or ""
  // when Instance has none.
  std::string UnresolvedName(const TObject* Instance) const;
  // Where a reference that named nothing was read: the position the reader
  // gave, or the file.
  const std::string& PlaceOf(const TUnresolvedReference& Ref) const {
    return Ref.Location.empty() ? FileName : Ref.Location;
  }
};

// The class a root is read into when the program lacks the class the file
// names: TForm when the root stores a property that a data module does not
// have (a caption, a client size, a colour, the pixels per inch that forms
// store) or holds a control; TDataModule otherwise, as a data module stores
// only its designer window (Left, Top, Width, Height) and its events.
// Stream is a binary form stream; errors are those of reading it.
TClass PlainRootClass(std::string_view Stream, const std::string& SourceName,
                      const TTextPositionMap* Positions = nullptr);

class TFormModuleSet {
 public:
  TFormModuleSet();
  // Frees the modules, the last read first; designers still referenced
  // elsewhere lose their module (GetRoot gives nullptr, Save raises).
  ~TFormModuleSet();
  TFormModuleSet(const TFormModuleSet&) = delete;
  TFormModuleSet& operator=(const TFormModuleSet&) = delete;

  // Reads each file as a module, in order, then binds the references
  // across modules. A bad file raises EReadError (or the exception a
  // property raised) with the file's name and the position; the modules
  // read before it stay in the set.
  void Load(const std::vector<std::string>& FileNames, const TFormModuleOptions& Options = {});

  const std::vector<std::unique_ptr<TFormModule>>& Modules() const noexcept { return FModules; }

  // The module whose root has this name (without regard to case), or null.
  TFormModule* FindModule(std::string_view RootName) const;
  // The module whose root is Component or owns it, or null.
  TFormModule* ModuleOf(const TComponent* Component) const;
  // The name stored for the reference of Instance that named nothing, in
  // whichever module holds it, or "" when Instance has none.
  std::string UnresolvedName(const TObject* Instance) const;

  // Takes a module made by the caller (a new one, not read from a file)
  // into the set; EInvalidOperation when its root has no name of its own.
  TFormModule& Add(std::unique_ptr<TFormModule> Module);
  // Frees a module of the set; its designer, if any, loses it (see the
  // destructor). What other modules refer to in it is the caller's to
  // check first.
  void Remove(const TFormModule& Module);

  // The designer of a module of the set, made on first use and kept with
  // the module.
  TInterfaceRef<TFormDesigner> DesignerOf(const TFormModule& Module);

  // Writes the module back to its file, atomically, in the form it came in,
  // with only what changed since it was read or last saved (see above).
  // Raises EFCreateError (the file is then untouched), EFChangedError when
  // the file changed since it was read or last saved.
  static void Save(TFormModule& Module);
  // The bytes Save would write.
  static std::string SavedBytes(const TFormModule& Module);

 private:
  void ReadOne(const std::string& FileName, const TFormModuleOptions& Options);
  void BindAcrossModules();

  std::vector<std::unique_ptr<TFormModule>> FModules;
  std::vector<TInterfaceRef<TFormDesigner>> FDesigners;
};

}  // namespace korvane

// The designer of one module of a TFormModuleSet. Modified marks the module
// changed and tells the listeners; Save writes it back to its form file.
class TFormDesigner : public korvane::TInterfacedObject<IFormDesigner> {
 public:
  using TListener = std::function<void(TFormDesigner&)>;

  explicit TFormDesigner(korvane::TFormModule& Module) : FModule(&Module) {}

  void Modified() override;
  TComponent* GetRoot() override;
  std::vector<TPersistent*> GetSelection() override { return FSelection; }
  void SetSelection(const std::vector<TPersistent*>& Selection) override { FSelection = Selection; }

  // Whether the module changed since it was read or last saved.
  bool IsModified() const noexcept { return FModified; }
  // Listener is called on every Modified, in the order they were added.
  void AddListener(TListener Listener) { FListeners.push_back(std::move(Listener)); }

  // Writes the module back to its form file, atomically, in the form it came
  // in, and clears IsModified. Raises EFCreateError (the file untouched), or
  // EInvalidOperation when the set that held the module has gone.
  void Save();

  // The module designed, or nullptr once its set has gone.
  const korvane::TFormModule* Module() const noexcept { return FModule; }

  // A property by its path as the file names it: a component of the module
  // (or the module itself) by its name, then the property, dotted as the
  // file nests it ("Table1.TableName", "Label1.Font.Size", "Main.Tag"); a
  // component inside a frame of the module after the frame's name. Values
  // are in the text form's syntax ('text', 12, [akLeft,akTop], True, a
  // collection, a list of strings). Value gives the stored value (a default
  // included); SetValue assigns it as reading the file would, marks the
  // module changed, and raises EReadError naming Path when the component
  // or the property does not exist or the value does not parse or is
  // refused, the module then unchanged.
  std::string Value(std::string_view Path);
  void SetValue(std::string_view Path, std::string_view Value);

 private:
  friend class korvane::TFormModuleSet;
  // The object and the property name a path names.
  std::pair<TComponent*, std::string> Locate(std::string_view Path);
  korvane::TFormModule* FModule;
  std::vector<TPersistent*> FSelection;
  std::vector<TListener> FListeners;
  bool FModified = false;
};
