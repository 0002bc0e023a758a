// PropertiesPanel: the designer window's properties panel, the selection's
// published properties and its events, through the registered property
// editors; a row's value is typed or picked from the editor's list, and an
// ellipsis button runs the editor's dialog.
#pragma once

#include <QWidget>
#include <memory>
#include <string>
#include <vector>

#include "host/designer/DesignerSession.h"

class QLabel;
class QTreeWidget;
class QTreeWidgetItem;

namespace korvane::designer {

class TDesignerWindow;
class TModuleView;

// The properties panel: the selection's published properties and its
// events, through the registered property editors.
class TPropertiesPanel : public QWidget {
 public:
  explicit TPropertiesPanel(TDesignerWindow& Window);
  ~TPropertiesPanel() override;

  // Shows the properties of the view's selection (nothing for none).
  void Show(TModuleView* View);
  // Reads every shown value again (after a change).
  void Refresh() { Show(FView); }
  void Clear() { Show(nullptr); }

  // For the delegate and tests: the editor of a row, the rows by name.
  TPropertyEditor* EditorOf(const QTreeWidgetItem* Item) const;
  QTreeWidgetItem* FindRow(const std::string& Name, bool Events = false) const;
  // Sets a row's value as typed; a refused value is shown as an error and
  // the value stays. True when accepted.
  bool SetValue(TPropertyEditor& Editor, const std::string& Text);
  // Runs the editor's dialog (the ellipsis button).
  void EditValue(TPropertyEditor& Editor);
  QTreeWidget* Properties() const noexcept { return FProperties; }
  QTreeWidget* Events() const noexcept { return FEvents; }

 private:
  void AddRow(QTreeWidget* Tree, QTreeWidgetItem* Parent, std::unique_ptr<TPropertyEditor> Editor,
              int Depth);

  TDesignerWindow& FWindow;
  TModuleView* FView = nullptr;
  QLabel* FTitle;
  QTreeWidget* FProperties;
  QTreeWidget* FEvents;
  std::vector<std::unique_ptr<TPropertyEditor>> FEditors;
};

}  // namespace korvane::designer
