// Modules: form files loaded side by side, as the open and check commands
// see them. Every module stays alive until the set is freed, so that
// "Module.Component" references and database components resolve across the
// files, whatever the order in which they were named.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/Classes.h"
#include "platform/Streaming.h"

class TDataSet;
class TVYXKorvane;

namespace korvane::host {

struct TModuleOptions {
  // Read as the designer reads: handler names are kept without code, and a
  // data set or database stored as open is read as closed, so that reading
  // opens nothing.
  bool Designing = false;
  // The code page of text form files written in an 8-bit code page (any
  // name iconv knows); empty for UTF-8.
  std::string Encoding;
};

struct TModule {
  std::string FileName;
  TComponent* Root = nullptr;  // owned by the set
  // References that named nothing, once every module has been read.
  std::vector<TUnresolvedReference> Unresolved;
  // The style of a text form file, for writing it back; empty for binary.
  std::optional<TFormTextStyle> TextStyle;
};

struct TOpenerOf {
  const TModule* Module = nullptr;
  TVYXKorvane* Opener = nullptr;
};

class TModuleSet {
 public:
  TModuleSet();
  // Frees the modules, the last read first.
  ~TModuleSet();
  TModuleSet(const TModuleSet&) = delete;
  TModuleSet& operator=(const TModuleSet&) = delete;

  // Reads each file as a module, in order. A reference of the form
  // "Module.Component" that names a module read later is bound once all
  // are read. A bad file raises EReadError (or the exception a property
  // raised) with the file's name and the position; the modules read before
  // it stay in the set.
  void Load(const std::vector<std::string>& FileNames, const TModuleOptions& Options = {});

  const std::vector<std::unique_ptr<TModule>>& Modules() const noexcept { return FModules; }

  // Every TVYXKorvane of the modules: module order, then owned-component order.
  std::vector<TOpenerOf> Openers() const;

  // The stored name of a reference of Instance that named nothing, or ""
  // when Instance has none.
  std::string UnresolvedName(const TObject* Instance) const;

  // The module whose root has this name (without regard to case), or null.
  const TModule* FindModule(std::string_view RootName) const;

 private:
  TModule& ReadOne(const std::string& FileName, const TModuleOptions& Options);
  void ReadInto(TModule& Module, TFormReadOptions& Read, TFormReadReport& Report,
                const TModuleOptions& Options);
  void BindAcrossModules();
  // EReadError naming both files when a module of that name was read already.
  void RefuseSecondModule(std::string_view RootName, const std::string& FileName) const;

  // The designer's stand-in: roots read while designing are owned by it,
  // which marks them and everything in them as being designed.
  std::unique_ptr<TComponent> FDesigner;
  std::vector<std::unique_ptr<TModule>> FModules;
};

// A data set's name as a component of Module refers to it: "Table1" for one
// of Module, "Other.Table1" for one of another module.
std::string DataSetName(const TComponent* Module, const TDataSet* DataSet);

// The DatabaseName of a database data set, "-" for none.
std::string DatabaseNameOf(const TDataSet* DataSet);

// Registers the classes that the command's form files may name.
void RegisterModuleClasses();

// The binary form stream of Data (a text or binary form file) with every
// stored "Active = True" of a data set and "Connected = True" of a database
// turned into False, byte for byte in place, so that offsets in error
// messages still point into the original stream. Text (in Encoding, empty
// for UTF-8) is converted first; Positions, when given, receives the
// conversion's map, through which errors of reading the result name lines
// and columns of Data (see TFormReadOptions::TextPositions). It is left
// empty for binary Data. Style, when given, receives the style of text Data.
std::string DisarmStoredOpen(std::string_view Data, const std::string& SourceName,
                             const std::string& Encoding = {},
                             TTextPositionMap* Positions = nullptr,
                             TFormTextStyle* Style = nullptr);

}  // namespace korvane::host
