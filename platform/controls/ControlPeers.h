// ControlPeers: the per-control side of the user-interface backend.
//
// A backend that renders controls (platform/qt) gives each control it shows
// a peer: the object that owns the control's widget. The model tells its
// peer what changed (TControl::Changed, and Invalidate for "something
// shown"); the peer reads the model's state and shows it, and feeds a
// person's gestures back through the same entry points the headless
// gestures use (korvane::Press, MoveTo, Release, ContextMenu, PressKey), so
// that the models behave alike with and without a backend.
//
// Lifetime: the control owns its peer, and the peer owns its widget. Peers
// are destroyed from the control's BeforeDestruction, children's before
// their parent's, so a toolkit that deletes child widgets with their parent
// never finds one already gone, and a component freed by its owner never
// finds its widget freed by the toolkit. A control that leaves its parent
// loses its peers (and those of the controls inside it); the new parent's
// peer is told (Children) and gives it new ones. Without a backend no
// control has a peer and nothing here runs.
#pragma once

namespace korvane {

// What changed. A peer may resync everything on any change; the kinds let
// it skip work that is not needed (rebuilding rows on a caption change).
enum class TControlChange {
  Appearance,   // anything shown: bounds, visibility, caption, font, colour,
                // state of a check box or speed button, glyph, bevels, ...
  Bounds,       // the control's place or size
  Visible,      // its visibility or its enabled state
  Hint,         // its hint or whether hints show
  Rows,         // the rows of a list, their selection or the current item
  Focus,        // the control took or lost the keyboard focus
  Children,     // a control was put into this one
  ActivePage,   // a page control turned to another page
  ModalResult,  // a form's modal result was set
};

class TControlPeer {
 public:
  TControlPeer() = default;
  TControlPeer(const TControlPeer&) = delete;
  TControlPeer& operator=(const TControlPeer&) = delete;
  virtual ~TControlPeer() = default;

  // Shows the change; never throws (it runs inside the models' setters). A
  // backend that fails to show it reports that through its own failure
  // display, not to the setter.
  virtual void Changed(TControlChange What) noexcept = 0;
};

}  // namespace korvane
