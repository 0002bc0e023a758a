// DesignerWindow: the designer's main window over a TDesignerSession.
//
// One tab per module shows the module's design surface (TModuleView,
// host/designer/ModuleView.h); the palette above holds the registered
// pages; the properties panel on the left (TPropertiesPanel, host/designer/PropertiesPanel.h)
// lists the selected component's published properties and events through
// their property editors. A component's context menu holds its component
// editor's verbs; a double-click runs the editor's default action; Delete
// removes the selection.
//
// Every edit runs through Transact: the module's stored state is taken
// before and after it (TModuleState), and what differs becomes one step of
// the module's undo stack (Edit -> Undo, Redo), whether the edit came from
// the panel, a gesture, or a package's editor or dialog that changed the
// module without saying so. What it changed in other open modules (the
// references a delete clears in them) belongs to the same step. An edit
// that fails puts the module back as it was. A module with steps since it was read or saved is
// marked (a '*' in the title and on the tab).
//
// The operations a person reaches through menus and gestures are public
// members, so that tests and --screenshot run them as a person would.
#pragma once

#include <QMainWindow>
#include <QPoint>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <string>
#include <vector>

#include "host/designer/DesignerSession.h"
#include "host/designer/ModuleState.h"
#include "host/designer/ModuleView.h"
#include "host/designer/PaletteImage.h"
#include "host/designer/PropertiesPanel.h"

class QTabWidget;
class QButtonGroup;
class QAction;
class QLabel;
class QMenu;
class QTimer;
class QUndoGroup;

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
  // Deletes the current view's selected components (not the module itself),
  // as one undoable step; nothing is asked.
  void DeleteSelection();
  // The selected components (not the module) as their text form on the
  // system clipboard; Cut deletes them too, as one step.
  void CopySelection();
  void CutSelection();
  // Reads the clipboard's text form into the current module as new
  // components and selects them (see PasteComponents); false after showing
  // why when the text holds none.
  bool Paste();
  bool PasteText(const std::string& Text);
  void SelectAll();
  // Moves the current view's selection by (Dx, Dy), as one step.
  void MoveSelection(int Dx, int Dy);

  // Runs Edit on View's module as one undo step named Text (read once Edit
  // has run, so that the edit may name it): whatever it
  // changed in the module's stored state becomes the step, and the module
  // is marked. An Exception it raises puts the module back as it was and
  // goes on to the caller. False (and no step) when nothing changed.
  // Touched, when given, names every component the edit may change (a
  // move, a property of the selection): only their pieces are taken again
  // now, and the whole module is compared once the person pauses, any
  // further change joining the step.
  bool Transact(TModuleView& View, const std::string& Text, const std::function<void()>& Edit,
                const std::vector<TComponent*>* Touched = nullptr);
  // Runs a package's editor of the Edited components (a component editor's
  // Edit or verb) through Transact. The Tables To Open dialog commits only
  // the entries it lists: those of the edited openers' lists that it cannot
  // show (a data set of a class the program lacks, a component that is no
  // data set) are put back into what it committed, at their place, within
  // the step (host::TKeptEntries), so that undo and redo cover them too. An
  // opener with an entry whose name binds to nothing in the files is not
  // handed to its editor: EInvalidOperation says why.
  bool TransactEditor(TModuleView& View, const std::string& Text,
                      const std::vector<TComponent*>& Edited, const std::function<void()>& Edit);
  // The same for a property editor's dialog (the ... button) on the
  // components it edits.
  bool TransactEditor(TModuleView& View, TPropertyEditor& Editor);
  // Compares the module with the state the last steps left now, instead of
  // when the person pauses.
  // Others: the other modules with states taken are compared too (what
  // the edit changed in them joins the step).
  void VerifyState(TModuleView& View, bool Others = true);
  // The undo stacks of the modules, one active: the current view's.
  QUndoGroup& UndoGroup() const noexcept { return *FUndoGroup; }
  void Undo();
  void Redo();
  // Whether the module has changes not saved: steps since the clean one, or
  // a change that came past the undo stack.
  bool IsModified(const TModuleView& View) const;
  // The memory the module's undo history keeps, in bytes.
  std::size_t HistoryBytes(const TModuleView& View) const;

  // Files. New makes a data module, saved where the first Save asks;
  // Open reads form files as further modules (their faults shown, the
  // modules read before kept); Close closes one module, refused with a
  // message naming the modules that refer to it.
  TModuleView* NewDataModule();
  bool OpenFiles(const std::vector<std::string>& FileNames);
  bool CloseView(TModuleView& View);
  // The recent files, the latest first, as kept in the user's settings.
  std::vector<std::string> RecentFiles() const;
  void AddRecentFile(const std::string& FileName);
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
  // the Test open report, the string-list editor (true and Lines changed
  // for OK).
  std::function<int(TModuleView&)> AskToSave;
  std::function<void(const std::string&)> ShowError;
  std::function<void(const TTestOpenResult&)> ShowReport;
  std::function<bool(const std::string& Title, std::vector<std::string>& Lines)> EditLines;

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
  void UpdateRecentMenu();
  void UpdateActions();
  void DeleteComponents(const std::string& Step);
  QWidget* BuildPalette();
  void ScheduleRefresh();
  TModuleView* AddView(TFormModule& Module);
  // Puts the module into one side of a step (the undo stack's commands).
  // Own: the step is one of View's own stack, not another module's step
  // that changed View.
  friend class TStateCommand;
  void ApplyStep(TModuleView& View, const TStateDelta& Delta, TDirection Direction,
                 bool Own = true);
  // What an edit of View changed in the other modules whose states were
  // taken, each marked, their states taken again.
  struct TOtherChange {
    QPointer<TModuleView> View;
    TStateDelta Delta;
  };
  std::vector<TOtherChange> OtherChanges(TModuleView& View);
  bool ResolveAcrossModules(const TUnresolvedReference& Ref) const;
  const TModuleState& StateOf(TModuleView& View);
  void ScheduleVerify(TModuleView& View);

  TDesignerSession& FSession;
  QTabWidget* FTabs = nullptr;
  TPropertiesPanel* FPropertiesPanel = nullptr;
  QButtonGroup* FPaletteButtons = nullptr;
  QUndoGroup* FUndoGroup = nullptr;
  QMenu* FRecentMenu = nullptr;
  QAction* FTestOpen = nullptr;
  // The actions that need a module (Save, Close module, the Edit menu's),
  // the palette, and what the status line says while there is none.
  std::vector<QAction*> FModuleActions;
  QWidget* FPalette = nullptr;
  QLabel* FNoModule = nullptr;
  int FTransacting = 0;
  std::vector<TModuleView*> FUnverified;
  QTimer* FVerifyTimer = nullptr;
  std::vector<TModuleView*> FViews;
  TClass FArmed = nullptr;
  bool FRefreshPending = false;
  int FModalDepth = 0;
  bool FRefreshAfterModal = false;
};

}  // namespace korvane::designer
