// The designer's editing over the built package, off screen: every edit is
// one undo step (a package dialog's change the package does not report
// included), a failed edit leaves the module as it was, components go
// through the clipboard as text, the string-list editor, the properties
// panel's module, filter and place, selection gestures and keys, and the
// File menu's modules.
#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QUndoGroup>
#include <QUndoStack>
#include <QtTest>
#include <fstream>
#include <map>
#include <memory>

#include "host/designer/Clipboard.h"
#include "host/designer/DesignerWindow.h"
#include "platform/controls/ListBox.h"
#include "platform/controls/Menus.h"
#include "platform/core/Files.h"
#include "platform/data/DBAliases.h"
#include "platform/data/DBTables.h"
#include "platform/qt/QtInterface.h"
#include "tests/qt/DesignerFixture.h"

using korvane::designer::TDesignerSession;
using korvane::designer::TDesignerWindow;
using korvane::designer::TModuleView;
using korvane::designer::test::Click;
using korvane::designer::test::ClickRow;
using korvane::designer::test::Next;
using korvane::designer::test::RowOf;
using korvane::designer::test::TDesignerFixture;
using korvane::qt::InputWidgetOf;
using korvane::qt::WidgetOf;

class DesignerEditing : public QObject, TDesignerFixture {
  Q_OBJECT

 private:
  std::string FOriginal;

