/*
 * Runs the designer's main window: it shows each open module as a tab with its own undo stack, and
 * turns menu, palette and panel actions into undoable steps. An edit goes through Transact, which
 * compares the module's stored state before and after and pushes the difference as a
 * TStateCommand; undo and redo hand that difference to ApplyStep. A step that names the components
 * it touches is compared on those alone, and VerifyState does the full comparison later, so
 * pending comparisons must be settled before the next step, a save or an undo. FViews and the tabs
 * share one order, which CurrentView depends on. Refreshes are queued, and held back while an
 * editor's dialog is running.
 */
#include "host/designer/DesignerWindow.h"

#include <QApplication>
#include <QButtonGroup>
#include <QClipboard>
#include <QCloseEvent>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QSettings>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QUndoCommand>
#include <QUndoGroup>
#include <QUndoStack>
#include <QVBoxLayout>
#include <algorithm>
#include <filesystem>

#include "host/OpenerEntries.h"
#include "host/designer/Clipboard.h"
#include "host/designer/QtText.h"
#include "host/designer/StoredProperties.h"
#include "platform/controls/Controls.h"
#include "platform/controls/Forms.h"
#include "platform/core/Files.h"
#include "platform/core/Scopes.h"
#include "platform/designtime/DesignEditors.h"

namespace korvane::designer {

namespace {

// How many recent files the File menu keeps.
constexpr int kRecentFiles = 8;
constexpr const char* kRecentKey = "RecentFiles";
// The MIME type beside the plain text of copied components.
constexpr const char* kComponentsMime = "application/x-korvane-components";

// The names of components for a step's name: "tblOrders", "3 components".
std::string NamesOf(const std::vector<TComponent*>& Components) {
  return Components.size() == 1 ? Components[0]->Name()
                                : std::to_string(Components.size()) + " components";
}

// The string-list dialog: the lines in a plain-text editor, their count
// below it.
bool EditLinesDialog(QWidget* Parent, const std::string& Title, std::vector<std::string>& Lines) {
  // Lines is written only after the dialog is accepted, so a cancelled dialog leaves the caller's
  // list as it was.
  QDialog dialog(Parent);
  dialog.setObjectName("StringListEditor");
  dialog.setWindowTitle(Q(Title));
  auto* layout = new QVBoxLayout(&dialog);
  auto* text = new QPlainTextEdit(&dialog);
  text->setObjectName("Lines");
  text->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  text->setLineWrapMode(QPlainTextEdit::NoWrap);
  QStringList rows;
  for (const std::string& l : Lines)
    rows << Q(l);
  text->setPlainText(rows.join('\n'));
  layout->addWidget(text);
  auto* count = new QLabel(&dialog);
  count->setObjectName("LineCount");
  const auto recount = [text, count] {
    // An empty document still has one block, so emptiness is tested first: no text counts as 0
    // lines, "a" as 1, and "a" followed by a line break as 2.
    const int n = text->document()->isEmpty() ? 0 : text->document()->blockCount();
    count->setText(n == 1 ? QString("1 line") : QString("%1 lines").arg(n));
  };
  QObject::connect(text, &QPlainTextEdit::textChanged, count, recount);
  recount();
  layout->addWidget(count);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  layout->addWidget(buttons);
  dialog.resize(560, 380);
  if (dialog.exec() != QDialog::Accepted)
    return false;
  Lines.clear();
  // Splitting an empty text would give one empty row, so an emptied editor has to be caught here
  // to give an empty list.
  if (!text->document()->isEmpty()) {
    for (const QString& row : text->toPlainText().split('\n'))
      Lines.push_back(S(row));
  }
  return true;
}

}  // namespace

// One step of a module's history: the pieces of its stored state that the
// edit changed, both sides, and those of the other modules it changed (the
// references a delete cleared in them, say). Pushed once the edit has run,
// so the first redo has nothing to do. A module closed since has no part
// in it any more.
class TStateCommand : public QUndoCommand {
 public:
  TStateCommand(TDesignerWindow& Window, TModuleView& View, TStateDelta Delta,
                std::vector<TDesignerWindow::TOtherChange> Others, const std::string& Text)
      : QUndoCommand(Q(Text)),
        FWindow(Window),
        FView(View),
        FDelta(std::move(Delta)),
        FOthers(std::move(Others)) {}
  // The edited module first, then the others: a reference that comes back
  // binds to the component that came back.
  void undo() override {
    // FDelta is passed by reference, and it matters: ApplyStep first verifies the view, which may
    // compose late changes into this very command, and these are then undone with it.
    FWindow.ApplyStep(FView, FDelta, TDirection::Back);
    for (TDesignerWindow::TOtherChange& o : FOthers) {
      if (o.View)
        FWindow.ApplyStep(*o.View, o.Delta, TDirection::Back, false);
    }
  }
  std::size_t Bytes() const noexcept {
    // Counts two bytes for each character of the step's name, as QString holds UTF-16: a name of
    // 10 characters adds 20.
    std::size_t n = sizeof(*this) + FDelta.Bytes() + static_cast<std::size_t>(text().size()) * 2;
    for (const TDesignerWindow::TOtherChange& o : FOthers)
      n += sizeof(o) + o.Delta.Bytes();
    return n;
  }
  void redo() override {
    // QUndoStack::push calls redo at once, although the edit has already run. FDone starts true
    // and is cleared by that first call, so only a redo that follows an undo applies the delta.
    if (std::exchange(FDone, false))
      return;
    FWindow.ApplyStep(FView, FDelta, TDirection::Forward);
    for (TDesignerWindow::TOtherChange& o : FOthers) {
      if (o.View)
        FWindow.ApplyStep(*o.View, o.Delta, TDirection::Forward, false);
    }
  }
  // Gives the delta for changing, so that VerifyState can compose into it what a later full
  // comparison finds.
  TStateDelta& Delta() noexcept { return FDelta; }
  // Later changes of other modules that join the step.
  void Join(std::vector<TDesignerWindow::TOtherChange> More) {
    for (TDesignerWindow::TOtherChange& m : More) {
      const auto it =
          std::find_if(FOthers.begin(), FOthers.end(),
                       [&](const TDesignerWindow::TOtherChange& o) { return o.View == m.View; });
      // A module gets one entry per step. A second change of the same module is composed into the
      // first, so undo applies one delta that spans both.
      if (it == FOthers.end())
        FOthers.push_back(std::move(m));
      else
        Compose(it->Delta, std::move(m.Delta));
    }
  }

