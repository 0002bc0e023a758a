#include "host/designer/DesignerWindow.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QSplitter>
#include <QStatusBar>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <map>

#include "platform/controls/Controls.h"
#include "platform/controls/Forms.h"
#include "platform/controls/Graphics.h"
#include "platform/core/Resources.h"
#include "platform/core/Scopes.h"
#include "platform/designtime/DesignEditors.h"
#include "platform/qt/QtInterface.h"

namespace korvane::designer {

namespace {

// A component's picture on the surface: the palette image in a raised
// square, its name below.
constexpr int kIconSize = 28;
constexpr int kLabelHeight = 16;
constexpr int kLabelWidth = 96;
constexpr int kMargin = 16;
// Sub-properties unfold this deep (a font's style set, say).
constexpr int kMaxDepth = 3;

// The picture's square within an item's place (the name is below it).
QRect IconOf(const QRect& Item) {
  return {Item.left() + (kLabelWidth - kIconSize) / 2, Item.top(), kIconSize, kIconSize};
}

QString Q(const std::string& Text) {
  return QString::fromStdString(Text);
}

std::string S(const QString& Text) {
  return Text.toStdString();
}

// A bitmap as it is, every pixel opaque.
QImage ImageOf(const TBitmap& Bitmap) {
  QImage image(Bitmap.Width(), Bitmap.Height(), QImage::Format_RGB32);
  for (int y = 0; y < Bitmap.Height(); ++y) {
    for (int x = 0; x < Bitmap.Width(); ++x) {
      const TColor c = Bitmap.Pixel(x, y);
      image.setPixel(x, y, qRgb(RedOf(c), GreenOf(c), BlueOf(c)));
    }
  }
  return image;
}

// A stand-in for a class without a palette image: its name's first letters
// in a box.
QPixmap DrawnImage(TClass ComponentClass) {
  QPixmap pixmap(24, 24);
  pixmap.fill(Qt::white);
  QPainter p(&pixmap);
  p.setPen(QColor(0, 0, 128));
  p.drawRect(1, 1, 21, 21);
  std::string name = ComponentClass->Name;
  if (name.size() > 1 && name[0] == 'T')
    name.erase(0, 1);
  QFont font = p.font();
  font.setPixelSize(9);
  font.setBold(true);
  p.setFont(font);
  p.drawText(QRect(1, 1, 22, 22), Qt::AlignCenter, Q(name.substr(0, 3)));
  return pixmap;
}

// The value delegate: a line or a list of the editor's values, committed
// through the property editor.
class TValueDelegate : public QStyledItemDelegate {
 public:
  TValueDelegate(TInspector& Inspector, QObject* Parent)
      : QStyledItemDelegate(Parent), FInspector(Inspector) {}

  QWidget* createEditor(QWidget* Parent, const QStyleOptionViewItem&,
                        const QModelIndex& Index) const override {
    TPropertyEditor* editor = EditorAt(Index);
    if (!editor)
      return nullptr;
    const TPropertyAttributes attrs = editor->GetAttributes();
    if (attrs.Contains(paValueList)) {
      auto* box = new QComboBox(Parent);
      box->setEditable(!attrs.Contains(paReadOnly));
      QStringList values;
      editor->GetValues([&values](const std::string& v) { values << Q(v); });
      if (attrs.Contains(paSortList))
        values.sort(Qt::CaseInsensitive);
      box->addItems(values);
      return box;
    }
    if (attrs.Contains(paReadOnly))
      return nullptr;
    auto* line = new QLineEdit(Parent);
    line->setMaxLength(std::max(1, editor->GetEditLimit()));
    return line;
  }
  void setEditorData(QWidget* Widget, const QModelIndex& Index) const override {
    const QString value = Index.data(Qt::DisplayRole).toString();
    if (auto* box = qobject_cast<QComboBox*>(Widget)) {
      const int at = box->findText(value);
      if (at >= 0)
        box->setCurrentIndex(at);
      else if (box->isEditable())
        box->setEditText(value);
    } else if (auto* line = qobject_cast<QLineEdit*>(Widget)) {
      line->setText(value);
    }
  }
  void setModelData(QWidget* Widget, QAbstractItemModel*, const QModelIndex& Index) const override {
    TPropertyEditor* editor = EditorAt(Index);
    if (!editor)
      return;
    QString text;
    if (auto* box = qobject_cast<QComboBox*>(Widget))
      text = box->currentText();
    else if (auto* line = qobject_cast<QLineEdit*>(Widget))
      text = line->text();
    if (text != Index.data(Qt::DisplayRole).toString())
      FInspector.SetValue(*editor, S(text));
  }