  QStringList Names() {
    QStringList names;
    const TComponent* root = View().Module().Root.get();
    for (int i = 0; i < root->ComponentCount(); ++i)
      names << QString::fromStdString(root->Components(i)->Name());
    return names;
  }
  // A writable copy of a fixture of tests/fixtures/designing, opened.
  void OpenFixture(const char* Name) {
    FForm = FDir->filePath(Name).toStdString();
    QVERIFY(QFile::copy(KORVANE_SOURCE_DIR "/tests/fixtures/designing/" + QString(Name),
                        QString::fromStdString(FForm)));
    QFile::setPermissions(QString::fromStdString(FForm),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    Open({FForm});
  }
  std::string Saved() {
    FWindow->Save(View());
    return korvane::ReadWholeFile(FForm);
  }

 private slots:
  void initTestCase() {
    QStandardPaths::setTestModeEnabled(true);
    QCoreApplication::setOrganizationName("korvane-tests");
    QCoreApplication::setApplicationName("korvane-designer-tests");
    StartInterface();
  }
  void cleanupTestCase() { FScope.reset(); }

  void init() {
    QSettings().clear();
    CopyExample();
    FOriginal = korvane::ReadWholeFile(FForm);
    Open({FForm});
  }
  void cleanup() { CloseAll(); }

  // Each kind of edit is one step: undone, the module is as it was read
  // (and is no longer marked); redone, as the edit left it.
  void eachEditIsOneUndoStep_data() {
    QTest::addColumn<QString>("edit");
    QTest::addColumn<QString>("step");
    QTest::newRow("delete") << "delete"
                            << "Delete tblVendors";
    QTest::newRow("property") << "property"
                              << "Set tblVendors.TableName";
    QTest::newRow("move") << "move"
                          << "Move tblVendors";
    QTest::newRow("add") << "add"
                         << "Add TQuery";
    QTest::newRow("paste") << "paste"
                           << "Paste tblVendors1";
    QTest::newRow("cut") << "cut"
                         << "Cut tblVendors";
    QTest::newRow("verb") << "verb"
                          << "Tables Editor... (VYXKorvane1)";
  }
  void eachEditIsOneUndoStep() {
    QFETCH(QString, edit);
    QFETCH(QString, step);
    const QStringList names = Names();
    const QStringList entries = Entries();
    TComponent* vendors = Find("tblVendors");
    FWindow->SelectComponent(vendors);
    if (edit == "delete") {
      QTest::keyClick(&View(), Qt::Key_Delete);
    } else if (edit == "property") {
      auto& panel = FWindow->PropertiesPanel();
      QVERIFY(panel.SetValue(*panel.EditorOf(panel.FindRow("TableName")), "parts"));
    } else if (edit == "move") {
      QTest::keyClick(&View(), Qt::Key_Right, Qt::ShiftModifier);
      QCOMPARE(vendors->DesignLeft(), 184 + TModuleView::GridStep);
    } else if (edit == "add") {
      FWindow->AddComponent(TQuery::StaticClass(), QPoint(400, 250));
    } else if (edit == "paste") {
      FWindow->CopySelection();
      QVERIFY2(FWindow->Paste(), FErrors.empty() ? "" : FErrors[0].c_str());
    } else if (edit == "cut") {
      FWindow->CutSelection();
    } else {
      Next([](TCustomForm& D) {
        auto* toOpen = dynamic_cast<TListBox*>(D.FindComponent("lstTablesToOpen"));
        ClickRow(toOpen, RowOf(toOpen, "tblVendors"));
        Click(D.FindComponent("btnOneNotOpen"));
        Click(D.FindComponent("btnOK"));
      });
      FWindow->ExecuteVerb(Opener(), 0);
    }
    QApplication::processEvents();
    QVERIFY2(FErrors.empty(), FErrors.empty() ? "" : FErrors[0].c_str());
    QUndoStack& stack = View().UndoStack();
    QCOMPARE(stack.count(), 1);
    QCOMPARE(stack.undoText(), step);
    QVERIFY(FWindow->IsModified(View()));
    QVERIFY(FWindow->windowTitle().contains('*'));
    const std::string changed = korvane::WriteComponentText(View().Module().Root.get());

    FWindow->Undo();
    QVERIFY2(FErrors.empty(), FErrors.empty() ? "" : FErrors[0].c_str());
    QCOMPARE(Names(), names);
    QCOMPARE(Entries(), entries);
    // The very component comes back for every edit but a delete.
    if (edit != "delete" && edit != "cut")
      QCOMPARE(Find("tblVendors"), vendors);
    QVERIFY(!FWindow->IsModified(View()));
    QVERIFY(!FWindow->windowTitle().contains('*'));
    QCOMPARE(korvane::WriteComponentText(View().Module().Root.get()),
             korvane::WriteComponentText(View().Module().Root.get()));
    QCOMPARE(Saved(), FOriginal);

    FWindow->Redo();
    QCOMPARE(korvane::WriteComponentText(View().Module().Root.get()), changed);
    QVERIFY(FWindow->IsModified(View()));
  }

  // The Edit menu's actions carry the step's name and the shortcuts.
  void editMenuNamesTheStep() {
    FWindow->SelectComponent(Find("tblParts"));
    FWindow->DeleteSelection();
    QAction* undo = nullptr;
    QAction* redo = nullptr;
    for (QAction* a : FWindow->findChildren<QAction*>()) {
      if (a->text().startsWith("&Undo"))
        undo = a;
      if (a->text().startsWith("&Redo"))
        redo = a;
    }
    QVERIFY(undo && redo);
    QCOMPARE(undo->text(), QString("&Undo Delete tblParts"));
    QVERIFY(undo->shortcuts().contains(QKeySequence("Ctrl+Z")));
    QVERIFY(redo->shortcuts().contains(QKeySequence("Ctrl+Shift+Z")));
    QVERIFY(redo->shortcuts().contains(QKeySequence("Ctrl+Y")));
    QVERIFY(!redo->isEnabled());
    undo->trigger();
    QVERIFY(Find("tblParts"));
    QVERIFY(redo->isEnabled());
  }

  // Find Database changes a data set's DatabaseName without telling the
  // designer; the step is made and the module marked all the same, even
  // when the Tables To Open dialog around it is cancelled.
  void findDatabaseChangeIsMarkedAndUndone() {
    Next([](TCustomForm& D) {
      auto* toOpen = dynamic_cast<TListBox*>(D.FindComponent("lstTablesToOpen"));
      ClickRow(toOpen, RowOf(toOpen, "tblOrders"));
      Next([](TCustomForm& F) {
        auto* aliases = dynamic_cast<TListBox*>(F.FindComponent("lstAliases"));
        QVERIFY(aliases && RowOf(aliases, "Orders") >= 0);
        ClickRow(aliases, RowOf(aliases, "Orders"));
        Click(F.FindComponent("btnOK"));
      });
      dynamic_cast<TMenuItem*>(D.FindComponent("mniBrowse"))->Click();
      Click(D.FindComponent("btnCancel"));
    });
    FWindow->ExecuteVerb(Opener(), 0);
    QCOMPARE(korvane::UserInterface().PendingModalScripts(), std::size_t{0});
    auto* orders = dynamic_cast<TDBDataSet*>(Find("tblOrders"));
    QCOMPARE(orders->DatabaseName(), std::string("Orders"));
    QVERIFY(FWindow->IsModified(View()));
    QVERIFY(View().Designer().IsModified());
    QCOMPARE(View().UndoStack().count(), 1);
    FWindow->Undo();
    QCOMPARE(orders->DatabaseName(), std::string("OrdersDB"));
  }

  // The entries the Tables To Open dialog cannot show (a data set of a class
  // the program lacks, a component that is no data set) come back into what
  // it commits, each after the data set it followed, whichever way the
  // editor is reached; the step holds them, so undo and redo give back the
  // file byte for byte; a Cancel changes nothing.
  void entriesTheDialogCannotShowAreKept_data() {
    QTest::addColumn<QString>("way");
    QTest::addColumn<bool>("commit");
    QTest::newRow("verb") << "verb" << true;
    QTest::newRow("double-click") << "double-click" << true;
    QTest::newRow("Tables ...") << "property" << true;
    QTest::newRow("verb, Cancel") << "verb" << false;
    QTest::newRow("Tables ..., Cancel") << "property" << false;
  }
  void entriesTheDialogCannotShowAreKept() {
    QFETCH(QString, way);
    QFETCH(bool, commit);
    const auto module = [](const char* Entries) {
      return std::string(
                 "object Mixed: TDataModule\n"
                 "  object tblA: TTable\n    TableName = 'a'\n  end\n"
                 "  object ADOTable1: TADOTable\n    TableName = 'orders'\n  end\n"
                 "  object dbMain: TDatabase\n    DatabaseName = 'Main'\n  end\n"
                 "  object tblB: TTable\n    TableName = 'b'\n  end\n"
                 "  object VYXKorvane1: TVYXKorvane\n    Tables = <") +
             Entries + ">\n  end\nend\n";
    };
    const auto item = [](const char* Name) {
      return std::string("\n      item\n        TableToOpen = ") + Name + "\n      end";
    };
    const std::string original =
        module((item("ADOTable1") + item("tblA") + item("dbMain") + item("tblB")).c_str());
    // tblB moved up: dbMain still follows tblA, ADOTable1 still leads.
    const std::string edited =
        module((item("ADOTable1") + item("tblB") + item("tblA") + item("dbMain")).c_str());
    FForm = FDir->filePath("Mixed.dfm").toStdString();
    std::ofstream(FForm) << original;
    Open({FForm});
    QVERIFY(Opener());
    bool shown = false;
    Next([&](TCustomForm& D) {
      shown = true;
      auto* toOpen = dynamic_cast<TListBox*>(D.FindComponent("lstTablesToOpen"));
      QCOMPARE(toOpen->Items()->Count(), 2);  // tblA and tblB only
      if (!commit)
        return;
      ClickRow(toOpen, RowOf(toOpen, "tblB"));
      Click(D.FindComponent("btnUp"));
      Click(D.FindComponent("btnOK"));
    });
    if (way == "verb") {
      FWindow->ExecuteVerb(Opener(), 0);
    } else if (way == "double-click") {
      FWindow->SelectComponent(Opener());
      QTest::mouseDClick(&View(), Qt::LeftButton, {}, Centre("VYXKorvane1"));
    } else {
      auto& panel = FWindow->PropertiesPanel();
      FWindow->SelectComponent(Opener());
      QTreeWidgetItem* row = panel.FindRow("Tables");
      QVERIFY(row);
      panel.EditValue(*panel.EditorOf(row));
    }
    QApplication::processEvents();
    QVERIFY(shown);
    QVERIFY2(FErrors.empty(), FErrors.empty() ? "" : FErrors[0].c_str());
    QCOMPARE(korvane::UserInterface().PendingModalScripts(), std::size_t{0});
    if (!commit) {
      QCOMPARE(View().UndoStack().count(), 0);
      QVERIFY(!FWindow->IsModified(View()));
      QCOMPARE(Saved(), original);
      return;
    }
    QCOMPARE(View().UndoStack().count(), 1);
    QCOMPARE(Saved(), edited);
    FWindow->Undo();
    QCOMPARE(Saved(), original);
    FWindow->Redo();
    QCOMPARE(Saved(), edited);
  }

  // An entry whose stored name binds to nothing in the files cannot be
  // kept by name: the opener is not handed to its editor, and the reason
  // names the entry.
  void editorOfAnEntryNamingNothingIsRefused() {
    const std::string file = FDir->filePath("Gone.dfm").toStdString();
    const std::string text =
        "object Gone: TDataModule\n  object tblA: TTable\n    TableName = 'a'\n  end\n"
        "  object VYXKorvane1: TVYXKorvane\n    Tables = <\n      item\n"
        "        TableToOpen = tblA\n      end\n      item\n"
        "        TableToOpen = tblGone\n      end>\n  end\nend\n";
    std::ofstream(file) << text;
    Open({file});
    FWindow->ExecuteVerb(Opener(), 0);
    FWindow->EditComponent(Opener());
    QCOMPARE(FErrors.size(), std::size_t{2});
    QVERIFY2(FErrors[0].find("Gone.dfm:11:23: VYXKorvane1.Tables[1].TableToOpen names tblGone") !=
                 std::string::npos,
             FErrors[0].c_str());
    QCOMPARE(korvane::UserInterface().PendingModalScripts(), std::size_t{0});
    QVERIFY(!FWindow->IsModified(View()));
    FWindow->Save(View());
    QCOMPARE(korvane::ReadWholeFile(file), text);
  }

  // A failed open in the panel leaves every component as it was stored:
  // the database it connected is not left connected.
  void failedActiveLeavesNoTrace() {
    auto& panel = FWindow->PropertiesPanel();
    FWindow->SelectComponent(Find("tblVendors"));
    QVERIFY(panel.SetValue(*panel.EditorOf(panel.FindRow("TableName")), "no_such_table"));
    const std::string before = korvane::WriteComponentText(View().Module().Root.get());
    QVERIFY(!panel.SetValue(*panel.EditorOf(panel.FindRow("Active")), "True"));
    QCOMPARE(FErrors.size(), std::size_t{1});
    QVERIFY2(FErrors[0].find("no_such_table") != std::string::npos, FErrors[0].c_str());
    auto* db = dynamic_cast<TDatabase*>(Find("dbOrders"));
    QVERIFY(!db->Connected());
    QCOMPARE(korvane::WriteComponentText(View().Module().Root.get()), before);
    QCOMPARE(View().UndoStack().count(), 1);  // the TableName alone
  }

  // An open that succeeds connects the database too: the whole change is
  // the one step, once the module has been compared again (at a pause).
  void openInThePanelIsUndoneWithItsDatabase() {
    auto& panel = FWindow->PropertiesPanel();
    FWindow->SelectComponent(Find("tblCustomer"));
    QVERIFY(panel.SetValue(*panel.EditorOf(panel.FindRow("Active")), "True"));
    auto* db = dynamic_cast<TDatabase*>(Find("dbOrders"));
    QVERIFY(db->Connected());
    FWindow->VerifyState(View());
    QCOMPARE(View().UndoStack().count(), 1);
    FWindow->Undo();
    QVERIFY(!dynamic_cast<TDataSet*>(Find("tblCustomer"))->Active());
    QVERIFY(!db->Connected());
    QCOMPARE(Saved(), FOriginal);
    QVERIFY(View().UndoStack().canRedo());
    QCOMPARE(FWindow->UndoGroup().activeStack(), &View().UndoStack());
    FWindow->Redo();
    QVERIFY2(FErrors.empty(), FErrors.empty() ? "" : FErrors[0].c_str());
    QVERIFY(db->StoredConnected());
  }

  // Copy and paste through the system clipboard: the clash is renumbered,
  // the copy stands beside the original, and a paste of text typed
  // elsewhere keeps its references: to the pasted set by their new names,
  // to the module's components by theirs.
  void pasteRenumbersAndKeepsReferences() {
    FWindow->SelectComponent(Find("tblCustomer"));
    FWindow->CopySelection();
    const QString text = QApplication::clipboard()->text();
    QVERIFY(text.startsWith("object tblCustomer: TTable"));
    QVERIFY(FWindow->Paste());
    auto* copy = dynamic_cast<TDBDataSet*>(Find("tblCustomer1"));
    QVERIFY(copy);
    QCOMPARE(View().Selection(), std::vector<TComponent*>{copy});
    QCOMPARE(copy->DatabaseName(), std::string("OrdersDB"));
    QCOMPARE(copy->DesignLeft() - Find("tblCustomer")->DesignLeft(), 8);

    QApplication::clipboard()->setText(
        "object Opener2: TVYXKorvane\n"
        "  Tables = <\n    item\n      TableToOpen = tblOrders\n    end\n"
        "    item\n      TableToOpen = tblItems\n    end>\n  Left = 300\n  Top = 200\nend\n"
        "object tblOrders: TTable\n  TableName = 'orders'\n  Left = 380\n  Top = 200\nend\n");
    QVERIFY(FWindow->Paste());
    QVERIFY(Find("tblOrders1"));
    QCOMPARE(View().Selection().size(), std::size_t{2});
    const auto entries = korvane::designer::OpenerEntries(Find("Opener2"));
    QCOMPARE(entries.size(), std::size_t{2});
    QCOMPARE(entries[0].DataSet, Find("tblOrders1"));
    QCOMPARE(entries[1].DataSet, Find("tblItems"));
    // Relative positions kept.
    QCOMPARE(Find("tblOrders1")->DesignLeft() - Find("Opener2")->DesignLeft(), 80);
  }

  // A name that clashes takes the lowest number free after its stem (names
  // compare without regard to case; Table07 is not Table7).
  void freeNameIsTheLowestFreeNumber_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("taken");
    QTest::addColumn<QString>("free");
    QTest::newRow("free as it is") << "Table3" << QStringList{} << "Table3";
    QTest::newRow("the lowest gap") << "Table1" << QStringList{} << "Table3";
    QTest::newRow("past those taken") << "Table07" << QStringList{"Table3", "Table5"} << "Table7";
    QTest::newRow("the module's own name") << "Data" << QStringList{} << "Data1";
  }
  void freeNameIsTheLowestFreeNumber() {
    QFETCH(QString, name);
    QFETCH(QStringList, taken);
    QFETCH(QString, free);
    const std::unique_ptr<TComponent> root(new TDataModule(nullptr));
    root->SetName("Data");
    for (const char* n : {"Table1", "Table2", "Table4", "Table07", "table6"})
      (new TComponent(root.get()))->SetName(n);
    std::vector<std::string> takenNames;
    for (const QString& t : taken)
      takenNames.push_back(t.toStdString());
    QCOMPARE(QString::fromStdString(
                 korvane::designer::FreeComponentName(root.get(), name.toStdString(), takenNames)),
             free);
  }