 private:
  TDesignerWindow& FWindow;
  TModuleView& FView;
  TStateDelta FDelta;
  std::vector<TDesignerWindow::TOtherChange> FOthers;
  bool FDone = true;
};

// The order of construction matters. The palette comes first because UpdateActions disarms its
// buttons, the tabs come before the views put in them, and the "no module" label exists before
// UpdateTitles shows or hides it. The menus come late, which is why UpdateActions tests FTestOpen
// for null.
TDesignerWindow::TDesignerWindow(TDesignerSession& Session) : FSession(Session) {
  // The dialogs are kept as callables, and the rest of the window calls these instead of opening a
  // message box itself. AskToSave answers with a QMessageBox button: Save, Discard or Cancel.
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
  EditLines = [this](const std::string& Title, std::vector<std::string>& Lines) {
    return EditLinesDialog(this, Title, Lines);
  };
  FUndoGroup = new QUndoGroup(this);
  FVerifyTimer = new QTimer(this);
  // Single shot, and started again by each ScheduleVerify: a run of quick edits, such as repeated
  // moves, is compared once, 150 ms after the last of them.
  FVerifyTimer->setSingleShot(true);
  FVerifyTimer->setInterval(150);
  QObject::connect(FVerifyTimer, &QTimer::timeout, this, [this] {
    // The loop ends because VerifyState takes its view off the list before it does anything else.
    while (!FUnverified.empty())
      VerifyState(*FUnverified.back());
  });

  auto* central = new QWidget(this);
  auto* layout = new QVBoxLayout(central);
  layout->setContentsMargins(0, 0, 0, 0);
  FPalette = BuildPalette();
  layout->addWidget(FPalette);
  auto* splitter = new QSplitter(central);
  FPropertiesPanel = new TPropertiesPanel(*this);
  splitter->addWidget(FPropertiesPanel);
  FTabs = new QTabWidget(splitter);
  splitter->addWidget(FTabs);
  splitter->setStretchFactor(1, 1);
  splitter->setSizes({300, 700});
  layout->addWidget(splitter, 1);
  setCentralWidget(central);

  // The views are added before currentChanged is connected, so the handler does not run while the
  // window is half built. The active undo stack, titles and panel are therefore set by hand
  // further down.
  for (const auto& module : FSession.Modules().Modules())
    AddView(*module);
  QObject::connect(FTabs, &QTabWidget::currentChanged, this, [this] {
    if (TModuleView* v = CurrentView())
      FUndoGroup->setActiveStack(&v->UndoStack());
    UpdateTitles();
    UpdateActions();
    FPropertiesPanel->Show(CurrentView());
  });
  if (TModuleView* v = CurrentView())
    FUndoGroup->setActiveStack(&v->UndoStack());
  // Said while no module is open, in place of nothing at all.
  FNoModule = new QLabel(
      "No module is open: File \u2192 New data module (Ctrl+N) or Open... "
      "(Ctrl+O)",
      this);
  FNoModule->setObjectName("NoModule");
  statusBar()->addWidget(FNoModule, 1);
  BuildMenus();
  UpdateTitles();
  FPropertiesPanel->Show(CurrentView());
  const std::string package = FSession.Package().FileName();
  // The part after the last slash is shown: "build/package/Korvane.so" gives "Korvane.so". Without
  // a slash, npos + 1 wraps to 0 and the whole name is kept.
  auto* packageLabel = new QLabel(Q("Package " + package.substr(package.find_last_of('/') + 1) +
                                    " (" + FSession.Package().Description() + ")"),
                                  this);
  packageLabel->setToolTip(Q(package));
  statusBar()->addWidget(packageLabel);
  resize(1100, 680);
}

TDesignerWindow::~TDesignerWindow() {
  // The properties panel's editors refer to the components: they go first.
  FPropertiesPanel->Clear();
  // A stack going tells of its clean state: no longer to this window.
  for (TModuleView* v : FViews)
    QObject::disconnect(&v->UndoStack(), nullptr, this, nullptr);
}

// Builds the view of a module inside a scroll area and adds its undo stack to the group. The tab
// has no text yet: callers follow with UpdateTitles, which writes the texts of all tabs.
TModuleView* TDesignerWindow::AddView(TFormModule& Module) {
  auto designer = FSession.Modules().DesignerOf(Module);
  auto* scroll = new QScrollArea(FTabs);
  auto* view = new TModuleView(*this, Module, designer);
  scroll->setWidget(view);
  scroll->setBackgroundRole(QPalette::Dark);
  // The view joins FViews before its tab is added. The first tab becomes current at once, and the
  // currentChanged handler then looks it up through CurrentView, which needs the entry to be
  // there.
  FViews.push_back(view);
  FUndoGroup->addStack(&view->UndoStack());
  QObject::connect(&view->UndoStack(), &QUndoStack::cleanChanged, this, [this] { UpdateTitles(); });
  FTabs->addTab(scroll, QString());
  return view;
}

void TDesignerWindow::ShowNow() {
  // Events are processed right after show, so that the window is handled by the event system
  // before the caller goes on.
  show();
  QApplication::processEvents();
}

QWidget* TDesignerWindow::BuildPalette() {
  auto* palette = new QTabWidget(this);
  FPaletteButtons = new QButtonGroup(this);
  // An exclusive group would not let the checked button be unchecked by a click. Here none may be
  // checked, and Arm itself sees to it that at most one class is.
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
      // Arm finds the button of a class by this object name, so it must stay equal to the class
      // name.
      button->setObjectName(c->Name);
      FPaletteButtons->addButton(button);
      // Checking a button arms its class, and unchecking it disarms only if that class is still
      // the armed one. Arm blocks the signals of the buttons it sets, so this runs for the user's
      // own clicks and not for Arm's changes.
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
  file->addAction("&New data module", QKeySequence::New, this, [this] { NewDataModule(); });
  file->addAction("&Open...", QKeySequence::Open, this, [this] {
    const QStringList names =
        QFileDialog::getOpenFileNames(this, "Open", QString(), "Form files (*.dfm);;All files (*)");
    std::vector<std::string> files;
    for (const QString& n : names)
      files.push_back(S(n));
    if (!files.empty())
      OpenFiles(files);
  });
  FRecentMenu = file->addMenu("Open &recent");
  UpdateRecentMenu();
  file->addSeparator();
  // What acts on a module is enabled only while one is open.
  const auto forModule = [this](QAction* Action) {
    FModuleActions.push_back(Action);
    return Action;
  };
  forModule(file->addAction("&Save", QKeySequence::Save, this, [this] {
    if (TModuleView* v = CurrentView())
      Save(*v);
  }));
  forModule(file->addAction("Save &As...", QKeySequence::SaveAs, this, [this] {
    TModuleView* v = CurrentView();
    if (!v)
      return;
    QString filter;
    const QString text = "Text form file (*.dfm)", binary = "Binary form file (*.dfm)";
    const QString name = QFileDialog::getSaveFileName(this, "Save As", Q(v->Module().FileName),
                                                      text + ";;" + binary, &filter);
    // The dialog fills in the filter that was chosen. Only the binary filter's exact text selects
    // the binary format; anything else, such as a filter left empty, saves as text.
    if (!name.isEmpty())
      SaveAs(*v, S(name), filter == binary ? TFormFormat::Binary : TFormFormat::Text);
  }));
  file->addSeparator();
  forModule(file->addAction("&Close module", QKeySequence::Close, this, [this] {
    if (TModuleView* v = CurrentView())
      CloseView(*v);
  }));
  // Quitting goes through close(), so closeEvent asks about unsaved modules first.
  file->addAction("&Quit", QKeySequence::Quit, this, [this] { close(); });

  QMenu* edit = menuBar()->addMenu("&Edit");
  // Actions made by the group follow its active stack, so one Undo and one Redo serve all modules.
  // This holds only as long as each change of tab sets the active stack.
  QAction* undo = FUndoGroup->createUndoAction(this, "&Undo");
  undo->setShortcuts(QKeySequence::Undo);
  edit->addAction(undo);
  QAction* redo = FUndoGroup->createRedoAction(this, "&Redo");
  redo->setShortcuts({QKeySequence("Ctrl+Shift+Z"), QKeySequence("Ctrl+Y")});
  edit->addAction(redo);
  edit->addSeparator();
  forModule(edit->addAction("Cu&t", QKeySequence::Cut, this, [this] { CutSelection(); }));
  forModule(edit->addAction("&Copy", QKeySequence::Copy, this, [this] { CopySelection(); }));
  forModule(edit->addAction("&Paste", QKeySequence::Paste, this, [this] { Paste(); }));
  // The Delete key deletes only on a module's surface (TModuleView), not
  // in the panel, where it edits the text.
  forModule(edit->addAction("&Delete", this, [this] { DeleteSelection(); }));
  edit->addSeparator();
  forModule(edit->addAction("Select &All", QKeySequence::SelectAll, this, [this] { SelectAll(); }));

  QMenu* component = menuBar()->addMenu("&Component");
  QAction* test =
      component->addAction("Test &open", QKeySequence("Ctrl+T"), this, [this] { TestOpen(); });
  test->setObjectName("TestOpen");
  FTestOpen = test;
  UpdateActions();
}

void TDesignerWindow::UpdateRecentMenu() {
  // The menu may not have been built yet when the list changes; BuildMenus fills it then.
  if (!FRecentMenu)
    return;
  FRecentMenu->clear();
  for (const std::string& name : RecentFiles())
    FRecentMenu->addAction(Q(name), this, [this, name] { OpenFiles({name}); });
  FRecentMenu->setEnabled(!FRecentMenu->isEmpty());
}

std::vector<std::string> TDesignerWindow::RecentFiles() const {
  std::vector<std::string> names;
  for (const QString& n : QSettings().value(kRecentKey).toStringList())
    names.push_back(S(n));
  return names;
}

// Stores the absolute, normalized path, so that one file reached by different spellings gets one
// entry: in /work, "forms/../Orders.dfm" becomes "/work/Orders.dfm". If no absolute path can be
// had, the name is stored as given.
void TDesignerWindow::AddRecentFile(const std::string& FileName) {
  std::error_code ec;
  const std::filesystem::path full = std::filesystem::absolute(FileName, ec);
  const QString name = Q(ec ? FileName : full.lexically_normal().string());
  QSettings settings;
  QStringList names = settings.value(kRecentKey).toStringList();
  // Removing the name before putting it in front moves a known file to the top instead of listing
  // it twice.
  names.removeAll(name);
  names.prepend(name);
  // With 8 names kept, a ninth in front pushes the oldest one off the end.
  while (names.size() > kRecentFiles)
    names.removeLast();
  settings.setValue(kRecentKey, names);
  UpdateRecentMenu();
}

// Maps the tab index to FViews by position, so both must be changed together and in the same
// order. With no tab the index is -1 and the result is null, which callers have to expect.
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

// A component that belongs to no open module gives a null module, which equals no view's module,
// so the result is null.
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
    // The tab is changed before the selection, because SelectionChanged ignores a view that is not
    // the current one.
    SetCurrentView(v);
    v->Select({Component});
  }
}

