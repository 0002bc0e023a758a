#include "host/designer/PropertiesPanel.h"

#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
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
#include "platform/designtime/DesignEditors.h"

namespace korvane::designer {

namespace {

// Sub-properties unfold this deep (a font's style set, say).
constexpr int kMaxDepth = 3;

// The value delegate: a line or a list of the editor's values, committed
// through the property editor.
class TValueDelegate : public QStyledItemDelegate {
 public:
  TValueDelegate(TPropertiesPanel& Panel, QObject* Parent)
      : QStyledItemDelegate(Parent), FPropertiesPanel(Panel) {}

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

TPropertiesPanel::~TPropertiesPanel() = default;

void TPropertiesPanel::Show(TModuleView* View) {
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

void TPropertiesPanel::AddRow(QTreeWidget* Tree, QTreeWidgetItem* Parent,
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

TPropertyEditor* TPropertiesPanel::EditorOf(const QTreeWidgetItem* Item) const {
  if (!Item)
    return nullptr;
  const auto index = Item->data(0, Qt::UserRole).toULongLong();
  return index < FEditors.size() ? FEditors[index].get() : nullptr;
}

QTreeWidgetItem* TPropertiesPanel::FindRow(const std::string& Name, bool Events) const {
  const auto found =
      (Events ? FEvents : FProperties)->findItems(Q(Name), Qt::MatchExactly | Qt::MatchRecursive);
  return found.isEmpty() ? nullptr : found.front();
}

bool TPropertiesPanel::SetValue(TPropertyEditor& Editor, const std::string& Text) {
  try {
    Editor.SetValue(Text);
    return true;
  } catch (const Exception& e) {
    FWindow.ShowError(e.Message());
    return false;
  }
}

void TPropertiesPanel::EditValue(TPropertyEditor& Editor) {
  const TDesignerWindow::TModalGuard guard(FWindow);
  try {
    Editor.Edit();
  } catch (const Exception& e) {
    FWindow.ShowError(e.Message());
  }
  // The dialog may have changed nothing: show the values it left.
  QTimer::singleShot(0, this, [this] { Refresh(); });
}

}  // namespace korvane::designer