  void badPasteNamesThePlaceAndLeavesNothing_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message");
    QTest::newRow("no components") << "just words"
                                   << "the clipboard";
    QTest::newRow("bad syntax") << "object t: TTable\n  Left = 1\n  Top 5\nend\n"
                                << "the clipboard:3";
    QTest::newRow("unfinished") << "object t: TTable\n  Left = 1\n"
                                << "the clipboard:";
    QTest::newRow("nothing") << ""
                             << "no components";
  }
  void badPasteNamesThePlaceAndLeavesNothing() {
    QFETCH(QString, text);
    QFETCH(QString, message);
    const QStringList names = Names();
    QVERIFY(!FWindow->PasteText(text.toStdString()));
    QCOMPARE(FErrors.size(), std::size_t{1});
    QVERIFY2(QString::fromStdString(FErrors[0]).contains(message), FErrors[0].c_str());
    QCOMPARE(Names(), names);
    QCOMPARE(View().UndoStack().count(), 0);
    QVERIFY(!FWindow->IsModified(View()));
  }

  // The string-list editor: from the row's button, with the line count;
  // OK is one step, Cancel none.
  void stringListEditorCommitsOneStep() {
    FWindow->SelectComponent(Find("qryBigOrders"));
    auto& panel = FWindow->PropertiesPanel();
    QTreeWidgetItem* sql = panel.FindRow("SQL");
    QVERIFY(sql);
    auto* button = qobject_cast<QToolButton*>(panel.Properties()->itemWidget(sql, 2));
    QVERIFY(button);
    QString count;
    bool accept = false;
    const auto script = [&] {
      QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        QVERIFY(dialog);
        QCOMPARE(dialog->windowTitle(), QString("qryBigOrders.SQL"));
        auto* lines = dialog->findChild<QPlainTextEdit*>("Lines");
        count = dialog->findChild<QLabel*>("LineCount")->text();
        lines->setPlainText("SELECT *\nFROM orders");
        if (accept)
          dialog->accept();
        else
          dialog->reject();
      });
    };
    script();
    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(count, QString("7 lines"));
    QCOMPARE(View().UndoStack().count(), 0);
    accept = true;
    script();
    panel.EditValue(*panel.EditorOf(panel.FindRow("SQL")));
    auto* query = dynamic_cast<TQuery*>(Find("qryBigOrders"));
    QCOMPARE(query->SQL()->Count(), 2);
    QCOMPARE(query->SQL()->Strings(1), std::string("FROM orders"));
    QCOMPARE(View().UndoStack().count(), 1);
    QCOMPARE(View().UndoStack().undoText(), QString("Edit qryBigOrders.SQL"));
    FWindow->Undo();
    QCOMPARE(query->SQL()->Count(), 7);
    // Params of a database has the editor too.
    FWindow->SelectComponent(Find("dbOrders"));
    QTreeWidgetItem* params = panel.FindRow("Params");
    QVERIFY(params && panel.Properties()->itemWidget(params, 2));
  }

  // The panel shows the module with nothing selected, a non-visual
  // component's Left and Top, narrows to the filter and keeps its place.
  void panelShowsModuleFiltersAndKeepsPlace() {
    auto& panel = FWindow->PropertiesPanel();
    View().Select({});
    QVERIFY(panel.FindRow("Height"));
    FWindow->SelectComponent(Find("tblParts"));
    for (const char* row : {"Left", "Top"}) {
      QTreeWidgetItem* item = panel.FindRow(row);
      QVERIFY2(item, row);
      QVERIFY(item->flags() & Qt::ItemIsEditable);
    }
    QCOMPARE(panel.FindRow("Left")->text(1), QString("104"));
    QTest::keyClicks(panel.FilterBox(), "name");
    int shown = 0;
    for (int i = 0; i < panel.Properties()->topLevelItemCount(); ++i) {
      QTreeWidgetItem* item = panel.Properties()->topLevelItem(i);
      if (!item->isHidden()) {
        ++shown;
        QVERIFY(item->text(0).contains("name", Qt::CaseInsensitive));
      }
    }
    QVERIFY(shown >= 2);  // DatabaseName, Name, TableName ...
    QVERIFY(panel.FindRow("Tag")->isHidden());
    panel.SetFilter("");
    panel.Properties()->setCurrentItem(panel.FindRow("TableName"));
    QVERIFY(panel.SetValue(*panel.EditorOf(panel.FindRow("Tag")), "3"));
    QApplication::processEvents();
    panel.Refresh();
    QCOMPARE(panel.Properties()->currentItem()->text(0), QString("TableName"));
    QCOMPARE(panel.FindRow("Tag")->text(1), QString("3"));
  }

  // Select All, a rubber band over two components, and the arrow keys.
  void selectionGesturesAndKeys() {
    FWindow->SelectAll();
    QCOMPARE(View().Selection().size(), std::size_t{8});
    const QPoint from = View().ItemRect(Find("tblCustomer")).topLeft() - QPoint(4, 4);
    const QPoint to = View().ItemRect(Find("tblParts")).center();
    QTest::mousePress(&View(), Qt::LeftButton, {}, from);
    QTest::mouseMove(&View(), from + QPoint(10, 10));
    QTest::mouseMove(&View(), to);
    QTest::mouseRelease(&View(), Qt::LeftButton, {}, to);
    QCOMPARE(View().Selection(), (std::vector<TComponent*>{Find("tblCustomer"), Find("tblParts")}));
    QTest::keyClick(&View(), Qt::Key_Down);
    QTest::keyClick(&View(), Qt::Key_Left, Qt::ShiftModifier);
    QCOMPARE(Find("tblCustomer")->DesignTop(), 73);
    QCOMPARE(Find("tblCustomer")->DesignLeft(), 24 - TModuleView::GridStep);
    QCOMPARE(Find("tblParts")->DesignTop(), 73);
    QCOMPARE(View().UndoStack().count(), 2);
    // A click on the empty surface picks the module.
    QTest::mouseClick(&View(), Qt::LeftButton, {}, QPoint(420, 300));
    QCOMPARE(View().Selection(), std::vector<TComponent*>{View().Module().Root.get()});
  }

  // New, Open (remembered among the recent files) and Close of one module;
  // one that another refers to is not closed.
  void filesNewOpenRecentAndClose() {
    TModuleView* fresh = FWindow->NewDataModule();
    QVERIFY(fresh);
    QCOMPARE(fresh->Module().Root->Name(), std::string("DataModule1"));
    QVERIFY(FWindow->IsModified(*fresh));
    FWindow->AddComponent(TTable::StaticClass(), QPoint(60, 60));
    QVERIFY(FWindow->Save(*fresh));
    const std::string freshFile = fresh->Module().FileName;
    QVERIFY(korvane::ReadWholeFile(freshFile).find("object Table1: TTable") != std::string::npos);
    QCOMPARE(FWindow->RecentFiles().front(), freshFile);
    QVERIFY(FWindow->CloseView(*fresh));
    QCOMPARE(FWindow->Views().size(), std::size_t{1});

    QVERIFY(FWindow->OpenFiles({KORVANE_SOURCE_DIR "/tests/fixtures/open/Shop.dfm",
                                KORVANE_SOURCE_DIR "/tests/fixtures/open/Main.dfm"}));
    QCOMPARE(FWindow->Views().size(), std::size_t{3});
    QCOMPARE(FWindow->RecentFiles().size(), std::size_t{3});
    TModuleView* shop = FWindow->Views()[1];
    QVERIFY(!FWindow->CloseView(*shop));
    QCOMPARE(FErrors.size(), std::size_t{1});
    QVERIFY2(FErrors[0].find("MainForm") != std::string::npos, FErrors[0].c_str());
    QVERIFY(FWindow->CloseView(*FWindow->Views()[2]));
    QVERIFY(FWindow->CloseView(*FWindow->Views()[1]));
    // A file that cannot be read is shown; the modules stay.
    QVERIFY(!FWindow->OpenFiles({FDir->filePath("missing.dfm").toStdString()}));
    QCOMPARE(FWindow->Views().size(), std::size_t{1});
  }

  // Started with no file, the window says so and offers only what needs no
  // module; a module made or opened from the File menu brings the rest,
  // and closing the last one goes back to that.
  void startsWithoutAModule() {
    QSettings().setValue("RecentFiles", QStringList{QString::fromStdString(FForm)});
    Open({});
    QVERIFY(FWindow->Views().empty());
    QVERIFY(!FWindow->CurrentView());
    FWindow->AskToSave = [](TModuleView&) { return int(QMessageBox::Discard); };
    const auto action = [this](const QString& Text) -> QAction* {
      for (QAction* a : FWindow->findChildren<QAction*>()) {
        if (a->text().remove('&').startsWith(Text))
          return a;
      }
      return nullptr;
    };
    const QStringList needModule = {"Save",   "Save As...", "Close module", "Undo",
                                    "Redo",   "Cut",        "Copy",         "Paste",
                                    "Delete", "Select All", "Test open"};
    const QStringList always = {"New data module", "Open...", "Quit"};
    auto* noModule = FWindow->findChild<QLabel*>("NoModule");
    QVERIFY(noModule);
    const auto expectEmpty = [&] {
      QCOMPARE(FWindow->windowTitle(), QString("No module - Korvane Designer"));
      QVERIFY(noModule->isVisibleTo(FWindow.get()));
      QVERIFY(noModule->text().contains("No module is open"));
      for (const QString& t : needModule) {
        QVERIFY2(action(t), qPrintable(t));
        QVERIFY2(!action(t)->isEnabled(), qPrintable(t));
      }
      for (const QString& t : always)
        QVERIFY2(action(t) && action(t)->isEnabled(), qPrintable(t));
      QVERIFY(!FWindow->findChild<QToolButton*>("TTable")->isEnabled());
      // What the disabled entries would do does nothing either.
      FWindow->SelectAll();
      FWindow->CopySelection();
      QVERIFY(!FWindow->PasteText("object T: TTable\nend\n"));
      QVERIFY(!FWindow->AddComponent(TTable::StaticClass(), QPoint(10, 10)));
    };
    expectEmpty();
    QVERIFY(FErrors.empty());

    action("New data module")->trigger();
    QCOMPARE(FWindow->Views().size(), std::size_t{1});
    QVERIFY(FWindow->windowTitle().contains("DataModule1.dfm*"));
    QVERIFY(!noModule->isVisibleTo(FWindow.get()));
    for (const char* t : {"Save", "Close module", "Paste", "Select All"})
      QVERIFY2(action(t)->isEnabled(), qPrintable(t));
    QVERIFY(FWindow->findChild<QToolButton*>("TTable")->isEnabled());
    action("Close module")->trigger();
    QVERIFY(FWindow->Views().empty());
    expectEmpty();

    QMenu* recent = nullptr;
    for (QMenu* m : FWindow->findChildren<QMenu*>()) {
      if (m->title().remove('&') == "Open recent")
        recent = m;
    }
    QVERIFY(recent && recent->isEnabled() && recent->actions().size() == 1);
    recent->actions().front()->trigger();
    QCOMPARE(FWindow->Views().size(), std::size_t{1});
    QVERIFY(FWindow->windowTitle().startsWith(QString::fromStdString(FForm)));
    QVERIFY(Find("tblCustomer"));
    QVERIFY(FErrors.empty());
  }

  // Test open is offered for an opener only.
  void testOpenOnlyForAnOpener() {
    QAction* test = FWindow->findChild<QAction*>("TestOpen");
    QVERIFY(test);
    FWindow->SelectComponent(Find("tblCustomer"));
    QVERIFY(!test->isEnabled());
    FWindow->SelectComponent(Opener());
    QVERIFY(test->isEnabled());
    View().Select({});
    QVERIFY(!test->isEnabled());
  }

  // A form of classes the program lacks (kept as stored), and one of
  // inherited and inline components: deleting or moving one of them,
  // undone, saves what was read (the keyword included).
  void undoKeepsWhatTheProgramLacks_data() {
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("edit");
    for (const char* name : {"ImageList1", "grpOptions", "StatusBar1", "lblHint", "Panel1"}) {
      QTest::newRow((std::string(name) + " delete").c_str())
          << "UnknownClasses" << name << "delete";
      QTest::newRow((std::string(name) + " move").c_str()) << "UnknownClasses" << name << "move";
    }
    for (const char* name : {"tblOrders", "tblLines"}) {
      QTest::newRow((std::string(name) + " delete").c_str()) << "InheritedData" << name << "delete";
      QTest::newRow((std::string(name) + " cut").c_str()) << "InheritedData" << name << "cut";
    }
    for (const char* name : {"btnOK", "fraAddress", "fraBilling"}) {
      QTest::newRow((std::string(name) + " delete").c_str()) << "Inherited" << name << "delete";
      QTest::newRow((std::string(name) + " move").c_str()) << "Inherited" << name << "move";
    }
    // With what they store inside them.
    QTest::newRow("pnlTop cut") << "InsidePlaceholders"
                                << "pnlTop"
                                << "cut";
    QTest::newRow("grpOuter delete") << "InsidePlaceholders"
                                     << "grpOuter"
                                     << "delete";
    QTest::newRow("pnlMiddle delete") << "InsidePlaceholders"
                                      << "pnlMiddle"
                                      << "delete";
  }
  void undoKeepsWhatTheProgramLacks() {
    QFETCH(QString, fixture);
    QFETCH(QString, name);
    QFETCH(QString, edit);
    FForm = FDir->filePath(fixture + ".dfm").toStdString();
    QVERIFY(QFile::copy(KORVANE_SOURCE_DIR "/tests/fixtures/designing/" + fixture + ".dfm",
                        QString::fromStdString(FForm)));
    QFile::setPermissions(QString::fromStdString(FForm),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    Open({FForm});
    const std::string read = korvane::ReadWholeFile(FForm);
    TComponent* c = Find(name.toUtf8().constData());
    QVERIFY(c);
    FWindow->SelectComponent(c);
    const QRect place = View().ItemRect(c);
    if (edit == "delete")
      FWindow->DeleteSelection();
    else if (edit == "cut")
      FWindow->CutSelection();
    else
      FWindow->MoveSelection(5, 3);
    QVERIFY2(FErrors.empty(), FErrors.empty() ? "" : FErrors[0].c_str());
    QCOMPARE(View().UndoStack().count(), 1);
    if (edit == "move") {
      // It stands and is stored where it went.
      View().Rebuild();
      QCOMPARE(View().ItemRect(c).topLeft(), place.topLeft() + QPoint(5, 3));
    }
    FWindow->Undo();
    FWindow->Redo();
    FWindow->Undo();
    QVERIFY2(FErrors.empty(), FErrors.empty() ? "" : FErrors[0].c_str());
    View().Rebuild();
    QCOMPARE(View().ItemRect(Find(name.toUtf8().constData())), place);
    QCOMPARE(QString::fromStdString(Saved()), QString::fromStdString(read));
  }

  // Controls of known classes that the file stores inside placeholders:
  // inside one in a known panel, inside two nested, inside a known panel
  // that is inside one. Each stands at its Left and Top inside the place of
  // the placeholder that stores it, and is drawn, picked, banded and
  // outlined there; its stored Left and Top stay as read.
  void controlsInsidePlaceholdersStandWhereStored() {
    OpenFixture("InsidePlaceholders.dfm");
    const std::pair<const char*, QPoint> places[] = {{"lblInner", {110, 58}},
                                                     {"btnDeep", {120, 112}},
                                                     {"pnlMiddle", {250, 90}},
                                                     {"btnInPanel", {254, 94}},
                                                     {"chkDeepest", {300, 142}}};
    for (const auto& [name, at] : places) {
      TComponent* c = Find(name);
      QVERIFY(c);
      QCOMPARE(View().ItemRect(c).topLeft(), at);
      QCOMPARE(View().ComponentAt(View().ItemRect(c).center()), c);
    }
    QCOMPARE(dynamic_cast<TControl*>(Find("lblInner"))->Left(), 60);
    // Where the form alone would show it is empty surface.
    TComponent* label = Find("lblInner");
    QCOMPARE(View().ComponentAt(QPoint(65, 12)), nullptr);
    const auto band = [this](QPoint From, QPoint To) {
      QTest::mousePress(&View(), Qt::LeftButton, {}, From);
      QTest::mouseMove(&View(), From + QPoint(2, 2));
      QTest::mouseMove(&View(), To);
      QTest::mouseRelease(&View(), Qt::LeftButton, {}, To);
      return View().Selection();
    };
    QCOMPARE(band({55, 3}, {80, 20}), std::vector<TComponent*>{View().Module().Root.get()});
    const std::vector<TComponent*> picked = band({100, 5}, {115, 62});
    QVERIFY(std::find(picked.begin(), picked.end(), label) != picked.end());
    // The selected one is outlined where it is drawn.
    View().Select({});
    QTest::mouseClick(&View(), Qt::LeftButton, {}, View().ItemRect(label).center());
    QCOMPARE(View().Selection(), std::vector<TComponent*>{label});
    const QImage image = View().grab().toImage();
    const QRect rect = View().ItemRect(label);
    const QColor highlight = View().palette().color(QPalette::Highlight);
    bool outlined = false;
    for (int y = rect.top() - 3; y < rect.top(); ++y)
      outlined = outlined || image.pixelColor(rect.center().x(), y) == highlight;
    QVERIFY(outlined);
  }

  // A control of a class the program lacks that stores a size is outlined
  // at its bounds, with its name and class, and picked there like a
  // control: where it holds nothing it is picked itself, where it holds a
  // control that one. A non-visual one keeps its picture.
  void placeholdersThatStoreASizeAreOutlinedAtTheirBounds() {
    OpenFixture("InsidePlaceholders.dfm");
    TComponent* outer = Find("grpOuter");
    const QRect bounds(50, 50, 400, 230);
    QCOMPARE(View().ItemRect(outer), bounds);
    QCOMPARE(View().ComponentAt(QPoint(55, 240)), outer);
    QCOMPARE(View().ComponentAt(View().ItemRect(Find("btnDeep")).center()), Find("btnDeep"));
    const QImage image = View().grab().toImage();
    const QRgb dark = View().palette().color(QPalette::Dark).rgb();
    int outlined = 0;
    for (int y = bounds.top() + 20; y < bounds.top() + 40; ++y)
      outlined += image.pixel(bounds.left(), y) == dark;
    QVERIFY(outlined >= 5);
    OpenFixture("UnknownClasses.dfm");
    QCOMPARE(View().ItemRect(Find("ImageList1")).size(), QSize(96, TModuleView::IconSize + 32));
  }

  // A move of such a control (keys, mouse), or of what holds it, is one
  // step; it and what it holds are drawn where they went, and the save
  // changes the moved one's Left and Top only. Undone, the save is as read.
  void controlsInsidePlaceholdersMove_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("gesture");
    QTest::addColumn<QPoint>("by");
    QTest::addColumn<QStringList>("along");  // drawn where it went with it
    QTest::newRow("label, key") << "lblInner"
                                << "Right" << QPoint(1, 0) << QStringList();
    QTest::newRow("two deep, Shift+key")
        << "btnDeep"
        << "Shift+Down" << QPoint(0, TModuleView::GridStep) << QStringList();
    QTest::newRow("check box, mouse") << "chkDeepest"
                                      << "drag" << QPoint(7, 5) << QStringList();
    QTest::newRow("panel inside, mouse")
        << "pnlMiddle"
        << "drag" << QPoint(7, 5) << QStringList{"btnInPanel", "grpDeepest", "chkDeepest"};
    QTest::newRow("placeholder holding them, key")
        << "grpOuter"
        << "Right" << QPoint(1, 0)
        << QStringList{"lblInner",   "bxInner",    "btnDeep",   "pnlMiddle",
                       "btnInPanel", "grpDeepest", "chkDeepest"};
  }
  void controlsInsidePlaceholdersMove() {
    QFETCH(QString, name);
    QFETCH(QString, gesture);
    QFETCH(QPoint, by);
    QFETCH(QStringList, along);
    OpenFixture("InsidePlaceholders.dfm");
    const std::string read = korvane::ReadWholeFile(FForm);
    const QStringList shown = {"lblInner",   "btnDeep",  "pnlMiddle", "btnInPanel",
                               "chkDeepest", "grpOuter", "bxInner",   "grpDeepest"};
    std::map<QString, QRect> before;
    for (const QString& n : shown)
      before[n] = View().ItemRect(Find(n.toUtf8().constData()));
    TComponent* c = Find(name.toUtf8().constData());
    FWindow->SelectComponent(c);
    if (gesture == "drag") {
      const QPoint from = View().ItemRect(c).center();
      QTest::mousePress(&View(), Qt::LeftButton, {}, from);
      QTest::mouseMove(&View(), from + by / 2);
      QTest::mouseMove(&View(), from + by);
      QTest::mouseRelease(&View(), Qt::LeftButton, {}, from + by);
    } else {
      QTest::keyClick(&View(), gesture == "Right" ? Qt::Key_Right : Qt::Key_Down,
                      gesture.startsWith("Shift") ? Qt::ShiftModifier : Qt::NoModifier);
    }
    QApplication::processEvents();
    QVERIFY2(FErrors.empty(), FErrors.empty() ? "" : FErrors[0].c_str());
    QCOMPARE(View().UndoStack().count(), 1);
    for (const QString& n : shown) {
      const bool goes = n == name || along.contains(n);
      QCOMPARE(View().ItemRect(Find(n.toUtf8().constData())),
               before[n].translated(goes ? by : QPoint()));
    }
    // The moved one's Left and Top, as the file writes them.
    std::string expected = read;
    std::size_t at = expected.find("object " + name.toStdString() + ':');
    for (const auto& [key, d] : {std::pair{std::string("Left = "), by.x()}, {"Top = ", by.y()}}) {
      const std::size_t from = expected.find(key, at) + key.size();
      const std::size_t to = expected.find('\r', from);
      expected.replace(from, to - from, std::to_string(std::stoi(expected.substr(from)) + d));
      at = from;
    }
    QCOMPARE(QString::fromStdString(Saved()), QString::fromStdString(expected));
    FWindow->Undo();
    QApplication::processEvents();
    for (const QString& n : shown)
      QCOMPARE(View().ItemRect(Find(n.toUtf8().constData())), before[n]);
    QCOMPARE(QString::fromStdString(Saved()), QString::fromStdString(read));
  }

  // A delete of a control stored inside a placeholder takes out its lines
  // only: the others stored there keep the places in the tab order they
  // were read with, out of the form's (so do the form's own). A delete of
  // what stores others (a placeholder, a known control holding one) takes
  // them along, in one step. Undone, each is back at its place among its
  // siblings and the save is as read.
  void controlsInsidePlaceholdersDelete_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("along");  // gone with it
    const QStringList none;
    QTest::newRow("btnDeep") << "btnDeep" << none;
    QTest::newRow("chkDeepest") << "chkDeepest" << none;
    QTest::newRow("lblInner, first of three") << "lblInner" << none;
    QTest::newRow("btnInPanel") << "btnInPanel" << none;
    QTest::newRow("placeholder inside one") << "bxInner" << QStringList{"btnDeep"};
    QTest::newRow("panel inside one, holding one")
        << "pnlMiddle" << QStringList{"btnInPanel", "grpDeepest", "chkDeepest"};
    QTest::newRow("placeholder holding all")
        << "grpOuter" << QStringList{"lblInner",   "bxInner",    "btnDeep",   "pnlMiddle",
                                     "btnInPanel", "grpDeepest", "chkDeepest"};
    QTest::newRow("panel on the form, holding one")
        << "pnlTop" << QStringList{"grpOuter",  "lblInner",   "bxInner",    "btnDeep",
                                   "pnlMiddle", "btnInPanel", "grpDeepest", "chkDeepest"};
  }
  void controlsInsidePlaceholdersDelete() {
    QFETCH(QString, name);
    QFETCH(QStringList, along);
    OpenFixture("InsidePlaceholders.dfm");
    const std::string read = korvane::ReadWholeFile(FForm);
    QCOMPARE(dynamic_cast<TWinControl*>(Find("pnlMiddle"))->TabOrder(), 1);
    QCOMPARE(dynamic_cast<TWinControl*>(Find("chkDeepest"))->TabOrder(), 0);
    FWindow->SelectComponent(Find(name.toUtf8().constData()));
    FWindow->DeleteSelection();
    QVERIFY2(FErrors.empty(), FErrors.empty() ? "" : FErrors[0].c_str());
    QCOMPARE(View().UndoStack().count(), 1);
    along.append(name);
    for (const QString& n : along)
      QVERIFY2(!Find(n.toUtf8().constData()), n.toUtf8().constData());
    std::string expected = read;
    const std::size_t header = expected.find("object " + name.toStdString() + ':');
    const std::size_t from = expected.rfind('\n', header) + 1;
    const std::string end = "\r\n" + expected.substr(from, header - from) + "end\r\n";
    expected.erase(from, expected.find(end, header) + end.size() - from);
    QCOMPARE(QString::fromStdString(Saved()), QString::fromStdString(expected));
    FWindow->Undo();
    QVERIFY2(FErrors.empty(), FErrors.empty() ? "" : FErrors[0].c_str());
    QCOMPARE(QString::fromStdString(Saved()), QString::fromStdString(read));
  }

  // Copy, cut and paste of a control that stores placeholders carry what
  // it stores: a copy pasted beside it stores renamed copies of them in the
  // same order; cut and pasted back, the save is as read.
  void clipboardCarriesWhatIsStoredInside() {
    OpenFixture("InsidePlaceholders.dfm");
    const std::string read = korvane::ReadWholeFile(FForm);
    FWindow->SelectComponent(Find("pnlTop"));
    FWindow->CopySelection();
    const QString text = QApplication::clipboard()->text();
    for (const char* n : {"grpOuter: TGroupBox", "lblInner: TLabel", "btnDeep: TButton",
                          "grpDeepest: TRadioGroup", "chkDeepest: TCheckBox"})
      QVERIFY2(text.contains(QString("object ") + n), n);
    QVERIFY(FWindow->Paste());
    QVERIFY2(FErrors.empty(), FErrors.empty() ? "" : FErrors[0].c_str());
    auto* outer = dynamic_cast<korvane::TStoredComponent*>(Find("grpOuter1"));
    QVERIFY(outer);
    QCOMPARE(outer->GetParentComponent(), Find("pnlTop1"));
    const korvane::TStoredExtras* extras = korvane::StoredExtrasOf(outer);
    QVERIFY(extras);
    QCOMPARE(extras->Children,
             (std::vector<TComponent*>{Find("lblInner1"), Find("bxInner1"), Find("pnlMiddle1")}));
    FWindow->Undo();
    QVERIFY(!Find("grpOuter1") && !Find("chkDeepest1"));
    FWindow->SelectComponent(Find("pnlTop"));
    FWindow->CutSelection();
    QVERIFY(!Find("grpOuter") && !Find("chkDeepest"));
    QVERIFY(FWindow->Paste());
    QVERIFY2(FErrors.empty(), FErrors.empty() ? "" : FErrors[0].c_str());
    QCOMPARE(QString::fromStdString(Saved()), QString::fromStdString(read));
  }

  // A component inside another (a control in a panel or in a placeholder)
  // is copied and cut with what it holds, once even when what it stands in
  // is chosen too, and is pasted into the module.
  void componentsInsideOthersGoThroughTheClipboard() {
    OpenFixture("InsidePlaceholders.dfm");
    View().Select({Find("chkDeepest"), Find("pnlMiddle")});
    FWindow->CopySelection();
    const QString text = QApplication::clipboard()->text();
    QVERIFY2(text.startsWith("object pnlMiddle: TPanel"), qPrintable(text));
    QCOMPARE(text.count("object chkDeepest: TCheckBox"), 1);
    FWindow->SelectComponent(Find("btnDeep"));
    FWindow->CutSelection();
    QVERIFY(!Find("btnDeep"));
    QVERIFY(QApplication::clipboard()->text().startsWith("object btnDeep: TButton"));
    QVERIFY(FWindow->Paste());
    QVERIFY2(FErrors.empty(), FErrors.empty() ? "" : FErrors[0].c_str());
    QVERIFY(Find("btnDeep"));
    QCOMPARE(View().UndoStack().count(), 2);
  }

  // What a component keeps as stored (all of a placeholder, what a known
  // class does not publish) is listed as form-file text and edited as text:
  // an accepted edit is one step whose save changes that line only; a text
  // that does not parse is refused with the reason, the value kept.
  void storedPropertiesAreEditedAsText_data() {
    QTest::addColumn<QString>("component");
    QTest::addColumn<QString>("row");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("line");  // the saved line, or the reason of a refusal
    QTest::addColumn<bool>("accepted");
    QTest::newRow("placeholder string") << "grpOptions"
                                        << "Caption"
                                        << "'Options'"
                                        << "'Choices'"
                                        << "    Caption = 'Choices'" << true;
    QTest::newRow("placeholder integer") << "ImageList1"
                                         << "Left"
                                         << "200"
                                         << "204"
                                         << "    Left = 204" << true;
    QTest::newRow("placeholder collection")
        << "StatusBar1"
        << "Panels"
        << "<item Width = 50 end item Text = 'Ready' Width = 200 end>"
        << "<item Width = 60 end item Text = 'Ready' Width = 200 end>"
        << "        Width = 60" << true;
    QTest::newRow("placeholder binary")
        << "ImageList1"
        << "Bitmap"
        << "{494C010102000400040010001000FFFFFFFFFF10FFFFFFFFFFFFFFFF424D3600"
           "0000000000003600000028000000400000001000000001002000000000000010}"
        << "{494C0101}"
        << "      494C0101}" << true;
    QTest::newRow("known class, not published") << "Panel1"
                                                << "Anchors"
                                                << "[akLeft, akTop, akRight]"
                                                << "[akLeft,akTop]"
                                                << "    Anchors = [akLeft, akTop]" << true;
    QTest::newRow("known class, dotted") << "lblHint"
                                         << "Font.Quality"
                                         << "fqClearType"
                                         << "fqDefault"
                                         << "    Font.Quality = fqDefault" << true;
    QTest::newRow("unterminated string") << "grpOptions"
                                         << "Caption"
                                         << "'Options'"
                                         << "'Choices"
                                         << "unterminated string" << false;
    QTest::newRow("two values") << "ImageList1"
                                << "Left"
                                << "200"
                                << "1 2"
                                << "Invalid value 1 2" << false;
    QTest::newRow("unclosed set") << "Panel1"
                                  << "Anchors"
                                  << "[akLeft, akTop, akRight]"
                                  << "[akLeft"
                                  << "Invalid value [akLeft" << false;
  }
  void storedPropertiesAreEditedAsText() {
    QFETCH(QString, component);
    QFETCH(QString, row);
    QFETCH(QString, shown);
    QFETCH(QString, typed);
    QFETCH(QString, line);
    QFETCH(bool, accepted);
    FForm = FDir->filePath("Unknown.dfm").toStdString();
    QVERIFY(QFile::copy(KORVANE_SOURCE_DIR "/tests/fixtures/designing/UnknownClasses.dfm",
                        QString::fromStdString(FForm)));
    QFile::setPermissions(QString::fromStdString(FForm),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    Open({FForm});
    const std::string read = korvane::ReadWholeFile(FForm);
    FWindow->SelectComponent(Find(component.toUtf8().constData()));
    auto& panel = FWindow->PropertiesPanel();
    QTreeWidgetItem* item = panel.FindRow(row.toStdString());
    QVERIFY(item);
    QCOMPARE(item->text(1), shown);
    // Of a placeholder's class only the name is shown.
    const bool placeholder = component != "Panel1" && component != "lblHint";
    QCOMPARE(panel.FindRow("Tag") == nullptr, placeholder);
    QVERIFY(panel.FindRow("Name"));
    QCOMPARE(panel.SetValue(*panel.EditorOf(item), typed.toStdString()), accepted);
    QApplication::processEvents();
    item = panel.FindRow(row.toStdString());
    if (!accepted) {
      QCOMPARE(FErrors.size(), std::size_t{1});
      QVERIFY2(QString::fromStdString(FErrors[0]).contains(line), FErrors[0].c_str());
      QVERIFY2(QString::fromStdString(FErrors[0]).contains(component + '.' + row),
               FErrors[0].c_str());
      QCOMPARE(item->text(1), shown);
      QCOMPARE(View().UndoStack().count(), 0);
      QVERIFY(!FWindow->IsModified(View()));
      return;
    }
    QVERIFY2(FErrors.empty(), FErrors.empty() ? "" : FErrors[0].c_str());
    QCOMPARE(View().UndoStack().count(), 1);
    // The saved file differs from the read one by the edited lines only.
    const std::string saved = Saved();
    const QStringList a = QString::fromStdString(read).split("\r\n");
    const QStringList b = QString::fromStdString(saved).split("\r\n");
    int from = 0;
    while (from < a.size() && from < b.size() && a[from] == b[from])
      ++from;
    int tail = 0;
    while (tail < a.size() - from && tail < b.size() - from &&
           a[a.size() - 1 - tail] == b[b.size() - 1 - tail])
      ++tail;
    QCOMPARE(b.mid(from, b.size() - from - tail), QStringList{line});
    FWindow->Undo();
    QCOMPARE(QString::fromStdString(Saved()), QString::fromStdString(read));
  }

  // A placeholder's list of strings opens in the string-list editor; OK is
  // one step, saved as the file writes a list.
  void storedListsOpenInTheListEditor() {
    FForm = FDir->filePath("Notes.dfm").toStdString();
    QVERIFY(QFile::copy(KORVANE_SOURCE_DIR "/tests/fixtures/designing/StoredLists.dfm",
                        QString::fromStdString(FForm)));
    QFile::setPermissions(QString::fromStdString(FForm),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    Open({FForm});
    const std::string read = korvane::ReadWholeFile(FForm);
    FWindow->SelectComponent(Find("memNotes"));
    auto& panel = FWindow->PropertiesPanel();
    QTreeWidgetItem* lines = panel.FindRow("Lines.Strings");
    QVERIFY(lines);
    QVERIFY(panel.Properties()->itemWidget(lines, 2));
    QVERIFY(!panel.Properties()->itemWidget(panel.FindRow("ScrollBars"), 2));
    std::vector<std::string> given;
    FWindow->EditLines = [&](const std::string& Title, std::vector<std::string>& Lines) {
      given = Lines;
      [&] { QCOMPARE(Title, std::string("memNotes.Lines.Strings")); }();
      Lines = {"first line", "it's new", ""};
      return true;
    };
    panel.EditValue(*panel.EditorOf(lines));
    QVERIFY2(FErrors.empty(), FErrors.empty() ? "" : FErrors[0].c_str());
    QCOMPARE(given, (std::vector<std::string>{"first line", "it's the second"}));
    QCOMPARE(View().UndoStack().count(), 1);
    std::string expected = read;
    const std::string was = "'it''s the second')";
    expected.replace(expected.find(was), was.size(), "'it''s new'\r\n      '')");
    QCOMPARE(QString::fromStdString(Saved()), QString::fromStdString(expected));
    FWindow->Undo();
    QCOMPARE(QString::fromStdString(Saved()), QString::fromStdString(read));
  }

  // A delete that clears references another module holds to what it
  // deletes is one step of both: undone, the references come back and
  // each module saves as it was read; redone, they go again.
  void undoCoversEveryModuleTheEditChanged() {
    std::vector<std::string> files;
    for (const char* name : {"Shop.dfm", "Main.dfm"}) {
      files.push_back(FDir->filePath(name).toStdString());
      QVERIFY(QFile::copy(QString(KORVANE_SOURCE_DIR "/tests/fixtures/open/") + name,
                          QString::fromStdString(files.back())));
    }
    Open(files);
    TModuleView& shop = *FWindow->Views()[0];
    TModuleView& main = *FWindow->Views()[1];
    const std::string shopRead = korvane::TFormModuleSet::SavedBytes(shop.Module());
    const std::string mainRead = korvane::TFormModuleSet::SavedBytes(main.Module());
    const TComponent* opener = main.Module().Root->FindComponent("Opener");
    const auto entry = [&] { return korvane::designer::OpenerEntries(opener).at(1).DataSet; };
    FWindow->SetCurrentView(&shop);
    FWindow->SelectComponent(shop.Module().Root->FindComponent("tblCustomer"));
    QVERIFY(entry());
    FWindow->DeleteSelection();
    QVERIFY(!entry());
    QVERIFY(FWindow->IsModified(main));
    const std::string mainDeleted = korvane::TFormModuleSet::SavedBytes(main.Module());
    QVERIFY(mainDeleted != mainRead);
    for (int round = 0; round < 2; ++round) {
      FWindow->Undo();
      QVERIFY2(FErrors.empty(), FErrors.empty() ? "" : FErrors[0].c_str());
      QCOMPARE(entry(), shop.Module().Root->FindComponent("tblCustomer"));
      QVERIFY(entry());
      QCOMPARE(korvane::TFormModuleSet::SavedBytes(shop.Module()), shopRead);
      QCOMPARE(korvane::TFormModuleSet::SavedBytes(main.Module()), mainRead);
      FWindow->Redo();
      QVERIFY(!entry());
      QCOMPARE(korvane::TFormModuleSet::SavedBytes(main.Module()), mainDeleted);
    }
    // A module closed since has no part in the step any more.
    FWindow->Undo();
    FWindow->AskToSave = [](TModuleView&) { return int(QMessageBox::Discard); };
    QVERIFY(FWindow->CloseView(main));
    FWindow->Redo();
    FWindow->Undo();
    QVERIFY(shop.Module().Root->FindComponent("tblCustomer"));
    QCOMPARE(korvane::TFormModuleSet::SavedBytes(shop.Module()), shopRead);
  }

  // An alias the file lacks: the report names the file read and --aliases.
  void testOpenNamesTheAliasFile() {
    const std::string aliases = FDir->filePath("other.ini").toStdString();
    std::ofstream(aliases) << "[Elsewhere]\npath = /nonexistent.sqlite\n";
    korvane::SetAliasFile(aliases);
    korvane::designer::TTestOpenResult shown;
    FWindow->ShowReport = [&](const korvane::designer::TTestOpenResult& R) { shown = R; };
    FWindow->SelectComponent(Opener());
    FWindow->TestOpen();
    QVERIFY2(shown.Messages.find("Unknown alias 'Orders'") != std::string::npos,
             shown.Messages.c_str());
    QVERIFY2(shown.Messages.find("Aliases were read from " + aliases) != std::string::npos,
             shown.Messages.c_str());
    QVERIFY(shown.Messages.find("--aliases") != std::string::npos);
  }

  // The day's work on the example, saved: the file differs from the one
  // read by the pasted copy and the query's new text only.
  void savedFileShowsExactlyTheEdits() {
    FWindow->SelectComponent(Find("tblVendors"));
    QTest::keyClick(&View(), Qt::Key_Delete);
    QVERIFY(!Find("tblVendors"));
    QVERIFY(!Entries().contains("tblVendors"));
    FWindow->Undo();
    QVERIFY(Find("tblVendors"));
    QVERIFY(Entries().contains("tblVendors"));
    FWindow->SelectComponent(Find("tblCustomer"));
    FWindow->CopySelection();
    QVERIFY(FWindow->Paste());
    QVERIFY(Find("tblCustomer1"));
    FWindow->EditLines = [](const std::string&, std::vector<std::string>& Lines) {
      Lines = {"SELECT * FROM orders", "WHERE qty >= 10"};
      return true;
    };
    FWindow->SelectComponent(Find("qryBigOrders"));
    auto& panel = FWindow->PropertiesPanel();
    panel.EditValue(*panel.EditorOf(panel.FindRow("SQL")));
    std::string expected = FOriginal;
    const std::size_t sqlFrom = expected.find("    SQL.Strings = (");
    const std::size_t sqlTo = expected.find("'ORDER BY o.order_no')") + 23;
    expected.replace(sqlFrom, sqlTo - sqlFrom,
                     "    SQL.Strings = (\n      'SELECT * FROM orders'\n"
                     "      'WHERE qty >= 10')\n");
    const std::string copy =
        "  object tblCustomer1: TTable\n    DatabaseName = 'OrdersDB'\n"
        "    TableName = 'customer'\n    Left = 32\n    Top = 80\n  end\n";
    expected.insert(expected.size() - 4, copy);
    QCOMPARE(QString::fromStdString(Saved()), QString::fromStdString(expected));
  }
};

QTEST_MAIN(DesignerEditing)
#include "DesignerEditing_test.moc"