void TDesignerWindow::SelectionChanged(TModuleView& View) {
  // A selection made in a background tab leaves the panel alone; changing to that tab shows it.
  if (&View == CurrentView()) {
    FPropertiesPanel->Show(&View);
    UpdateActions();
  }
}

void TDesignerWindow::UpdateActions() {
  // Only for an opener: a "select one" message for anything else helps no one.
  TModuleView* v = CurrentView();
  if (FTestOpen)
    FTestOpen->setEnabled(v && std::any_of(v->Selection().begin(), v->Selection().end(), IsOpener));
  for (QAction* a : FModuleActions)
    a->setEnabled(v != nullptr);
  // A component is added to a module: none to add to, nothing to pick.
  if (!v)
    Arm(nullptr);
  // Disabled together with the disarming above, so no class can be armed while there is no module
  // to take it.
  FPalette->setEnabled(v != nullptr);
}

std::vector<std::string> TDesignerWindow::Verbs(TComponent* Component) {
  std::vector<std::string> verbs;
  TModuleView* v = ViewOf(Component);
  if (!v)
    return verbs;
  // The editor is created for this call only and dropped with it. ExecuteVerb creates another one,
  // so an index into this list counts on both editors giving their verbs in the same order.
  const auto editor = CreateComponentEditor(Component, v->DesignerRef());
  for (int i = 0; i < editor->GetVerbCount(); ++i)
    verbs.push_back(editor->GetVerb(i));
  return verbs;
}

