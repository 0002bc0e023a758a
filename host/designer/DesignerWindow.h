// DesignerWindow: the designer's main window over a TDesignerSession.
//
// One tab per module shows the module's non-visual components at their
// designer positions with their palette images (a form shows its controls as
// the form itself shows them, the components on top; its controls are
// picked and moved like the components); the palette above
// holds the registered pages; the inspector on the left lists the selected
// component's published properties and events through their property
// editors. A component's context menu holds its component editor's verbs; a
// double-click runs the editor's default action; Delete removes the
// selection. Every change reaches the window through the module designer's
// Modified, which marks the module (a '*' in the title and on the tab).
//
// The operations a person reaches through menus and gestures are public
// members, so that tests and --screenshot run them as a person would.
#pragma once

#include <QMainWindow>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/designer/DesignerSession.h"

class QTabWidget;
class QButtonGroup;
class QLabel;
class QTreeWidget;
class QTreeWidgetItem;
class QAbstractButton;

namespace korvane::designer {

class TDesignerWindow;

// The design surface of one module.
class TModuleView : public QWidget {
 public:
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

 protected:
  void paintEvent(QPaintEvent* Event) override;
  void mousePressEvent(QMouseEvent* Event) override;
  void mouseMoveEvent(QMouseEvent* Event) override;
  void mouseReleaseEvent(QMouseEvent* Event) override;
  void mouseDoubleClickEvent(QMouseEvent* Event) override;
  void contextMenuEvent(QContextMenuEvent* Event) override;
  void keyPressEvent(QKeyEvent* Event) override;

 private:
  struct TItem {
    TComponent* Component;
    QRect Rect;    // the picture and the name below it, or a control's bounds
    bool Control;  // a form's control, shown by the form's own picture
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
  std::shared_ptr<bool> FAlive = std::make_shared<bool>(true);
};

// The property inspector: the selection's published properties and its
// events, through the registered property editors.
class TInspector : public QWidget {
 public:
  explicit TInspector(TDesignerWindow& Window);
  ~TInspector() override;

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

class TDesignerWindow : public QMainWindow {
 public:
  explicit TDesignerWindow(TDesignerSession& Session);
  ~TDesignerWindow() override;

  TDesignerSession& Session() const noexcept { return FSession; }
  // Shows the window and handles the events that showing it posted.
  void ShowNow();
  TInspector& Inspector() const noexcept { return *FInspector; }
  const std::vector<TModuleView*>& Views() const noexcept { return FViews; }
  TModuleView* CurrentView() const;
  void SetCurrentView(TModuleView* View);
  // The view showing the module of Component.
  TModuleView* ViewOf(const TComponent* Component) const;

  // Selects the component in its module's view and shows it in the inspector.
  void SelectComponent(TComponent* Component);
  // The context menu's verbs of the component, as its editor gives them.
  std::vector<std::string> Verbs(TComponent* Component);
  void ExecuteVerb(TComponent* Component, int Index);
  // The default action (a double-click): the component editor's Edit.
  void EditComponent(TComponent* Component);
  // Deletes the current view's selected components (not the module itself).
  void DeleteSelection();
  // Creates a component of the class in the current module at a point of
  // its surface and selects it.
  TComponent* AddComponent(TClass ComponentClass, QPoint At);
  // The palette class that the next click on a surface creates (null: none).
  TClass ArmedClass() const noexcept { return FArmed; }
  void Arm(TClass ComponentClass);

  // Writes the module back in the form it came in; false (after showing
  // why) when it could not be written, the file then as it was.
  bool Save(TModuleView& View);
  // Writes it to another file in the given form; the view then designs that file.
  bool SaveAs(TModuleView& View, const std::string& FileName, TFormFormat Format);
  // Runs "Test open" on the selected opener and shows the report.
  void TestOpen();

  // The title of the window and the text of a module's tab.
  void UpdateTitles();
  // A change of a module: marks it and refreshes the views and inspector
  // once control returns to the event loop.
  void ModuleChanged(TModuleView& View);
  void SelectionChanged(TModuleView& View);

  // What the window asks and shows, replaceable by tests: the answer to
  // "save the changes?" (QMessageBox::Save, Discard or Cancel), an error,
  // the Test open report.
  std::function<int(TModuleView&)> AskToSave;
  std::function<void(const std::string&)> ShowError;
  std::function<void(const TTestOpenResult&)> ShowReport;

  // While one lives, an editor's dialog may be running: the refreshes that
  // its changes ask for wait until the last guard goes.
  class TModalGuard {
   public:
    explicit TModalGuard(TDesignerWindow& Window);
    ~TModalGuard();
    TModalGuard(const TModalGuard&) = delete;
    TModalGuard& operator=(const TModalGuard&) = delete;

   private:
    TDesignerWindow& FWindow;
  };

 protected:
  void closeEvent(QCloseEvent* Event) override;

 private:
  void BuildMenus();
  QWidget* BuildPalette();
  void ScheduleRefresh();

  TDesignerSession& FSession;
  QTabWidget* FTabs = nullptr;
  TInspector* FInspector = nullptr;
  QButtonGroup* FPaletteButtons = nullptr;
  std::vector<TModuleView*> FViews;
  TClass FArmed = nullptr;
  bool FRefreshPending = false;
  int FModalDepth = 0;
  bool FRefreshAfterModal = false;
};

// A component class's palette image: the package's bitmap named after the
// class in capitals, or a drawn stand-in.
QPixmap PaletteImage(TClass ComponentClass);

}  // namespace korvane::designer
