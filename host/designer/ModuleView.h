// ModuleView: the design surface of one module in the designer window.
//
// A data module shows its components at their designer positions with
// their palette images; a form shows its controls as the form itself shows
// them, the non-visual components on top, and its controls are picked and
// moved like the components. A click selects, Ctrl or Shift adds to the
// selection, a drag moves it, a drag on the empty surface selects what its
// rectangle touches, the arrow keys move the selection by one (with Shift
// by the grid step), a double-click runs the component editor's default
// action, the context menu holds the editor's verbs, Delete removes the
// selection; a click on the empty surface creates the armed palette class
// there.
#pragma once

#include <QPixmap>
#include <QPoint>
#include <QRect>
#include <QWidget>
#include <memory>
#include <optional>
#include <vector>

#include "host/designer/DesignerSession.h"
#include "host/designer/ModuleState.h"

class QUndoStack;

namespace korvane::designer {

class TDesignerWindow;

// The design surface of one module.
class TModuleView : public QWidget {
 public:
  // The side of a component's picture, a raised square with the palette
  // image; the component's name is below it.
  static constexpr int IconSize = 28;
  // What Shift+arrow moves by.
  static constexpr int GridStep = 8;

  TModuleView(TDesignerWindow& Window, TFormModule& Module, TInterfaceRef<TFormDesigner> Designer);
  ~TModuleView() override;

  TFormModule& Module() const noexcept { return FModule; }
  TFormDesigner& Designer() const noexcept { return *FDesigner; }
  const TInterfaceRef<TFormDesigner>& DesignerRef() const noexcept { return FDesigner; }

  // Reads the module's components again (after one came, went or moved).
  void Rebuild();
  const std::vector<TComponent*>& Selection() const noexcept { return FSelection; }
  void Select(const std::vector<TComponent*>& Components);
  // Where a component's picture stands; empty for one not shown.
  QRect ItemRect(const TComponent* Component) const;
  TComponent* ComponentAt(QPoint At) const;
  // The number of components shown.
  int ItemCount() const noexcept { return static_cast<int>(FItems.size()); }

  // The module's undo stack (in the window's undo group).
  QUndoStack& UndoStack() const noexcept { return *FUndoStack; }
  // The module's stored state as the last step left it; empty when a
  // change came past the undo stack and it must be taken again.
  std::optional<TModuleState>& State() noexcept { return FState; }
  // A change reached the module other than through a step.
  bool Untracked() const noexcept { return FUntracked; }
  void SetUntracked(bool Value) noexcept { FUntracked = Value; }

 protected:
  void paintEvent(QPaintEvent* Event) override;
  void mousePressEvent(QMouseEvent* Event) override;
  void mouseMoveEvent(QMouseEvent* Event) override;
  void mouseReleaseEvent(QMouseEvent* Event) override;
  void mouseDoubleClickEvent(QMouseEvent* Event) override;
  void contextMenuEvent(QContextMenuEvent* Event) override;
  void keyPressEvent(QKeyEvent* Event) override;
  void focusInEvent(QFocusEvent* Event) override;

 private:
  struct TItem {
    TComponent* Component;
    QRect Rect;    // the picture and the name below it, or a control's bounds
    bool Control;  // a form's control, shown by the form's own picture
    // A control of a class the program lacks: outlined at its stored
    // bounds, picked like a control.
    bool Box = false;
    // Where it is picked and banded: its bounds, or its picture.
    QRect PickRect() const;
  };
  const TItem* ItemOf(const TComponent* Component) const;

  TDesignerWindow& FWindow;
  TFormModule& FModule;
  TInterfaceRef<TFormDesigner> FDesigner;
  std::vector<TItem> FItems;
  std::vector<TComponent*> FSelection;
  QPixmap FFormImage;  // a form root's controls, as the form shows them
  QPoint FPressAt;
  QPoint FDragBy;
  bool FPressed = false;
  bool FDragging = false;
  // A drag on the empty surface picks what its rectangle touches.
  bool FBanding = false;
  QRect FBand;
  std::vector<TComponent*> FBandBase;  // kept with Ctrl or Shift
  QUndoStack* FUndoStack;
  std::optional<TModuleState> FState;
  bool FUntracked = false;
  std::shared_ptr<bool> FAlive = std::make_shared<bool>(true);
};

}  // namespace korvane::designer
