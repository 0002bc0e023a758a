#include "host/designer/DesignerWindow.h"

#include <QApplication>
#include <QButtonGroup>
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
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "host/designer/QtText.h"
#include "platform/core/Scopes.h"
#include "platform/designtime/DesignEditors.h"

namespace korvane::designer {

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
  FPropertiesPanel = new TPropertiesPanel(*this);
  splitter->addWidget(FPropertiesPanel);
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
    FPropertiesPanel->Show(CurrentView());
  });
  BuildMenus();
  UpdateTitles();
  FPropertiesPanel->Show(CurrentView());
  const std::string package = FSession.Package().FileName();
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
  // in the panel.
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
    FPropertiesPanel->Show(&View);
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
  // Nothing may keep a component about to go: the properties panel's editors and
  // the selection let go first.
  FPropertiesPanel->Clear();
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
  c->SetDesignLeft(std::max(0, At.x() - TModuleView::IconSize / 2));
  c->SetDesignTop(std::max(0, At.y() - TModuleView::IconSize / 2));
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
  // Not now: the change may come from inside an editor of the properties panel,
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
    FPropertiesPanel->Show(CurrentView());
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
