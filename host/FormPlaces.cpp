/*
 * Walks a form's binary stream once and records where named components, their property values and
 * their collection items stand, keyed by upper-case path. A text file is first converted to such a
 * stream, along with a map from stream offsets back to line and column, so one walker serves both
 * formats. Lookups afterwards need only the finished map.
 */
#include "host/FormPlaces.h"

#include "platform/core/Files.h"
#include "platform/core/SysUtils.h"
#include "platform/streaming/FormStream.h"

namespace korvane::host {

// Walks a binary form stream, noting the offset of every component header,
// property value and collection item under its path.
class TPlaceWalker {
 public:
  TPlaceWalker(std::string_view Stream, const std::string& FileName,
               const TTextPositionMap* Positions, TFormPlaces& Places)
      : R(Stream, FileName), FPositions(Positions), FPlaces(Places) {}

  void Run() {
    R.ReadSignature();
    Component(1);
  }

 private:
  // A child is stored under its own name, without its parent's: OK inside Panel1 is "OK", not
  // "Panel1.OK". A nameless component is still walked, so that its named children get their
  // places.
  void Component(int Depth) {
    Nest(Depth);
    const std::size_t at = R.Position();
    const TComponentHeaderView h = R.ReadComponentHeaderView();
    // A component without a name has no path that a message could name.
    const std::string path = UpperCase(h.Name);
    if (!path.empty())
      Note(path, at);
    Properties(path, Depth);
    while (!R.EndOfList())
      Component(Depth + 1);
    R.ReadListEnd();
  }

  void Properties(const std::string& Owner, int Depth) {
    while (!R.EndOfList()) {
      const std::string path = Owner + '.' + UpperCase(R.ReadStrView());
      const std::size_t at = R.Position();
      if (Owner.empty()) {
        // The value must still be consumed, since the next property name follows it.
        R.SkipValue();
        continue;
      }
      Note(path, at);
      if (R.NextValue() == TValueType::vaCollection)
        Collection(path, Depth + 1);
      else
        R.SkipValue();
    }
    R.ReadListEnd();
  }

  // Components and collections count against the same nesting limit: a collection of the top
  // component is at level 2, and a collection inside one of its items at level 3.
  void Collection(const std::string& Path, int Depth) {
    Nest(Depth);
    // Consumes the collection marker, which NextValue only looked at.
    R.ReadValue();
    for (std::size_t index = 0; !R.EndOfList(); ++index) {
      // An item may be preceded by its index, which its position gives anyway.
      const TValueType t = R.NextValue();
      if (t == TValueType::vaInt8 || t == TValueType::vaInt16 || t == TValueType::vaInt32 ||
          t == TValueType::vaInt64)
        R.ReadInteger();
      const std::string item = Path + '[' + std::to_string(index) + ']';
      Note(item, R.Position());
      if (R.ReadValue() != TValueType::vaList)
        R.Error("expected an item of the collection");
      Properties(item, Depth);
    }
    R.ReadListEnd();
  }

  void Nest(int Depth) const {
    if (Depth > MaxFormNesting)
      R.Error(Format("nested more than %d levels deep", MaxFormNesting));
  }

  void Note(const std::string& Path, std::size_t Offset) {
    TFormPlace place;
    // For a text file the offset belongs to the converted stream, not to the file, so only the
    // line and column are kept.
    if (FPositions) {
      const TTextPosition p = FPositions->Find(Offset);
      place.Line = p.Line;
      place.Column = p.Column;
    } else {
      place.Offset = Offset;
    }
    FPlaces.FPlaces.insert_or_assign(Path, place);
  }

  TBinaryFormReader R;
  const TTextPositionMap* FPositions;
  TFormPlaces& FPlaces;
};

TFormPlaces TFormPlaces::Read(const std::string& FileName, const std::string& Encoding) {
  // The bytes are a temporary that lives until FromData returns; the result holds its own strings
  // and no view into them.
  return FromData(ReadWholeFile(FileName), FileName, Encoding);
}

TFormPlaces TFormPlaces::FromData(std::string_view Data, const std::string& SourceName,
                                  const std::string& Encoding) {
  TFormPlaces places;
  if (DetectFormFormat(Data) == TFormFormat::Text) {
    TTextPositionMap positions;
    const std::string stream =
        ObjectTextToBinary(Data, TTextReadOptions{SourceName, Encoding}, &positions);
    TPlaceWalker(stream, SourceName, &positions, places).Run();
  } else {
    // The reader skips a resource header itself, so offsets count from
    // the file's first byte.
    TPlaceWalker(Data, SourceName, nullptr, places).Run();
  }
  return places;
}

std::optional<TFormPlace> TFormPlaces::Find(std::string_view Path) const {
  const auto it = FPlaces.find(UpperCase(Path));
  if (it == FPlaces.end())
    return std::nullopt;
  return it->second;
}

}  // namespace korvane::host
