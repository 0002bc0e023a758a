#include "host/designer/ModuleView.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScopeGuard>
#include <QUndoStack>
#include <algorithm>
#include <utility>
#include <vector>

#include "host/designer/DesignerWindow.h"
#include "host/designer/PaletteImage.h"
#include "host/designer/QtText.h"
#include "host/designer/StoredProperties.h"
#include "platform/controls/Controls.h"
#include "platform/controls/Forms.h"
#include "platform/qt/QtInterface.h"
#include "platform/streaming/Streaming.h"

namespace korvane::designer {

namespace {

// Below a component's picture, its name.
constexpr int kLabelHeight = 16;
constexpr int kLabelWidth = 96;
constexpr int kMargin = 16;

// The picture's square within an item's place (the name is below it).
QRect IconOf(const QRect& Item) {
  return {Item.left() + (kLabelWidth - TModuleView::IconSize) / 2, Item.top(),
          TModuleView::IconSize, TModuleView::IconSize};
}

// Where a component of a class the program lacks stands: its stored Left
// and Top, inside the place of the parent it is stored in.
QPoint PlaceholderAt(const TComponent* C, const QWidget* FormWidget, int Depth = 0) {
  const auto [left, top] = StoredPlace(C);
  QPoint at(left, top);
  const TComponent* parent = C->HasParent() ? C->GetParentComponent() : nullptr;
  if (!parent || Depth > 32)
    return at;
  if (IsPlaceholder(parent))
    return at + PlaceholderAt(parent, FormWidget, Depth + 1);
  const QWidget* w = FormWidget ? qt::WidgetOf(dynamic_cast<const TControl*>(parent)) : nullptr;
  if (w && FormWidget->isAncestorOf(w))
    at += w->mapTo(FormWidget, QPoint());
  return at;
}

// Every component of the module: the root's, and those of the frames
// inside it.
template <class F>
void ForEachComponent(TComponent* Owner, const F& Fn, int Depth = 0) {
  for (int i = 0; Depth <= 32 && i < Owner->ComponentCount(); ++i) {
    TComponent* c = Owner->Components(i);
    Fn(c);
    ForEachComponent(c, Fn, Depth + 1);
  }
}

// A control of a known class that the file stores inside a placeholder
// has its module (or frame) as parent, as a placeholder holds no controls:
// the model keeps its stored Left and Top, and the form would show it
// there. Its widget is put where the file puts it instead, inside the
// placeholder's place; only the picture moves, never the model. A move of
// the control sets its widget back where the model says, so this is done
// again at each rebuild.
void PlaceInsidePlaceholders(TComponent* Root, const QWidget* FormWidget) {
  std::vector<std::pair<TControl*, const TComponent*>> inside;
  ForEachComponent(Root, [&](TComponent* c) {
    if (const TStoredExtras* extras = IsPlaceholder(c) ? StoredExtrasOf(c) : nullptr) {
      for (TComponent* child : extras->Children) {
        if (auto* control = dynamic_cast<TControl*>(child))
          inside.emplace_back(control, c);
      }
    }
  });
  // A placeholder inside a control inside a placeholder stands where that
  // control's widget does: each pass places what the one before moved.
  bool moved = !inside.empty();
  for (int pass = 0; moved && pass < 32; ++pass) {
    moved = false;
    for (const auto& [control, placeholder] : inside) {
      QWidget* w = qt::WidgetOf(control);
      const QWidget* parent = w ? w->parentWidget() : nullptr;
      if (!parent || (parent != FormWidget && !FormWidget->isAncestorOf(parent)))
        continue;
      QPoint at = QPoint(control->Left(), control->Top()) + PlaceholderAt(placeholder, FormWidget);
      if (parent != FormWidget)
        at -= parent->mapTo(FormWidget, QPoint());
      if (w->pos() != at) {
        w->move(at);
        moved = true;
      }
    }
  }
}

// A component of a class the program lacks: a plain box, nothing of what
// its class would show.
void DrawPlaceholderPicture(QPainter& P, const QRect& Icon, const QPalette& Pal) {
  const QRect box = Icon.adjusted(6, 6, -6, -6);
  P.setPen(QPen(Pal.color(QPalette::Dark), 1, Qt::DashLine));
  P.setBrush(Qt::NoBrush);
  P.drawRect(box);
  P.setPen(Pal.color(QPalette::Dark));
  P.drawText(box, Qt::AlignCenter, "?");
}

// A control of a class the program lacks, at its stored bounds: a dashed
// outline over the form's picture (which shows the controls it holds),
// with its name and class at the top left.
void DrawPlaceholderBox(QPainter& P, const TComponent* C, const QRect& Box, bool Selected,
                        const QPalette& Pal) {
  const QRect& box = Box;
  P.setPen(QPen(Pal.color(QPalette::Dark), 1, Qt::DashLine));
  P.setBrush(Qt::NoBrush);
  P.drawRect(box.adjusted(0, 0, -1, -1));
  const QString label = Q(C->Name()) + ": " + Q(std::string(StoredClassNameOf(C)));
  const QRect text = box.adjusted(3, 1, -3, 0);
  P.setPen(Pal.color(QPalette::Dark));
  P.drawText(text, Qt::AlignLeft | Qt::AlignTop,
             P.fontMetrics().elidedText(label, Qt::ElideRight, text.width()));
  if (Selected) {
    P.setPen(QPen(Pal.color(QPalette::Highlight), 2));
    P.drawRect(box.adjusted(-1, -1, 1, 1));
  }
}

}  // namespace

TModuleView::TModuleView(TDesignerWindow& Window, TFormModule& Module,
                         TInterfaceRef<TFormDesigner> Designer)
    : FWindow(Window),
      FModule(Module),
      FDesigner(std::move(Designer)),
      FUndoStack(new QUndoStack(this)) {
  setFocusPolicy(Qt::StrongFocus);
  // The designer outlives the view: a late Modified finds the view gone.
  FDesigner->AddListener([this, alive = std::weak_ptr<bool>(FAlive)](TFormDesigner&) {
    if (alive.lock())
      FWindow.ModuleChanged(*this);
  });
  Rebuild();
}

TModuleView::~TModuleView() = default;

void TModuleView::Rebuild() {
  TComponent* root = FModule.Root.get();
  FItems.clear();
  int width = 0, height = 0;
  if (auto* form = dynamic_cast<TCustomForm*>(root)) {
    if (qt::TQtInterface* ui = qt::QtInterface()) {
      ui->Attach(*form);
      if (QWidget* w = qt::WidgetOf(form)) {
        PlaceInsidePlaceholders(form, w);
        FFormImage = w->grab();
      }
    }
    width = FFormImage.isNull() ? form->Width() : FFormImage.width();
    height = FFormImage.isNull() ? form->Height() : FFormImage.height();
  } else if (auto* module = dynamic_cast<TDataModule*>(root)) {
    width = module->Width();
    height = module->Height();
  }
  FItems.reserve(static_cast<std::size_t>(root->ComponentCount()));
  // A form's controls where the form shows them, to be picked and moved;
  // the non-visual components after them, drawn on top.
  const QWidget* formWidget = qt::WidgetOf(dynamic_cast<TControl*>(root));
  for (int i = 0; formWidget && i < root->ComponentCount(); ++i) {
    const auto* control = dynamic_cast<const TControl*>(root->Components(i));
    const QWidget* w = control ? qt::WidgetOf(control) : nullptr;
    if (w && w->isVisibleTo(formWidget))
      FItems.push_back(
          {root->Components(i), QRect(w->mapTo(formWidget, QPoint()), w->size()), true});
  }
  for (int i = 0; i < root->ComponentCount(); ++i) {
    TComponent* c = root->Components(i);
    if (dynamic_cast<TControl*>(c))
      continue;
    // A placeholder names its class below its name; one that stores a size
    // (a control of a class the program lacks) is outlined at its bounds.
    const bool placeholder = IsPlaceholder(c);
    const QPoint at =
        placeholder ? PlaceholderAt(c, formWidget) : QPoint(c->DesignLeft(), c->DesignTop());
    const auto [boxWidth, boxHeight] = placeholder ? StoredSize(c) : std::pair{0, 0};
    const bool box = boxWidth > 0 && boxHeight > 0;
    const QRect rect = box ? QRect(at, QSize(boxWidth, boxHeight))
                           : QRect(at.x() - (kLabelWidth - IconSize) / 2, at.y(), kLabelWidth,
                                   IconSize + kLabelHeight * (placeholder ? 2 : 1));
    FItems.push_back({c, rect, false, box});
    // An outline lies on the form's picture: no margin beyond it.
    width = std::max(width, rect.right() + (box ? 1 : kMargin));
    height = std::max(height, rect.bottom() + (box ? 1 : kMargin));
  }
  // The selection keeps the components that are still there.
  std::erase_if(FSelection,
                [this](TComponent* c) { return !ItemOf(c) && c != FModule.Root.get(); });
  setMinimumSize(std::max(width, 200), std::max(height, 150));
  resize(minimumSize());
  update();
}

const TModuleView::TItem* TModuleView::ItemOf(const TComponent* Component) const {
  for (const TItem& item : FItems) {
    if (item.Component == Component)
      return &item;
  }
  return nullptr;
}

QRect TModuleView::ItemRect(const TComponent* Component) const {
  const TItem* item = ItemOf(Component);
  return item ? item->Rect : QRect();
}

QRect TModuleView::TItem::PickRect() const {
  return Control || Box ? Rect : IconOf(Rect);
}

TComponent* TModuleView::ComponentAt(QPoint At) const {
  // The last drawn is on top; of the controls (and the outlined
  // placeholders among them), the innermost.
  const TItem* control = nullptr;
  for (auto it = FItems.rbegin(); it != FItems.rend(); ++it) {
    const bool bounded = it->Control || it->Box;
    if (!bounded && IconOf(it->Rect).contains(At))
      return it->Component;
    if (bounded && it->Rect.contains(At) &&
        (!control ||
         it->Rect.width() * it->Rect.height() < control->Rect.width() * control->Rect.height()))
      control = &*it;
  }
  return control ? control->Component : nullptr;
}

void TModuleView::Select(const std::vector<TComponent*>& Components) {
  FSelection = Components;
  std::vector<TPersistent*> selection(Components.begin(), Components.end());
  FDesigner->SetSelection(selection);
  update();
  FWindow.SelectionChanged(*this);
}

void TModuleView::paintEvent(QPaintEvent* Event) {
  QPainter p(this);
  const auto band = qScopeGuard([&] {
    if (FBanding && !FBand.isEmpty()) {
      p.setPen(QPen(palette().color(QPalette::Highlight), 1, Qt::DashLine));
      p.setBrush(Qt::NoBrush);
      p.drawRect(FBand);
    }
  });
  p.fillRect(Event->rect(), Qt::white);
  if (!FFormImage.isNull())
    p.drawPixmap(0, 0, FFormImage);
  const QRect exposed = Event->rect();
  QFont font = p.font();
  font.setPixelSize(11);
  p.setFont(font);
  const QPalette pal = palette();
  for (const TItem& item : FItems) {
    const bool selected =
        std::find(FSelection.begin(), FSelection.end(), item.Component) != FSelection.end();
    if (item.Control) {
      if (selected) {
        p.setPen(QPen(pal.color(QPalette::Highlight), 2, FDragging ? Qt::DashLine : Qt::SolidLine));
        p.drawRect(item.Rect.translated(FDragging ? FDragBy : QPoint()).adjusted(-1, -1, 1, 1));
      }
      continue;
    }
    if (!item.Rect.intersects(exposed))
      continue;
    if (item.Box) {
      DrawPlaceholderBox(p, item.Component,
                         item.Rect.translated(FDragging && selected ? FDragBy : QPoint()), selected,
                         pal);
      continue;
    }
    QRect icon = IconOf(item.Rect);
    if (FDragging && selected)
      icon.translate(FDragBy);
    p.fillRect(icon, pal.color(QPalette::Button));
    p.setPen(pal.color(QPalette::Light));
    p.drawLine(icon.topLeft(), icon.topRight());
    p.drawLine(icon.topLeft(), icon.bottomLeft());
    p.setPen(pal.color(QPalette::Dark));
    p.drawLine(icon.bottomLeft(), icon.bottomRight());
    p.drawLine(icon.topRight(), icon.bottomRight());
    const bool placeholder = IsPlaceholder(item.Component);
    if (placeholder) {
      DrawPlaceholderPicture(p, icon, pal);
    } else {
      const QPixmap image = PaletteImage(item.Component->ClassType());
      p.drawPixmap(icon.center() - QPoint(image.width() / 2, image.height() / 2) + QPoint(1, 1),
                   image);
    }
    p.setPen(Qt::black);
    const QRect label(icon.center().x() - kLabelWidth / 2, icon.bottom() + 1, kLabelWidth,
                      kLabelHeight);
    p.drawText(label, Qt::AlignHCenter | Qt::AlignTop, Q(item.Component->Name()));
    if (placeholder) {
      p.setPen(pal.color(QPalette::Dark));
      p.drawText(label.translated(0, kLabelHeight), Qt::AlignHCenter | Qt::AlignTop,
                 Q(std::string(StoredClassNameOf(item.Component))));
    }
    if (selected) {
      p.setPen(QPen(pal.color(QPalette::Highlight), 2));
      p.drawRect(icon.adjusted(-2, -2, 2, 2));
    }
  }
}

void TModuleView::mousePressEvent(QMouseEvent* Event) {
  setFocus();
  if (Event->button() != Qt::LeftButton)
    return;
  TComponent* hit = ComponentAt(Event->position().toPoint());
  if (!hit) {
    if (TClass armed = FWindow.ArmedClass()) {
      FWindow.SetCurrentView(this);
      FWindow.AddComponent(armed, Event->position().toPoint());
      return;
    }
    // The module itself, as its own properties show in the panel, unless
    // a drag from here picks components.
    FBanding = true;
    FPressAt = Event->position().toPoint();
    FBand = QRect(FPressAt, QSize());
    FBandBase.clear();
    if (Event->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier))
      FBandBase = FSelection;
    else
      Select({FModule.Root.get()});
    return;
  }
  const bool selected = std::find(FSelection.begin(), FSelection.end(), hit) != FSelection.end();
  if (Event->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier)) {
    std::vector<TComponent*> s = FSelection;
    if (selected)
      std::erase(s, hit);
    else
      s.push_back(hit);
    Select(s);
  } else if (!selected) {
    Select({hit});
  }
  FPressed = true;
  FPressAt = Event->position().toPoint();
}

