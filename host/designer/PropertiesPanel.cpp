/*
 * Shows the properties and events of the selected components as two trees and writes edits back
 * through property editors. Show rebuilds both trees: it gathers the editors, AddRow makes a row
 * for each, and FEditors owns them while the row keeps its editor's index there. A typed or picked
 * value goes from the delegate to SetValue; a dialog or a list of lines starts in EditValue.
 * Either way the window runs the change as a transaction. Rows and editors last only until the
 * next Show, so the refresh after a dialog is posted to the event loop.
 */
#include "host/designer/PropertiesPanel.h"

#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "host/designer/DesignerWindow.h"
#include "host/designer/ModuleView.h"
#include "host/designer/QtText.h"
#include "host/designer/StoredProperties.h"
#include "platform/designtime/DesignEditors.h"
#include "platform/streaming/Streaming.h"

namespace korvane::designer {

namespace {

// Sub-properties unfold this deep (a font's style set, say).
constexpr int kMaxDepth = 3;

// One list for the whole program, built at its first use, so a source can be added before any
// panel exists.
std::vector<TLinesSource>& LinesSources() {
  static std::vector<TLinesSource> sources;
  return sources;
}

// The path of a row for keeping the place: "Font.Style".
QString RowPath(const QTreeWidgetItem* Item) {
  // Built from the row upwards, each parent put in front; no row gives an empty path.
  QString path;
  for (; Item; Item = Item->parent())
    path = path.isEmpty() ? Item->text(0) : Item->text(0) + '.' + path;
  return path;
}

// Follows a path from RowPath down the tree and stops at the deepest row still there: "Font.Style"
// gives the Font row when Font no longer has a Style. Null when even the first part is missing.
QTreeWidgetItem* RowAt(QTreeWidget* Tree, const QString& Path) {
  QTreeWidgetItem* item = nullptr;
  for (const QString& part : Path.split('.')) {
    QTreeWidgetItem* next = nullptr;
    const int count = item ? item->childCount() : Tree->topLevelItemCount();
    for (int i = 0; i < count && !next; ++i) {
      QTreeWidgetItem* c = item ? item->child(i) : Tree->topLevelItem(i);
      if (c->text(0) == part)
        next = c;
    }
    if (!next)
      return item;
    item = next;
  }
  return item;
}

// The value delegate: a line or a list of the editor's values, committed
// through the property editor.
class TValueDelegate : public QStyledItemDelegate {
 public:
  // Parent must be the tree the delegate serves: EditorAt gets from a model index to a row through
  // it.
  TValueDelegate(TPropertiesPanel& Panel, QObject* Parent)
      : QStyledItemDelegate(Parent), FPropertiesPanel(Panel) {}

