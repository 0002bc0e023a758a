// FormPlaces: where the components, properties and collection items of a
// form file stand, so that a report can point into the file as the person
// sees it: line and column in a text file, byte offset in a binary one.
//
// The places are read from the file's form stream alone (FormStream), with
// no class: a file that the module reader read holds them all, and a
// component or property of a class the program lacks has its place too.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace korvane::host {

struct TFormPlace {
  // In a text file: line and column from 1, the column counted in
  // characters; 0 when not known (a binary file).
  std::uint32_t Line = 0;
  std::uint32_t Column = 0;
  // In a binary file: the byte, counted from the file's start (its resource
  // header included).
  std::optional<std::uint64_t> Offset;

  bool Known() const noexcept { return Line > 0 || Offset.has_value(); }
};

class TFormPlaces {
 public:
  // Reads FileName (Encoding names the code page of a text file, as for
  // the modules; empty for UTF-8). Raises EReadError or EFOpenError as
  // reading the file as a module does.
  static TFormPlaces Read(const std::string& FileName, const std::string& Encoding);
  // The same for a file's bytes; SourceName names it in errors.
  static TFormPlaces FromData(std::string_view Data, const std::string& SourceName,
                              const std::string& Encoding);

  // The place of a path as the reader's messages name it: "Component" (its
  // "object" line), "Component.Property" (the value), "Component.Items[2]"
  // (the item, counted from 0) and "Component.Items[2].Property". Names are
  // compared without regard to case; a property stored twice has the place
  // of its last value, the one the reader keeps. Nothing when the file holds
  // no such path.
  std::optional<TFormPlace> Find(std::string_view Path) const;

 private:
  friend class TPlaceWalker;
  std::unordered_map<std::string, TFormPlace> FPlaces;
};

}  // namespace korvane::host