void TModuleView::mouseMoveEvent(QMouseEvent* Event) {
  if (FBanding) {
    FBand = QRect(FPressAt, Event->position().toPoint()).normalized();
    std::vector<TComponent*> picked = FBandBase;
    std::erase(picked, FModule.Root.get());
    for (const TItem& item : FItems) {
      if (item.PickRect().intersects(FBand) &&
          std::find(picked.begin(), picked.end(), item.Component) == picked.end())
        picked.push_back(item.Component);
    }
    if (picked.empty())
      picked.push_back(FModule.Root.get());
    if (picked != FSelection)
      Select(picked);
    update();
    return;
  }
  if (!FPressed)
    return;
  const QPoint by = Event->position().toPoint() - FPressAt;
  if (!FDragging && by.manhattanLength() < QApplication::startDragDistance())
    return;
  FDragging = true;
  FDragBy = by;
  update();
}

void TModuleView::mouseReleaseEvent(QMouseEvent* Event) {
  if (Event->button() != Qt::LeftButton)
    return;
  if (FBanding) {
    FBanding = false;
    FBand = {};
    update();
    return;
  }
  const bool moved = FDragging && FDragBy != QPoint();
  const QPoint by = FDragBy;
  FPressed = FDragging = false;
  FDragBy = {};
  if (!moved) {
    update();
    return;
  }
  FWindow.SetCurrentView(this);
  FWindow.MoveSelection(by.x(), by.y());
}