  QWidget* createEditor(QWidget* Parent, const QStyleOptionViewItem&,
                        const QModelIndex& Index) const override {
    TPropertyEditor* editor = EditorAt(Index);
    if (!editor)
      return nullptr;
    // The list is tested before read-only: a read-only property with values still gets a box, one
    // to pick from but not to type in. AddRow marks rows editable by the same rule, so the two
    // must change together.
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
    // At least one character can be typed, even when the editor's limit is zero or negative.
    line->setMaxLength(std::max(1, editor->GetEditLimit()));
    return line;
  }
  void setEditorData(QWidget* Widget, const QModelIndex& Index) const override {
    const QString value = Index.data(Qt::DisplayRole).toString();
    if (auto* box = qobject_cast<QComboBox*>(Widget)) {
      // A value outside the list, such as the blank of differing objects, can only be shown where
      // the box takes typed text.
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
    // Unchanged text is not written. Without this, merely leaving the cell of a selection with
    // differing values would set them all to the blank shown there. The model itself is not
    // touched; the row gets its new text when the panel is filled again.
    if (text != Index.data(Qt::DisplayRole).toString())
      FPropertiesPanel.SetValue(*editor, S(text));
  }

 private:
  TPropertyEditor* EditorAt(const QModelIndex& Index) const {
    auto* tree = qobject_cast<const QTreeWidget*>(parent());
    return tree ? FPropertiesPanel.EditorOf(tree->itemFromIndex(Index)) : nullptr;
  }
  TPropertiesPanel& FPropertiesPanel;
};

QTreeWidget* MakeTree(QWidget* Parent) {
  auto* tree = new QTreeWidget(Parent);
  tree->setColumnCount(3);
  tree->setHeaderLabels({"Property", "Value", ""});
  tree->header()->setStretchLastSection(false);
  tree->header()->setSectionResizeMode(0, QHeaderView::Interactive);
  tree->header()->setSectionResizeMode(1, QHeaderView::Stretch);
  // The last column is just wide enough for the "..." button that AddRow may put there.
  tree->header()->setSectionResizeMode(2, QHeaderView::Fixed);
  tree->header()->resizeSection(0, 120);
  tree->header()->resizeSection(2, 24);
  tree->setEditTriggers(QAbstractItemView::AllEditTriggers);
  tree->setRootIsDecorated(true);
  tree->setUniformRowHeights(true);
  return tree;
}

}  // namespace

TPropertiesPanel::TPropertiesPanel(TDesignerWindow& Window) : FWindow(Window) {
  RegisterStoredLines();
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(2, 2, 2, 2);
  FTitle = new QLabel(this);
  layout->addWidget(FTitle);
  FFilter = new QLineEdit(this);
  FFilter->setObjectName("PropertyFilter");
  FFilter->setPlaceholderText("Filter properties");
  FFilter->setClearButtonEnabled(true);
  QObject::connect(FFilter, &QLineEdit::textChanged, this, [this] { ApplyFilter(); });
  layout->addWidget(FFilter);
  auto* tabs = new QTabWidget(this);
  FProperties = MakeTree(tabs);
  FEvents = MakeTree(tabs);
  tabs->addTab(FProperties, "Properties");
  tabs->addTab(FEvents, "Events");
  layout->addWidget(tabs);
  for (QTreeWidget* tree : {FProperties, FEvents}) {
    // The view does not own its delegate, so the tree is made its parent and deletes it.
    tree->setItemDelegate(new TValueDelegate(*this, tree));
    // A row with a dialog opens it on a double-click, as its button does.
    QObject::connect(
        tree, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* Item, int) {
          TPropertyEditor* editor = EditorOf(Item);
          if (editor && (editor->GetAttributes().Contains(paDialog) || LinesOf(*editor)))
            EditValue(*editor);
        });
  }
}

TPropertiesPanel::~TPropertiesPanel() = default;

// Fills the panel for a view's selection, or empties it for null. Earlier editors are destroyed
// here, so no caller may hold one across this call.
void TPropertiesPanel::Show(TModuleView* View) {
  std::vector<TComponent*> selection;
  if (View) {
    selection = View->Selection();
    // Nothing selected: the module itself, as a click on its surface shows.
    if (selection.empty())
      selection.push_back(View->Module().Root.get());
  }
  // The same objects again (a refresh): the place is kept.
  const bool same = View == FView && selection == FShown;
  // The place is read before the trees are cleared, and kept as a path because the row objects do
  // not survive. Only pointers were compared with FShown, so a component deleted since is not
  // touched.
  QString current[2];
  int scroll[2] = {0, 0};
  QTreeWidget* trees[2] = {FProperties, FEvents};
  if (same) {
    for (int i = 0; i < 2; ++i) {
      current[i] = RowPath(trees[i]->currentItem());
      scroll[i] = trees[i]->verticalScrollBar()->value();
    }
  }
  FView = View;
  FShown = selection;
  // Trees and editors are emptied together: a row's index counts into FEditors, and its button
  // holds a plain pointer to an editor.
  FProperties->clear();
  FEvents->clear();
  FEditors.clear();
  if (!View) {
    FTitle->setText(QString());
    return;
  }
  // The part before the colon is used again to name undo steps, so "Button1: TButton" yields
  // "Button1", and a selection of three yields "3 components".
  FTitle->setText(selection.size() == 1 ? Q(selection[0]->Name() + ": " +
                                            std::string(StoredClassNameOf(selection[0])))
                                        : QString("%1 components").arg(selection.size()));
  std::vector<TPersistent*> objects(selection.begin(), selection.end());
  IFormDesignerRef designer = View->DesignerRef();
  // A component of a class the program lacks has of its class only its
  // name; the rest it stores as the file has it, and a property kept so
  // stands for the class's own of that name.
  const bool placeholders = std::any_of(selection.begin(), selection.end(), IsPlaceholder);
  TStoredExtras* extras = selection.size() == 1 ? StoredExtrasOf(selection[0]) : nullptr;
  for (auto& editor : GetComponentProperties(designer, objects)) {
    // A placeholder alone keeps just its Name row here. With a placeholder among several
    // components no row is left, as stored properties are added for a single one only.
    if (placeholders && (selection.size() > 1 || !SameText(editor->GetName(), "Name")))
      continue;
    if (extras && extras->FindProperty(editor->GetName()))
      continue;
    QTreeWidget* tree = editor->GetPropInfo()->Kind() == TPropKind::Event ? FEvents : FProperties;
    AddRow(tree, nullptr, std::move(editor), 0);
  }
  if (selection.size() == 1) {
    for (auto& editor : StoredPropertyEditors(View->DesignerRef(), selection[0])) {
      QTreeWidget* tree = editor->IsEvent() ? FEvents : FProperties;
      AddRow(tree, nullptr, std::move(editor), 0);
    }
  }
  // New rows start visible, so the filter that is still typed in has to be applied again.
  ApplyFilter();
  if (same) {
    for (int i = 0; i < 2; ++i) {
      // New rows start folded, so the parents are opened down to the row. The scroll position
      // comes last, because making a row current can scroll the tree by itself.
      if (QTreeWidgetItem* item = current[i].isEmpty() ? nullptr : RowAt(trees[i], current[i])) {
        for (QTreeWidgetItem* p = item->parent(); p; p = p->parent())
          p->setExpanded(true);
        trees[i]->setCurrentItem(item);
      }
      trees[i]->verticalScrollBar()->setValue(scroll[i]);
    }
  }
}

void TPropertiesPanel::SetFilter(const std::string& Text) {
  FFilter->setText(Q(Text));
  // Setting the same text again sends no signal, so the filter is applied directly too; a second
  // run changes nothing.
  ApplyFilter();
}

// Only top rows are tested, and sub-properties come and go with their parent: "style" does not
// find Font by its Style. Case does not matter, and blank text shows every row.
void TPropertiesPanel::ApplyFilter() {
  const QString text = FFilter->text().trimmed();
  for (QTreeWidget* tree : {FProperties, FEvents}) {
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
      QTreeWidgetItem* item = tree->topLevelItem(i);
      item->setHidden(!text.isEmpty() && !item->text(0).contains(text, Qt::CaseInsensitive));
    }
  }
}