// Runs one verb of the component's editor as an undoable step, named after the verb and the
// component. An index outside the verb list names the step "Edit" but is still passed on to the
// editor.
void TDesignerWindow::ExecuteVerb(TComponent* Component, int Index) {
  TModuleView* v = ViewOf(Component);
  if (!v)
    return;
  const std::vector<std::string> verbs = Verbs(Component);
  std::string verb = Index >= 0 && Index < static_cast<int>(verbs.size())
                         ? verbs[static_cast<std::size_t>(Index)]
                         : std::string("Edit");
  // Takes out the menu accelerator marks, so "&Edit" reads "Edit" in the undo menu.
  std::erase(verb, '&');
  // The verb may show a dialog whose event loop runs queued refreshes. While the guard lives they
  // are put off, so the views and rows in use are not rebuilt underneath the editor.
  const TModalGuard guard(*this);
  try {
    TransactEditor(*v, verb + " (" + Component->Name() + ")", {Component},
                   [&] { CreateComponentEditor(Component, v->DesignerRef())->ExecuteVerb(Index); });
  } catch (const Exception& e) {
    ShowError(e.Message());
  }
  ScheduleRefresh();
}

void TDesignerWindow::EditComponent(TComponent* Component) {
  TModuleView* v = ViewOf(Component);
  if (!v)
    return;
  // Same arrangement as in ExecuteVerb: the guard covers the whole run of the editor, and the
  // refresh asked for at the end runs from the event loop, after the guard has gone.
  const TModalGuard guard(*this);
  try {
    TransactEditor(*v, "Edit " + Component->Name(), {Component},
                   [&] { CreateComponentEditor(Component, v->DesignerRef())->Edit(); });
  } catch (const Exception& e) {
    ShowError(e.Message());
  }
  ScheduleRefresh();
}

// Gives the module's stored state, brought up to date: a pending comparison is settled first, and
// a state that was dropped is captured anew. The reference is good only until the state is next
// reset or replaced.
const TModuleState& TDesignerWindow::StateOf(TModuleView& View) {
  VerifyState(View);
  if (!View.State())
    View.State() = TModuleState::Capture(View.Module());
  return *View.State();
}

// Queues a view for the full comparison that a step with named components skipped. A view is
// listed once, however many steps wait; starting the timer again puts the comparison off until the
// edits pause.
void TDesignerWindow::ScheduleVerify(TModuleView& View) {
  if (std::find(FUnverified.begin(), FUnverified.end(), &View) == FUnverified.end())
    FUnverified.push_back(&View);
  FVerifyTimer->start();
}

// Compares the whole module with the state pieced together from its last steps, and finds what an
// edit changed beyond the components it named. Does nothing for a view that is not waiting.
// Without Others, changes in other modules are not looked for.
void TDesignerWindow::VerifyState(TModuleView& View, bool Others) {
  const auto it = std::find(FUnverified.begin(), FUnverified.end(), &View);
  if (it == FUnverified.end())
    return;
  FUnverified.erase(it);
  // A state that was reset leaves nothing to compare with; StateOf captures a new one when it is
  // needed.
  if (!View.State())
    return;
  TModuleState full = TModuleState::Capture(View.Module());
  TStateDelta more = Diff(*View.State(), full);
  View.State() = std::move(full);
  std::vector<TOtherChange> elsewhere;
  if (Others)
    elsewhere = OtherChanges(View);
  if (more.Empty() && elsewhere.empty())
    return;
  // The edit changed more than its own components (an open that connected
  // a database, say): that joins its step.
  QUndoStack& stack = View.UndoStack();
  // Late changes can join only a step that is still in effect and on top: with index 3 of 3 that
  // is command 2. With index 2 of 3 a step has been undone, so there is no such step and the view
  // is marked untracked instead. The const_cast is needed because the stack gives its commands as
  // const.
  auto* last = stack.index() > 0 && stack.index() == stack.count()
                   ? dynamic_cast<TStateCommand*>(
                         const_cast<QUndoCommand*>(stack.command(stack.index() - 1)))
                   : nullptr;
  if (last) {
    if (!more.Empty())
      Compose(last->Delta(), std::move(more));
    last->Join(std::move(elsewhere));
  } else {
    View.SetUntracked(true);
  }
  UpdateTitles();
}

// Finds what an edit of View changed in the other modules. It also moves their stored states up to
// now, so a second call finds nothing: the caller must keep the returned deltas or undo them, as
// they are the only record.
std::vector<TDesignerWindow::TOtherChange> TDesignerWindow::OtherChanges(TModuleView& View) {
  std::vector<TOtherChange> changes;
  for (TModuleView* v : FViews) {
    // A module with a step of its own not yet compared is compared on its
    // own: what differs there is that step's.
    if (v == &View || !v->State() ||
        std::find(FUnverified.begin(), FUnverified.end(), v) != FUnverified.end())
      continue;
    TModuleState now = TModuleState::Capture(v->Module());
    TStateDelta delta = Diff(*v->State(), now);
    v->State() = std::move(now);
    if (delta.Empty())
      continue;
    // Changed past its own undo stack: marked until it is saved.
    v->SetUntracked(true);
    {
      // While the counter is above zero, ModuleChanged takes a change for part of a step and keeps
      // the stored state. Without it the state just taken would be dropped again.
      ++FTransacting;
      const TScopeExit done([this] { --FTransacting; });
      v->Designer().Modified();
    }
    changes.push_back({v, std::move(delta)});
  }
  return changes;
}

