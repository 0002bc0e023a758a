// PropertiesPanel: the designer window's properties panel, the selection's
// published properties and its events, through the registered property
// editors; a row's value is typed or picked from the editor's list, and an
// ellipsis button (or a double-click on the row) runs the editor's dialog,
// or for a list of strings (a query's SQL, a database's Params) the
// string-list editor. With nothing selected it shows the module itself. A
// filter box above narrows the rows to the names holding its text; the
// current row and the scroll position stay across refreshes.
//
// Every change a row makes is one undo step of the module (see
// TDesignerWindow::Transact); one that fails leaves the module as it was.
#pragma once

#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/designer/DesignerSession.h"

class QLabel;
class QLineEdit;
class QTreeWidget;
class QTreeWidgetItem;

namespace korvane::designer {

class TDesignerWindow;
class TModuleView;

// The lines behind a row of the panel, read and written as a whole.
struct TLinesAccess {
  std::function<std::vector<std::string>()> Get;
  std::function<void(const std::vector<std::string>&)> Set;
};
// Finds the lines behind a row, or nothing. A published string list is
// found by the panel itself; other sources (the stored lists of a component
// whose class the program lacks) are added with AddLinesSource.
using TLinesSource = std::function<std::optional<TLinesAccess>(TPropertyEditor&)>;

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
  // Runs the editor's dialog (the ellipsis button), or the string-list
  // editor for a row with lines.
  void EditValue(TPropertyEditor& Editor);
  // The lines behind a row, when it has any.
  std::optional<TLinesAccess> LinesOf(TPropertyEditor& Editor) const;
  static void AddLinesSource(TLinesSource Source);
  // Narrows the rows to the property names holding Text (any case).
  void SetFilter(const std::string& Text);
  QLineEdit* FilterBox() const noexcept { return FFilter; }
  QTreeWidget* Properties() const noexcept { return FProperties; }
  QTreeWidget* Events() const noexcept { return FEvents; }

 private:
  void AddRow(QTreeWidget* Tree, QTreeWidgetItem* Parent, std::unique_ptr<TPropertyEditor> Editor,
              int Depth);
  void ApplyFilter();
  void EditLines(TPropertyEditor& Editor, const TLinesAccess& Lines);

  TDesignerWindow& FWindow;
  TModuleView* FView = nullptr;
  QLabel* FTitle;
  QLineEdit* FFilter;
  QTreeWidget* FProperties;
  QTreeWidget* FEvents;
  std::vector<std::unique_ptr<TPropertyEditor>> FEditors;
  // What was shown last, to keep the place when the same is shown again.
  std::vector<TComponent*> FShown;
};

}  // namespace korvane::designer
