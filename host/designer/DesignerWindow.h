// DesignerWindow: the designer's main window over a TDesignerSession.
//
// One tab per module shows the module's design surface (TModuleView,
// host/designer/ModuleView.h); the palette above holds the registered
// pages; the properties panel on the left (TPropertiesPanel, host/designer/PropertiesPanel.h)
// lists the selected component's published properties and events through
// their property editors. A component's context menu holds its component
// editor's verbs; a double-click runs the editor's default action; Delete
// removes the selection. Every change reaches the window through the module designer's
// Modified, which marks the module (a '*' in the title and on the tab).
//
// The operations a person reaches through menus and gestures are public
// members, so that tests and --screenshot run them as a person would.
#pragma once

#include <QMainWindow>
#include <QPoint>
#include <QWidget>
#include <functional>
#include <string>
#include <vector>

#include "host/designer/DesignerSession.h"
#include "host/designer/ModuleView.h"
#include "host/designer/PaletteImage.h"
#include "host/designer/PropertiesPanel.h"

class QTabWidget;
class QButtonGroup;

namespace korvane::designer {

class TDesignerWindow : public QMainWindow {
 public:
  explicit TDesignerWindow(TDesignerSession& Session);
  ~TDesignerWindow() override;

  TDesignerSession& Session() const noexcept { return FSession; }
  // Shows the window and handles the events that showing it posted.
  void ShowNow();
  TPropertiesPanel& PropertiesPanel() const noexcept { return *FPropertiesPanel; }
  const std::vector<TModuleView*>& Views() const noexcept { return FViews; }
  TModuleView* CurrentView() const;
  void SetCurrentView(TModuleView* View);
  // The view showing the module of Component.
  TModuleView* ViewOf(const TComponent* Component) const;

  // Selects the component in its module's view and shows it in the panel.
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
  // A change of a module: marks it and refreshes the views and properties panel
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
  TPropertiesPanel* FPropertiesPanel = nullptr;
  QButtonGroup* FPaletteButtons = nullptr;
  std::vector<TModuleView*> FViews;
  TClass FArmed = nullptr;
  bool FRefreshPending = false;
  int FModalDepth = 0;
  bool FRefreshAfterModal = false;
};

}  // namespace korvane::designer