// Takes over the editor and adds its row, under Parent or at the top when that is null, then the
// rows of its sub-properties.
void TPropertiesPanel::AddRow(QTreeWidget* Tree, QTreeWidgetItem* Parent,
                              std::unique_ptr<TPropertyEditor> Editor, int Depth) {
  auto* item = Parent ? new QTreeWidgetItem(Parent) : new QTreeWidgetItem(Tree);
  item->setText(0, Q(Editor->GetName()));
  // Objects with differing values show a blank instead of one object's value.
  item->setText(1, Editor->AllEqual() ? Q(Editor->GetValue()) : QString());
  const TPropertyAttributes attrs = Editor->GetAttributes();
  // The index is the place the editor takes in the push_back below, so it must be read before
  // that, and before the sub-rows add theirs.
  item->setData(0, Qt::UserRole, static_cast<qulonglong>(FEditors.size()));
  const bool editable = attrs.Contains(paValueList) || !attrs.Contains(paReadOnly);
  item->setFlags(editable ? item->flags() | Qt::ItemIsEditable
                          : item->flags() & ~Qt::ItemIsEditable);
  // The editor stays where it is on the heap when FEditors grows, so this pointer holds for the
  // button and the recursion after the move.
  TPropertyEditor* editor = Editor.get();
  FEditors.push_back(std::move(Editor));
  if (attrs.Contains(paDialog) || LinesOf(*editor)) {
    auto* button = new QToolButton(Tree);
    button->setText("...");
    button->setToolTip("Edit " + item->text(0));
    QObject::connect(button, &QToolButton::clicked, button, [this, editor] { EditValue(*editor); });
    Tree->setItemWidget(item, 2, button);
  }
  // Top rows have depth 0, so rows of depth 0, 1 and 2 unfold and those of depth 3 do not. The
  // limit also ends properties that lead back to themselves.
  if (attrs.Contains(paSubProperties) && Depth < kMaxDepth) {
    editor->GetProperties([&](std::unique_ptr<TPropertyEditor> Sub) {
      AddRow(Tree, item, std::move(Sub), Depth + 1);
    });
  }
}

// Gives null for no row and for an index past the end; the panel keeps ownership of the editor.
TPropertyEditor* TPropertiesPanel::EditorOf(const QTreeWidgetItem* Item) const {
  if (!Item)
    return nullptr;
  const auto index = Item->data(0, Qt::UserRole).toULongLong();
  return index < FEditors.size() ? FEditors[index].get() : nullptr;
}

// Searches sub-properties as well, and rows the filter hides. Where a name occurs more than once,
// the first match is returned.
QTreeWidgetItem* TPropertiesPanel::FindRow(const std::string& Name, bool Events) const {
  const auto found =
      (Events ? FEvents : FProperties)->findItems(Q(Name), Qt::MatchExactly | Qt::MatchRecursive);
  return found.isEmpty() ? nullptr : found.front();
}