// Runs Edit as one undoable step and returns whether anything changed. With Touched, only those
// components are compared now and the rest later; without it, this module and the other open ones
// are compared in full. If Edit raises an Exception, its changes are taken back, no step is pushed
// and the exception goes on to the caller.
bool TDesignerWindow::Transact(TModuleView& View, const std::string& Text,
                               const std::function<void()>& Edit,
                               const std::vector<TComponent*>* Touched) {
  // What earlier steps left unverified is compared first, so that what
  // they changed does not join this one.
  while (!FUnverified.empty())
    VerifyState(*FUnverified.back());
  // Taken before anything runs: a change of the module outside a step
  // (there should be none) is then part of no step but still marks it.
  StateOf(View);
  // An edit that may change anything may change other modules too (a
  // delete clears their references to what it deletes): their states are
  // taken too.
  if (!Touched) {
    for (TModuleView* v : FViews) {
      if (v != &View)
        StateOf(*v);
    }
  }
  // The old state is moved out and the view has none while the edit runs; each way out below puts
  // one back, the old one after a failure or the new one after success.
  TModuleState before = std::move(*View.State());
  View.State().reset();
  TStateDelta delta;
  std::vector<TOtherChange> others;
  {
    ++FTransacting;
    const TScopeExit done([this] { --FTransacting; });
    try {
      Edit();
    } catch (const Exception&) {
      // Whatever the edit did before it failed is undone: a failed open in
      // the panel leaves no database connected, no name half-changed.
      const auto resolve = [this](const TUnresolvedReference& Ref) {
        return ResolveAcrossModules(Ref);
      };
      // The failed edit's partial changes are found by a full comparison, even when Touched was
      // given, as it may have reached other components before it failed.
      TStateDelta partial = Diff(before, TModuleState::Capture(View.Module()));
      if (!partial.Empty()) {
        ApplyDelta(View.Module(), partial, TDirection::Back, resolve);
        View.Rebuild();
      }
      // After the rollback the module is back at the state taken before the edit, so that one is
      // stored without another capture.
      View.State() = std::move(before);
      if (!Touched) {
        for (TOtherChange& o : OtherChanges(View)) {
          ApplyDelta(o.View->Module(), o.Delta, TDirection::Back, resolve);
          // OtherChanges has already moved this state to the changed side, so it has to be taken
          // back along with the module.
          o.View->State() = Splice(*o.View->State(), o.Delta, TDirection::Back);
          o.View->Rebuild();
        }
      }
      throw;
    }
    if (Touched) {
      // Touched is read only now, after the edit, so a caller may pass a list that the edit itself
      // fills, as PasteText does.
      delta = DiffPieces(before, View.Module().Root.get(), *Touched);
      // The new state is the old one with the changed pieces replaced, which saves writing out the
      // whole module. ScheduleVerify has the shortcut checked against a full capture.
      View.State() = Splice(before, delta, TDirection::Forward);
      ScheduleVerify(View);
    } else {
      TModuleState after = TModuleState::Capture(View.Module());
      delta = Diff(before, after);
      View.State() = std::move(after);
      others = OtherChanges(View);
    }
  }
  // An edit that changed nothing, such as a dialog closed without changes, leaves no step in the
  // history and does not mark the module.
  if (delta.Empty() && others.empty())
    return false;
  // Pushing calls redo, which the new command ignores once, and drops the steps that had been
  // undone.
  View.UndoStack().push(new TStateCommand(*this, View, std::move(delta), std::move(others), Text));
  // Marks the module, whether or not the editor said it changed it.
  {
    ++FTransacting;
    const TScopeExit done([this] { --FTransacting; });
    View.Designer().Modified();
  }
  UpdateTitles();
  return true;
}

// Runs an editor that may rewrite entries of the edited components. It is refused before it starts
// when one of them holds a reference to a name that is not in the file. For the rest, TKeptEntries
// is set up before the editor and puts its entries back after it, inside the same transaction, so
// undo covers both.
bool TDesignerWindow::TransactEditor(TModuleView& View, const std::string& Text,
                                     const std::vector<TComponent*>& Edited,
                                     const std::function<void()>& Edit) {
  for (const TComponent* c : Edited) {
    const host::TLostEntry lost = host::LostEntry(FSession.Modules(), View.Module(), c);
    if (!lost.Name.empty())
      throw EInvalidOperation(lost.Place + ": " + lost.PropPath + " names " + lost.Name +
                              ", which is not in the file; the editor would drop it, so it is "
                              "not run");
  }
  return Transact(View, Text, [&] {
    host::TKeptEntries kept(View.Module(), Edited);
    Edit();
    kept.PutBack();
  });
}

// Collects the components a property editor works on. Objects that are not components are left out
// of the list.
bool TDesignerWindow::TransactEditor(TModuleView& View, TPropertyEditor& Editor) {
  std::vector<TComponent*> edited;
  for (int i = 0; i < Editor.PropCount(); ++i) {
    if (auto* c = dynamic_cast<TComponent*>(Editor.GetComponent(i)))
      edited.push_back(c);
  }
  return TransactEditor(View, "Edit " + Editor.GetName(), edited, [&] { Editor.Edit(); });
}

// Binds a reference of the form "Module.Component" to a component in another open module. A name
// without a dot is not such a reference, and it returns false, as it does when the module or a
// part of the path is not found.
bool TDesignerWindow::ResolveAcrossModules(const TUnresolvedReference& Ref) const {
  std::string_view rest = Ref.Name;
  std::size_t dot = rest.find('.');
  if (dot == std::string_view::npos || !Ref.Prop)
    return false;
  const TFormModule* other = FSession.Modules().FindModule(rest.substr(0, dot));
  TComponent* target = other ? other->Root.get() : nullptr;
  // Takes one name per round. For "Orders.tblLines" the module is Orders, the rest becomes
  // "tblLines" with no further dot, and FindComponent gives the target. For a longer path each
  // component found is searched for the next name.
  while (target && dot != std::string_view::npos) {
    rest = rest.substr(dot + 1);
    dot = rest.find('.');
    target = target->FindComponent(rest.substr(0, dot));
  }
  if (!target)
    return false;
  BindReference(Ref, target);
  return true;
}

// Applies one side of a step to a module, for undo or redo, and selects what it touched. Own is
// false when the step belongs to another module's history. The module is marked modified, its view
// rebuilt, and a failure is shown instead of raised, as the caller is an undo command.
void TDesignerWindow::ApplyStep(TModuleView& View, const TStateDelta& Delta, TDirection Direction,
                                bool Own) {
  // Components may go and come: nothing may keep one.
  if (&View == CurrentView())
    FPropertiesPanel->Clear();
  View.Select({});
  // The step's own side must match what the module holds now.
  VerifyState(View, false);
  // A module that another module's step changes is changed past its own
  // undo stack.
  if (!Own)
    View.SetUntracked(true);
  try {
    ApplyDelta(View.Module(), Delta, Direction,
               [this](const TUnresolvedReference& Ref) { return ResolveAcrossModules(Ref); });
    // Reading a piece back gives the piece: the state follows without the
    // module being written again.
    if (View.State())
      View.State() = Splice(*View.State(), Delta, Direction);
  } catch (const Exception& e) {
    // After a failure the module may hold part of the step, so the stored state can no longer be
    // relied on. It is dropped, and StateOf captures the module as it really is.
    View.State().reset();
    ShowError(e.Message());
  }
  {
    ++FTransacting;
    const TScopeExit done([this] { --FTransacting; });
    View.Designer().Modified();
  }
  View.Rebuild();
  // What the step brought back or changed is selected.
  std::vector<TComponent*> touched;
  // Looks at the side the module now holds. A component that the step removed has no piece there
  // and is skipped; the others are looked up by name, because undoing a delete creates a new
  // object.
  for (const TPieceChange& c : Delta.Changes) {
    const auto& side = Direction == TDirection::Back ? c.Before : c.After;
    if (side) {
      if (TComponent* comp = View.Module().Root->FindComponent(side->Name))
        touched.push_back(comp);
    }
  }
  View.Select(touched);
  UpdateTitles();
}

