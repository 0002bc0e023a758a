// ModuleState: what a module stores, taken apart by component, so that the
// designer can tell what an edit changed and put it back.
//
//   TModuleState before = TModuleState::Capture(module);
//   ... any edit: the panel, a component editor, a dialog of the package ...
//   TStateDelta delta = Diff(before, TModuleState::Capture(module));
//   if (!delta.Empty()) ... mark the module, keep delta as an undo step ...
//   ApplyDelta(module, delta, TDirection::Back, resolve);   // undone
//
// The state is the module's binary form stream (what saving writes), cut
// into the root's own part and one piece per object stored directly in the
// root, each piece with the names of the components inside it. A delta
// holds only the pieces that differ, so an undo history stays small however
// large the module is. Putting a piece back resets the component's stored
// properties to their defaults and reads the piece into the live component,
// so that components keep their identity (and what refers to them); a
// component that comes back is created again at its old place in the
// module's order.
//
// Thread model: the user-interface thread only, as the components.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "platform/designtime/FormDesigner.h"

namespace korvane::designer {

// One object stored directly in the root, with what it holds.
struct TStatePiece {
  std::string Name;
  std::string Bytes;               // its part of the binary stream
  std::vector<std::string> Names;  // it and the components inside it
};

struct TStateDelta;
enum class TDirection { Back, Forward };

class TModuleState {
 public:
  // The module as saving would store it. Raises what writing raises.
  static TModuleState Capture(const TFormModule& Module);
  // Cuts a binary form stream apart; EReadError when it is not one. Spans,
  // when given, are where the writer put the root's components (the
  // writer's TFormChildSpans): only their headers are read then.
  static TModuleState Parse(std::string Stream, const std::string& SourceName,
                            const TFormChildSpans* Spans = nullptr);

  // Moved, not copied: the pieces are places in the one stream.
  TModuleState(TModuleState&&) noexcept = default;
  TModuleState& operator=(TModuleState&&) noexcept = default;
  TModuleState(const TModuleState&) = delete;
  TModuleState& operator=(const TModuleState&) = delete;

  // The signature, the root's header and its properties.
  std::string_view Head() const noexcept { return std::string_view(FStream).substr(0, FHeadSize); }
  std::size_t PieceCount() const noexcept { return FPieces.size(); }
  std::string_view PieceName(std::size_t I) const noexcept {
    return std::string_view(FStream).substr(FPieces[I].At + FPieces[I].NameOffset,
                                            FPieces[I].NameSize);
  }
  std::string_view PieceBytes(std::size_t I) const noexcept {
    return std::string_view(FStream).substr(FPieces[I].At, FPieces[I].Size);
  }
  // A piece on its own, with the names inside it, to be kept when the
  // state goes.
  TStatePiece Piece(std::size_t I) const;
  std::size_t Bytes() const noexcept;

 private:
  friend TModuleState Splice(const TModuleState&, const TStateDelta&, TDirection);
  TModuleState() = default;
  // A piece's place, and where its own name stands in it (the names of the
  // components inside it are found when the piece is taken on its own).
  struct TSpan {
    std::size_t At, Size;
    std::uint32_t NameOffset;
    std::uint8_t NameSize;
  };

  std::string FStream;
  std::size_t FHeadSize = 0;
  std::vector<TSpan> FPieces;
};

// The pieces that differ between two states, with their places.
struct TPieceChange {
  std::optional<TStatePiece> Before, After;
  int BeforeIndex = -1, AfterIndex = -1;
  // The top-level name that stands before this piece in the state, for
  // putting a component back at its place ("" for the first).
  std::string BeforePrev, AfterPrev;
};

struct TStateDelta {
  std::string HeadBefore, HeadAfter;
  std::vector<TPieceChange> Changes;
  // An empty HeadAfter: the same as HeadBefore.
  bool Empty() const noexcept {
    return (HeadAfter.empty() || HeadBefore == HeadAfter) && Changes.empty();
  }
  // Memory the delta keeps, for the history's accounting.
  std::size_t Bytes() const noexcept;
};

TStateDelta Diff(const TModuleState& Before, const TModuleState& After);

// Binds a "Module.Component" reference that the module's own components
// cannot resolve; false when nothing has that name.
using TReferenceResolver = std::function<bool(const TUnresolvedReference&)>;

// Puts the module into the delta's state before (Back) or after (Forward).
// Components of the other side that the target lacks are freed first; the
// others are reset and read from the target's pieces. Raises what reading
// raises.
void ApplyDelta(TFormModule& Module, const TStateDelta& Delta, TDirection Direction,
                const TReferenceResolver& Resolve = {});

// The state that From becomes when the delta's target side (Direction)
// replaces the other, without writing the module again: after ApplyDelta,
// or after an edit whose pieces DiffPieces took.
TModuleState Splice(const TModuleState& From, const TStateDelta& Delta, TDirection Direction);

// The pieces of the given components (or of the objects that hold them,
// for controls inside others) written again and compared with Before;
// components Before lacks are taken as added at the end. Only what the
// components themselves store is looked at: an edit that may change other
// components too needs a whole Capture.
TStateDelta DiffPieces(const TModuleState& Before, TComponent* Root,
                       const std::vector<TComponent*>& Components);

// Earlier followed by Later, as one delta.
void Compose(TStateDelta& Earlier, TStateDelta Later);

// Resets every stored property of Object (its sub-objects' too) to the
// value that is not stored: ordinals to their defaults, strings, lists,
// collections, references and events empty, and drops what it keeps beyond
// its class (TStoredExtras' properties and references). The name stays.
void ResetStoredProperties(TObject* Object, bool IsRoot = false);

// Resets what Object stores under the names of Current (property names as
// a form file stores them, in capitals) that Target lacks, switches
// (Active, Connected) first.
void ResetStoredDifference(TComponent* Object, const std::unordered_set<std::string>& Current,
                           const std::unordered_set<std::string>& Target);

// Rewrites the component headers of a piece: each is marked as a component
// that exists already (read into it) when Exists says so, as a new one
// otherwise; names found in Rename are replaced, in headers and in every
// reference value that names them. Returns the new bytes.
// Headers, when given, receives the piece's headers as they were (names
// and flags), to be given back to the components once read.
std::string RewritePiece(std::string_view Piece,
                         const std::function<bool(std::string_view)>& Exists,
                         const std::function<std::string(std::string_view)>& Rename = {},
                         std::vector<TComponentHeader>* Headers = nullptr);

}  // namespace korvane::designer