void TModuleView::mouseDoubleClickEvent(QMouseEvent* Event) {
  if (TComponent* hit = ComponentAt(Event->position().toPoint())) {
    FPressed = FDragging = false;
    FWindow.EditComponent(hit);
  }
}

void TModuleView::contextMenuEvent(QContextMenuEvent* Event) {
  TComponent* hit = ComponentAt(Event->pos());
  if (!hit)
    return;
  if (std::find(FSelection.begin(), FSelection.end(), hit) == FSelection.end())
    Select({hit});
  QMenu menu(this);
  const std::vector<std::string> verbs = FWindow.Verbs(hit);
  for (std::size_t i = 0; i < verbs.size(); ++i) {
    menu.addAction(Q(verbs[i]), [this, hit, i] { FWindow.ExecuteVerb(hit, static_cast<int>(i)); });
  }
  if (!verbs.empty())
    menu.addSeparator();
  if (IsOpener(hit))
    menu.addAction("Test &open", [this] { FWindow.TestOpen(); });
  menu.addAction("&Delete", [this] { FWindow.DeleteSelection(); });
  menu.exec(Event->globalPos());
}

void TModuleView::keyPressEvent(QKeyEvent* Event) {
  if (Event->key() == Qt::Key_Delete) {
    FWindow.DeleteSelection();
    return;
  }
  const int step = Event->modifiers() & Qt::ShiftModifier ? GridStep : 1;
  switch (Event->key()) {
    case Qt::Key_Left:
      FWindow.MoveSelection(-step, 0);
      return;
    case Qt::Key_Right:
      FWindow.MoveSelection(step, 0);
      return;
    case Qt::Key_Up:
      FWindow.MoveSelection(0, -step);
      return;
    case Qt::Key_Down:
      FWindow.MoveSelection(0, step);
      return;
    default:
      break;
  }
  QWidget::keyPressEvent(Event);
}

void TModuleView::focusInEvent(QFocusEvent* Event) {
  FWindow.SetCurrentView(this);
  QWidget::focusInEvent(Event);
}

}  // namespace korvane::designer