void TDesignerWindow::Undo() {
  FUndoGroup->undo();
}

void TDesignerWindow::Redo() {
  FUndoGroup->redo();
}

// Both parts are needed: the stack's clean mark knows only this module's own steps, while
// Untracked covers changes made past them, such as a new module not yet on disk.
bool TDesignerWindow::IsModified(const TModuleView& View) const {
  return !View.UndoStack().isClean() || View.Untracked();
}

// Adds up the steps of the whole stack, also those undone and waiting for a redo.
std::size_t TDesignerWindow::HistoryBytes(const TModuleView& View) const {
  std::size_t bytes = 0;
  for (int i = 0; i < View.UndoStack().count(); ++i) {
    if (const auto* c = dynamic_cast<const TStateCommand*>(View.UndoStack().command(i)))
      bytes += c->Bytes();
  }
  return bytes;
}

void TDesignerWindow::DeleteSelection() {
  DeleteComponents("Delete ");
}

void TDesignerWindow::DeleteComponents(const std::string& Step) {
  TModuleView* v = CurrentView();
  if (!v)
    return;
  // A copy, because clearing the selection below would empty the view's own list. The root is
  // taken out: it is the module itself and is not deleted this way.
  std::vector<TComponent*> doomed = v->Selection();
  std::erase(doomed, v->Module().Root.get());
  if (doomed.empty())
    return;
  // Nothing may keep a component about to go: the properties panel's editors and
  // the selection let go first.
  FPropertiesPanel->Clear();
  v->Select({});
  try {
    // The step's name is put together before the edit runs, while the components still exist to
    // give their names.
    Transact(*v, Step + NamesOf(doomed), [&] {
      for (TComponent* c : doomed)
        v->Designer().DeleteComponent(c);
    });
  } catch (const Exception& e) {
    ShowError(e.Message());
  }
  // Rebuilt after a failure too, as the rollback may have put new objects in place of the deleted
  // ones.
  v->Rebuild();
  v->Select({});
}

void TDesignerWindow::CopySelection() {
  TModuleView* v = CurrentView();
  if (!v)
    return;
  TComponent* root = v->Module().Root.get();
  std::vector<TComponent*> chosen;
  for (TComponent* c : v->Selection()) {
    // The root is left out, so a selection of only the root copies nothing and leaves the
    // clipboard as it was.
    if (c != root)
      chosen.push_back(c);
  }
  if (chosen.empty())
    return;
  std::string text;
  try {
    // The text is taken from the stored state, which StateOf first brings up to date, in the
    // module's own text style.
    text = ComponentsText(StateOf(*v), root, chosen, v->Module().TextStyle);
  } catch (const Exception& e) {
    ShowError(e.Message());
    return;
  }
  // The same text goes out twice: as plain text for other programs, and under the designer's own
  // type for Paste. The clipboard takes ownership of the object.
  auto* data = new QMimeData;
  data->setText(Q(text));
  data->setData(kComponentsMime, QByteArray::fromStdString(text));
  QApplication::clipboard()->setMimeData(data);
  statusBar()->showMessage(QString("Copied %1").arg(Q(NamesOf(v->Selection()))), 3000);
}

void TDesignerWindow::CutSelection() {
  TModuleView* v = CurrentView();
  if (!v || v->Selection().empty())
    return;
  CopySelection();
  DeleteComponents("Cut ");
}

bool TDesignerWindow::Paste() {
  const QMimeData* data = QApplication::clipboard()->mimeData();
  if (!data)
    return false;
  const QByteArray own = data->data(kComponentsMime);
  // The designer's own type is preferred. Plain text is the fallback, so components copied from a
  // form file in a text editor can be pasted too.
  return PasteText(own.isEmpty() ? S(data->text()) : own.toStdString());
}

bool TDesignerWindow::PasteText(const std::string& Text) {
  TModuleView* v = CurrentView();
  if (!v)
    return false;
  std::vector<TComponent*> pasted;
  FPropertiesPanel->Clear();
  try {
    // What a paste adds is all it changes: the new components' pieces are
    // taken as they come.
    const TComponent* root = v->Module().Root.get();
    std::vector<TComponent*> added;
    const int had = root->ComponentCount();
    std::string step = "Paste";  // named by what came, once it has
    // The step's name and the list of added components are both filled inside the edit. This works
    // because Transact takes them by reference and by pointer and reads them only after the edit
    // has run.
    Transact(
        *v, step,
        [&] {
          pasted = PasteComponents(v->Module(), Text, [this](const TUnresolvedReference& Ref) {
            return ResolveAcrossModules(Ref);
          });
          // What the paste added is found by count: the components from the old count onwards are
          // new. With 5 before and 7 after, those at 5 and 6 are taken.
          for (int i = had; i < root->ComponentCount(); ++i)
            added.push_back(root->Components(i));
          step = "Paste " + NamesOf(pasted);
        },
        &added);
  } catch (const Exception& e) {
    ShowError(e.Message());
    // The panel was cleared before the attempt, so it is filled again here; on success the new
    // selection does that.
    FPropertiesPanel->Show(v);
    return false;
  }
  v->Rebuild();
  v->Select(pasted);
  return true;
}

void TDesignerWindow::SelectAll() {
  TModuleView* v = CurrentView();
  if (!v)
    return;
  std::vector<TComponent*> all;
  const TComponent* root = v->Module().Root.get();
  for (int i = 0; i < root->ComponentCount(); ++i)
    all.push_back(root->Components(i));
  v->Select(all);
}