// Writes the text as one step of the view, named like "Set Button1.Caption". Returns false without
// a view, or when the editor refuses the text with an Exception, which is shown to the person.
bool TPropertiesPanel::SetValue(TPropertyEditor& Editor, const std::string& Text) {
  if (!FView)
    return false;
  try {
    // What the property's objects store is taken now; a change elsewhere
    // (an open that connects a database) joins the step when the person
    // pauses. A new name changes the references to it: all is taken.
    std::vector<TComponent*> touched;
    for (int i = 0; i < Editor.PropCount(); ++i) {
      if (auto* c = dynamic_cast<TComponent*>(Editor.GetComponent(i)))
        touched.push_back(c);
    }
    const bool rename = SameText(Editor.GetName(), "Name");
    // The null pointer asks for the whole module: for a rename, and also when none of the edited
    // objects is a component, as with the properties of a font, where no component is known to
    // narrow it to.
    FWindow.Transact(
        *FView, "Set " + FTitle->text().section(':', 0, 0).toStdString() + '.' + Editor.GetName(),
        [&] { Editor.SetValue(Text); }, rename || touched.empty() ? nullptr : &touched);
    return true;
  } catch (const Exception& e) {
    FWindow.ShowError(e.Message());
    return false;
  }
}

void TPropertiesPanel::EditValue(TPropertyEditor& Editor) {
  if (!FView)
    return;
  // An editor with a dialog of its own goes before the plain lines dialog.
  if (const std::optional<TLinesAccess> lines = LinesOf(Editor);
      lines && !Editor.GetAttributes().Contains(paDialog)) {
    EditLines(Editor, *lines);
    return;
  }
  const TDesignerWindow::TModalGuard guard(FWindow);
  try {
    FWindow.TransactEditor(*FView, Editor);
  } catch (const Exception& e) {
    FWindow.ShowError(e.Message());
  }
  // The dialog may have changed nothing: show the values it left.
  QTimer::singleShot(0, this, [this] { Refresh(); });
}

// Finds how to read and write the property as lines, or nothing if it is not such a property.
// AddRow asks this to decide on a button, EditValue to choose the dialog.
std::optional<TLinesAccess> TPropertiesPanel::LinesOf(TPropertyEditor& Editor) const {
  const TPropInfo* prop = Editor.GetPropInfo();
  if (prop && prop->Kind() == TPropKind::Strings) {
    std::vector<TStrings*> lists;
    for (int i = 0; i < Editor.PropCount(); ++i) {
      if (auto* list = dynamic_cast<TStrings*>(prop->GetObject(Editor.GetComponent(i))))
        lists.push_back(list);
    }
    if (lists.empty())
      return std::nullopt;
    TLinesAccess access;
    // Reading takes the first object's list and writing fills all of them: with three memos
    // selected, the dialog opens with the first one's lines, and accepting gives all three the
    // same. The lists are captured as plain pointers, so the access must not outlive the objects.
    access.Get = [first = lists.front()] {
      std::vector<std::string> lines;
      for (int i = 0; i < first->Count(); ++i)
        lines.push_back(first->Strings(i));
      return lines;
    };
    access.Set = [lists](const std::vector<std::string>& Lines) {
      for (TStrings* list : lists) {
        const TStringsUpdate update(*list);
        list->Clear();
        for (const std::string& l : Lines)
          list->Add(l);
      }
    };
    return access;
  }
  // Sources are asked in the order they were added, and the first that answers is used.
  for (const TLinesSource& source : LinesSources()) {
    if (std::optional<TLinesAccess> found = source(Editor))
      return found;
  }
  return std::nullopt;
}

void TPropertiesPanel::AddLinesSource(TLinesSource Source) {
  LinesSources().push_back(std::move(Source));
}

void TPropertiesPanel::EditLines(TPropertyEditor& Editor, const TLinesAccess& Lines) {
  const std::string owner = FTitle->text().section(':', 0, 0).toStdString();
  const std::string name = owner + '.' + Editor.GetName();
  std::vector<std::string> lines = Lines.Get();
  {
    // The guard covers the dialog alone and is gone before the change is made. Cancelling leaves
    // no step and needs no refresh.
    const TDesignerWindow::TModalGuard guard(FWindow);
    if (!FWindow.EditLines(name, lines))
      return;
  }
  try {
    FWindow.Transact(*FView, "Edit " + name, [&] { Lines.Set(lines); });
  } catch (const Exception& e) {
    FWindow.ShowError(e.Message());
  }
  // Posted, not called, because this runs inside the click of a row's button, and a rebuild would
  // remove that row and the editor still in use.
  QTimer::singleShot(0, this, [this] { Refresh(); });
}

}  // namespace korvane::designer