 private:
  TPropertyEditor* EditorAt(const QModelIndex& Index) const {
    auto* tree = qobject_cast<const QTreeWidget*>(parent());
    return tree ? FInspector.EditorOf(tree->itemFromIndex(Index)) : nullptr;
  }
  TInspector& FInspector;
};

QTreeWidget* MakeTree(QWidget* Parent) {
  auto* tree = new QTreeWidget(Parent);
  tree->setColumnCount(3);
  tree->setHeaderLabels({"Property", "Value", ""});
  tree->header()->setStretchLastSection(false);
  tree->header()->setSectionResizeMode(0, QHeaderView::Interactive);
  tree->header()->setSectionResizeMode(1, QHeaderView::Stretch);
  tree->header()->setSectionResizeMode(2, QHeaderView::Fixed);
  tree->header()->resizeSection(0, 120);
  tree->header()->resizeSection(2, 24);
  tree->setEditTriggers(QAbstractItemView::AllEditTriggers);
  tree->setRootIsDecorated(true);
  tree->setUniformRowHeights(true);
  return tree;
}

}  // namespace

QPixmap PaletteImage(TClass ComponentClass) {
  static std::map<TClass, QPixmap> cache;
  auto found = cache.find(ComponentClass);
  if (found != cache.end())
    return found->second;
  const std::string name = UpperCase(ComponentClass->Name);
  const bool packaged = FindResource(rtBitmap, name).has_value();
  if (packaged) {
    try {
      TBitmap bitmap;
      bitmap.LoadFromResourceName(name);
      return QPixmap::fromImage(ImageOf(bitmap));
    } catch (const EInvalidGraphic&) {
      // A bad palette image: the class is still shown, with a stand-in.
    }
  }
  // Only drawn images are kept: a package's class, and its bitmap, go when
  // the package is released.
  const QPixmap drawn = DrawnImage(ComponentClass);
  if (!packaged)
    cache.emplace(ComponentClass, drawn);
  return drawn;
}

// ---------------------------------------------------------------------------
// TModuleView

TModuleView::TModuleView(TDesignerWindow& Window, TFormModule& Module,
                         TInterfaceRef<TFormDesigner> Designer)
    : FWindow(Window), FModule(Module), FDesigner(std::move(Designer)) {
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
      if (QWidget* w = qt::WidgetOf(form))
        FFormImage = w->grab();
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
    const QRect rect(c->DesignLeft() - (kLabelWidth - kIconSize) / 2, c->DesignTop(), kLabelWidth,
                     kIconSize + kLabelHeight);
    FItems.push_back({c, rect, false});
    width = std::max(width, rect.right() + kMargin);
    height = std::max(height, rect.bottom() + kMargin);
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

TComponent* TModuleView::ComponentAt(QPoint At) const {
  // The last drawn is on top; of the controls, the innermost.
  const TItem* control = nullptr;
  for (auto it = FItems.rbegin(); it != FItems.rend(); ++it) {
    if (!it->Control && IconOf(it->Rect).contains(At))
      return it->Component;
    if (it->Control && it->Rect.contains(At) &&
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
    const QPixmap image = PaletteImage(item.Component->ClassType());
    p.drawPixmap(icon.center() - QPoint(image.width() / 2, image.height() / 2) + QPoint(1, 1),
                 image);
    p.setPen(Qt::black);
    p.drawText(
        QRect(icon.center().x() - kLabelWidth / 2, icon.bottom() + 1, kLabelWidth, kLabelHeight),
        Qt::AlignHCenter | Qt::AlignTop, Q(item.Component->Name()));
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
    // The module itself, as its own properties show in the inspector.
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
  const bool moved = FDragging && FDragBy != QPoint();
  const QPoint by = FDragBy;
  FPressed = FDragging = false;
  FDragBy = {};
  if (!moved) {
    update();
    return;
  }
  for (TComponent* c : FSelection) {
    if (c == FModule.Root.get())
      continue;
    if (auto* control = dynamic_cast<TControl*>(c)) {
      control->SetBounds(control->Left() + by.x(), control->Top() + by.y(), control->Width(),
                         control->Height());
    } else {
      c->SetDesignLeft(std::max(0, c->DesignLeft() + by.x()));
      c->SetDesignTop(std::max(0, c->DesignTop() + by.y()));
    }
  }
  FDesigner->Modified();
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
  QWidget::keyPressEvent(Event);
}

// ---------------------------------------------------------------------------
// TInspector

TInspector::TInspector(TDesignerWindow& Window) : FWindow(Window) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(2, 2, 2, 2);
  FTitle = new QLabel(this);
  layout->addWidget(FTitle);
  auto* tabs = new QTabWidget(this);
  FProperties = MakeTree(tabs);
  FEvents = MakeTree(tabs);
  tabs->addTab(FProperties, "Properties");
  tabs->addTab(FEvents, "Events");
  layout->addWidget(tabs);
  for (QTreeWidget* tree : {FProperties, FEvents})
    tree->setItemDelegate(new TValueDelegate(*this, tree));
}

TInspector::~TInspector() = default;

void TInspector::Show(TModuleView* View) {
  FView = View;
  FProperties->clear();
  FEvents->clear();
  FEditors.clear();
  if (!View || View->Selection().empty()) {
    FTitle->setText(View ? Q(View->Module().Root->Name()) : QString());
    return;
  }
  const std::vector<TComponent*>& selection = View->Selection();
  FTitle->setText(selection.size() == 1 ? Q(selection[0]->Name() + ": " + selection[0]->ClassName())
                                        : QString("%1 components").arg(selection.size()));
  std::vector<TPersistent*> objects(selection.begin(), selection.end());
  IFormDesignerRef designer = View->DesignerRef();
  for (auto& editor : GetComponentProperties(designer, objects)) {
    QTreeWidget* tree = editor->GetPropInfo()->Kind() == TPropKind::Event ? FEvents : FProperties;
    AddRow(tree, nullptr, std::move(editor), 0);
  }
}

void TInspector::AddRow(QTreeWidget* Tree, QTreeWidgetItem* Parent,
                        std::unique_ptr<TPropertyEditor> Editor, int Depth) {
  auto* item = Parent ? new QTreeWidgetItem(Parent) : new QTreeWidgetItem(Tree);
  item->setText(0, Q(Editor->GetName()));
  item->setText(1, Editor->AllEqual() ? Q(Editor->GetValue()) : QString());
  const TPropertyAttributes attrs = Editor->GetAttributes();
  item->setData(0, Qt::UserRole, static_cast<qulonglong>(FEditors.size()));
  const bool editable = attrs.Contains(paValueList) || !attrs.Contains(paReadOnly);
  item->setFlags(editable ? item->flags() | Qt::ItemIsEditable
                          : item->flags() & ~Qt::ItemIsEditable);
  TPropertyEditor* editor = Editor.get();
  FEditors.push_back(std::move(Editor));
  if (attrs.Contains(paDialog)) {
    auto* button = new QToolButton(Tree);
    button->setText("...");
    button->setToolTip("Edit " + item->text(0));
    QObject::connect(button, &QToolButton::clicked, button, [this, editor] { EditValue(*editor); });
    Tree->setItemWidget(item, 2, button);
  }
  if (attrs.Contains(paSubProperties) && Depth < kMaxDepth) {
    editor->GetProperties([&](std::unique_ptr<TPropertyEditor> Sub) {
      AddRow(Tree, item, std::move(Sub), Depth + 1);
    });
  }
}

TPropertyEditor* TInspector::EditorOf(const QTreeWidgetItem* Item) const {
  if (!Item)
    return nullptr;
  const auto index = Item->data(0, Qt::UserRole).toULongLong();
  return index < FEditors.size() ? FEditors[index].get() : nullptr;
}

QTreeWidgetItem* TInspector::FindRow(const std::string& Name, bool Events) const {
  const auto found =
      (Events ? FEvents : FProperties)->findItems(Q(Name), Qt::MatchExactly | Qt::MatchRecursive);
  return found.isEmpty() ? nullptr : found.front();
}

bool TInspector::SetValue(TPropertyEditor& Editor, const std::string& Text) {
  try {
    Editor.SetValue(Text);
    return true;
  } catch (const Exception& e) {
    FWindow.ShowError(e.Message());
    return false;
  }
}

void TInspector::EditValue(TPropertyEditor& Editor) {
  const TDesignerWindow::TModalGuard guard(FWindow);
  try {
    Editor.Edit();
  } catch (const Exception& e) {
    FWindow.ShowError(e.Message());
  }
  // The dialog may have changed nothing: show the values it left.
  QTimer::singleShot(0, this, [this] { Refresh(); });
}

// ---------------------------------------------------------------------------
// TDesignerWindow

TDesignerWindow::TDesignerWindow(TDesignerSession& Session) : FSession(Session) {
  AskToSave = [this](TModuleView& View) {
    return QMessageBox::question(
        this, "Korvane Designer", Q("Save the changes to " + View.Module().FileName + "?"),
        QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, QMessageBox::Save);
  };
  ShowError = [this](const std::string& Message) {
    QMessageBox::critical(this, "Korvane Designer", Q(Message));
  };
  ShowReport = [this](const TTestOpenResult& Result) {
    QDialog dialog(this);
    dialog.setWindowTitle("Test open");
    auto* layout = new QVBoxLayout(&dialog);
    auto* text = new QPlainTextEdit(&dialog);
    text->setReadOnly(true);
    text->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    text->setPlainText(Q(Result.Report + (Result.Messages.empty() ? "" : "\n" + Result.Messages)));
    layout->addWidget(text);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, &dialog);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(buttons);
    dialog.resize(720, 360);
    dialog.exec();
  };

  auto* central = new QWidget(this);
  auto* layout = new QVBoxLayout(central);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(BuildPalette());
  auto* splitter = new QSplitter(central);
  FInspector = new TInspector(*this);
  splitter->addWidget(FInspector);
  FTabs = new QTabWidget(splitter);
  splitter->addWidget(FTabs);
  splitter->setStretchFactor(1, 1);
  splitter->setSizes({300, 700});
  layout->addWidget(splitter, 1);
  setCentralWidget(central);

  for (const auto& module : FSession.Modules().Modules()) {
    auto designer = FSession.Modules().DesignerOf(*module);
    auto* scroll = new QScrollArea(FTabs);
    auto* view = new TModuleView(*this, *module, designer);
    scroll->setWidget(view);
    scroll->setBackgroundRole(QPalette::Dark);
    FTabs->addTab(scroll, QString());
    FViews.push_back(view);
  }
  QObject::connect(FTabs, &QTabWidget::currentChanged, this, [this] {
    UpdateTitles();
    FInspector->Show(CurrentView());
  });
  BuildMenus();
  UpdateTitles();
  FInspector->Show(CurrentView());
  const std::string package = FSession.Package().FileName();
  auto* packageLabel = new QLabel(Q("Package " + package.substr(package.find_last_of('/') + 1) +
                                    " (" + FSession.Package().Description() + ")"),
                                  this);
  packageLabel->setToolTip(Q(package));
  statusBar()->addWidget(packageLabel);
  resize(1100, 680);
}

TDesignerWindow::~TDesignerWindow() {
  // The inspector's editors refer to the components: they go first.
  FInspector->Clear();
}

void TDesignerWindow::ShowNow() {
  show();
  QApplication::processEvents();
}

QWidget* TDesignerWindow::BuildPalette() {
  auto* palette = new QTabWidget(this);
  FPaletteButtons = new QButtonGroup(this);
  FPaletteButtons->setExclusive(false);
  for (const TPalettePage& page : FSession.PalettePages()) {
    auto* row = new QWidget(palette);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(4, 2, 4, 2);
    layout->setSpacing(2);
    for (TClass c : page.Classes) {
      auto* button = new QToolButton(row);
      button->setIcon(QIcon(PaletteImage(c)));
      button->setIconSize(QSize(24, 24));
      button->setCheckable(true);
      button->setAutoRaise(true);
      button->setToolTip(c->Name);
      button->setObjectName(c->Name);
      FPaletteButtons->addButton(button);
      QObject::connect(button, &QToolButton::toggled, this, [this, c](bool On) {
        if (On)
          Arm(c);
        else if (FArmed == c)
          Arm(nullptr);
      });
      layout->addWidget(button);
    }
    layout->addStretch(1);
    palette->addTab(row, Q(page.Name));
  }
  palette->setMaximumHeight(72);
  return palette;
}

void TDesignerWindow::BuildMenus() {
  QMenu* file = menuBar()->addMenu("&File");
  file->addAction("&Save", QKeySequence::Save, this, [this] {
    if (TModuleView* v = CurrentView())
      Save(*v);
  });
  file->addAction("Save &As...", QKeySequence::SaveAs, this, [this] {
    TModuleView* v = CurrentView();
    if (!v)
      return;
    QString filter;
    const QString text = "Text form file (*.dfm)", binary = "Binary form file (*.dfm)";
    const QString name = QFileDialog::getSaveFileName(this, "Save As", Q(v->Module().FileName),
                                                      text + ";;" + binary, &filter);
    if (!name.isEmpty())
      SaveAs(*v, S(name), filter == binary ? TFormFormat::Binary : TFormFormat::Text);
  });
  file->addSeparator();
  file->addAction("&Close", QKeySequence::Quit, this, [this] { close(); });
  QMenu* component = menuBar()->addMenu("&Component");
  component->addAction("Test &open", QKeySequence("Ctrl+T"), this, [this] { TestOpen(); });
  // The Delete key deletes only on a module's surface (TModuleView), not
  // in the inspector.
  component->addAction("&Delete", this, [this] { DeleteSelection(); });
}

TModuleView* TDesignerWindow::CurrentView() const {
  const int at = FTabs->currentIndex();
  return at >= 0 && at < static_cast<int>(FViews.size()) ? FViews[static_cast<std::size_t>(at)]
                                                         : nullptr;
}

void TDesignerWindow::SetCurrentView(TModuleView* View) {
  const auto it = std::find(FViews.begin(), FViews.end(), View);
  if (it != FViews.end())
    FTabs->setCurrentIndex(static_cast<int>(it - FViews.begin()));
}

TModuleView* TDesignerWindow::ViewOf(const TComponent* Component) const {
  const TFormModule* module = FSession.ModuleOf(Component);
  for (TModuleView* v : FViews) {
    if (&v->Module() == module)
      return v;
  }
  return nullptr;
}

void TDesignerWindow::SelectComponent(TComponent* Component) {
  if (TModuleView* v = ViewOf(Component)) {
    SetCurrentView(v);
    v->Select({Component});
  }
}

void TDesignerWindow::SelectionChanged(TModuleView& View) {
  if (&View == CurrentView())
    FInspector->Show(&View);
}

std::vector<std::string> TDesignerWindow::Verbs(TComponent* Component) {
  std::vector<std::string> verbs;
  TModuleView* v = ViewOf(Component);
  if (!v)
    return verbs;
  const auto editor = CreateComponentEditor(Component, v->DesignerRef());
  for (int i = 0; i < editor->GetVerbCount(); ++i)
    verbs.push_back(editor->GetVerb(i));
  return verbs;
}

void TDesignerWindow::ExecuteVerb(TComponent* Component, int Index) {
  TModuleView* v = ViewOf(Component);
  if (!v)
    return;
  const TModalGuard guard(*this);
  try {
    CreateComponentEditor(Component, v->DesignerRef())->ExecuteVerb(Index);
  } catch (const Exception& e) {
    ShowError(e.Message());
  }
  ScheduleRefresh();
}

void TDesignerWindow::EditComponent(TComponent* Component) {
  TModuleView* v = ViewOf(Component);
  if (!v)
    return;
  const TModalGuard guard(*this);
  try {
    CreateComponentEditor(Component, v->DesignerRef())->Edit();
  } catch (const Exception& e) {
    ShowError(e.Message());
  }
  ScheduleRefresh();
}

void TDesignerWindow::DeleteSelection() {
  TModuleView* v = CurrentView();
  if (!v)
    return;
  std::vector<TComponent*> doomed = v->Selection();
  std::erase(doomed, v->Module().Root.get());
  if (doomed.empty())
    return;
  // Nothing may keep a component about to go: the inspector's editors and
  // the selection let go first.
  FInspector->Clear();
  v->Select({});
  try {
    for (TComponent* c : doomed)
      v->Designer().DeleteComponent(c);
  } catch (const Exception& e) {
    ShowError(e.Message());
  }
  v->Rebuild();
}

TComponent* TDesignerWindow::AddComponent(TClass ComponentClass, QPoint At) {
  TModuleView* v = CurrentView();
  if (!v)
    return nullptr;
  Arm(nullptr);
  TComponent* c = nullptr;
  try {
    c = v->Designer().CreateComponent(ComponentClass);
  } catch (const Exception& e) {
    ShowError(e.Message());
    return nullptr;
  }
  c->SetDesignLeft(std::max(0, At.x() - kIconSize / 2));
  c->SetDesignTop(std::max(0, At.y() - kIconSize / 2));
  v->Designer().Modified();
  v->Rebuild();
  v->Select({c});
  return c;
}

void TDesignerWindow::Arm(TClass ComponentClass) {
  FArmed = ComponentClass;
  for (QAbstractButton* b : FPaletteButtons->buttons()) {
    const bool on = ComponentClass && b->objectName() == ComponentClass->Name;
    if (b->isChecked() != on) {
      const QSignalBlocker block(b);
      b->setChecked(on);
    }
  }
}

bool TDesignerWindow::Save(TModuleView& View) {
  try {
    View.Designer().Save();
  } catch (const Exception& e) {
    ShowError(e.Message());
    return false;
  }
  UpdateTitles();
  statusBar()->showMessage(Q("Saved " + View.Module().FileName), 5000);
  return true;
}

bool TDesignerWindow::SaveAs(TModuleView& View, const std::string& FileName, TFormFormat Format) {
  TFormModule& m = View.Module();
  const std::string oldName = m.FileName;
  const TFormFormat oldFormat = m.Format;
  const bool oldHeader = m.ResourceHeader;
  m.FileName = FileName;
  if (m.Format != Format) {
    m.Format = Format;
    m.ResourceHeader = false;
  }
  if (!Save(View)) {
    m.FileName = oldName;
    m.Format = oldFormat;
    m.ResourceHeader = oldHeader;
    return false;
  }
  return true;
}

void TDesignerWindow::TestOpen() {
  TModuleView* v = CurrentView();
  if (!v)
    return;
  TComponent* opener = nullptr;
  for (TComponent* c : v->Selection()) {
    if (IsOpener(c))
      opener = c;
  }
  if (!opener) {
    ShowError("Select a TVYXKorvane to test its opening");
    return;
  }
  TTestOpenResult result;
  try {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const TScopeExit restore([] { QApplication::restoreOverrideCursor(); });
    result = FSession.TestOpen(opener);
  } catch (const Exception& e) {
    ShowError(e.Message());
    return;
  }
  ShowReport(result);
}

void TDesignerWindow::UpdateTitles() {
  for (std::size_t i = 0; i < FViews.size(); ++i) {
    TModuleView* v = FViews[i];
    const std::string name = v->Module().Root->Name() + (v->Designer().IsModified() ? "*" : "");
    FTabs->setTabText(static_cast<int>(i), Q(name));
    FTabs->setTabToolTip(static_cast<int>(i), Q(v->Module().FileName));
  }
  TModuleView* v = CurrentView();
  setWindowTitle(
      v ? Q(v->Module().FileName + (v->Designer().IsModified() ? "*" : "") + " - Korvane Designer")
        : QString("Korvane Designer"));
}

void TDesignerWindow::ModuleChanged(TModuleView& /*View*/) {
  UpdateTitles();
  ScheduleRefresh();
}

void TDesignerWindow::ScheduleRefresh() {
  if (FRefreshPending)
    return;
  FRefreshPending = true;
  // Not now: the change may come from inside an editor of the inspector,
  // whose row a refresh would take away under it.
  QTimer::singleShot(0, this, [this] {
    FRefreshPending = false;
    if (FModalDepth > 0) {
      // A dialog's loop runs this: the editor that shows the dialog, and
      // the rows that it came from, must stay until it returns.
      FRefreshAfterModal = true;
      return;
    }
    for (TModuleView* v : FViews)
      v->Rebuild();
    FInspector->Show(CurrentView());
    UpdateTitles();
  });
}

TDesignerWindow::TModalGuard::TModalGuard(TDesignerWindow& Window) : FWindow(Window) {
  ++FWindow.FModalDepth;
}

TDesignerWindow::TModalGuard::~TModalGuard() {
  if (--FWindow.FModalDepth == 0 && std::exchange(FWindow.FRefreshAfterModal, false))
    FWindow.ScheduleRefresh();
}

void TDesignerWindow::closeEvent(QCloseEvent* Event) {
  for (TModuleView* v : FViews) {
    if (!v->Designer().IsModified())
      continue;
    SetCurrentView(v);
    const int answer = AskToSave(*v);
    if (answer == QMessageBox::Cancel || (answer == QMessageBox::Save && !Save(*v))) {
      Event->ignore();
      return;
    }
  }
  Event->accept();
}

}  // namespace korvane::designer