void TDesignerWindow::MoveSelection(int Dx, int Dy) {
  TModuleView* v = CurrentView();
  if (!v || (Dx == 0 && Dy == 0))
    return;
  // The root is dropped from the moved ones, as it has no place on its own surface.
  std::vector<TComponent*> moved = v->Selection();
  std::erase(moved, v->Module().Root.get());
  if (moved.empty())
    return;
  try {
    Transact(
        *v, "Move " + NamesOf(moved),
        [&] {
          for (TComponent* c : moved) {
            if (auto* control = dynamic_cast<TControl*>(c)) {
              // A control keeps its size and may move to negative coordinates.
              control->SetBounds(control->Left() + Dx, control->Top() + Dy, control->Width(),
                                 control->Height());
            } else if (IsPlaceholder(c)) {
              MoveStored(v->Designer(), c, Dx, Dy);
            } else {
              // The place of a component without bounds of its own stops at the edge: from 3, a
              // move by -8 gives 0 and not -5.
              c->SetDesignLeft(std::max(0, c->DesignLeft() + Dx));
              c->SetDesignTop(std::max(0, c->DesignTop() + Dy));
            }
          }
        },
        &moved);
  } catch (const Exception& e) {
    ShowError(e.Message());
  }
  // The refresh that the change asks for shows the new places.
}

TComponent* TDesignerWindow::AddComponent(TClass ComponentClass, QPoint At) {
  TModuleView* v = CurrentView();
  if (!v)
    return nullptr;
  // Disarmed first, so one pick from the palette adds one component, whether or not it succeeds.
  Arm(nullptr);
  TComponent* c = nullptr;
  try {
    // No touched list is given, so the module is compared in full and the other modules too: a new
    // component's code may change more than itself.
    Transact(*v, std::string("Add ") + ComponentClass->Name, [&] {
      c = v->Designer().CreateComponent(ComponentClass);
      // Centres the icon on the clicked point; a click closer to the edge than half an icon gives
      // 0.
      c->SetDesignLeft(std::max(0, At.x() - TModuleView::IconSize / 2));
      c->SetDesignTop(std::max(0, At.y() - TModuleView::IconSize / 2));
    });
  } catch (const Exception& e) {
    ShowError(e.Message());
    return nullptr;
  }
  v->Rebuild();
  v->Select({c});
  return c;
}

TModuleView* TDesignerWindow::NewDataModule() {
  // A name no open module has, and a file beside the current one.
  std::string name;
  // The first round only makes the name. If DataModule1 is open, the next round gives DataModule2,
  // and so on until no open module has the name.
  for (int i = 1; name.empty() || FSession.Modules().FindModule(name); ++i)
    name = "DataModule" + std::to_string(i);
  TModuleView* current = CurrentView();
  const std::filesystem::path dir =
      current ? std::filesystem::path(current->Module().FileName).parent_path()
              : std::filesystem::current_path();
  std::string file = (dir / (name + ".dfm")).string();
  // A file already on disk is not taken over: if DataModule2.dfm exists, DataModule2_1.dfm is
  // tried, then DataModule2_2.dfm. The module's name stays the same.
  for (int i = 1; std::filesystem::exists(file); ++i)
    file = (dir / (name + "_" + std::to_string(i) + ".dfm")).string();
  TFormModule* module = nullptr;
  try {
    module = &FSession.NewDataModule(name, file);
  } catch (const Exception& e) {
    ShowError(e.Message());
    return nullptr;
  }
  TModuleView* view = AddView(*module);
  // Not on disk yet: it has changes to save.
  view->SetUntracked(true);
  SetCurrentView(view);
  UpdateTitles();
  return view;
}

bool TDesignerWindow::OpenFiles(const std::vector<std::string>& FileNames) {
  const std::size_t had = FSession.Modules().Modules().size();
  bool ok = true;
  try {
    FSession.Load(FileNames);
  } catch (const Exception& e) {
    ShowError(e.Message());
    ok = false;
  }
  const auto& modules = FSession.Modules().Modules();
  // Runs even after a failed load, so modules that were read before the failure get their views
  // and the tabs still match the session's modules.
  for (std::size_t i = had; i < modules.size(); ++i) {
    AddView(*modules[i]);
    AddRecentFile(modules[i]->FileName);
  }
  if (modules.size() > had)
    SetCurrentView(FViews.back());
  UpdateTitles();
  return ok;
}

// Closes a module and returns false if it stays open: when other modules refer to its components,
// when the user cancels, or when the save asked for fails.
bool TDesignerWindow::CloseView(TModuleView& View) {
  const std::vector<std::string> users = FSession.ModulesReferring(View.Module());
  if (!users.empty()) {
    std::string list;
    for (const std::string& u : users)
      list += (list.empty() ? "" : ", ") + u;
    ShowError("Cannot close " + View.Module().Root->Name() + " (" + View.Module().FileName + "): " +
              list + (users.size() == 1 ? " refers" : " refer") + " to its components. Close " +
              (users.size() == 1 ? "that module" : "those modules") + " first.");
    return false;
  }
  if (IsModified(View)) {
    SetCurrentView(&View);
    const int answer = AskToSave(View);
    if (answer == QMessageBox::Cancel || (answer == QMessageBox::Save && !Save(View)))
      return false;
  }
  // The order matters from here. The panel lets go of the components, the view leaves the waiting
  // list and the undo group, and its stack is disconnected so that its destruction no longer calls
  // this window.
  FPropertiesPanel->Clear();
  const auto it = std::find(FViews.begin(), FViews.end(), &View);
  const int tab = static_cast<int>(it - FViews.begin());
  std::erase(FUnverified, &View);
  FUndoGroup->removeStack(&View.UndoStack());
  QObject::disconnect(&View.UndoStack(), nullptr, this, nullptr);
  // Taken out before the tab is, because removeTab can emit currentChanged, and its handler reads
  // FViews by tab index.
  FViews.erase(it);
  QWidget* page = FTabs->widget(tab);
  FTabs->removeTab(tab);
  // Fetched while the view still exists, as the view is deleted before the module is closed.
  TFormModule& module = View.Module();
  delete page;  // the view with it, before its module goes
  FSession.CloseModule(module);
  // Removing the active stack leaves the group without one, so Undo and Redo are pointed at the
  // module that is now current.
  if (TModuleView* v = CurrentView())
    FUndoGroup->setActiveStack(&v->UndoStack());
  UpdateTitles();
  FPropertiesPanel->Show(CurrentView());
  return true;
}

// Sets the class that is picked from the palette, or none for null, and makes the buttons agree
// with it. Passing null is how the callers drop a pick.
void TDesignerWindow::Arm(TClass ComponentClass) {
  FArmed = ComponentClass;
  for (QAbstractButton* b : FPaletteButtons->buttons()) {
    const bool on = ComponentClass && b->objectName() == ComponentClass->Name;
    if (b->isChecked() != on) {
      // Without the block, setChecked would emit toggled, whose handler calls Arm again from
      // inside this loop.
      const QSignalBlocker block(b);
      b->setChecked(on);
    }
  }
}

bool TDesignerWindow::Save(TModuleView& View) {
  // Settled before the clean mark is set. A late comparison after the save would otherwise add to
  // the step, or mark the module modified although nothing had changed since.
  VerifyState(View);
  try {
    View.Designer().Save();
  } catch (const Exception& e) {
    ShowError(e.Message());
    return false;
  }
  // Clears both halves of IsModified, and only once the file has been written; a failed save
  // leaves the module marked.
  View.UndoStack().setClean();
  View.SetUntracked(false);
  AddRecentFile(View.Module().FileName);
  UpdateTitles();
  statusBar()->showMessage(Q("Saved " + View.Module().FileName), 5000);
  return true;
}

// Saves under another name or format by changing the module's own fields and calling Save. The
// guard puts the fields back on every way out except success, where Release cancels it.
bool TDesignerWindow::SaveAs(TModuleView& View, const std::string& FileName, TFormFormat Format) {
  TFormModule& m = View.Module();
  const std::string oldName = m.FileName;
  const TFormFormat oldFormat = m.Format;
  const bool oldHeader = m.ResourceHeader;
  const korvane::TFileStamp oldStamp = m.Stamp;
  // A save that fails, however, leaves the module named and kept as it was.
  korvane::TScopeExit restore([&, oldName] {
    m.FileName = oldName;
    m.Format = oldFormat;
    m.ResourceHeader = oldHeader;
    m.Stamp = oldStamp;
  });
  // The file chosen is replaced whatever it holds: the dialog asked.
  m.FileName = FileName;
  m.Stamp = {};
  if (m.Format != Format) {
    m.Format = Format;
    // The header setting belongs to the old format, so it is dropped when the format changes and
    // kept when it does not.
    m.ResourceHeader = false;
  }
  if (!Save(View))
    return false;
  restore.Release();
  return true;
}

void TDesignerWindow::TestOpen() {
  TModuleView* v = CurrentView();
  if (!v)
    return;
  TComponent* opener = nullptr;
  for (TComponent* c : v->Selection()) {
    // With several openers selected, the last one in the selection is opened.
    if (IsOpener(c))
      opener = c;
  }
  if (!opener)
    return;  // the action is enabled only for an opener
  TTestOpenResult result;
  try {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The guard lives inside the try block, so the normal cursor is back before either the error
    // or the report is shown.
    const TScopeExit restore([] { QApplication::restoreOverrideCursor(); });
    result = FSession.TestOpen(opener);
  } catch (const Exception& e) {
    v->State().reset();
    ShowError(e.Message());
    return;
  }
  // The open puts everything back; the state is taken again all the same.
  v->State().reset();
  ShowReport(result);
}

// Rewrites the titles of all tabs by their position in FViews and the window title from the
// current one; a star marks a module with unsaved changes.
void TDesignerWindow::UpdateTitles() {
  for (std::size_t i = 0; i < FViews.size(); ++i) {
    TModuleView* v = FViews[i];
    const std::string name = v->Module().Root->Name() + (IsModified(*v) ? "*" : "");
    FTabs->setTabText(static_cast<int>(i), Q(name));
    FTabs->setTabToolTip(static_cast<int>(i), Q(v->Module().FileName));
  }
  TModuleView* v = CurrentView();
  setWindowTitle(v ? Q(v->Module().FileName + (IsModified(*v) ? "*" : "") + " - Korvane Designer")
                   : QString("No module - Korvane Designer"));
  FNoModule->setVisible(FViews.empty());
}

void TDesignerWindow::ModuleChanged(TModuleView& View) {
  // Above zero, Transact or a similar step is at work and looks after the state and the mark
  // itself.
  if (FTransacting == 0) {
    // Past the undo stack: the module is marked, and its state is taken
    // again before the next step.
    View.SetUntracked(true);
    View.State().reset();
  }
  UpdateTitles();
  ScheduleRefresh();
}

void TDesignerWindow::ScheduleRefresh() {
  // Any number of requests before the event loop comes round lead to one refresh.
  if (FRefreshPending)
    return;
  FRefreshPending = true;
  // Not now: the change may come from inside an editor of the properties panel,
  // whose row a refresh would take away under it.
  QTimer::singleShot(0, this, [this] {
    // Cleared before the work starts, so a change made during the refresh can ask for another one.
    FRefreshPending = false;
    if (FModalDepth > 0) {
      // A dialog's loop runs this: the editor that shows the dialog, and
      // the rows that it came from, must stay until it returns.
      FRefreshAfterModal = true;
      return;
    }
    for (TModuleView* v : FViews)
      v->Rebuild();
    FPropertiesPanel->Show(CurrentView());
    UpdateTitles();
  });
}

TDesignerWindow::TModalGuard::TModalGuard(TDesignerWindow& Window) : FWindow(Window) {
  ++FWindow.FModalDepth;
}

// Only the end of the outermost guard counts. With two nested, the inner one lowers the depth to 1
// and leaves the flag alone; the outer one reaches 0, clears the flag and queues the refresh that
// was put off.
TDesignerWindow::TModalGuard::~TModalGuard() {
  if (--FWindow.FModalDepth == 0 && std::exchange(FWindow.FRefreshAfterModal, false))
    FWindow.ScheduleRefresh();
}

// Asks about each modified module in turn, showing its tab so the user sees which one is meant. A
// cancel or a failed save keeps the window open; modules saved before that stay saved, and Discard
// goes on to the next.
void TDesignerWindow::closeEvent(QCloseEvent* Event) {
  for (TModuleView* v : FViews) {
    if (!IsModified(*v))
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
